// Vector layer of the AVX-512F kernel set. Each kernel of this set runs on 512-bit vectors (16 floats,
// 8 doubles; F32x16, F64x8 here) or on 256-bit ones (Fused256Layer.h); both fuse multiply-adds. The
// 512-bit forms sum the lanes of a vector halves first. The set reports the 512-bit figures whichever
// width a kernel uses. Included only by sources compiled with -mavx512f -mfma.
#pragma once

#include "dsp/vector/avx512f/Fused256Layer.h"
#include "dsp/vector/kernels/FusedScalar.h"
#include "dsp/vector/kernels/LaneOps.h"

#include <cstdint>
#include <immintrin.h>

namespace quandrel::simd::avx512f
{

/** index[i] = i for the whole vectors of 16 ints in [0, n); returns the count written. */
inline unsigned countUpInts(int* index, unsigned n)
{
    const unsigned nb = n / 16 * 16;
    __m512i v = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i step = _mm512_set1_epi32(16);
    for (unsigned i = 0; i < nb; i += 16, v = _mm512_add_epi32(v, step))
        _mm512_storeu_si512(index + i, v);
    return nb;
}

/** 16 floats per vector; the float quotients start from the 14-bit reciprocal estimate VRCP14PS. */
struct F32x16 : ScalarLane<float, F32x16>
{
    using Scalar = ScalarLane<float, F32x16>;
    using Fused = FusedScalar<float, F32x16>;
    using typename Scalar::T;
    using V = __m512;
    static constexpr unsigned W = 16;
    static constexpr unsigned A = 64;
    static constexpr bool kEstimatedQuotient = true;
    static constexpr bool kFused = true;

    // The scalar forms for the tails, next to the vector forms below.
    using Scalar::copySign, Scalar::floor, Scalar::trunc, Scalar::min, Scalar::max, Scalar::abs, Scalar::neg;
    using Scalar::mulIntTrunc;
    using Scalar::splat, Scalar::inRegister, Scalar::add, Scalar::sub, Scalar::mul, Scalar::div;
    static T mulAdd(T a, T b, T c) { return Fused::mulAdd(a, b, c); }
    static T negMulAdd(T a, T b, T c) { return Fused::negMulAdd(a, b, c); }

    template <bool Aligned> static V load(const T* p)
    {
        if constexpr (Aligned)
            return _mm512_load_ps(p);
        else
            return _mm512_loadu_ps(p);
    }
    template <bool Aligned> static void store(T* p, V v)
    {
        if constexpr (Aligned)
            _mm512_store_ps(p, v);
        else
            _mm512_storeu_ps(p, v);
    }
    static V splat(V, T s) { return _mm512_set1_ps(s); }
    /** v, kept in a register: for an operand used twice, so it is loaded once. */
    static V inRegister(V v)
    {
        __asm__("" : "+v"(v));
        return v;
    }

    static V add(V a, V b) { return _mm512_add_ps(a, b); }
    static V sub(V a, V b) { return _mm512_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm512_mul_ps(a, b); }
    static V div(V a, V b) { return _mm512_div_ps(a, b); }
    static V mulAdd(V a, V b, V c) { return _mm512_fmadd_ps(a, b, c); }
    static V negMulAdd(V a, V b, V c) { return _mm512_fnmadd_ps(a, b, c); }
    /** The second operand unless the first is strictly smaller (larger), as vminps and vmaxps do. */
    static V min(V a, V b) { return _mm512_min_ps(a, b); }
    static V max(V a, V b) { return _mm512_max_ps(a, b); }

    static __m512i signMask() { return _mm512_set1_epi32(INT32_MIN); }
    static V abs(V a) { return _mm512_castsi512_ps(_mm512_andnot_si512(signMask(), _mm512_castps_si512(a))); }
    static V neg(V a) { return _mm512_castsi512_ps(_mm512_xor_si512(signMask(), _mm512_castps_si512(a))); }
    static V copySign(V mag, V sgn)
    {
        return _mm512_castsi512_ps(_mm512_or_si512(_mm512_andnot_si512(signMask(), _mm512_castps_si512(mag)),
                                                   _mm512_and_si512(signMask(), _mm512_castps_si512(sgn))));
    }

    static V floor(V a) { return _mm512_roundscale_ps(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static V trunc(V a) { return _mm512_roundscale_ps(a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }

    /** VRCP14PS: relative error below 2^-14. Unlike VRCPPS it keeps denormal results. */
    static V rcp(V a) { return _mm512_rcp14_ps(a); }
    /** Lanes with an unusable estimated quotient (NaN, infinite or near overflow), an estimate that
        is zero or denormal (divisor infinite or beyond 2^126) or a zero dividend (whose fused
        refinement would lose the quotient's sign) take the IEEE quotient. */
    static V fixQuotient(V q, V r, V x, V d)
    {
        // On the bit patterns, so the tests take the integer units and leave the multiply-adds theirs: a
        // lane is good when r has a nonzero exponent, x is not +-0 and |q| is below 2^127 (not NaN).
        const __m512i magnitude = _mm512_set1_epi32(0x7fffffff);
        const __mmask16 good = _mm512_mask_cmplt_epu32_mask(
            _mm512_mask_test_epi32_mask(
                _mm512_test_epi32_mask(_mm512_castps_si512(r), _mm512_set1_epi32(0x7f800000)),
                _mm512_castps_si512(x), magnitude),
            _mm512_and_si512(_mm512_castps_si512(q), magnitude), _mm512_set1_epi32(0x7f000000));
        if (good == 0xffff)
            return q;
        return _mm512_mask_div_ps(q, __mmask16(~good), x, d);
    }

    /** t[i] (lower) and t[i + 1] (upper) for the 16 whole numbers of whole (0 up to the table's last index
        as a float), all in registers: i converted by truncation (2^31 and more give 0x80000000) and
        clamped as an unsigned integer to last; the lower entries by one 16-lane gather, the upper ones
        by two 8-lane gathers on 64-bit indices from t + 1. Their index min(i, last - 1), sign-extended,
        is -1 on a one-entry table (the entry t[0]): at the last index the upper entry repeats the last
        one (its weight is 0) and no entry past the table is read. */
    static void tableEntries(const T* t, V whole, std::uint32_t last, V& lower, V& upper)
    {
        const __m512i top = _mm512_set1_epi32(int(last));
        const __m512i i = _mm512_min_epu32(_mm512_cvttps_epi32(whole), top);
        lower = _mm512_i32gather_ps(i, t, 4);
        const __m512i one = _mm512_set1_epi32(1);
        const __m512i j = _mm512_sub_epi32(_mm512_min_epu32(_mm512_add_epi32(i, one), top), one);
        const __m256 low = _mm512_i64gather_ps(_mm512_cvtepi32_epi64(_mm512_castsi512_si256(j)), t + 1, 4);
        const __m256 high =
            _mm512_i64gather_ps(_mm512_cvtepi32_epi64(_mm512_extracti64x4_epi64(j, 1)), t + 1, 4);
        upper = _mm512_castpd_ps(
            _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(low)), _mm256_castps_pd(high), 1));
    }

    /** index[i] = i in 512-bit integer vectors: vSortIndex's indices. */
    static unsigned countUp(int* index, unsigned n) { return countUpInts(index, n); }

    /** c[0..W) = trunc(float(a) * b) for W ints and W floats (out of range: INT32_MIN). */
    static void mulIntTrunc(const int* a, const T* b, int* c)
    {
        const V p = _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_loadu_si512(a)), _mm512_loadu_ps(b));
        _mm512_storeu_si512(c, _mm512_cvttps_epi32(p));
    }

    /** The even lanes of the 32 values a, b (interleaved pairs) into even, the odd ones into odd. */
    static void deinterleave(V a, V b, V& even, V& odd)
    {
        const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        even = _mm512_permutex2var_ps(a, evens, b);
        odd = _mm512_permutex2var_ps(a, _mm512_add_epi32(evens, _mm512_set1_epi32(1)), b);
    }

    /** The halves' lane sums w_j = l_j + l_(j+8), as one vector of 8 lanes. */
    static __m256 foldHalves(V v)
    {
        return _mm256_add_ps(_mm512_castps512_ps256(v),
                             _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1)));
    }
    /** The folded lane tree: w_j = l_j + l_(j+8), then ((w0 + w1) + (w2 + w3)) + ((w4 + w5) + (w6 + w7)). */
    static T horizontalSum(V v) { return kernels::horizontalSum<F32x8>(foldHalves(v)); }
    /** Lane m: horizontalSum(v[m]) for the W vectors v[0..16), in registers and in the tree's order:
        halves folded two vectors at a time, then two rounds of neighbour pairs within 128-bit lanes, the
        two halves' totals added, and the lanes put in the order of the vectors. */
    static V horizontalSums(const V (&v)[W])
    {
        V folded[8], pairs[4], quads[2];
        for (unsigned m = 0; m < 8; ++m) // [w of v[2m] | w of v[2m + 1]]
            folded[m] = _mm512_add_ps(_mm512_shuffle_f32x4(v[2 * m], v[2 * m + 1], 0x44),
                                      _mm512_shuffle_f32x4(v[2 * m], v[2 * m + 1], 0xee));
        for (unsigned m = 0; m < 4; ++m)
            pairs[m] = _mm512_add_ps(_mm512_shuffle_ps(folded[2 * m], folded[2 * m + 1], 0x88),
                                     _mm512_shuffle_ps(folded[2 * m], folded[2 * m + 1], 0xdd));
        for (unsigned m = 0; m < 2; ++m)
            quads[m] = _mm512_add_ps(_mm512_shuffle_ps(pairs[2 * m], pairs[2 * m + 1], 0x88),
                                     _mm512_shuffle_ps(pairs[2 * m], pairs[2 * m + 1], 0xdd));
        // 128-bit lanes 0 and 2 of quads hold the sums of w0 to w3, lanes 1 and 3 those of w4 to w7.
        const V totals = _mm512_add_ps(_mm512_shuffle_f32x4(quads[0], quads[1], 0x88),
                                       _mm512_shuffle_f32x4(quads[0], quads[1], 0xdd));
        return _mm512_permutexvar_ps(_mm512_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15),
                                     totals);
    }
};

/** 8 doubles per vector; quotients are IEEE divisions everywhere. */
struct F64x8 : ScalarLane<double, F64x8>
{
    using Scalar = ScalarLane<double, F64x8>;
    using Fused = FusedScalar<double, F64x8>;
    using typename Scalar::T;
    using V = __m512d;
    static constexpr unsigned W = 8;
    static constexpr unsigned A = 64;
    static constexpr bool kEstimatedQuotient = false;
    static constexpr bool kFused = true;

    // The scalar forms for the tails, next to the vector forms below.
    using Scalar::copySign, Scalar::floor, Scalar::trunc, Scalar::min, Scalar::max, Scalar::abs, Scalar::neg;
    using Scalar::mulIntTrunc;
    using Scalar::splat, Scalar::inRegister, Scalar::add, Scalar::sub, Scalar::mul, Scalar::div;
    static T mulAdd(T a, T b, T c) { return Fused::mulAdd(a, b, c); }
    static T negMulAdd(T a, T b, T c) { return Fused::negMulAdd(a, b, c); }

    template <bool Aligned> static V load(const T* p)
    {
        if constexpr (Aligned)
            return _mm512_load_pd(p);
        else
            return _mm512_loadu_pd(p);
    }
    template <bool Aligned> static void store(T* p, V v)
    {
        if constexpr (Aligned)
            _mm512_store_pd(p, v);
        else
            _mm512_storeu_pd(p, v);
    }
    static V splat(V, T s) { return _mm512_set1_pd(s); }
    static V inRegister(V v)
    {
        __asm__("" : "+v"(v));
        return v;
    }

    static V add(V a, V b) { return _mm512_add_pd(a, b); }
    static V sub(V a, V b) { return _mm512_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
    static V div(V a, V b) { return _mm512_div_pd(a, b); }
    static V mulAdd(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
    static V negMulAdd(V a, V b, V c) { return _mm512_fnmadd_pd(a, b, c); }
    static V min(V a, V b) { return _mm512_min_pd(a, b); }
    static V max(V a, V b) { return _mm512_max_pd(a, b); }

    static __m512i signMask() { return _mm512_set1_epi64(INT64_MIN); }
    static V abs(V a) { return _mm512_castsi512_pd(_mm512_andnot_si512(signMask(), _mm512_castpd_si512(a))); }
    static V neg(V a) { return _mm512_castsi512_pd(_mm512_xor_si512(signMask(), _mm512_castpd_si512(a))); }
    static V copySign(V mag, V sgn)
    {
        return _mm512_castsi512_pd(_mm512_or_si512(_mm512_andnot_si512(signMask(), _mm512_castpd_si512(mag)),
                                                   _mm512_and_si512(signMask(), _mm512_castpd_si512(sgn))));
    }

    static V floor(V a) { return _mm512_roundscale_pd(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static V trunc(V a) { return _mm512_roundscale_pd(a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }

    /** t[i] (lower) and t[i + 1] (upper) for the 8 whole numbers of whole (0 up to the table's last index
        as a double), in registers: i converted by truncation and clamped as an unsigned integer to last,
        each row by one 8-lane gather on 32-bit indices. The upper index min(i + 1, last) is read from
        t + 1 as one less (-1 on a one-entry table: the entry t[0]): at the last index the upper entry
        repeats the last one (its weight is then 0) and no entry past the table is read. */
    static void tableEntries(const T* t, V whole, std::uint32_t last, V& lower, V& upper)
    {
        const __m256i top = _mm256_set1_epi32(int(last));
        const __m256i one = _mm256_set1_epi32(1);
        const __m256i i = _mm256_min_epu32(_mm512_cvttpd_epi32(whole), top);
        const __m256i j = _mm256_sub_epi32(_mm256_min_epu32(_mm256_add_epi32(i, one), top), one);
        lower = _mm512_i32gather_pd(i, t, 8);
        upper = _mm512_i32gather_pd(j, t + 1, 8);
    }

    /** index[i] = i in 512-bit integer vectors: vSortIndex's indices. */
    static unsigned countUp(int* index, unsigned n) { return countUpInts(index, n); }

    /** c[0..W) = trunc(double(a) * b) for W ints and W doubles (out of range: INT32_MIN). */
    static void mulIntTrunc(const int* a, const T* b, int* c)
    {
        const V p = _mm512_mul_pd(_mm512_cvtepi32_pd(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a))),
                                  _mm512_loadu_pd(b));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(c), _mm512_cvttpd_epi32(p));
    }

    /** The even lanes of the 16 values a, b (interleaved pairs) into even, the odd ones into odd. */
    static void deinterleave(V a, V b, V& even, V& odd)
    {
        const __m512i evens = _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14);
        even = _mm512_permutex2var_pd(a, evens, b);
        odd = _mm512_permutex2var_pd(a, _mm512_add_epi64(evens, _mm512_set1_epi64(1)), b);
    }

    /** The halves' lane sums w_j = l_j + l_(j+4), as one vector of 4 lanes. */
    static __m256d foldHalves(V v)
    {
        return _mm256_add_pd(_mm512_castpd512_pd256(v), _mm512_extractf64x4_pd(v, 1));
    }
    /** The folded lane tree: w_j = l_j + l_(j+4), then (w0 + w1) + (w2 + w3). */
    static T horizontalSum(V v) { return kernels::horizontalSum<F64x4>(foldHalves(v)); }
    /** Lane m: horizontalSum(v[m]) for the W vectors v[0..8), in registers and in the tree's order. */
    static V horizontalSums(const V (&v)[W])
    {
        V folded[4], pairs[2];
        for (unsigned m = 0; m < 4; ++m) // [w of v[2m] | w of v[2m + 1]]
            folded[m] = _mm512_add_pd(_mm512_shuffle_f64x2(v[2 * m], v[2 * m + 1], 0x44),
                                      _mm512_shuffle_f64x2(v[2 * m], v[2 * m + 1], 0xee));
        for (unsigned m = 0; m < 2; ++m)
            pairs[m] = _mm512_add_pd(_mm512_shuffle_pd(folded[2 * m], folded[2 * m + 1], 0x00),
                                     _mm512_shuffle_pd(folded[2 * m], folded[2 * m + 1], 0xff));
        // 128-bit lanes 0 and 2 of pairs hold w0 + w1, lanes 1 and 3 w2 + w3.
        const V totals = _mm512_add_pd(_mm512_shuffle_f64x2(pairs[0], pairs[1], 0x88),
                                       _mm512_shuffle_f64x2(pairs[0], pairs[1], 0xdd));
        return _mm512_permutexvar_pd(_mm512_setr_epi64(0, 2, 1, 3, 4, 6, 5, 7), totals);
    }
};

/** The layer as KernelSet sees it: the 256-bit forms are every kernel's default, the 512-bit forms are
    taken by the kernels the set runs on them; the queries report 64-byte alignment and 16 floats or 8
    doubles per vector. */
struct Layer
{
    using F32 = F32x8;
    using F64 = F64x4;
    using I32 = I32x8;
    using WideF32 = F32x16;
    using WideF64 = F64x8;
    static constexpr unsigned kAlignment = 64;
    static constexpr unsigned kFloatsPerVector = 16;
    static constexpr unsigned kDoublesPerVector = 8;

    static unsigned getCSR() { return _mm_getcsr(); }
    static void setCSR(unsigned v) { _mm_setcsr(v); }
};

} // namespace quandrel::simd::avx512f
