// The AVX-512F path of the transcendental array routines: SLEEF's sixteen-float and eight-double
// 1.0-ULP functions, and our own float power, which SLEEF makes slow: x^y = 2^(y log2 x) evaluated in
// double precision (log2 from a 16-entry table and a short series, 2^r from the exponential series),
// so the float result is within about half an ULP (the rounding of the final conversion). Lanes
// with zero, negative, infinite or NaN operands take the C library's powf, which settles every IEEE
// special case. Only the functions below are compiled for AVX-512F; the caller picks them after
// checking that the processor and OS run it.
#include "platform/accelerate/VectorMathLoops.h"
#include "platform/accelerate/VectorMathPaths.h"

#include <immintrin.h>
#include <math.h>

// GCC 12's AVX-512 intrinsics start from a deliberately undefined register (`__Y = __Y`), which its
// flow analysis reports as maybe uninitialised wherever they are inlined; the values are all defined.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// SLEEF's AVX-512F entry points, declared for their instruction set, as clang requires of functions
// that pass its vector types.
#define QV_AVX512 __attribute__((target("avx512f,fma")))

extern "C"
{
    struct QvSleefF16Pair
    {
        __m512 x, y;
    };
    struct QvSleefD8Pair
    {
        __m512d x, y;
    };
    __m512 Sleef_expf16_u10avx512f(__m512) QV_AVX512;
    __m512 Sleef_logf16_u10avx512f(__m512) QV_AVX512;
    __m512 Sleef_sinf16_u10avx512f(__m512) QV_AVX512;
    __m512 Sleef_cosf16_u10avx512f(__m512) QV_AVX512;
    __m512 Sleef_atanf16_u10avx512f(__m512) QV_AVX512;
    __m512 Sleef_atan2f16_u10avx512f(__m512, __m512) QV_AVX512;
    QvSleefF16Pair Sleef_sincosf16_u10avx512f(__m512) QV_AVX512;
    __m512d Sleef_expd8_u10avx512f(__m512d) QV_AVX512;
    __m512d Sleef_logd8_u10avx512f(__m512d) QV_AVX512;
    __m512d Sleef_sind8_u10avx512f(__m512d) QV_AVX512;
    __m512d Sleef_cosd8_u10avx512f(__m512d) QV_AVX512;
    __m512d Sleef_atand8_u10avx512f(__m512d) QV_AVX512;
    __m512d Sleef_atan2d8_u10avx512f(__m512d, __m512d) QV_AVX512;
    __m512d Sleef_powd8_u10avx512f(__m512d, __m512d) QV_AVX512;
    QvSleefD8Pair Sleef_sincosd8_u10avx512f(__m512d) QV_AVX512;
}

namespace
{

// log2 of positive, finite, normal doubles: x = 2^e m with m in [1, 2); the top four mantissa bits
// pick c near m from a table of 16 (1/c rounded, and -log2 of that rounded value), so that
// r = m/c - 1 is exact from one fused multiply-add with |r| <= 1/32, and log2(1 + r) is its series to
// r^7 (relative error below 4e-12). log2 x = e - log2(1/c) + log2(1 + r).
QV_AVX512 inline __m512d log2Positive(__m512d x)
{
    static constexpr double invC[16] = {
        0.9696969696969697, 0.9142857142857143, 0.8648648648648649, 0.8205128205128205,
        0.7804878048780488, 0.7441860465116279, 0.7111111111111111, 0.6808510638297872,
        0.6530612244897959, 0.6274509803921569, 0.6037735849056604, 0.5818181818181818,
        0.5614035087719298, 0.5423728813559322, 0.5245901639344263, 0.5079365079365079};
    static constexpr double log2C[16] = {
        0.044394119358453395, 0.1292830169449665,  0.2094533656289497,  0.28540221886224837,
        0.3575520046180836,   0.42626475470209796, 0.49185309632967467, 0.5545888516776374,
        0.6147098441152083,   0.6724253419714956,  0.7279204545631992,  0.7813597135246597,
        0.8328900141647417,   0.8826430493618412,  0.9307373375628862,  0.9772799234999165};
    // (-1)^k / ((k + 1) ln 2), k = 6 ... 0
    static constexpr double c[7] = {0.2060992915555662,   -0.2404491734814939, 0.2885390081777927,
                                    -0.36067376022224085, 0.4808983469629878,  -0.7213475204444817,
                                    1.4426950408889634};
    const __m512d m = _mm512_getmant_pd(x, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_zero);
    const __m512d e = _mm512_getexp_pd(x);
    const __m512i index = _mm512_srli_epi64(_mm512_castpd_si512(m), 48); // low four bits select
    const __m512d ic = _mm512_permutex2var_pd(_mm512_loadu_pd(invC), index, _mm512_loadu_pd(invC + 8));
    const __m512d lc = _mm512_permutex2var_pd(_mm512_loadu_pd(log2C), index, _mm512_loadu_pd(log2C + 8));
    const __m512d r = _mm512_fmsub_pd(m, ic, _mm512_set1_pd(1.0));
    __m512d p = _mm512_set1_pd(c[0]);
    for (int i = 1; i < 7; ++i)
        p = _mm512_fmadd_pd(p, r, _mm512_set1_pd(c[i]));
    return _mm512_fmadd_pd(p, r, _mm512_add_pd(e, lc));
}

// 2^t for finite doubles: t = k + r with k whole and |r| <= 1/2, 2^r = e^(r ln 2) by its series to
// the 8th power in r (relative error below 3e-10, a few thousandths of a float ULP), scaled by 2^k;
// the scaling gives infinity or zero wherever k leaves the double range.
QV_AVX512 inline __m512d exp2Double(__m512d t)
{
    // (ln 2)^n / n!, n = 8 ... 0
    static constexpr double c[9] = {1.3215486790144305e-06, 1.5252733804059838e-05, 0.00015403530393381606,
                                    0.0013333558146428441,  0.009618129107628477,   0.055504108664821576,
                                    0.2402265069591007,     0.6931471805599453,     1.0};
    const __m512d k = _mm512_roundscale_pd(t, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m512d r = _mm512_sub_pd(t, k);
    __m512d p = _mm512_set1_pd(c[0]);
    for (int i = 1; i < 9; ++i)
        p = _mm512_fmadd_pd(p, r, _mm512_set1_pd(c[i]));
    return _mm512_scalef_pd(p, k);
}

QV_AVX512 inline __m512d powDouble(__m512d x, __m512d y)
{
    return exp2Double(_mm512_mul_pd(y, log2Positive(x)));
}

QV_AVX512 inline __m512 powFloat16(__m512 x, __m512 y)
{
    const __m256 xl = _mm512_castps512_ps256(x);
    const __m256 xh = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(x), 1));
    const __m256 yl = _mm512_castps512_ps256(y);
    const __m256 yh = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(y), 1));
    const __m256 rl = _mm512_cvtpd_ps(powDouble(_mm512_cvtps_pd(xl), _mm512_cvtps_pd(yl)));
    const __m256 rh = _mm512_cvtpd_ps(powDouble(_mm512_cvtps_pd(xh), _mm512_cvtps_pd(yh)));
    __m512 r = _mm512_castpd_ps(
        _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(rl)), _mm256_castps_pd(rh), 1));
    // Ordinary lanes: 0 < x < infinity and |y| < infinity (NaN fails both).
    const __m512 inf = _mm512_set1_ps(__builtin_inff());
    const __mmask16 ordinary = _mm512_cmp_ps_mask(x, _mm512_setzero_ps(), _CMP_GT_OQ) &
                               _mm512_cmp_ps_mask(x, inf, _CMP_LT_OQ) &
                               _mm512_cmp_ps_mask(_mm512_abs_ps(y), inf, _CMP_LT_OQ);
    if (ordinary != 0xffff)
    {
        float xs[16], ys[16], rs[16];
        _mm512_storeu_ps(xs, x);
        _mm512_storeu_ps(ys, y);
        _mm512_storeu_ps(rs, r);
        for (int l = 0; l < 16; ++l)
            if (!((ordinary >> l) & 1))
                rs[l] = ::powf(xs[l], ys[l]);
        r = _mm512_loadu_ps(rs);
    }
    return r;
}

} // namespace

namespace accel::avx512
{

QV_MATH_UNARY(QV_AVX512, exp, float, 16, _mm512_loadu_ps, _mm512_storeu_ps, Sleef_expf16_u10avx512f)
QV_MATH_UNARY(QV_AVX512, log, float, 16, _mm512_loadu_ps, _mm512_storeu_ps, Sleef_logf16_u10avx512f)
QV_MATH_UNARY(QV_AVX512, sin, float, 16, _mm512_loadu_ps, _mm512_storeu_ps, Sleef_sinf16_u10avx512f)
QV_MATH_UNARY(QV_AVX512, cos, float, 16, _mm512_loadu_ps, _mm512_storeu_ps, Sleef_cosf16_u10avx512f)
QV_MATH_UNARY(QV_AVX512, atan, float, 16, _mm512_loadu_ps, _mm512_storeu_ps, Sleef_atanf16_u10avx512f)
QV_MATH_BINARY(QV_AVX512, atan2, float, 16, _mm512_loadu_ps, _mm512_storeu_ps, Sleef_atan2f16_u10avx512f)
QV_MATH_BINARY(QV_AVX512, pow, float, 16, _mm512_loadu_ps, _mm512_storeu_ps, powFloat16)
QV_MATH_PAIR(QV_AVX512, sincos, float, 16, _mm512_loadu_ps, _mm512_storeu_ps, Sleef_sincosf16_u10avx512f)

QV_MATH_UNARY(QV_AVX512, exp, double, 8, _mm512_loadu_pd, _mm512_storeu_pd, Sleef_expd8_u10avx512f)
QV_MATH_UNARY(QV_AVX512, log, double, 8, _mm512_loadu_pd, _mm512_storeu_pd, Sleef_logd8_u10avx512f)
QV_MATH_UNARY(QV_AVX512, sin, double, 8, _mm512_loadu_pd, _mm512_storeu_pd, Sleef_sind8_u10avx512f)
QV_MATH_UNARY(QV_AVX512, cos, double, 8, _mm512_loadu_pd, _mm512_storeu_pd, Sleef_cosd8_u10avx512f)
QV_MATH_UNARY(QV_AVX512, atan, double, 8, _mm512_loadu_pd, _mm512_storeu_pd, Sleef_atand8_u10avx512f)
QV_MATH_BINARY(QV_AVX512, atan2, double, 8, _mm512_loadu_pd, _mm512_storeu_pd, Sleef_atan2d8_u10avx512f)
QV_MATH_BINARY(QV_AVX512, pow, double, 8, _mm512_loadu_pd, _mm512_storeu_pd, Sleef_powd8_u10avx512f)
QV_MATH_PAIR(QV_AVX512, sincos, double, 8, _mm512_loadu_pd, _mm512_storeu_pd, Sleef_sincosd8_u10avx512f)

} // namespace accel::avx512
