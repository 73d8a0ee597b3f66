// Vector layer of the AVX+FMA kernel set: 256-bit registers for floats and doubles (8 and 4 lanes) with
// fused multiply-add, 128-bit registers for ints (no 256-bit integer arithmetic without AVX2). The
// vector forms are those of FusedLanes256.h and IntLanes.h. Included only by sources compiled with
// -mavx -mfma.
#pragma once

#include "dsp/vector/kernels/FusedLanes256.h"
#include "dsp/vector/kernels/IntLanes.h"

#include <immintrin.h>

namespace quandrel::simd::avxfma
{

/** 8 floats per vector. */
struct F32 : FusedFloat256<F32>
{
};

/** 4 doubles per vector. The single outputs of vConv add their products two at a time, both rounded,
    in tap order (an odd last tap fused). */
struct F64 : FusedDouble256<F64>
{
    static constexpr bool kPairedConvSingles = true;
};

/** 4 ints per 128-bit vector. */
struct I32 : Int128<I32>
{
};

/** The layer as the kernel templates see it. */
struct Layer
{
    using F32 = avxfma::F32;
    using F64 = avxfma::F64;
    using I32 = avxfma::I32;
    static constexpr unsigned kAlignment = 32;
    static constexpr unsigned kFloatsPerVector = 8;
    static constexpr unsigned kDoublesPerVector = 4;

    static unsigned getCSR() { return _mm_getcsr(); }
    static void setCSR(unsigned v) { _mm_setcsr(v); }
};

} // namespace quandrel::simd::avxfma
