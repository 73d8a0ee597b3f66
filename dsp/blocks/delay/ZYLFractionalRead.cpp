// The plain read loops of the fractional delay line, and the choice of the fastest set of loops that
// this processor runs.
#include "dsp/blocks/delay/ZYLFractionalRead.h"

#include "dsp/blocks/delay/ZYLInterpolatorPolynomials.h"
#include "dsp/vector/KernelSetRegistry.h"

#include <cmath>
#include <cstdint>

namespace
{
// Clamps each position before splitting it, so the taps stay readable only if the caller picks the
// bounds to suit: lowest at least TapOffset, and highest low enough that the last tap is still
// inside src. processDelaysForCh derives both from the ring's capacity.
template <int TapOffset, typename Poly>
void readLoop(const double* src, const double* delays, double base, double lowest, double highest,
              double* dst, unsigned int n, Poly poly) noexcept
{
    for (unsigned int i = 0; i < n; ++i)
    {
        // Keep this grouping: the vector loops add in the same order, and another order could
        // round differently and break the bit-for-bit match between sets.
        double q = (base - delays[i]) + double(i);
        if (!(q >= lowest)) // also catches NaN
            q = lowest;
        else if (q > highest)
            q = highest;
        // With q = 10.25 and TapOffset 3, whole is 10, the fraction 0.25 and the first tap src[7].
        const double whole = std::floor(q);
        dst[i] = poly(q - whole, src + (static_cast<std::int64_t>(whole) - TapOffset));
    }
}

// Eight taps: three before floor(q), the one at it and four after.
void readLagrange8(const double* src, const double* delays, double base, double lowest, double highest,
                   double* dst, unsigned int n) noexcept
{
    readLoop<3>(src, delays, base, lowest, highest, dst, n,
                [](double x, const double* p)
                { return zyl_interp::lagrange8Weights(x, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]); });
}

// Six taps: two before floor(q), the one at it and three after.
void readSpline6(const double* src, const double* delays, double base, double lowest, double highest,
                 double* dst, unsigned int n) noexcept
{
    readLoop<2>(src, delays, base, lowest, highest, dst, n,
                [](double x, const double* p)
                { return zyl_interp::spline6(x, p[0], p[1], p[2], p[3], p[4], p[5]); });
}

void readTwoTimes6(const double* src, const double* delays, double base, double lowest, double highest,
                   double* dst, unsigned int n) noexcept
{
    readLoop<2>(src, delays, base, lowest, highest, dst, n,
                [](double x, const double* p)
                { return zyl_interp::twoTimes6(x, p[0], p[1], p[2], p[3], p[4], p[5]); });
}

// Nothing is clamped here: n outputs read first[0 .. n + 4], so the caller must keep that run
// inside the history, as processDelayForCh does.
void wholeTwoTimes6(const double* first, double* dst, unsigned int n) noexcept
{
    for (unsigned int i = 0; i < n; ++i)
    {
        const double* p = first + i;
        dst[i] = zyl_interp::twoTimes6(0.0, p[0], p[1], p[2], p[3], p[4], p[5]);
    }
}
} // namespace

const ZYLFractionalRead& ZYLFractionalRead::scalar() noexcept
{
    // The order must follow the struct's fields; the three fractional reads share one type, so a
    // swap would still compile.
    static const ZYLFractionalRead reads{"scalar", &readLagrange8, &readSpline6, &readTwoTimes6,
                                         &wholeTwoTimes6};
    return reads;
}

const ZYLFractionalRead* ZYLFractionalRead::avx2() noexcept
{
    // Tested once and kept; the AVX2 set is touched only if the test passes.
    static const bool runs = quandrel::simd::kernelSetRunsHere(quandrel::simd::KernelSetId::AVX2FMA);
    return runs ? &zylFractionalReadAVX2() : nullptr;
}

const ZYLFractionalRead* ZYLFractionalRead::avx512() noexcept
{
    static const bool runs = quandrel::simd::kernelSetRunsHere(quandrel::simd::KernelSetId::AVX512F);
    return runs ? &zylFractionalReadAVX512() : nullptr;
}

const ZYLFractionalRead& ZYLFractionalRead::chosen() noexcept
{
    // Tries the widest set first and keeps the result for later calls.
    static const ZYLFractionalRead& reads = avx512() != nullptr ? *avx512()
                                            : avx2() != nullptr ? *avx2()
                                                                : scalar();
    return reads;
}
