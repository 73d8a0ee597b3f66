// The AVX-512F set's layer for the kernels that run on 256-bit vectors: 8 floats, 4 doubles or 8 ints
// per vector, fused multiply-adds, and the lane trees of those widths in registers. Included only by
// sources compiled with -mavx512f -mfma.
#pragma once

#include "dsp/vector/kernels/FusedScalarLane.h"

#include <cstdint>
#include <immintrin.h>

namespace quandrel::simd::avx512f
{

/** 8 floats per vector. min and max return the second operand unless the first is strictly smaller or
    larger, as vminps and vmaxps do. */
struct F32x8 : FusedScalarLane<float, F32x8>
{
    using Scalar = FusedScalarLane<float, F32x8>;
    using typename Scalar::T;
    using V = __m256;
    static constexpr unsigned W = 8;
    static constexpr unsigned A = 32;
    static constexpr bool kEstimatedQuotient = true;

    // The scalar forms for the tails, next to the vector forms below.
    using Scalar::copySign, Scalar::floor, Scalar::trunc, Scalar::mulIntTrunc;
    using Scalar::mulAdd, Scalar::negMulAdd, Scalar::mulSub, Scalar::min, Scalar::max, Scalar::abs, Scalar::neg;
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
        both instructions as a memory operand. */
    static V inRegister(V v)
    {
        __asm__("" : "+x"(v));
        return v;
    }

    static V add(V a, V b) { return _mm256_add_ps(a, b); }
    static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V div(V a, V b) { return _mm256_div_ps(a, b); }
    static V mulAdd(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }
    static V negMulAdd(V a, V b, V c) { return _mm256_fnmadd_ps(a, b, c); }
    static V mulSub(V a, V b, V c) { return _mm256_fmsub_ps(a, b, c); }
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

    /** VRCPPS: relative error at most 1.5 * 2^-12. */
    static V rcp(V a) { return _mm256_rcp_ps(a); }
    /** Lanes with an unusable estimated quotient (NaN, infinite or near overflow), a zero estimate
        (divisor infinite, denormal or beyond 2^126) or a zero dividend (whose fused refinement
        q0 - r*(d*q0 - x) would lose the quotient's sign: -0 + +0) take the IEEE quotient. */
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

    /** a where x >= t (ordered: a NaN in x or t gives b), b elsewhere. */
    static V selectAtLeast(V x, V t, V a, V b) { return _mm256_blendv_ps(b, a, _mm256_cmp_ps(x, t, _CMP_GE_OQ)); }
    /** The W lanes truncated to int32 (out of range: INT32_MIN). */
    static void toInt32(V a, std::int32_t* out)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvttps_epi32(a));
    }
    /** table[index[l]] in lane l, one load per lane. */
    static V gather(const T* table, const std::uint32_t* index)
    {
        return _mm256_setr_ps(table[index[0]], table[index[1]], table[index[2]], table[index[3]],
                              table[index[4]], table[index[5]], table[index[6]], table[index[7]]);
    }
    /** The whole numbers of whole (1 to 2^31 - 1) less 1, as 32-bit indices. */
    static __m256i indicesLess1(V whole)
    {
        return _mm256_sub_epi32(_mm256_cvttps_epi32(whole), _mm256_set1_epi32(1));
    }
    /** base[index[l]] in lane l by one gather instruction (index[l] below 2^31). */
    static V gatherIndexed(const T* base, __m256i index) { return _mm256_i32gather_ps(base, index, 4); }
    static V dupEven(V a) { return _mm256_moveldup_ps(a); }
    static V dupOdd(V a) { return _mm256_movehdup_ps(a); }
    static V swapPairs(V a) { return _mm256_permute_ps(a, 0xb1); }
    static V subAdd(V a, V b) { return _mm256_addsub_ps(a, b); }
    /** Lane l takes lane 7 - l. */
    static V reverse(V a) { return _mm256_permutevar8x32_ps(a, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)); }

    /** The lane tree ((l0 + l1) + (l2 + l3)) + ((l4 + l5) + (l6 + l7)), in registers. */
    static T laneSum(V v)
    {
        V s = _mm256_add_ps(v, _mm256_permute_ps(v, 0xb1)); // lane 2k: l2k + l2k+1
        s = _mm256_add_ps(s, _mm256_permute_ps(s, 0x4e));   // lane 4k: the sum of lanes 4k to 4k+3
        return _mm_cvtss_f32(_mm_add_ss(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1)));
    }
    /** Lane m: laneSum(acc[m]) for the W vectors acc[0..8), each by the same tree. Every horizontal add
        adds two neighbouring lanes of one vector, so the pairs are those of the tree. */
    static V laneSums(const V* acc)
    {
        const V t01 = _mm256_hadd_ps(acc[0], acc[1]), t23 = _mm256_hadd_ps(acc[2], acc[3]);
        const V t45 = _mm256_hadd_ps(acc[4], acc[5]), t67 = _mm256_hadd_ps(acc[6], acc[7]);
        const V u0 = _mm256_hadd_ps(t01, t23), u1 = _mm256_hadd_ps(t45, t67);
        // u0 holds the low-half sums of acc[0..4) in its low 128 bits and the high-half sums above.
        return _mm256_add_ps(_mm256_permute2f128_ps(u0, u1, 0x20), _mm256_permute2f128_ps(u0, u1, 0x31));
    }
};

/** 4 doubles per vector; quotients are IEEE divisions everywhere. */
struct F64x4 : FusedScalarLane<double, F64x4>
{
    using Scalar = FusedScalarLane<double, F64x4>;
    using typename Scalar::T;
    using V = __m256d;
    static constexpr unsigned W = 4;
    static constexpr unsigned A = 32;
    static constexpr bool kEstimatedQuotient = false;

    // The scalar forms for the tails, next to the vector forms below.
    using Scalar::copySign, Scalar::floor, Scalar::trunc, Scalar::mulIntTrunc;
    using Scalar::mulAdd, Scalar::negMulAdd, Scalar::mulSub, Scalar::min, Scalar::max, Scalar::abs, Scalar::neg;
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
    static V inRegister(V v)
    {
        __asm__("" : "+x"(v));
        return v;
    }

    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V div(V a, V b) { return _mm256_div_pd(a, b); }
    static V mulAdd(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
    static V negMulAdd(V a, V b, V c) { return _mm256_fnmadd_pd(a, b, c); }
    static V mulSub(V a, V b, V c) { return _mm256_fmsub_pd(a, b, c); }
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

    static V selectAtLeast(V x, V t, V a, V b) { return _mm256_blendv_pd(b, a, _mm256_cmp_pd(x, t, _CMP_GE_OQ)); }
    static void toInt32(V a, std::int32_t* out)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_cvttpd_epi32(a));
    }
    static V gather(const T* table, const std::uint32_t* index)
    {
        return _mm256_setr_pd(table[index[0]], table[index[1]], table[index[2]], table[index[3]]);
    }
    static V dupEven(V a) { return _mm256_movedup_pd(a); }
    static V dupOdd(V a) { return _mm256_permute_pd(a, 0xf); }
    static V swapPairs(V a) { return _mm256_permute_pd(a, 0x5); }
    static V subAdd(V a, V b) { return _mm256_addsub_pd(a, b); }
    /** Lane l takes lane 3 - l. */
    static V reverse(V a) { return _mm256_permute4x64_pd(a, 0x1b); }

    /** The lane tree (l0 + l1) + (l2 + l3), in registers. */
    static T laneSum(V v)
    {
        const V s = _mm256_hadd_pd(v, v); // lanes 0 and 2: l0 + l1 and l2 + l3
        return _mm_cvtsd_f64(_mm_add_sd(_mm256_castpd256_pd128(s), _mm256_extractf128_pd(s, 1)));
    }
    /** Lane m: laneSum(acc[m]) for the W vectors acc[0..4). */
    static V laneSums(const V* acc)
    {
        const V h01 = _mm256_hadd_pd(acc[0], acc[1]), h23 = _mm256_hadd_pd(acc[2], acc[3]);
        return _mm256_add_pd(_mm256_permute2f128_pd(h01, h23, 0x20), _mm256_permute2f128_pd(h01, h23, 0x31));
    }
};

/** 8 ints per vector; sums and products wrap modulo 2^32. */
struct I32x8
{
    using T = int;
    using V = __m256i;
    static constexpr unsigned W = 8;
    static constexpr unsigned A = 32;

    template <bool Aligned> static V load(const T* p)
    {
        if constexpr (Aligned)
            return _mm256_load_si256(reinterpret_cast<const V*>(p));
        else
            return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
    }
    template <bool Aligned> static void store(T* p, V v)
    {
        if constexpr (Aligned)
            _mm256_store_si256(reinterpret_cast<V*>(p), v);
        else
            _mm256_storeu_si256(reinterpret_cast<V*>(p), v);
    }
    static V splat(V, T s) { return _mm256_set1_epi32(s); }
    static T splat(T, T s) { return s; }
    static V add(V a, V b) { return _mm256_add_epi32(a, b); }
    static T add(T a, T b) { return T(unsigned(a) + unsigned(b)); }
    static V mul(V a, V b) { return _mm256_mullo_epi32(a, b); }
    static T mul(T a, T b) { return T(unsigned(a) * unsigned(b)); }
};

} // namespace quandrel::simd::avx512f
