// The AVX-512F set's layer for the kernels that run on 256-bit vectors: the fused 256-bit forms of the
// FMA sets (FusedLanes256.h) with the rounding of the sets without a precision report (as AVX: the
// inexact flag is never raised), table entries fetched by gather instructions, and 8 ints per vector.
// Included only by sources compiled with -mavx512f -mfma.
#pragma once

#include "dsp/vector/kernels/FusedLanes256.h"
#include "dsp/vector/kernels/IntLanes.h"

#include <cstdint>
#include <immintrin.h>

namespace quandrel::simd::avx512f
{

/** 8 floats per vector, multiply-adds rounded once. */
struct F32x8 : FusedFloat256<F32x8>
{
    using Plain = Float256<F32x8>;
    using FusedFloat256::floor, FusedFloat256::trunc;
    static V floor(V a) { return Plain::floor(a); }
    static V trunc(V a) { return Plain::trunc(a); }

    /** table[index[l]] in lane l by one gather instruction (every index below 2^31). */
    static V gather(const T* table, const std::uint32_t* index)
    {
        return _mm256_i32gather_ps(table, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index)), 4);
    }
};

/** 4 doubles per vector, multiply-adds rounded once; table entries one at a time. */
struct F64x4 : FusedDouble256<F64x4>
{
    using Plain = Double256<F64x4>;
    using FusedDouble256::floor, FusedDouble256::trunc;
    static V floor(V a) { return Plain::floor(a); }
    static V trunc(V a) { return Plain::trunc(a); }
};

/** 8 ints per vector. */
struct I32x8 : Int256<I32x8>
{
};

} // namespace quandrel::simd::avx512f
