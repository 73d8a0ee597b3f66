// The interpolation polynomials (their formulas in ZYLInterpolatorPolynomials.h) and the choice of
// polynomial by input oversampling factor.
#include "dsp/blocks/delay/ZYLInterpolator.h"
#include "dsp/blocks/delay/ZYLInterpolatorPolynomials.h"

#include <algorithm>
#include <cmath>

double ZYLInterpolator<double>::spline_6p5o(double x, const double* p) noexcept
{
    return zyl_interp::spline6(x, p[0], p[1], p[2], p[3], p[4], p[5]);
}

double ZYLInterpolator<double>::spline_8p7o(double x, const double* p) noexcept
{
    return zyl_interp::lagrange8(x, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
}

double ZYLInterpolator<double>::spline_6p5o_2x(double x, const double* p) noexcept
{
    return zyl_interp::twoTimes6(x, p[0], p[1], p[2], p[3], p[4], p[5]);
}

namespace
{
// One cookbook peaking section at fc, given its linear amplitude A and its alpha divisor (2 Q).
ZYLBiquadCoefGen<double>::BiquadCoefs peakSection(double fc, double fs, double amplitude, double alphaDivisor)
{
    const double w0 = 6.283185307179586 * fc / fs;
    const double alpha = std::sin(w0) / alphaDivisor;
    const double cw = -2.0 * std::cos(w0);
    return {1.0 + alpha * amplitude, cw, 1.0 - alpha * amplitude, 1.0 + alpha / amplitude, cw,
            1.0 - alpha / amplitude};
}
} // namespace

void ZYLInterpolatorOS<double>::setup(unsigned int factor, unsigned int numChannels, unsigned int maxBlock,
                                      double sampleRate)
{
    mFactor = factor;
    mEqualiser.reset();
    if (factor < 2)
    {
        mInterpolate = &spline_8p7o;
        mKind = 4;
        mOversampled = false;
    }
    else if (factor == 2)
    {
        mInterpolate = &spline_6p5o_2x;
        mKind = 2;
        mOversampled = true;
        // +2.348 dB at Q 1.664 and +4.061 dB at Q 0.638, both at a quarter of the rate: together they
        // lift the top octave that the 2x polynomial rolls off.
        const double fc = std::min(sampleRate / 2.0 / factor, 0.99 * sampleRate / 2.0);
        mEqualiser = std::make_unique<ZYLBiquadM<double>>(numChannels, 2, maxBlock, sampleRate, false);
        auto& first = (*mEqualiser)[0];
        first.clearCoefs();
        first.addSectionCoefs(peakSection(fc, sampleRate, std::pow(10.0, 0.058697775008835495), 3.32803481267431));
        first.addSectionCoefs(peakSection(fc, sampleRate, std::pow(10.0, 0.10151436940156708), 1.27540037597137));
        for (unsigned int c = 1; c < numChannels; ++c)
            (*mEqualiser)[c].copyCoefsFrom(first);
    }
    else
    {
        mInterpolate = &spline_6p5o;
        mKind = 2;
        mOversampled = false;
    }
    static constexpr int32_t tapOffsets[] = {2, 3, 3};
    mTapOffset = (mKind >= 2 && mKind <= 4) ? tapOffsets[mKind - 2] : 0;
}

unsigned int ZYLInterpolatorOS<double>::getNumTaps() const noexcept
{
    static constexpr unsigned int taps[] = {2, 6, 8, 8};
    return (mKind >= 1 && mKind <= 4) ? taps[mKind - 1] : 0;
}
