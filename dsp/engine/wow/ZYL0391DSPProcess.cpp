// The wow engine's block path: sub-blocks of about 5 ms, each taking its input, running the intake,
// gliding the smoothed values, writing both delay lines, reading the modulated line (both modulator
// sets while a change of sync settings crossfades), mixing wet and dry at equal power and handing out
// the display values.
#include "dsp/engine/wow/ZYL0391DSP.h"

#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/ArrayArithmetic.h"

#include <algorithm>
#include <cstring>
#include <iterator>

void ZYL0391DSP::process(ZYLAudioBuffer<double>* in, ZYLAudioBuffer<double>* out, ZYLAudioBuffer<double>*,
                         unsigned int n, bool) noexcept
{
    if (n == 0)
        return;
    // The drift settings follow changed entries, a change of offline processing and reseed requests.
    if (anyParameterChanged() || mDrift.nonRealtimeSeed != isNonRealtime() || mDrift.reseedRequested)
        takeDriftSettings();
    for (unsigned int offset = 0; offset < n;)
    {
        const unsigned int m = std::min(n - offset, mSubBlock);
        processSubBlock(in, out, offset, m);
        offset += m;
    }
}

void ZYL0391DSP::processSubBlock(ZYLAudioBuffer<double>* in, ZYLAudioBuffer<double>* out, unsigned int offset,
                                 unsigned int m) noexcept
{
    mSubBlockBeat = mBeat;
    if (mIsPlaying.value)
        mSubBlockBeat += double(offset) / mSampleRate * mTempo / 60.0;

    if (intakeDue())
        intake();
    else if (m <= mStillFrames)
    {
        processStillSubBlock(in, out, offset, m);
        return;
    }
    if (mSpecsChanged && !mSpecsFading)
        startSpecsCrossfade();

    mMultiplier.vRamp(m);
    mLogRate.vRamp(m);
    if (mStereoOffset != nullptr)
        mStereoOffset->vRamp(m);
    mPhaseOffset.vRamp(m);
    mWowAmount.vRamp(m);
    mFlutterAmount.vRamp(m);
    mWet.vRamp(m);
    mShape.vRamp(m);

    // Both paths lag by the engine's latency: the modulated line is written with the input padded to
    // a multiple of the oversampling factor and adds its own fixed delay; the dry line is read at the
    // padded total.
    const std::uint32_t latency = mInterpLatency + mPad;
    // Wet only (the mix resting at 1): the dry read is skipped and, without a crossfade, the wet
    // signal is read straight into the output block.
    const bool wetOnly = !mWet.isEasing() && mWet.mBuffer.data[0] == 1.0;
    const bool fading = mSpecsFading;
    // Then, for the first sub-block of buffers with the engine's channels and no padding, the lines
    // take the input where it lies and the wet signal is read into the output itself.
    const bool direct = wetOnly && !fading && offset == 0 && mPad == 0 && in != nullptr && out != nullptr &&
                        in->mNumChannels == mIn.mNumChannels && out->mNumChannels == mIn.mNumChannels;
    if (!direct)
        takeInput(in, offset, m);
    const ZYLAudioBuffer<double>* source = direct ? in : &mIn;
    // The modulated line read at delay 0 gives the input late by the latency, which is the dry
    // path: at the host rate no second line keeps a copy of the same samples.
    if (!mDryFromModLine)
    {
        (void)mDry.fill(source, m);
        if (mPad != 0)
            mDry.process(mPad, &mIn, m);
    }
    (void)mModDelay.fill(source, m);
    if (!wetOnly)
    {
        if (mDryFromModLine)
            mModDelay.process(0u, &mIn, m);
        else
            mDry.process(latency, &mIn, m);
    }

    if (!fading)
        modulateAndRead(mWowPhase, mFlutterPhase, mSyncA, direct ? *out : wetOnly ? mIn : mWet1, true, m);
    else
    {
        mSpecsFade.vRamp(m);
        modulateAndRead(mWowPhase, mFlutterPhase, mSyncA, mWet1, false, m);
        modulateAndRead(mWowPhaseB, mFlutterPhaseB, mSyncB, mWet2, true, m);
        blendCrossfade(m);
    }
    if (!wetOnly || fading)
        mWet.vCrossfadeEqPwr(mWork.mChannels[0], &mWet1, &mIn, &mIn, m);
    if (out != nullptr && !direct)
        zylCopyChannelsAt<double, double>(mIn.mChannels.data(), mIn.mNumChannels, 0, out->mChannels.data(),
                                          out->mNumChannels, offset, m);
    mStillFrames = stillFor(m) ? m : 0;
    endDriftStep(m);
    tock();
}

bool ZYL0391DSP::stillFor(unsigned int m) const noexcept
{
    // At the host rate the dry path is the modulated line itself, so a fully wet block needs no
    // second line; with the 2x polynomial or a pad the full path runs.
    if (!mDryFromModLine || mSpecsChanged || mSpecsFading || mMod.mNumChannels == 0 || !modulationIsZero())
        return false;
    if (mWet.isEasing() || mWet.mBuffer.data[0] != 1.0)
        return false;
    const ZYLEasingFloat<double>* values[] = {&mMultiplier,  &mLogRate,   mStereoOffset.get(),
                                              &mPhaseOffset, &mWowAmount, &mFlutterAmount,
                                              &mWet,         &mShape};
    return std::all_of(std::begin(values), std::end(values),
                       [m](const ZYLEasingFloat<double>* v)
                       { return v == nullptr || v->vRampChangesNothing(m); });
}

void ZYL0391DSP::processStillSubBlock(ZYLAudioBuffer<double>* in, ZYLAudioBuffer<double>* out,
                                      unsigned int offset, unsigned int m) noexcept
{
    // processSubBlock() with every value resting, no modulation, the mix fully wet, no crossfade and
    // no pad: the modulated line alone, read at whole samples straight into the output where it can.
    const bool direct = offset == 0 && in != nullptr && out != nullptr &&
                        in->mNumChannels == mIn.mNumChannels && out->mNumChannels == mIn.mNumChannels;
    if (!direct)
        takeInput(in, offset, m);
    (void)mModDelay.fill(direct ? in : &mIn, m);
    readStill(mWowPhase, mFlutterPhase, mSyncA, direct ? *out : mIn, true, m);
    if (out != nullptr && !direct)
        zylCopyChannelsAt<double, double>(mIn.mChannels.data(), mIn.mNumChannels, 0, out->mChannels.data(),
                                          out->mNumChannels, offset, m);
    endDriftStep(m);
    tock();
}

void ZYL0391DSP::takeInput(const ZYLAudioBuffer<double>* in, unsigned int offset, unsigned int m) noexcept
{
    // Input by the channel rule; channels that no input feeds stay silent.
    unsigned int fed = 0;
    if (in != nullptr)
    {
        zylCopyChannelsAt<double, double>(in->mChannels.data(), in->mNumChannels, offset,
                                          mIn.mChannels.data(), mIn.mNumChannels, 0, m);
        fed = in->mNumChannels == 1 ? mIn.mNumChannels : std::min(in->mNumChannels, mIn.mNumChannels);
    }
    for (unsigned int c = fed; c < mIn.mNumChannels; ++c)
        wrapper->vClr(mIn.mChannels[c], m);
}

bool ZYL0391DSP::modulationIsZero() const noexcept
{
    auto restsAtZero = [](const ZYLEasingFloat<double>& v) { return !v.isEasing() && v.mOutput == 0.0; };
    return (restsAtZero(mWowAmount) && restsAtZero(mFlutterAmount)) || restsAtZero(mMultiplier);
}

void ZYL0391DSP::modulateAndRead(double& wowPhase, double& flutterPhase, const lfoSyncParams& sync,
                                 ZYLAudioBuffer<double>& wet, bool toDisplay, unsigned int m) noexcept
{
    const ZYLSIMD& k = *wrapper;
    const unsigned int channels = mMod.mNumChannels;
    if (channels == 0)
        return;
    if (modulationIsZero())
    {
        readStill(wowPhase, flutterPhase, sync, wet, toDisplay, m);
        return;
    }

    wfModulate(mWowSpecs, wowPhase, sync, &mWowAmount, m);
    for (unsigned int c = 0; c < channels; ++c)
        std::memcpy(mModA.mChannels[c], mMod.mChannels[c], m * sizeof(double));
    wfModulate(mFlutterSpecs, flutterPhase, sync, &mFlutterAmount, m);
    for (unsigned int c = 0; c < channels; ++c)
        k.vAdd(mModA.mChannels[c], mMod.mChannels[c], m);
    if (toDisplay)
        mViz.process(mMod.mChannels[0], m);
    for (unsigned int c = 0; c < wet.mNumChannels; ++c)
        mModDelay.processDelays(c, mMod.mChannels[c], wet.mChannels[c], m);
}

void ZYL0391DSP::readStill(double& wowPhase, double& flutterPhase, const lfoSyncParams& sync,
                           ZYLAudioBuffer<double>& wet, bool toDisplay, unsigned int m) noexcept
{
    // Nothing moves the delay: the phases advance and the line is read at whole samples, which the
    // 8-point polynomial gives bit for bit (it returns its tap at fraction 0).
    advancePhase(mWowSpecs.rateMultiplier, wowPhase, sync, m);
    advancePhase(mFlutterSpecs.rateMultiplier, flutterPhase, sync, m);
    // Rows a still block cleared before stay cleared.
    if (mModZeroLength < m)
    {
        for (unsigned int c = 0; c < mMod.mNumChannels; ++c)
            wrapper->vClr(mMod.mChannels[c], m);
        mModZeroLength = m;
    }
    if (toDisplay)
        mViz.processZeros(mMod.mChannels[0], m);
    mModDelay.readWhole(0u, &wet, m);
}

void ZYL0391DSP::blendCrossfade(unsigned int m) noexcept
{
    const ZYLSIMD& k = *wrapper;
    const double x = mSpecsFade.mOutput;
    for (unsigned int c = 0; c < mWet1.mNumChannels; ++c)
    {
        double* a = mWet1.mChannels[c];
        const double* b = mWet2.mChannels[c];
        if (mSpecsFade.isEasing())
            k.vCrossfade(b, a, mSpecsFade.mBuffer.data, a, m);
        else if (x == 1.0)
            std::memcpy(a, b, m * sizeof(double));
        else if (x != 0.0)
            accel::interpolate(a, b, x, a, m);
    }
    if (x >= 1.0)
    {
        mSyncA = mSyncB;
        mWowPhase = mWowPhaseB;
        mFlutterPhase = mFlutterPhaseB;
        mSpecsFading = false;
    }
}
