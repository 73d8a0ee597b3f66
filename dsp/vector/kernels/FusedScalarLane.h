// Scalar forms of the floating-point layer operations for the sets that fuse: as ScalarLane, with
// multiply-adds rounded once. Needs FMA: included only by layer headers of sets compiled with it.
#pragma once

#include "dsp/vector/kernels/ScalarLane.h"

#include <immintrin.h>

namespace quandrel::simd
{

/** ScalarLane with fused mulAdd (a*b + c), negMulAdd (c - a*b) and mulSub (a*b - c), each one rounding,
    so that a kernel's tail fuses exactly where its vector part does. */
template <class ElementT, class Self> struct FusedScalarLane : ScalarLane<ElementT, Self>
{
    using T = ElementT;

    static T mulAdd(T a, T b, T c)
    {
        if constexpr (sizeof(T) == 4)
            return _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(a), _mm_set_ss(b), _mm_set_ss(c)));
        else
            return _mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(c)));
    }
    static T negMulAdd(T a, T b, T c)
    {
        if constexpr (sizeof(T) == 4)
            return _mm_cvtss_f32(_mm_fnmadd_ss(_mm_set_ss(a), _mm_set_ss(b), _mm_set_ss(c)));
        else
            return _mm_cvtsd_f64(_mm_fnmadd_sd(_mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(c)));
    }
    static T mulSub(T a, T b, T c)
    {
        if constexpr (sizeof(T) == 4)
            return _mm_cvtss_f32(_mm_fmsub_ss(_mm_set_ss(a), _mm_set_ss(b), _mm_set_ss(c)));
        else
            return _mm_cvtsd_f64(_mm_fmsub_sd(_mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(c)));
    }
};

} // namespace quandrel::simd
