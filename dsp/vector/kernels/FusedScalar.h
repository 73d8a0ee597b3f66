// Scalar forms of the fused multiply-adds for the layers of the sets that fuse, so that a kernel's tail
// fuses exactly where its vector part does. Needs FMA: included only by layer headers of sets compiled
// with it.
#pragma once

#include <immintrin.h>
#include <type_traits>

namespace quandrel::simd
{

/** mulAdd (a*b + c), negMulAdd (c - a*b) and mulSub (a*b - c) on one element of T, each rounded once. A layer names them
    next to its vector forms; Self, the layer, keeps every instantiation its set's own (see ScalarLane). */
template <class T, class Self> struct FusedScalar
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);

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
