// The filter section and the intake of both sections. The filter section follows the master mix
// (tilt, resonances, slopes and trim in dB scale with it); the emphasis pair is either fully on or off.
#include "dsp/engine/filter/ZYL0717FilterWrapper.h"

#include "core/parameters/KivDSPParameter.h"
#include "dsp/engine/ZYL0717ParameterId.h"
#include "dsp/engine/ZYLRampGain.h"
#include "dsp/vector/ZYLSIMDWrapper.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace
{
namespace Id = ZYL0717ParameterId;
using Param = ZYL0717DSP::FilterWrapper::Emphasis::Param;

constexpr double dbToNeper = 0.11512925464970228; // ln 10 / 20
constexpr unsigned int tiltLength = 4096;         // taps at 48 kHz
constexpr unsigned int oversampledTiltLength = 8192;
constexpr float tiltWindow = 1.0f;

double defaultOf(Id::Id id)
{
    return double(ZYL0717KivDSP_Parameters[id].defaultValue);
}

// A slope parameter in percent as the ladder's fraction, scaled by the mix and the section switch.
double slopeFraction(float onOff, float mix, float slopePercent) noexcept
{
    return double(onOff) * (double(mix) * (double(slopePercent) * 0.01));
}

// The master mix as a fraction, and rounded up for the emphasis, which is either on or off.
float mixFraction(const std::vector<ZYLParameterValue<float>>& params) noexcept
{
    return params[Id::MasterMix].value * 0.01f;
}

float emphasisFraction(const std::vector<ZYLParameterValue<float>>& params) noexcept
{
    return mixFraction(params) > 0.0f ? 1.0f : 0.0f;
}

// The filter and the emphasis tilt in dB before doubling, as their switches and the mix leave them.
float filterTiltOf(const std::vector<ZYLParameterValue<float>>& params) noexcept
{
    return params[Id::FilterOnOff].value * params[Id::FilterTilt].value * mixFraction(params);
}

float emphasisTiltOf(const std::vector<ZYLParameterValue<float>>& params) noexcept
{
    return params[Id::EmphasisOnOff].value * params[Id::EmphasisTilt].value * emphasisFraction(params);
}

void addOscillator(const ZYLLadderFilter& filter, ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept
{
    if (!filter.mOscOutput)
        return;
    const unsigned int channels = std::min(buffer->mNumChannels, filter.mOscBuffer.mNumChannels);
    for (unsigned int c = 0; c < channels; ++c)
        wrapper->vAdd(filter.mOscBuffer.mChannels[c], buffer->mChannels[c], n);
}
} // namespace

ZYL0717DSP::FilterWrapper::FilterWrapper(unsigned int maxBlockSize, double sampleRate,
                                         unsigned int numChannels, bool oversampled, ZYLResetter& resetter)
    : mTilt(std::make_unique<ZYLTiltEQ<float, double>>(maxBlockSize, numChannels, sampleRate,
                                                       oversampled ? oversampledTiltLength : tiltLength,
                                                       tiltWindow)),
      mHighFilter(maxBlockSize, sampleRate, numChannels, false, defaultOf(Id::FilterFreqHigh), resetter),
      mLowFilter(maxBlockSize, sampleRate, numChannels, true, defaultOf(Id::FilterFreqLow), resetter),
      mTrim(maxBlockSize, sampleRate, resetter), mEmphasisTrim(maxBlockSize, sampleRate, resetter),
      mEmphasis(maxBlockSize, sampleRate, numChannels, resetter)
{
    // Unity until the first intake; that first destination still lands at once.
    mTrim.jumpTo(1.0);
    mEmphasisTrim.jumpTo(1.0);
    // A reset asks every ramp to jump, which the next full blocks carry out.
    resetter.addCallback([this] { settingsMoved(); });
}

void ZYL0717DSP::FilterWrapper::intake(const std::vector<ZYLParameterValue<float>>& params)
{
    if (params.size() < ZYL0717ParameterCount)
        return;
    auto value = [&](Id::Id id) { return params[id].value; };
    // Every setting below is written only when one of its parameters changed; such a write may
    // move a section that rested.
    auto changed = [&](std::initializer_list<Id::Id> ids)
    {
        const bool any = std::any_of(ids.begin(), ids.end(), [&](Id::Id id) { return params[id].changed; });
        if (any)
            settingsMoved();
        return any;
    };
    auto key = [&](Param p) -> ZYLParameterValue<double>& { return mEmphasis.param(p); };

    const float m = mixFraction(params);
    const float e = emphasisFraction(params);
    const float filterOn = value(Id::FilterOnOff);
    const float emphasisOn = value(Id::EmphasisOnOff);
    const auto F = Id::FilterOnOff, E = Id::EmphasisOnOff, M = Id::MasterMix;

    if (changed({F, Id::FilterTilt, M}))
        mTiltValue.set(filterTiltOf(params));
    if (changed({E, Id::EmphasisTilt, M}))
        key(Param::Tilt).set(emphasisTiltOf(params));

    if (changed({Id::FilterFreqHigh}))
        mHighFilter.setFreq(value(Id::FilterFreqHigh));
    if (changed({Id::EmphasisFreqHigh}))
        key(Param::FreqHigh).set(value(Id::EmphasisFreqHigh));
    if (changed({F, Id::FilterResonanceHigh, M}))
        mHighFilter.setReso(value(Id::FilterResonanceHigh) * m * filterOn);
    if (changed({E, Id::EmphasisResonanceHigh, M}))
        key(Param::ResoHigh).set(value(Id::EmphasisResonanceHigh) * e * emphasisOn);
    if (changed({F, Id::FilterSlopeHigh, M}))
        mHighFilter.setSlope(slopeFraction(filterOn, m, value(Id::FilterSlopeHigh)));
    if (changed({E, Id::EmphasisSlopeHigh, M}))
        key(Param::SlopeHigh).set(emphasisOn * e * value(Id::EmphasisSlopeHigh) * 0.01f);

    if (changed({Id::FilterFreqLow}))
        mLowFilter.setFreq(value(Id::FilterFreqLow));
    if (changed({Id::EmphasisFreqLow}))
        key(Param::FreqLow).set(value(Id::EmphasisFreqLow));
    if (changed({F, Id::FilterResonanceLow, M}))
        mLowFilter.setReso(value(Id::FilterResonanceLow) * m * filterOn);
    if (changed({E, Id::EmphasisResonanceLow, M}))
        key(Param::ResoLow).set(value(Id::EmphasisResonanceLow) * e * emphasisOn);
    // The low slope takes the same fraction, mix and switch as the high one.
    if (changed({F, Id::FilterSlopeLow, M}))
        mLowFilter.setSlope(slopeFraction(filterOn, m, value(Id::FilterSlopeLow)));
    if (changed({E, Id::EmphasisSlopeLow, M}))
        key(Param::SlopeLow).set(emphasisOn * e * value(Id::EmphasisSlopeLow) * 0.01f);

    if (changed({F, Id::FilterTrim, M}))
        mTrim.setDestWithMinPerc(std::exp(double(m * value(Id::FilterTrim) * filterOn) * dbToNeper));
    if (changed({E, Id::EmphasisTrim, M}))
        mEmphasisTrim.setDestWithMinPerc(
            std::exp(double(e * value(Id::EmphasisTrim) * emphasisOn) * dbToNeper));
}

void ZYL0717DSP::FilterWrapper::prepareDesigns(const std::vector<ZYLParameterValue<float>>& params)
{
    if (params.size() < ZYL0717ParameterCount)
        return;
    // The curves a first block at these values designs: the filter tilt doubled, and the emphasis
    // tilt where its ramp lands at once, the de-emphasis the exact negative of the pre-emphasis.
    (void)mTilt->prepareTilt(2.0 * double(filterTiltOf(params)));
    const double x = double(emphasisTiltOf(params));
    const double offset = mEmphasis.mPreTilt->prepareTilt(2.0 * x);
    mEmphasis.mDeTilt->prepareTiltWithOffset(-2.0 * x, -offset);
}

void ZYL0717DSP::FilterWrapper::processInternalInFull(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept
{
    mInternalStillFrames = 0;
    n = std::min(n, mTrim.mMaxBlockSize);
    if (n == 0)
        return;
    mLowFilter.process(buffer, n);
    mHighFilter.process(buffer, n);
    addOscillator(mLowFilter, buffer, n);
    addOscillator(mHighFilter, buffer, n);

    mTrim.vRamp(n);
    ZYLApplyRampGain(mTrim, buffer, n);

    // The new curve comes in behind the equaliser's own crossfade.
    if (mTiltValue.changed)
        (void)mTilt->setTilt(2.0 * double(mTiltValue.value));
    mTilt->eq().processInternal(buffer, n);
    mTiltValue.clearFlags();

    // Both ladders idle add nothing and keep their state; a trim resting at 1 multiplies by
    // nothing, and the tilt checks itself in every block.
    const unsigned int channels = buffer->mNumChannels;
    if (mLowFilter.idleFor(n, channels) && mHighFilter.idleFor(n, channels) && mTrim.vRampChangesNothing(n) &&
        mTrim.mOutput == 1.0)
    {
        mInternalStillFrames = n;
        mInternalStillChannels = channels;
    }
}

void ZYL0717DSP::FilterWrapper::processEmphasisPreInFull(ZYLAudioBuffer<double>* buffer,
                                                         unsigned int n) noexcept
{
    mEmphasisStillFrames = 0;
    n = std::min(n, mEmphasisTrim.mMaxBlockSize);
    mEmphasis.processFirstHalf(buffer, n);
    mEmphasisTrim.vRamp(n);
    ZYLApplyRampGain(mEmphasisTrim, buffer, n);
}

void ZYL0717DSP::FilterWrapper::processEmphasisPostInFull(ZYLAudioBuffer<double>* buffer,
                                                          unsigned int n) noexcept
{
    mEmphasisStillFrames = 0;
    n = std::min(n, mEmphasisTrim.mMaxBlockSize);
    mEmphasis.processSecondHalf(buffer, n);
    ZYLRemoveRampGain(mEmphasisTrim, buffer, n);
    // The next blocks' halves would change nothing but for the tilts' own passes (which check
    // themselves) while nothing is written to the pair.
    if (n > 0 && mEmphasis.restsFlat(n) && mEmphasisTrim.vRampChangesNothing(n) &&
        mEmphasisTrim.mOutput == 1.0)
        mEmphasisStillFrames = n;
}

void ZYL0717DSP::FilterWrapper::reset() noexcept
{
    settingsMoved();
    mLowFilter.reset();
    mHighFilter.reset();
    mTilt->eq().reset();
    mTilt->eq().clearHistory();
    mEmphasis.reset();
}
