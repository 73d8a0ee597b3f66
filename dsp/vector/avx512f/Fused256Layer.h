// The AVX-512F set's layer for the kernels that run on 256-bit vectors: the fused 256-bit forms of the
// FMA sets (FusedLanes256.h, selections by blends as in AVX2+FMA) with the rounding of the sets without
// a precision report (as AVX: the inexact flag is never raised), the quadratic interpolation's float
// entries fetched by gather instructions, and 8 ints per vector.
// Included only by sources compiled with -mavx512f -mfma.
#pragma once

#include "dsp/vector/kernels/FusedLanes256.h"
#include "dsp/vector/kernels/IntLanes.h"

#include <cstdint>
#include <immintrin.h>

namespace quandrel::simd::avx512f
{

/** 8 floats per vector, multiply-adds rounded once. */
struct F32x8 : FusedFloat256Blend<F32x8>
{
    using Plain = Float256<F32x8>;
    using FusedFloat256Blend::floor, FusedFloat256Blend::trunc;
    static V floor(V a) { return Plain::floor(a); }
    static V trunc(V a) { return Plain::trunc(a); }

    /** t[k - 1], t[k] and t[k + 1] for the whole numbers k of whole (1 to 2^31 - 1), each by one gather
        on the 32-bit indices k - 1 (from t, t + 1 and t + 2, so no index is negative or past 2^31). */
    static void entriesAround(const T* t, V whole, V& below, V& at, V& above)
    {
        const __m256i first = _mm256_sub_epi32(_mm256_cvttps_epi32(whole), _mm256_set1_epi32(1));
        below = _mm256_i32gather_ps(t, first, 4);
        at = _mm256_i32gather_ps(t + 1, first, 4);
        above = _mm256_i32gather_ps(t + 2, first, 4);
    }
};

/** 4 doubles per vector, multiply-adds rounded once; table entries one at a time. */
struct F64x4 : FusedDouble256Blend<F64x4>
{
    using Plain = Double256<F64x4>;
    using FusedDouble256Blend::floor, FusedDouble256Blend::trunc;
    static V floor(V a) { return Plain::floor(a); }
    static V trunc(V a) { return Plain::trunc(a); }
};

/** 8 ints per vector. */
struct I32x8 : Int256<I32x8>
{
};

} // namespace quandrel::simd::avx512f
