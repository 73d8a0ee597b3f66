// ZYL0717SectionResponse: tilt, trim, ladder bands and level compensation over the display's grid.
#include "ui/sketches/ZYL0717SectionResponse.h"

#include <algorithm>
#include <cmath>

namespace
{
// Computes a section's dB response on a fixed frequency grid and the level change it causes. The
// constructor sets up what does not depend on the parameter values: the sample rate and both
// weightings. compute then queries the two bands, lays the tilt curve into mResponse, adds the
// offset and the bands, and sums the weighted power for mCompensation. Results stay in the members
// until the next call. lnToDb is 20 / ln 10.
constexpr float lnToDb = 8.6858892f;

// The gain is near 1 for x well below 1, 0.707 (-3 dB) at x = 1 and falls beyond. Passing f /
// corner gives a high cut, corner / f a low cut.
double rolloff(double x, double order)
{
    return std::sqrt(1.0 / (1.0 + std::pow(x, order)));
}
} // namespace

ZYL0717SectionResponse::ZYL0717SectionResponse(const float* frequencies, std::uint32_t n, float rightEdgeHz)
    : mFrequencies(frequencies), mNumPoints(n), mSampleRate(std::ceil(2.0 * double(rightEdgeHz) / 1000.0) * 1000.0),
      mResponse(n), mLadderProduct(n), mFilterWeighting(n), mEmphasisWeighting(n),
      mHighBand(frequencies, n, mSampleRate), mLowBand(frequencies, n, mSampleRate)
{
    mLowBand.mHighPass = true;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const double f = std::max(double(frequencies[i]), 1.0);
        mFilterWeighting.data[i] = float(filterWeighting(f));
        mEmphasisWeighting.data[i] = float(emphasisWeighting(f));
    }
}

double ZYL0717SectionResponse::filterWeighting(double f) noexcept
{
    f = std::max(f, 1.0);
    return rolloff(63.0 / f, 2.7) * rolloff(500.0 / f, 2.0) * rolloff(f / 5000.0, 4.8) * rolloff(f / 100.0, 1.5);
}

double ZYL0717SectionResponse::emphasisWeighting(double f) noexcept
{
    f = std::max(f, 1.0);
    // 0.008 f is f / 125, so the added cut reaches -3 dB at 125 Hz.
    return filterWeighting(f) / std::sqrt(1.0 + std::pow(0.008 * f, 1.5));
}

void ZYL0717SectionResponse::tiltCurveDb(const float* frequencies, std::uint32_t n, float u, float* out) noexcept
{
    // The shape falls by a dB between 20 Hz and 20 kHz; smaller tilts scale the 12 dB shape in dB.
    const float a = std::max(std::abs(2.0f * u), 12.0f);
    const float d = std::pow(10.0f, -a / 10.0f);
    const float g = std::exp(-0.115129255f * a);
    const float p = 2.0f * std::log(1.0f / (g * g) - 1.0f) / 13.8155107f;
    // The exponent reaches -1 at u = 6; u = 3 gives -0.5 and u = 0 a flat curve. The minimum of 12
    // for a also keeps the logarithm above and this division finite at u = 0.
    const float exponent = 2.0f * u / -a;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const float f = std::max(frequencies[i], 1.0f);
        const float t = 1.0f / (1.0f + std::pow(f / 20.0f, p)) + d * std::sqrt(1.0f / (1.0f + std::pow(20000.0f / f, p)));
        out[i] = lnToDb * std::log(std::sqrt(t)) * exponent;
    }
}

void ZYL0717SectionResponse::compute(const Values& v, bool emphasis) noexcept
{
    mHighBand.mShelf = emphasis;
    mLowBand.mShelf = emphasis;
    mHighBand.mFrequency = v.highFrequencyHz;
    mHighBand.mSlope = v.highSlopePercent * 0.01f;
    mHighBand.mResonance = v.highResonanceDb;
    ZYLLadderFilter::getFreqResp(mHighBand);
    mLowBand.mFrequency = v.lowFrequencyHz;
    mLowBand.mSlope = v.lowSlopePercent * 0.01f;
    mLowBand.mResonance = v.lowResonanceDb;
    ZYLLadderFilter::getFreqResp(mLowBand);

    const std::uint32_t n = mNumPoints;
    float* response = mResponse.data;
    float* ladder = mLadderProduct.data;
    tiltCurveDb(mFrequencies, n, v.tiltDb, response);
    // For a tilt of 6 dB the curve runs from about 2.9 dB at 20 Hz to 9.7 dB at 20 kHz. Taking the
    // tilt off moves this to about -3.1 and 3.7, around the trim.
    const float offset = v.trimDb - v.tiltDb;
    const float* high = mHighBand.mOutput.data;
    const float* low = mLowBand.mOutput.data;
    const float* w = emphasis ? mEmphasisWeighting.data : mFilterWeighting.data;
    double plain = 0.0;
    double weighted = 0.0;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        // The floor keeps the logarithm finite where a product reaches zero.
        ladder[i] = lnToDb * std::log(std::max(high[i] * low[i], ladderFloor));
        response[i] += offset + ladder[i];
        const double wi = double(w[i]);
        const double gain = std::exp(double(response[i]) * (0.11512925464970228));
        // A response flat at a 3 dB trim makes weighted about twice plain and mCompensation -3 dB;
        // prepareSections adds the trim back, so the marker shows 0.
        plain += wi * wi;
        weighted += wi * wi * gain * gain;
    }
    // 20 log10(rms(W) / rms(W 10^(response / 20))); the counts cancel.
    mCompensation = weighted > 0.0 ? float(10.0 * std::log10(plain / weighted)) : 0.0f;
}
