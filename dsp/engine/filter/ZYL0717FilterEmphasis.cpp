// The emphasis pair: ladder emphasis bands and a tilt that glides. The two tilt curves are designed
// together, the de-emphasis one as the exact dB negative of the pre-emphasis one (level offset
// included), at most once per design interval while the tilt glides.
#include "dsp/engine/filter/ZYL0717FilterWrapper.h"

#include <algorithm>
#include <cmath>

namespace
{
using Param = ZYL0717DSP::FilterWrapper::Emphasis::Param;

constexpr unsigned int tiltLength = 4096; // taps at 48 kHz
constexpr float tiltWindow = 0.1f;
constexpr double tiltRangeDb = 18.0;
constexpr double tiltGlideMs = 400.0; // for the full range
constexpr double designIntervalSeconds = 0.1;
constexpr double bandStartHz = 1000.0;
} // namespace

ZYL0717DSP::FilterWrapper::Emphasis::Emphasis(unsigned int maxBlockSize, double sampleRate,
                                              unsigned int numChannels, ZYLResetter& resetter)
    : mDesignInterval(std::int32_t(std::ceil(sampleRate * designIntervalSeconds))),
      mPreTilt(std::make_unique<ZYLTiltEQ<float, double>>(maxBlockSize, numChannels, sampleRate, tiltLength,
                                                          tiltWindow)),
      mDeTilt(std::make_unique<ZYLTiltEQ<float, double>>(maxBlockSize, numChannels, sampleRate, tiltLength,
                                                         tiltWindow)),
      mTiltRamp(maxBlockSize, sampleRate, resetter),
      mLow(maxBlockSize, sampleRate, numChannels, true, resetter),
      mHigh(maxBlockSize, sampleRate, numChannels, false, resetter)
{
    for (Param p : {Param::SlopeLow, Param::FreqLow, Param::ResoLow, Param::SlopeHigh, Param::FreqHigh,
                    Param::ResoHigh, Param::Tilt})
    {
        const bool isFreq = p == Param::FreqLow || p == Param::FreqHigh;
        param(p) = ZYLParameterValue<double>(isFreq ? bandStartHz : 0.0, true);
    }
    mTiltRamp.mRange = tiltRangeDb;
    mTiltRamp.mRate = tiltRangeDb * 1000.0 / (tiltGlideMs * sampleRate);
}

void ZYL0717DSP::FilterWrapper::Emphasis::processFirstHalf(ZYLAudioBuffer<double>* buffer,
                                                           unsigned int n) noexcept
{
    n = std::min(n, mTiltRamp.mMaxBlockSize);
    const auto& slopeLow = param(Param::SlopeLow);
    const auto& freqLow = param(Param::FreqLow);
    const auto& resoLow = param(Param::ResoLow);
    if (freqLow.changed || resoLow.changed || slopeLow.changed)
        mLow.setParameters(freqLow.value, resoLow.value, slopeLow.value);
    const auto& slopeHigh = param(Param::SlopeHigh);
    const auto& freqHigh = param(Param::FreqHigh);
    const auto& resoHigh = param(Param::ResoHigh);
    if (freqHigh.changed || resoHigh.changed || slopeHigh.changed)
        mHigh.setParameters(freqHigh.value, resoHigh.value, slopeHigh.value);

    const auto& tilt = param(Param::Tilt);
    if (tilt.changed)
        mTiltRamp.setDestWithMinPerc(tilt.value);
    mTiltRamp.vRamp(n);
    designTilts(n);

    ZYLLadderEmphasis::processBands(mLow, mHigh, buffer, n, true);
    mPreTilt->eq().processInternal(buffer, n);
}

void ZYL0717DSP::FilterWrapper::Emphasis::designTilts(unsigned int n) noexcept
{
    // While the tilt glides the curves follow it at most once per interval, with the ramp's value
    // at the end of the block. A ramp that arrives while the countdown runs gets one more design, at
    // its destination, once the countdown has run out: otherwise the curves would stay at whatever
    // value the last design met, and that depends on where the glide fell against the block edges.
    if (mCountdown > 0)
    {
        mCountdown -= std::int32_t(n);
        return;
    }
    const double x = mTiltRamp.mOutput;
    if (!(mTiltRamp.isEasing() || mTiltRamp.mChanged || x != mDesignedTilt))
        return;
    const double offset = mPreTilt->setTilt(2.0 * x);
    mDeTilt->setTiltWithOffset(-2.0 * x, -offset);
    mTiltRamp.mChanged = false;
    mDesignedTilt = x;
    mCountdown = mDesignInterval;
}

void ZYL0717DSP::FilterWrapper::Emphasis::processSecondHalf(ZYLAudioBuffer<double>* buffer,
                                                            unsigned int n) noexcept
{
    n = std::min(n, mTiltRamp.mMaxBlockSize);
    ZYLLadderEmphasis::processBands(mLow, mHigh, buffer, n, false);
    mDeTilt->eq().processInternal(buffer, n);
    for (auto& entry : mParams)
        entry.clearFlags();
}

bool ZYL0717DSP::FilterWrapper::Emphasis::restsFlat(unsigned int n) const noexcept
{
    for (const auto& entry : mParams)
        if (entry.changed)
            return false;
    // As designTilts() finds it: no design due, now or later.
    const bool designDue =
        mCountdown > 0 || mTiltRamp.isEasing() || mTiltRamp.mChanged || mTiltRamp.mOutput != mDesignedTilt;
    return mLow.mBypassed && mHigh.mBypassed && !designDue && mTiltRamp.vRampChangesNothing(n);
}

void ZYL0717DSP::FilterWrapper::Emphasis::reset() noexcept
{
    mPreTilt->eq().reset();
    mPreTilt->eq().clearHistory();
    mDeTilt->eq().reset();
    mDeTilt->eq().clearHistory();
    mLow.clear();
    mHigh.clear();
}
