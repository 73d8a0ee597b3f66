// Vector layer of the SSE4.1 kernel set: 128-bit registers (4 floats, 2 doubles, 4 ints); the scalar
// forms for the tails come from ScalarLane. Included only by sources compiled with -msse4.1.
#pragma once

#include "dsp/vector/kernels/IntLanes.h"
#include "dsp/vector/kernels/ScalarLane.h"

#include <cstdint>
#include <smmintrin.h>

namespace quandrel::simd::sse41
{

/** 4 floats per vector. Every operation exists for the vector and (from ScalarLane) for one scalar, so
    a kernel body written once serves blocks and tail. min and max return the second operand unless the
    first is strictly smaller or larger (NaNs and equal values included), as minps and maxps do. */
struct F32 : ScalarLane<float, F32>
{
    using Scalar = ScalarLane<float, F32>;
    using typename Scalar::T;
    using V = __m128;
    static constexpr unsigned W = 4;
    static constexpr unsigned A = 16;
    static constexpr bool kEstimatedQuotient = true;

    // The scalar forms for the tails, next to the vector forms below.
    using Scalar::copySign, Scalar::floor, Scalar::trunc, Scalar::mulIntTrunc;
    using Scalar::mulAdd, Scalar::negMulAdd, Scalar::min, Scalar::max, Scalar::abs, Scalar::neg;
    using Scalar::splat, Scalar::inRegister, Scalar::add, Scalar::sub, Scalar::mul, Scalar::div;

    template <bool Aligned> static V load(const T* p) { return Aligned ? _mm_load_ps(p) : _mm_loadu_ps(p); }
    template <bool Aligned> static void store(T* p, V v)
    {
        Aligned ? _mm_store_ps(p, v) : _mm_storeu_ps(p, v);
    }
    static V splat(V, T s) { return _mm_set1_ps(s); }
    /** v, kept in a register: for an operand used twice, so it is loaded once and not folded into
        both instructions as a memory operand (which costs an extra load per vector). */
    static V inRegister(V v)
    {
        __asm__("" : "+x"(v));
        return v;
    }

    static V add(V a, V b) { return _mm_add_ps(a, b); }
    static V sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V div(V a, V b) { return _mm_div_ps(a, b); }
    // No fused multiply-add in this set: the product is rounded before the sum.
    static V mulAdd(V a, V b, V c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
    static V negMulAdd(V a, V b, V c) { return _mm_sub_ps(c, _mm_mul_ps(a, b)); }
    static V min(V a, V b) { return _mm_min_ps(a, b); }
    static V max(V a, V b) { return _mm_max_ps(a, b); }

    static V signMask() { return _mm_castsi128_ps(_mm_set1_epi32(INT32_MIN)); }
    static V abs(V a) { return _mm_andnot_ps(signMask(), a); }
    static V neg(V a) { return _mm_xor_ps(signMask(), a); }
    static V copySign(V mag, V sgn)
    {
        return _mm_or_ps(_mm_andnot_ps(signMask(), mag), _mm_and_ps(signMask(), sgn));
    }

    static V floor(V a) { return _mm_round_ps(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static V trunc(V a) { return _mm_round_ps(a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }

    /** The processor's reciprocal estimate (relative error at most 1.5 * 2^-12). */
    static V rcp(V a) { return _mm_rcp_ps(a); }
    /** Lanes where the estimated quotient q is unusable (NaN, infinite or near overflow), the
        estimate r is zero (divisor infinite or beyond 2^126) or the dividend x is zero (-0 / 2 would
        come out +0: the refinement adds -0 and +0) take the IEEE quotient x / d instead. */
    static V fixQuotient(V q, V r, V x, V d)
    {
        const V zero = _mm_setzero_ps();
        const V bad =
            _mm_or_ps(_mm_or_ps(_mm_cmpnlt_ps(abs(q), _mm_set1_ps(0x1p127f)), _mm_cmpeq_ps(r, zero)),
                      _mm_cmpeq_ps(x, zero));
        if (_mm_movemask_ps(bad) == 0)
            return q;
        return _mm_blendv_ps(q, _mm_div_ps(x, d), bad);
    }

    /** c[0..W) = trunc(float(a) * b) for W ints and W floats. */
    static void mulIntTrunc(const int* a, const T* b, int* c)
    {
        const V p = _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
                               _mm_loadu_ps(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c), _mm_cvttps_epi32(p));
    }

    /** a where x >= t (ordered: a NaN in x or t gives b), b elsewhere. */
    static V selectAtLeast(V x, V t, V a, V b) { return _mm_blendv_ps(b, a, _mm_cmpge_ps(x, t)); }
    /** table[index[l]] in lane l (no gather instruction in this set: four scalar loads). */
    static V gather(const T* table, const std::uint32_t* index)
    {
        return _mm_setr_ps(table[index[0]], table[index[1]], table[index[2]], table[index[3]]);
    }
    // Interleaved complex pairs (real, imaginary) in lanes 2k, 2k+1.
    static V dupEven(V a) { return _mm_moveldup_ps(a); }
    static V dupOdd(V a) { return _mm_movehdup_ps(a); }
    static V swapPairs(V a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1)); }
    /** a - b in even lanes, a + b in odd lanes. */
    static V subAdd(V a, V b) { return _mm_addsub_ps(a, b); }
    static V reverseLanes(V a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 1, 2, 3)); }
    /** Lane m = (l0 + l1) + (l2 + l3) of v[m]. */
    static V horizontalSums(const V (&v)[4])
    {
        return _mm_hadd_ps(_mm_hadd_ps(v[0], v[1]), _mm_hadd_ps(v[2], v[3]));
    }
};

/** 2 doubles per vector; quotients are IEEE divisions everywhere. */
struct F64 : ScalarLane<double, F64>
{
    using Scalar = ScalarLane<double, F64>;
    using typename Scalar::T;
    using V = __m128d;
    static constexpr unsigned W = 2;
    static constexpr unsigned A = 16;
    static constexpr bool kEstimatedQuotient = false;

    // The scalar forms for the tails, next to the vector forms below.
    using Scalar::copySign, Scalar::floor, Scalar::trunc, Scalar::mulIntTrunc;
    using Scalar::mulAdd, Scalar::negMulAdd, Scalar::min, Scalar::max, Scalar::abs, Scalar::neg;
    using Scalar::splat, Scalar::inRegister, Scalar::add, Scalar::sub, Scalar::mul, Scalar::div;

    template <bool Aligned> static V load(const T* p) { return Aligned ? _mm_load_pd(p) : _mm_loadu_pd(p); }
    template <bool Aligned> static void store(T* p, V v)
    {
        Aligned ? _mm_store_pd(p, v) : _mm_storeu_pd(p, v);
    }
    static V splat(V, T s) { return _mm_set1_pd(s); }
    /** v, kept in a register: for an operand used twice, so it is loaded once and not folded into
        both instructions as a memory operand (which costs an extra load per vector). */
    static V inRegister(V v)
    {
        __asm__("" : "+x"(v));
        return v;
    }

    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V div(V a, V b) { return _mm_div_pd(a, b); }
    static V mulAdd(V a, V b, V c) { return _mm_add_pd(_mm_mul_pd(a, b), c); }
    static V negMulAdd(V a, V b, V c) { return _mm_sub_pd(c, _mm_mul_pd(a, b)); }
    static V min(V a, V b) { return _mm_min_pd(a, b); }
    static V max(V a, V b) { return _mm_max_pd(a, b); }

    static V signMask() { return _mm_castsi128_pd(_mm_set1_epi64x(INT64_MIN)); }
    static V abs(V a) { return _mm_andnot_pd(signMask(), a); }
    static V neg(V a) { return _mm_xor_pd(signMask(), a); }
    static V copySign(V mag, V sgn)
    {
        return _mm_or_pd(_mm_andnot_pd(signMask(), mag), _mm_and_pd(signMask(), sgn));
    }

    static V floor(V a) { return _mm_round_pd(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static V trunc(V a) { return _mm_round_pd(a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }

    static void mulIntTrunc(const int* a, const T* b, int* c)
    {
        const V p = _mm_mul_pd(_mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a))),
                               _mm_loadu_pd(b));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(c), _mm_cvttpd_epi32(p));
    }

    static V selectAtLeast(V x, V t, V a, V b) { return _mm_blendv_pd(b, a, _mm_cmpge_pd(x, t)); }
    static V gather(const T* table, const std::uint32_t* index)
    {
        return _mm_setr_pd(table[index[0]], table[index[1]]);
    }
    static V dupEven(V a) { return _mm_movedup_pd(a); }
    static V dupOdd(V a) { return _mm_unpackhi_pd(a, a); }
    static V swapPairs(V a) { return _mm_shuffle_pd(a, a, 1); }
    static V subAdd(V a, V b) { return _mm_addsub_pd(a, b); }
    static V reverseLanes(V a) { return _mm_shuffle_pd(a, a, 1); }
    /** Lane m = l0 + l1 of v[m]. */
    static V horizontalSums(const V (&v)[2]) { return _mm_hadd_pd(v[0], v[1]); }
};

/** 4 ints per vector. */
struct I32 : Int128<I32>
{
};

/** The layer as the kernel templates see it. */
struct Layer
{
    using F32 = sse41::F32;
    using F64 = sse41::F64;
    using I32 = sse41::I32;
    static constexpr unsigned kAlignment = 16;
    static constexpr unsigned kFloatsPerVector = 4;
    static constexpr unsigned kDoublesPerVector = 2;

    static unsigned getCSR() { return _mm_getcsr(); }
    static void setCSR(unsigned v) { _mm_setcsr(v); }
};

} // namespace quandrel::simd::sse41
