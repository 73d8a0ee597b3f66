// The read loops of the fractional delay line over a lane layer L (AVX2: four outputs per pass, AVX-512F:
// eight), included only by the files built with that instruction set's flags. Everything here has
// internal linkage, so no copy built with one set's flags can stand in for another's.
#pragma once

#include "dsp/blocks/delay/ZYLFractionalRead.h"
#include "dsp/blocks/delay/ZYLInterpolatorPolynomials.h"

namespace
{
/** The scalar form of one output, for the outputs after the last whole pass. */
template <int TapOffset, typename Poly>
inline double readOne(const double* src, double q, double lowest, double highest, Poly poly)
{
    if (!(q >= lowest)) // also catches NaN
        q = lowest;
    else if (q > highest)
        q = highest;
    const double whole = __builtin_floor(q);
    return poly(q - whole, src + (static_cast<long long>(whole) - TapOffset));
}

/** Fractional reads, L::width outputs per pass. Where the pass's whole positions follow one another (a
    slowly moving delay, the usual case) the taps are plain unaligned loads, else gathers. */
template <class L, int TapOffset, int Taps, typename Poly>
inline void readLoop(const double* src, const double* delays, double base, double lowest, double highest,
                     double* dst, unsigned int n, Poly poly)
{
    using V = typename L::V;
    constexpr unsigned int width = L::width;
    const V vBase = L::set1(base), vLow = L::set1(lowest), vHigh = L::set1(highest);
    const V offsets = L::offsets();
    unsigned int i = 0;
    for (; i + width <= n; i += width)
    {
        V q = (vBase - L::loadu(delays + i)) + (L::set1(double(i)) + offsets);
        q = L::min(L::max(q, vLow), vHigh); // max gives vLow for NaN
        const V whole = L::floor(q);
        const auto first = L::firstTaps(whole, TapOffset);
        V p[Taps];
        if (L::consecutive(first))
        {
            const double* taps = src + L::lane0(first);
            for (int j = 0; j < Taps; ++j)
                p[j] = L::loadu(taps + j);
        }
        else
            for (int j = 0; j < Taps; ++j)
                p[j] = L::gather(src + j, first);
        L::storeu(dst + i, poly(q - whole, p));
    }
    for (; i < n; ++i)
        dst[i] = readOne<TapOffset>(src, (base - delays[i]) + double(i), lowest, highest, poly);
}

template <class L> struct ReadLoops
{
    static void lagrange8(const double* src, const double* delays, double base, double lowest, double highest,
                          double* dst, unsigned int n) noexcept
    {
        readLoop<L, 3, 8>(
            src, delays, base, lowest, highest, dst, n,
            [](auto x, const auto* p)
            { return zyl_interp::lagrange8Weights(x, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]); });
    }

    static void spline6(const double* src, const double* delays, double base, double lowest, double highest,
                        double* dst, unsigned int n) noexcept
    {
        readLoop<L, 2, 6>(src, delays, base, lowest, highest, dst, n,
                          [](auto x, const auto* p)
                          { return zyl_interp::spline6(x, p[0], p[1], p[2], p[3], p[4], p[5]); });
    }

    static void twoTimes6(const double* src, const double* delays, double base, double lowest, double highest,
                          double* dst, unsigned int n) noexcept
    {
        readLoop<L, 2, 6>(src, delays, base, lowest, highest, dst, n,
                          [](auto x, const auto* p)
                          { return zyl_interp::twoTimes6(x, p[0], p[1], p[2], p[3], p[4], p[5]); });
    }

    /** Whole reads of the 2x polynomial: the taps of neighbouring outputs are neighbouring loads. */
    static void twoTimes6Whole(const double* first, double* dst, unsigned int n) noexcept
    {
        using V = typename L::V;
        const V zero = L::set1(0.0);
        unsigned int i = 0;
        for (; i + L::width <= n; i += L::width)
        {
            const double* p = first + i;
            L::storeu(dst + i, zyl_interp::twoTimes6(zero, L::loadu(p), L::loadu(p + 1), L::loadu(p + 2),
                                                     L::loadu(p + 3), L::loadu(p + 4), L::loadu(p + 5)));
        }
        for (; i < n; ++i)
        {
            const double* p = first + i;
            dst[i] = zyl_interp::twoTimes6(0.0, p[0], p[1], p[2], p[3], p[4], p[5]);
        }
    }

    static const ZYLFractionalRead& set(const char* name) noexcept
    {
        static const ZYLFractionalRead reads{name, &lagrange8, &spline6, &twoTimes6, &twoTimes6Whole};
        return reads;
    }
};
} // namespace
