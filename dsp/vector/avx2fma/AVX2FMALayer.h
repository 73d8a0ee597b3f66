// Vector layer of the AVX2+FMA kernel set: 256-bit registers for floats, doubles and ints (8, 4 and 8
// lanes) with fused multiply-add. The float and double forms are those of FusedLanes256.h. Included only
// by sources compiled with -mavx2 -mfma.
#pragma once

#include "dsp/vector/kernels/FusedLanes256.h"
#include "dsp/vector/kernels/IntLanes.h"

#include <cstdint>
#include <immintrin.h>

namespace quandrel::simd::avx2fma
{

/** 8 floats per vector; table entries fetched by gather instructions. */
struct F32 : FusedFloat256Blend<F32>
{
    /** t[i] (lower) and t[i + 1] (upper) for the 8 whole numbers of whole (0 up to the table's last
        index as a float), in registers: i converted by truncation and clamped as an unsigned integer to
        last, each row by one gather. The upper index min(i + 1, last) is read from t + 1 as one less
        (-1 on a one-entry table: the entry t[0]): at the last index the upper entry repeats the last
        one (its weight is then 0) and no entry past the table is read. */
    static void tableEntries(const T* t, V whole, std::uint32_t last, V& lower, V& upper)
    {
        const __m256i top = _mm256_set1_epi32(int(last));
        const __m256i one = _mm256_set1_epi32(1);
        const __m256i i = _mm256_min_epu32(_mm256_cvttps_epi32(whole), top);
        const __m256i j = _mm256_sub_epi32(_mm256_min_epu32(_mm256_add_epi32(i, one), top), one);
        lower = _mm256_i32gather_ps(t, i, 4);
        upper = _mm256_i32gather_ps(t + 1, j, 4);
    }
};

/** 4 doubles per vector; table entries fetched by gather instructions. */
struct F64 : FusedDouble256Blend<F64>
{
    /** As F32::tableEntries for the 4 whole numbers of whole, on 32-bit indices. */
    static void tableEntries(const T* t, V whole, std::uint32_t last, V& lower, V& upper)
    {
        const __m128i top = _mm_set1_epi32(int(last));
        const __m128i one = _mm_set1_epi32(1);
        const __m128i i = _mm_min_epu32(_mm256_cvttpd_epi32(whole), top);
        const __m128i j = _mm_sub_epi32(_mm_min_epu32(_mm_add_epi32(i, one), top), one);
        // The masked form with every lane on: the plain one starts from an undefined vector.
        const V all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        lower = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), t, i, all, 8);
        upper = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), t + 1, j, all, 8);
    }
};

/** 8 ints per vector; sums and products wrap modulo 2^32. */
struct I32 : Int256<I32>
{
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
