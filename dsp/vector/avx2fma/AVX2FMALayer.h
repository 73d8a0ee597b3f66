// Vector layer of the AVX2+FMA kernel set: 256-bit registers for floats, doubles and ints (8, 4 and 8
// lanes) with fused multiply-add. The float and double forms are those of FusedLanes256.h. Included only
// by sources compiled with -mavx2 -mfma.
#pragma once

#include "dsp/vector/kernels/FusedLanes256.h"

#include <immintrin.h>

namespace quandrel::simd::avx2fma
{

/** 8 floats per vector. */
struct F32 : FusedFloat256<F32>
{
    /** a where x >= t (ordered: a NaN in x or t gives b), b elsewhere: one blend (with 256-bit integer
        instructions the compiler keeps it whole). */
    static V selectAtLeast(V x, V t, V a, V b) { return _mm256_blendv_ps(b, a, _mm256_cmp_ps(x, t, _CMP_GE_OQ)); }
};

/** 4 doubles per vector. */
struct F64 : FusedDouble256<F64>
{
    static V selectAtLeast(V x, V t, V a, V b) { return _mm256_blendv_pd(b, a, _mm256_cmp_pd(x, t, _CMP_GE_OQ)); }
};

/** 8 ints per vector; sums and products wrap modulo 2^32. */
struct I32
{
    using T = int;
    using V = __m256i;
    static constexpr unsigned W = 8;
    static constexpr unsigned A = 32;

    template <bool Aligned> static V load(const T* p)
    {
        if constexpr (Aligned)
            return _mm256_load_si256(reinterpret_cast<const V*>(p));
        else
            return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
    }
    template <bool Aligned> static void store(T* p, V v)
    {
        if constexpr (Aligned)
            _mm256_store_si256(reinterpret_cast<V*>(p), v);
        else
            _mm256_storeu_si256(reinterpret_cast<V*>(p), v);
    }
    static V splat(V, T s) { return _mm256_set1_epi32(s); }
    static T splat(T, T s) { return s; }
    static V add(V a, V b) { return _mm256_add_epi32(a, b); }
    static T add(T a, T b) { return T(unsigned(a) + unsigned(b)); }
    static V mul(V a, V b) { return _mm256_mullo_epi32(a, b); }
    static T mul(T a, T b) { return T(unsigned(a) * unsigned(b)); }
};

/** The layer as the kernel templates see it. */
struct Layer
{
    using F32 = avx2fma::F32;
    using F64 = avx2fma::F64;
    using I32 = avx2fma::I32;
    static constexpr unsigned kAlignment = 32;
    static constexpr unsigned kFloatsPerVector = 8;
    static constexpr unsigned kDoublesPerVector = 4;

    static unsigned getCSR() { return _mm_getcsr(); }
    static void setCSR(unsigned v) { _mm_setcsr(v); }
};

} // namespace quandrel::simd::avx2fma
