// The 256-bit vector forms of the float and double layers of the sets built on AVX (8 floats, 4 doubles
// per vector), with unfused multiply-adds; the scalar forms for the tails come from ScalarLane. A set's
// layer derives from Float256<Self> and Double256<Self> with itself as Self, so that every inline
// function belongs to that set alone (see ScalarLane). Included only by layer headers of sets compiled
// with -mavx or more.
#pragma once

#include "dsp/vector/kernels/ScalarLane.h"

#include <cstdint>
#include <immintrin.h>

namespace quandrel::simd
{

/** 8 floats per vector; min and max return the second operand unless the first is strictly smaller
    or larger, as vminps and vmaxps do. */
template <class Self> struct Float256 : ScalarLane<float, Self>
{
    using Scalar = ScalarLane<float, Self>;
    using typename Scalar::T;
    using V = __m256;
    static constexpr unsigned W = 8;
    static constexpr unsigned A = 32;
    static constexpr bool kEstimatedQuotient = true;

    // The scalar forms for the tails, next to the vector forms below.
    using Scalar::copySign, Scalar::floor, Scalar::trunc, Scalar::mulIntTrunc;
    using Scalar::mulAdd, Scalar::negMulAdd, Scalar::min, Scalar::max, Scalar::abs, Scalar::neg;
    using Scalar::splat, Scalar::inRegister, Scalar::add, Scalar::sub, Scalar::mul, Scalar::div;

    template <bool Aligned> static V load(const T* p)
    {
        if constexpr (Aligned)
            return _mm256_load_ps(p);
        else
            return _mm256_loadu_ps(p);
    }
    template <bool Aligned> static void store(T* p, V v)
    {
        if constexpr (Aligned)
            _mm256_store_ps(p, v);
        else
            _mm256_storeu_ps(p, v);
    }
    static V splat(V, T s) { return _mm256_set1_ps(s); }
    /** v, kept in a register: for an operand used twice, so it is loaded once and not folded into
        both instructions as a memory operand (which costs an extra load per vector). */
    static V inRegister(V v)
    {
        __asm__("" : "+x"(v));
        return v;
    }

    static V add(V a, V b) { return _mm256_add_ps(a, b); }
    static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V div(V a, V b) { return _mm256_div_ps(a, b); }
    static V mulAdd(V a, V b, V c) { return _mm256_add_ps(_mm256_mul_ps(a, b), c); }
    static V negMulAdd(V a, V b, V c) { return _mm256_sub_ps(c, _mm256_mul_ps(a, b)); }
    static V min(V a, V b) { return _mm256_min_ps(a, b); }
    static V max(V a, V b) { return _mm256_max_ps(a, b); }

    static V signMask() { return _mm256_castsi256_ps(_mm256_set1_epi32(INT32_MIN)); }
    static V abs(V a) { return _mm256_andnot_ps(signMask(), a); }
    static V neg(V a) { return _mm256_xor_ps(signMask(), a); }
    static V copySign(V mag, V sgn)
    {
        return _mm256_or_ps(_mm256_andnot_ps(signMask(), mag), _mm256_and_ps(signMask(), sgn));
    }

    static V floor(V a) { return _mm256_round_ps(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static V trunc(V a) { return _mm256_round_ps(a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }

    /** The processor's reciprocal estimate (relative error at most 1.5 * 2^-12). */
    static V rcp(V a) { return _mm256_rcp_ps(a); }
    /** Lanes with an unusable estimated quotient (NaN, infinite or near overflow), a zero estimate
        (divisor infinite or beyond 2^126) or a zero dividend (-0 / 2 would come out +0: the refinement
        adds -0 and +0) take the IEEE quotient. */
    static V fixQuotient(V q, V r, V x, V d)
    {
        const V zero = _mm256_setzero_ps();
        const V bad = _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(abs(q), _mm256_set1_ps(0x1p127f), _CMP_NLT_UQ),
                                                _mm256_cmp_ps(r, zero, _CMP_EQ_OQ)),
                                   _mm256_cmp_ps(x, zero, _CMP_EQ_OQ));
        if (_mm256_movemask_ps(bad) == 0)
            return q;
        return _mm256_blendv_ps(q, _mm256_div_ps(x, d), bad);
    }

    static void mulIntTrunc(const int* a, const T* b, int* c)
    {
        const V p = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a))),
                                  _mm256_loadu_ps(b));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(c), _mm256_cvttps_epi32(p));
    }

    /** a where x >= t (ordered: a NaN in x or t gives b), b elsewhere, selected by the bits of the
        comparison's all-ones or all-zeros lanes: without 256-bit integer instructions the compiler
        would split a blend into a branch per lane. */
    static V selectAtLeast(V x, V t, V a, V b)
    {
        const V m = _mm256_cmp_ps(x, t, _CMP_GE_OQ);
        return _mm256_or_ps(_mm256_and_ps(m, a), _mm256_andnot_ps(m, b));
    }
    /** table[index[l]] in lane l (no gather instruction in this set: eight scalar loads). */
    static V gather(const T* table, const std::uint32_t* index)
    {
        return _mm256_setr_ps(table[index[0]], table[index[1]], table[index[2]], table[index[3]],
                              table[index[4]], table[index[5]], table[index[6]], table[index[7]]);
    }
    // Interleaved complex pairs (real, imaginary) in lanes 2k, 2k+1.
    static V dupEven(V a) { return _mm256_moveldup_ps(a); }
    static V dupOdd(V a) { return _mm256_movehdup_ps(a); }
    static V swapPairs(V a) { return _mm256_permute_ps(a, 0xb1); }
    /** a - b in even lanes, a + b in odd lanes. */
    static V subAdd(V a, V b) { return _mm256_addsub_ps(a, b); }
    static V reverseLanes(V a)
    {
        const V r = _mm256_permute_ps(a, 0x1b); // reversed within each half
        return _mm256_permute2f128_ps(r, r, 1);
    }
    /** The real parts of the 8 interleaved complex values a, b into even, the imaginary parts into odd. */
    static void deinterleave(V a, V b, V& even, V& odd)
    {
        const V first = _mm256_permute2f128_ps(a, b, 0x20), second = _mm256_permute2f128_ps(a, b, 0x31);
        even = _mm256_shuffle_ps(first, second, 0x88);
        odd = _mm256_shuffle_ps(first, second, 0xdd);
    }
    /** Lane m = ((l0 + l1) + (l2 + l3)) + ((l4 + l5) + (l6 + l7)) of v[m]: two rounds of pair sums
        within the halves, then the halves of each vector added. */
    static V horizontalSums(const V (&v)[8])
    {
        const V lo = _mm256_hadd_ps(_mm256_hadd_ps(v[0], v[1]), _mm256_hadd_ps(v[2], v[3]));
        const V hi = _mm256_hadd_ps(_mm256_hadd_ps(v[4], v[5]), _mm256_hadd_ps(v[6], v[7]));
        return _mm256_add_ps(_mm256_permute2f128_ps(lo, hi, 0x20), _mm256_permute2f128_ps(lo, hi, 0x31));
    }
};

/** 4 doubles per vector; quotients are IEEE divisions everywhere. */
template <class Self> struct Double256 : ScalarLane<double, Self>
{
    using Scalar = ScalarLane<double, Self>;
    using typename Scalar::T;
    using V = __m256d;
    static constexpr unsigned W = 4;
    static constexpr unsigned A = 32;
    static constexpr bool kEstimatedQuotient = false;

    // The scalar forms for the tails, next to the vector forms below.
    using Scalar::copySign, Scalar::floor, Scalar::trunc, Scalar::mulIntTrunc;
    using Scalar::mulAdd, Scalar::negMulAdd, Scalar::min, Scalar::max, Scalar::abs, Scalar::neg;
    using Scalar::splat, Scalar::inRegister, Scalar::add, Scalar::sub, Scalar::mul, Scalar::div;

    template <bool Aligned> static V load(const T* p)
    {
        if constexpr (Aligned)
            return _mm256_load_pd(p);
        else
            return _mm256_loadu_pd(p);
    }
    template <bool Aligned> static void store(T* p, V v)
    {
        if constexpr (Aligned)
            _mm256_store_pd(p, v);
        else
            _mm256_storeu_pd(p, v);
    }
    static V splat(V, T s) { return _mm256_set1_pd(s); }
    /** v, kept in a register: for an operand used twice, so it is loaded once and not folded into
        both instructions as a memory operand (which costs an extra load per vector). */
    static V inRegister(V v)
    {
        __asm__("" : "+x"(v));
        return v;
    }

    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V div(V a, V b) { return _mm256_div_pd(a, b); }
    static V mulAdd(V a, V b, V c) { return _mm256_add_pd(_mm256_mul_pd(a, b), c); }
    static V negMulAdd(V a, V b, V c) { return _mm256_sub_pd(c, _mm256_mul_pd(a, b)); }
    static V min(V a, V b) { return _mm256_min_pd(a, b); }
    static V max(V a, V b) { return _mm256_max_pd(a, b); }

    static V signMask() { return _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MIN)); }
    static V abs(V a) { return _mm256_andnot_pd(signMask(), a); }
    static V neg(V a) { return _mm256_xor_pd(signMask(), a); }
    static V copySign(V mag, V sgn)
    {
        return _mm256_or_pd(_mm256_andnot_pd(signMask(), mag), _mm256_and_pd(signMask(), sgn));
    }

    static V floor(V a) { return _mm256_round_pd(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static V trunc(V a) { return _mm256_round_pd(a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }

    static void mulIntTrunc(const int* a, const T* b, int* c)
    {
        const V p = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
                                  _mm256_loadu_pd(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c), _mm256_cvttpd_epi32(p));
    }

    static V selectAtLeast(V x, V t, V a, V b)
    {
        const V m = _mm256_cmp_pd(x, t, _CMP_GE_OQ);
        return _mm256_or_pd(_mm256_and_pd(m, a), _mm256_andnot_pd(m, b));
    }
    static V gather(const T* table, const std::uint32_t* index)
    {
        return _mm256_setr_pd(table[index[0]], table[index[1]], table[index[2]], table[index[3]]);
    }
    static V dupEven(V a) { return _mm256_movedup_pd(a); }
    static V dupOdd(V a) { return _mm256_permute_pd(a, 0xf); }
    static V swapPairs(V a) { return _mm256_permute_pd(a, 0x5); }
    static V subAdd(V a, V b) { return _mm256_addsub_pd(a, b); }
    static V reverseLanes(V a)
    {
        const V r = _mm256_permute_pd(a, 0x5); // pairs exchanged within each half
        return _mm256_permute2f128_pd(r, r, 1);
    }
    /** The real parts of the 4 interleaved complex values a, b into even, the imaginary parts into odd. */
    static void deinterleave(V a, V b, V& even, V& odd)
    {
        const V first = _mm256_permute2f128_pd(a, b, 0x20), second = _mm256_permute2f128_pd(a, b, 0x31);
        even = _mm256_unpacklo_pd(first, second);
        odd = _mm256_unpackhi_pd(first, second);
    }
    /** Lane m = (l0 + l1) + (l2 + l3) of v[m]. */
    static V horizontalSums(const V (&v)[4])
    {
        const V a = _mm256_hadd_pd(v[0], v[1]), b = _mm256_hadd_pd(v[2], v[3]);
        return _mm256_add_pd(_mm256_permute2f128_pd(a, b, 0x20), _mm256_permute2f128_pd(a, b, 0x31));
    }
};

} // namespace quandrel::simd
