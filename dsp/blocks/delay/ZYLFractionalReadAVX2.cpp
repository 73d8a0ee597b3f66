// The read loops of the fractional delay line for AVX2, four outputs per pass. This file alone is
// compiled with -mavx2; it includes no header that defines functions with external linkage (the
// polynomials have internal linkage), so nothing built with these flags can stand in for baseline code.
#include "dsp/blocks/delay/ZYLFractionalRead.h"

#include "dsp/blocks/delay/ZYLInterpolatorPolynomials.h"

#include <immintrin.h>

namespace
{
using V = __m256d;

/** Four outputs' positions held inside the history: fractions, whole indices less the tap offset, and
    whether the four indices follow one another (then the taps are plain unaligned loads). */
struct Positions
{
    V x;
    __m128i first;
    bool consecutive;
};

template <int TapOffset>
inline Positions positionsAt(const double* delays, unsigned int i, V base, V lowest, V highest, V offsets)
{
    const V index = _mm256_add_pd(_mm256_set1_pd(double(i)), offsets);
    V q = _mm256_add_pd(_mm256_sub_pd(base, _mm256_loadu_pd(delays + i)), index);
    q = _mm256_min_pd(_mm256_max_pd(q, lowest), highest); // max returns lowest for NaN
    const V whole = _mm256_floor_pd(q);
    const __m128i first = _mm_sub_epi32(_mm256_cvttpd_epi32(whole), _mm_set1_epi32(TapOffset));
    const __m128i expected = _mm_add_epi32(_mm_shuffle_epi32(first, 0), _mm_setr_epi32(0, 1, 2, 3));
    const bool consecutive = _mm_movemask_epi8(_mm_cmpeq_epi32(first, expected)) == 0xFFFF;
    return {_mm256_sub_pd(q, whole), first, consecutive};
}

/** Tap j of four outputs. */
inline V tap(const double* src, const Positions& p, int j)
{
    if (p.consecutive)
        return _mm256_loadu_pd(src + _mm_cvtsi128_si32(p.first) + j);
    // The masked form with a zeroed source: the plain one starts from an undefined register.
    const V all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), src + j, p.first, all, 8);
}

/** The scalar form for the last outputs, built here with internal linkage. */
template <int TapOffset, typename Poly>
inline double scalarAt(const double* src, double q, double lowest, double highest, Poly poly)
{
    if (!(q >= lowest))
        q = lowest;
    else if (q > highest)
        q = highest;
    const double whole = __builtin_floor(q);
    return poly(q - whole, src + (static_cast<long long>(whole) - TapOffset));
}

template <int TapOffset, typename Quad, typename One>
inline void readLoop(const double* src, const double* delays, double base, double lowest, double highest,
                     double* dst, unsigned int n, Quad quad, One one)
{
    const V vBase = _mm256_set1_pd(base), vLow = _mm256_set1_pd(lowest), vHigh = _mm256_set1_pd(highest);
    const V offsets = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
    unsigned int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm256_storeu_pd(dst + i, quad(positionsAt<TapOffset>(delays, i, vBase, vLow, vHigh, offsets)));
    for (; i < n; ++i)
        dst[i] = scalarAt<TapOffset>(src, (base - delays[i]) + double(i), lowest, highest, one);
}

void readLagrange8(const double* src, const double* delays, double base, double lowest, double highest,
                   double* dst, unsigned int n) noexcept
{
    readLoop<3>(
        src, delays, base, lowest, highest, dst, n,
        [src](const Positions& p) {
            return zyl_interp::lagrange8(p.x, tap(src, p, 0), tap(src, p, 1), tap(src, p, 2), tap(src, p, 3),
                                         tap(src, p, 4), tap(src, p, 5), tap(src, p, 6), tap(src, p, 7));
        },
        [](double x, const double* p) {
            return zyl_interp::lagrange8(x, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
        });
}

template <typename Poly>
void readSix(const double* src, const double* delays, double base, double lowest, double highest, double* dst,
             unsigned int n, Poly poly)
{
    readLoop<2>(
        src, delays, base, lowest, highest, dst, n,
        [src, poly](const Positions& p) {
            return poly(p.x, tap(src, p, 0), tap(src, p, 1), tap(src, p, 2), tap(src, p, 3), tap(src, p, 4),
                        tap(src, p, 5));
        },
        [poly](double x, const double* p) { return poly(x, p[0], p[1], p[2], p[3], p[4], p[5]); });
}

struct Spline6
{
    template <typename T> T operator()(T x, T p0, T p1, T p2, T p3, T p4, T p5) const
    {
        return zyl_interp::spline6(x, p0, p1, p2, p3, p4, p5);
    }
};

struct TwoTimes6
{
    template <typename T> T operator()(T x, T p0, T p1, T p2, T p3, T p4, T p5) const
    {
        return zyl_interp::twoTimes6(x, p0, p1, p2, p3, p4, p5);
    }
};

void readSpline6(const double* src, const double* delays, double base, double lowest, double highest,
                 double* dst, unsigned int n) noexcept
{
    readSix(src, delays, base, lowest, highest, dst, n, Spline6{});
}

void readTwoTimes6(const double* src, const double* delays, double base, double lowest, double highest,
                   double* dst, unsigned int n) noexcept
{
    readSix(src, delays, base, lowest, highest, dst, n, TwoTimes6{});
}

void wholeTwoTimes6(const double* first, double* dst, unsigned int n) noexcept
{
    const V zero = _mm256_setzero_pd();
    unsigned int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const double* p = first + i;
        _mm256_storeu_pd(dst + i, zyl_interp::twoTimes6(zero, _mm256_loadu_pd(p), _mm256_loadu_pd(p + 1),
                                                        _mm256_loadu_pd(p + 2), _mm256_loadu_pd(p + 3),
                                                        _mm256_loadu_pd(p + 4), _mm256_loadu_pd(p + 5)));
    }
    for (; i < n; ++i)
    {
        const double* p = first + i;
        dst[i] = zyl_interp::twoTimes6(0.0, p[0], p[1], p[2], p[3], p[4], p[5]);
    }
}
} // namespace

const ZYLFractionalRead& zylFractionalReadAVX2() noexcept
{
    static const ZYLFractionalRead reads{"avx2", &readLagrange8, &readSpline6, &readTwoTimes6, &wholeTwoTimes6};
    return reads;
}
