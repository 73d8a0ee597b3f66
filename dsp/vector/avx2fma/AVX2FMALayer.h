// Vector layer of the AVX2+FMA kernel set: 256-bit registers for floats, doubles and ints (8, 4 and 8
// lanes) with fused multiply-add. The float and double forms are those of FusedLanes256.h. Included only
// by sources compiled with -mavx2 -mfma.
#pragma once

#include "dsp/vector/kernels/FusedLanes256.h"
#include "dsp/vector/kernels/IntLanes.h"

#include <immintrin.h>

namespace quandrel::simd::avx2fma
{

/** 8 floats per vector. */
struct F32 : FusedFloat256Blend<F32>
{
};

/** 4 doubles per vector. */
struct F64 : FusedDouble256Blend<F64>
{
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
