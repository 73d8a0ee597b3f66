// Vector layer of the AVX kernel set: 256-bit registers for floats and doubles (8 and 4 lanes), 128-bit
// registers for ints (AVX has no 256-bit integer arithmetic), no fused multiply-add. The vector forms
// are those of Lanes256.h and IntLanes.h, the scalar forms for the tails those of ScalarLane. Included
// only by sources compiled with -mavx.
#pragma once

#include "dsp/vector/kernels/IntLanes.h"
#include "dsp/vector/kernels/Lanes256.h"

#include <immintrin.h>

namespace quandrel::simd::avx
{

/** 8 floats per vector. */
struct F32 : Float256<F32>
{
};

/** 4 doubles per vector. */
struct F64 : Double256<F64>
{
};

/** 4 ints per 128-bit vector. */
struct I32 : Int128<I32>
{
};

/** The layer as the kernel templates see it. */
struct Layer
{
    using F32 = avx::F32;
    using F64 = avx::F64;
    using I32 = avx::I32;
    static constexpr unsigned kAlignment = 32;
    static constexpr unsigned kFloatsPerVector = 8;
    static constexpr unsigned kDoublesPerVector = 4;

    static unsigned getCSR() { return _mm_getcsr(); }
    static void setCSR(unsigned v) { _mm_setcsr(v); }
};

} // namespace quandrel::simd::avx
