// The interpolation polynomials with integer coefficient tables (the 6-point spline over 24, the
// Lagrange polynomial over 5040) and the choice of polynomial by input oversampling factor.
#include "dsp/blocks/delay/ZYLInterpolator.h"

#include <algorithm>
#include <cmath>

double ZYLInterpolator<double>::spline_6p5o(double x, const double* p) noexcept
{
    const double p0 = p[0], p1 = p[1], p2 = p[2], p3 = p[3], p4 = p[4], p5 = p[5];
    const double c1 = 2.0 * p0 - 16.0 * p1 + 16.0 * p3 - 2.0 * p4;
    const double c2 = -p0 + 16.0 * p1 - 30.0 * p2 + 16.0 * p3 - p4;
    const double c3 = -9.0 * p0 + 39.0 * p1 - 70.0 * p2 + 66.0 * p3 - 33.0 * p4 + 7.0 * p5;
    const double c4 = 13.0 * p0 - 64.0 * p1 + 126.0 * p2 - 124.0 * p3 + 61.0 * p4 - 12.0 * p5;
    const double c5 = -5.0 * p0 + 25.0 * p1 - 50.0 * p2 + 50.0 * p3 - 25.0 * p4 + 5.0 * p5;
    return p2 + x * (c1 + x * (c2 + x * (c3 + x * (c4 + x * c5)))) / 24.0;
}

double ZYLInterpolator<double>::spline_8p7o(double x, const double* p) noexcept
{
    const double p0 = p[0], p1 = p[1], p2 = p[2], p3 = p[3], p4 = p[4], p5 = p[5], p6 = p[6], p7 = p[7];
    const double c1 = -48.0 * p0 + 504.0 * p1 - 3024.0 * p2 - 1260.0 * p3 + 5040.0 * p4 - 1512.0 * p5
                      + 336.0 * p6 - 36.0 * p7;
    const double c2 = 28.0 * p0 - 378.0 * p1 + 3780.0 * p2 - 6860.0 * p3 + 3780.0 * p4 - 378.0 * p5 + 28.0 * p6;
    const double c3 = 56.0 * p0 - 497.0 * p1 + 336.0 * p2 + 1715.0 * p3 - 3080.0 * p4 + 1869.0 * p5
                      - 448.0 * p6 + 49.0 * p7;
    const double c4 = -35.0 * p0 + 420.0 * p1 - 1365.0 * p2 + 1960.0 * p3 - 1365.0 * p4 + 420.0 * p5 - 35.0 * p6;
    const double c5 = -7.0 * p0 - 14.0 * p1 + 189.0 * p2 - 490.0 * p3 + 595.0 * p4 - 378.0 * p5 + 119.0 * p6
                      - 14.0 * p7;
    const double c6 = 7.0 * p0 - 42.0 * p1 + 105.0 * p2 - 140.0 * p3 + 105.0 * p4 - 42.0 * p5 + 7.0 * p6;
    const double c7 = -p0 + 7.0 * p1 - 21.0 * p2 + 35.0 * p3 - 35.0 * p4 + 21.0 * p5 - 7.0 * p6 + p7;
    return p3 + x * (c1 + x * (c2 + x * (c3 + x * (c4 + x * (c5 + x * (c6 + x * c7)))))) / 5040.0;
}

double ZYLInterpolator<double>::spline_6p5o_2x(double x, const double* p) noexcept
{
    const double z = x - 0.5;
    const double even1 = p[3] + p[2], odd1 = p[3] - p[2];
    const double even2 = p[4] + p[1], odd2 = p[4] - p[1];
    const double even3 = p[5] + p[0], odd3 = p[5] - p[0];
    const double c0 = even1 * 0.40513396007145713 + even2 * 0.09251794438424393 + even3 * 0.0023480660357067;
    const double c1 = odd1 * 0.2834280633890669 + odd2 * 0.217032770240549 + odd3 * 0.01309294748731515;
    const double c2 = even1 * -0.19133768254035194 + even2 * 0.16187844487943592 + even3 * 0.02946017143111912;
    const double c3 = odd1 * -0.16471626190554542 + odd2 * -0.00154547203542499 + odd3 * 0.03399271444851909;
    const double c4 = even1 * 0.03845798729588149 + even2 * -0.05712936104242644 + even3 * 0.0186675092992107;
    const double c5 = odd1 * 0.04317950185225609 + odd2 * -0.01802814255926417 + odd3 * 0.00152170021558204;
    return ((((c5 * z + c4) * z + c3) * z + c2) * z + c1) * z + c0;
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
