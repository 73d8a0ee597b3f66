// The tape block as the tube/tape wrapper runs it: a level pad around the stage's core, the restarts
// of its random sources, the wow engine's rate and depth from the tape settings, the wow engine
// itself, the hiss, and the end of the block for the parameter map.
#include "dsp/engine/tape/ZYL0717AnalogTape.h"

#include "dsp/engine/wow/ZYL0391DSP.h"
#include "dsp/vector/ZYLSIMDWrapper.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
// The stage works 4.5 dB below the chain's level; the pads multiply to 1.
constexpr double padDown = 0.5956621435290104;
constexpr double padUp = 1.6788040181225605;
} // namespace

void ZYL0717AnalogTape::scaleChannels (ZYLAudioBuffer<double>* x, double gain, unsigned int n) noexcept
{
    if (gain == 1.0)
        return;
    // Rows that lie one after another take the gain in one call.
    const unsigned int channels = x->mNumChannels;
    if (channels > 1 && zylRowsAdjacent(x->mChannels.data(), channels, n))
        wrapper->vsMul(x->mChannels[0], gain, x->mChannels[0], channels * n);
    else
        for (unsigned int c = 0; c < channels; ++c)
            wrapper->vsMul(x->mChannels[c], gain, x->mChannels[c], n);
}

void ZYL0717AnalogTape::processTapeBlock (ZYLAudioBuffer<double>* x, ZYL0585DSP::CalcGR& gainReduction,
                                          unsigned int n) noexcept
{
    // An empty block (a converter refused the host's block) leaves every flag for the next one.
    if (n == 0)
        return;
    if (mRestartNoise)
    {
        mNoiseGen.reset (mSeed);
        mRestartNoise = false;
    }
    if (mRestartRandom)
    {
        mDropout.restart (mSeed);
        mRestartRandom = false;
    }

    // The stage takes the pad down where it first reads the block.
    const bool still = stillNow(n);
    processVibe(x, gainReduction, n, padDown, still);

    if (mWowEngine)
    {
        if (!still)
            setWowRateAndDepth();
        mWowEngine->process (x, x, nullptr, n, false);
    }
    // A still block finds the hiss ramp resting as the last block left it: sounding exactly when
    // that block added it.
    if (!still)
        addHiss(x, n);
    else if (mHissActive)
        mixHiss(x, n);
    scaleChannels(x, padUp, n);
    if (still)
        return;
    for (auto& value : mParams)
        value.clearFlags();
    mStillFrames = stillFor(n) ? n : 0;
    if (mCompensationRamp)
        mStillCompensation = mCompensationRamp->mOutput;
}

bool ZYL0717AnalogTape::stillNow(unsigned int n) const noexcept
{
    if (n > mStillFrames)
        return false;
    for (const auto& value : mParams)
        if (value.changed)
            return false;
    // The hiss ramp divides by the compensation: its rest holds while that stays where it was.
    const auto* compensation = mCompensationRamp.get();
    return compensation == nullptr ||
           (!compensation->isEasing() &&
            std::memcmp(&compensation->mOutput, &mStillCompensation, sizeof(double)) == 0);
}

bool ZYL0717AnalogTape::stillFor(unsigned int n) const noexcept
{
    // At full gain with no mode pending the fade only renders its ramp; with no settings changed,
    // the ramps below are all the settings steps move.
    using Fade = ZYLFadeInFadeOut<double>;
    if (mModeFade.mState != Fade::Full || mModeFade.mParticipants[0] != Fade::Full || mResponseWaiting)
        return false;
    const ZYLEasingFloat<double>* const ramps[] = {
        mModeFade.mRamp.get(), &mDropout.mDepth, &mModNoiseRamp, &mDriveRamp, &mWetRamp,
        &mAmountRamp,          &mMixRamp,        &mTableInRamp,  &mHissRamp};
    return std::all_of(std::begin(ramps), std::end(ramps),
                       [n](const ZYLEasingFloat<double>* ramp) { return ramp->vRampChangesNothing(n); });
}

void ZYL0717AnalogTape::setWowRateAndDepth() noexcept
{
    const auto& mode = param (Mode);
    const auto& speed = param (Speed);
    const auto& speedMode = param (SpeedMode);
    const auto& params = mWowEngine->getParams();
    if (mode.changed || speed.changed || speedMode.changed)
    {
        const float snapped = ZYL0391DSP::snapValue (ZYL0391DSP::kWfs, wowRate());
        if (params[ZYL0391DSP::kWfs].value != snapped)
            mWowEngine->setParameter (ZYL0391DSP::kWfs, snapped);
    }
    const auto& amount = param (Amount);
    const auto& mix = param (Mix);
    const auto& wow = param (WowAmount);
    if (amount.changed || mix.changed || wow.changed)
    {
        // The depth follows the tape amount up to 100 %, as a percentage of the wow engine's range.
        const float a = wow.value * (amount.value < 1.0f ? amount.value * 100.0f : 100.0f) * mix.value;
        const float snapped = ZYL0391DSP::snapValue (ZYL0391DSP::kA, a);
        if (params[ZYL0391DSP::kA].value != snapped)
            mWowEngine->setParameter (ZYL0391DSP::kA, snapped);
    }
}
