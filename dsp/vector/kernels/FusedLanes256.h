// The 256-bit float and double layer forms of the sets with fused multiply-add (AVX+FMA, AVX2+FMA):
// those of Lanes256.h with mulAdd, negMulAdd and mulSub rounded once, in the vectors and in the tails,
// the alternating fused multiply-subtract-add of the interleaved complex products, and vector rounding
// that reports an inexact result (the tails' scalar rounding never does). Included only by layer headers
// of sets compiled with -mavx -mfma or more.
#pragma once

#include "dsp/vector/kernels/FusedScalar.h"
#include "dsp/vector/kernels/Lanes256.h"

#include <immintrin.h>

namespace quandrel::simd
{

/** 8 floats per vector, multiply-adds fused. */
template <class Self> struct FusedFloat256 : Float256<Self>
{
    using Base = Float256<Self>;
    using typename Base::T;
    using typename Base::V;
    static constexpr bool kFused = true;

    // The scalar rounding of the tails; the vector rounding is replaced below.
    using Base::floor, Base::trunc;

    /** a * b + c, rounded once. */
    static V mulAdd(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }
    static T mulAdd(T a, T b, T c) { return FusedScalar<T, Self>::mulAdd(a, b, c); }
    /** c - a * b, rounded once. */
    static V negMulAdd(V a, V b, V c) { return _mm256_fnmadd_ps(a, b, c); }
    static T negMulAdd(T a, T b, T c) { return FusedScalar<T, Self>::negMulAdd(a, b, c); }
    /** a * b - c, rounded once. */
    static V mulSub(V a, V b, V c) { return _mm256_fmsub_ps(a, b, c); }
    static T mulSub(T a, T b, T c) { return FusedScalar<T, Self>::mulSub(a, b, c); }
    /** a * b - c in even lanes, a * b + c in odd lanes, each rounded once. */
    static V mulSubAdd(V a, V b, V c) { return _mm256_fmaddsub_ps(a, b, c); }

    /** Rounded toward minus infinity (zero), reporting an inexact result in the status flags. */
    static V floor(V a) { return _mm256_round_ps(a, _MM_FROUND_TO_NEG_INF); }
    static V trunc(V a) { return _mm256_round_ps(a, _MM_FROUND_TO_ZERO); }
};

/** 4 doubles per vector, multiply-adds fused. */
template <class Self> struct FusedDouble256 : Double256<Self>
{
    using Base = Double256<Self>;
    using typename Base::T;
    using typename Base::V;
    static constexpr bool kFused = true;

    using Base::floor, Base::trunc;

    static V mulAdd(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
    static T mulAdd(T a, T b, T c) { return FusedScalar<T, Self>::mulAdd(a, b, c); }
    static V negMulAdd(V a, V b, V c) { return _mm256_fnmadd_pd(a, b, c); }
    static T negMulAdd(T a, T b, T c) { return FusedScalar<T, Self>::negMulAdd(a, b, c); }
    static V mulSub(V a, V b, V c) { return _mm256_fmsub_pd(a, b, c); }
    static T mulSub(T a, T b, T c) { return FusedScalar<T, Self>::mulSub(a, b, c); }
    static V mulSubAdd(V a, V b, V c) { return _mm256_fmaddsub_pd(a, b, c); }

    static V floor(V a) { return _mm256_round_pd(a, _MM_FROUND_TO_NEG_INF); }
    static V trunc(V a) { return _mm256_round_pd(a, _MM_FROUND_TO_ZERO); }
};

/** The fused 256-bit layers of the sets with 256-bit integer instructions (AVX2 and up): selections as
    one blend, which the compiler then keeps whole. */
template <class Self> struct FusedFloat256Blend : FusedFloat256<Self>
{
    using typename FusedFloat256<Self>::V;
    /** a where x >= t (ordered: a NaN in x or t gives b), b elsewhere. */
    static V selectAtLeast(V x, V t, V a, V b)
    {
        return _mm256_blendv_ps(b, a, _mm256_cmp_ps(x, t, _CMP_GE_OQ));
    }
};

template <class Self> struct FusedDouble256Blend : FusedDouble256<Self>
{
    using typename FusedDouble256<Self>::V;
    static V selectAtLeast(V x, V t, V a, V b)
    {
        return _mm256_blendv_pd(b, a, _mm256_cmp_pd(x, t, _CMP_GE_OQ));
    }
};

} // namespace quandrel::simd
