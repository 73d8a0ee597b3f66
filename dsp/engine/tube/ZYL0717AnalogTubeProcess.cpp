// The tube stage's block path: parameter intake, mode fade and bypass crossfade around the mode's path,
// and the path of the table-driven modes: response FIR, input drive, bias, emphasis, level-dependent
// gain curves, primary and secondary transfer residuals less the bias offset's static effect,
// de-emphasis, wet gain, DC blocker and output gain. The 12AX7 path is ZYL0717TremTubeProcess.cpp.
#include "dsp/engine/tube/ZYL0717AnalogTube.h"
#include "dsp/engine/tube/ZYL0717TubeFusedRows.h"
#include "dsp/engine/tube/ZYL0717TubeRows.h"

#include <algorithm>
#include <cmath>

namespace Fused = ZYL0717TubeFusedRows;
using ZYL0717TubeRows::settledChangePerSample;

namespace
{
/** True when the first n frames of the rows lie one after the other (n is the rows' stride). */
bool adjacentRows (const ZYLAudioBuffer<double>& rows, unsigned int n) noexcept
{
    return ZYL0717TubeRows::adjacent (rows, rows.mNumChannels, n);
}
} // namespace

void ZYL0717AnalogTube::process (ZYLAudioBuffer<double>* buffer, ZYL0585DSP::CalcGR& gainReduction,
                                 unsigned int n) noexcept
{
    // Nothing to process: the change flags wait for the next block.
    n = std::min (n, mDry.mLength);
    if (n == 0)
        return;

    restartNoise();
    const auto& amount = param (Amount);
    const auto& mix = param (Mix);
    const auto& mode = param (Mode);
    // A new mode takes the amount when it switches in; a mode entry that changed to the mode already
    // in force (every entry is marked changed in an engine's first block) switches nothing, so the
    // amount is set here then, or a fresh engine would run its first blocks at the amount it was
    // built with.
    const auto requestedMode = static_cast<TubeMode> (static_cast<int> (mode.value));
    const bool modeSwitches = mode.changed && ! (requestedMode == (mModeFade.mFading ? mModeFade.mTarget : currentMode()));
    if ((amount.changed || mix.changed) && ! modeSwitches)
        setAmount (amount.value, mix.value, true);
    if (mode.changed)
        mModeFade.request (requestedMode);

    mModeFade.step (n);
    if (mModeFade.mSwitchedThisBlock)
        updateMode (currentMode());
    // After the mode's set-up, whose amount may switch the stage on or off: in an engine's first
    // block that switch lands at once, as the stage's other settings do.
    mBypass.step (n);

    addNoise (buffer, n);
    const auto& bias = param (Bias);
    if (bias.changed)
    {
        mBias.mLevel.setDestWithMinPerc (bias.value);
        mTremTube.mBias.mLevel.setDestWithMinPerc (bias.value);
    }
    setUpRipple();

    const bool active = mBypass.mFading || mBypass.mValue;
    if (mRippleRestartPending)
    {
        // An inactive stage's ripple already rests at phase 0 (resetVibe()).
        mRippleRestartPending = false;
        if (active)
            mRipple.restart();
    }
    if (mSettleNext)
    {
        // A new or reset stage starts as a long silence would have left it: its output does not depend
        // on how long it ran before the audio came. A stage inactive then fades in as usual later.
        mSettleNext = false;
        if (active)
            settle();
    }

    if (! active)
    {
        // Inactive: the input passes with the noise, in step with what the oversampled path delays.
        if (mProcessedSinceReset)
            resetVibe();
        if (mOversampler)
            ZYL0717TubeRows::delay (*mOversampler, buffer, mDry, n);
    }
    else
    {
        mProcessedSinceReset = true;
        // The mode fade drives the path with the faded signal and fades its output again, so both
        // are silent when the mode switches.
        // A fade resting at full gain leaves every sample as it is: one check serves both passes.
        const auto& fade = *mModeFade.mFader.mRamp;
        const bool fadeAtFull = ! fade.isEasing() && fade.mOutput == 1.0;
        if (! fadeAtFull)
            applyModeFade (buffer, n);
        if (currentMode() == Tube12AX7)
            mTremTube.process (buffer, mDry, gainReduction, n);
        else
            processTableMode (buffer, gainReduction, n);
        applyRipple (buffer, n);
        if (! fadeAtFull)
            applyModeFade (buffer, n);
        mixWithDry (buffer, n);
    }

    // An entry whose value was not set since the last block has its flags clear and its previous value
    // caught up already.
    for (auto& value : mParams)
        if (value.changed)
            value.clearFlags();
}

void ZYL0717AnalogTube::applyModeFade (ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept
{
    for (unsigned int c = 0; c < buffer->mNumChannels; ++c)
        mModeFade.applyGain (buffer->mChannels[c], n);
}

void ZYL0717AnalogTube::mixWithDry (ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept
{
    if (! mBypass.mFading)
        return;
    const unsigned int channels = std::min (buffer->mNumChannels, mDry.mNumChannels);
    for (unsigned int c = 0; c < channels; ++c)
    {
        double* out = buffer->mChannels[c];
        const double* dry = mDry.mChannels[c];
        // Fading in from the dry copy while inactive, out to it while active.
        if (mBypass.mValue)
            ZYL0717TubeRows::crossfade (mBypass.mRamp, out, dry, out, n);
        else
            ZYL0717TubeRows::crossfade (mBypass.mRamp, dry, out, out, n);
    }
}

bool ZYL0717AnalogTube::checkStageRows (unsigned int n) noexcept
{
    mRowsJoinedAt = n;
    mRowsJoin = mDry.mNumChannels > 1 && adjacentRows (mS, n) && adjacentRows (mX, n) && adjacentRows (mY1, n)
                && adjacentRows (mY2, n) && adjacentRows (mComp.mGains, n);
    return mRowsJoin;
}

void ZYL0717AnalogTube::processTableMode (ZYLAudioBuffer<double>* buffer, ZYL0585DSP::CalcGR& gainReduction,
                                          unsigned int n) noexcept
{
    const ZYLSIMD& k = *wrapper;
    const unsigned int stageChannels = mDry.mNumChannels;

    mWetGain.vRamp (n);
    mBiasDrive.vRamp (n);
    mOutputGain.vRamp (n);
    mBias.preProcess (&mBiasDrive, n);

    const Fused::Steps& fused = mFusedSteps(k);
    auto& held = mHeldRows;

    mResponseEQ.processInternal (buffer, n);
    mInputDrive.vRamp (n);
    compensateBias (n);
    // Whether each ramp eases is asked once: the answer holds for the rest of the block.
    const bool wetEasing = mWetGain.isEasing();
    const bool outputEasing = mOutputGain.isEasing();

    // Where every row of a step lies right after the one before (the block fills the rows' stride),
    // a step whose operands shared by the channels hold for the block runs once over all channels:
    // each value goes through the same operations as in a call per channel.
    const bool joined = stageRowsJoinAt (n) && buffer->mNumChannels == stageChannels && adjacentRows (*buffer, n);
    const auto rowsAtOnce = [&] (bool sharedHeld) { return joined && sharedHeld ? stageChannels : 1u; };

    // Stage input S (the driven input with the bias offset, at the table scale) and its copy X, which
    // the emphasis takes. A gain of 1 at rest leaves every sample as it is, and so does a table scale
    // of 1: those passes are left out.
    const double* tableScale = mTableScale == 1.0 ? nullptr : held.tableScale.of (mTableScale);
    const bool unitDrive = ! mInputDrive.isEasing() && mInputDrive.mOutput == 1.0;
    if (unitDrive && ! mBias.mLevel.isEasing() && ! mBias.mFade.isEasing() && buffer->mNumChannels == stageChannels)
    {
        // The offset at rest is one value for every sample: the bias adds it to -0, which gives it
        // with its bits, and the copy, offset and scale run in one pass.
        double offset = -0.0;
        mBias.process (&offset, 1);
        const unsigned int rows = rowsAtOnce (true);
        for (unsigned int c = 0; c < stageChannels; c += rows)
        {
            if (tableScale == nullptr)
                fused.offsetAndCopy (buffer->mChannels[c], offset, mS.mChannels[c], mX.mChannels[c], rows * n);
            else
                fused.offsetAndScaledCopy (buffer->mChannels[c], offset, tableScale, mS.mChannels[c],
                                           mX.mChannels[c], rows * n);
        }
    }
    else
        makeStageInput(buffer, unitDrive, tableScale, n);

    // The emphasised copy, its envelope and gain rows; the filters and the followers run two
    // channels side by side.
    const bool prePost = mComp.hasPrePost();
    ZYL0717TubeRows::filter (mEmphasis, mX.mChannels.data(), stageChannels, n);
    unsigned int c = 0;
    for (; c + 1 < stageChannels; c += 2)
    {
        mComp.trackPair (mX.mChannels[c], mX.mChannels[c + 1], mComp.mStates[c], mComp.mStates[c + 1], n);
        mComp.calcCompsPair (c, n);
    }
    if (c < stageChannels)
    {
        mComp.track (mX.mChannels[c], mComp.mStates[c], n);
        mComp.calcComps (c, n);
    }
    if (prePost)
    {
        const unsigned int rows = rowsAtOnce (true);
        for (c = 0; c < stageChannels; c += rows)
            k.vMul (mComp.mPre.mChannels[c], mX.mChannels[c], rows * n);
    }

    lookUpResiduals (buffer, n);
    // Only the bypass crossfade reads the dry copy.
    if (mBypass.mFading)
        mDry.copyFrom (*buffer, n);

    // The colouring: residuals less the offset's static effect, de-emphasised, weighted; added to
    // the driven input, DC-blocked, and the bias gain. A held offset of -0 is subtracted as +0, which
    // leaves every sample as it is, as skipping the subtraction did.
    const double* offset1 = mSettling ? mBiasSignal.data : held.offset1.of (mLastB1 == 0.0 ? 0.0 : mLastB1);
    const double* offset2 = mSettling ? mBiasCopy.data : held.offset2.of (mLastB2 == 0.0 ? 0.0 : mLastB2);
    const double* ones = held.ones.of (1.0);
    const unsigned int channels = std::min (buffer->mNumChannels, stageChannels);
    unsigned int rows = rowsAtOnce (! mSettling);
    for (c = 0; c < channels; c += rows)
        fused.scaleLessOffset (mY1.mChannels[c], prePost ? mComp.mPost.mChannels[c] : ones, offset1, rows * n);
    ZYL0717TubeRows::filter (mDeEmphasis, mY1.mChannels.data(), channels, n);
    const double* wet = wetEasing ? mWetGain.mBuffer.data : held.wet.of(mWetGain.mOutput);
    const auto pow = [&](unsigned int row)
    { return mComp.mPowCurve != nullptr ? mComp.mPow.mChannels[row] : ones; };
    if (! gainReduction.mEnabled)
    {
        rows = rowsAtOnce(!mSettling && !wetEasing);
        for (c = 0; c < channels; c += rows)
        {
            if (mSecondary != nullptr)
                fused.sumResidualsInto (mY1.mChannels[c], mY2.mChannels[c], pow (c), offset2, wet, buffer->mChannels[c],
                                        rows * n);
            else
                fused.weightInto (mY1.mChannels[c], wet, buffer->mChannels[c], rows * n);
        }
    }
    else
        sumWithGainReduction(buffer, gainReduction, ones, offset2, wet, channels, n);
    ZYL0717TubeRows::filter (mDCBlocker, buffer->mChannels.data(), channels, n);
    // Bias gain and output gain; the distortion meter reads the colouring at the level it leaves
    // the stage. Both at 1 leave everything as it is.
    const bool biasGainIsOne = ! mBias.mEasing && mBias.mGain.data[0] == 1.0;
    if (!(biasGainIsOne && !outputEasing && mOutputGain.mOutput == 1.0))
    {
        const double* biasGain = mBias.mEasing ? mBias.mGain.data : held.biasGain.of (mBias.mGain.data[0]);
        const double* outputGain =
            outputEasing ? mOutputGain.mBuffer.data : held.outputGain.of(mOutputGain.mOutput);
        rows = rowsAtOnce(!mBias.mEasing && !outputEasing);
        for (c = 0; c < channels; c += rows)
            fused.closingGains (buffer->mChannels[c], biasGain, outputGain, mY1.mChannels[c], rows * n);
    }
    // Its high-pass runs two channels side by side.
    mTHD->copyChannels (mY1.mChannels.data(), channels, n);

    for (c = channels; c < buffer->mNumChannels; ++c)
        ZYL0717TubeRows::multiply (mOutputGain, buffer->mChannels[c], n);
}

void ZYL0717AnalogTube::makeStageInput(ZYLAudioBuffer<double>* buffer, bool unitDrive,
                                       const double* tableScale, unsigned int n) noexcept
{
    const Fused::Steps& fused = mFusedSteps(*wrapper);
    const unsigned int stageChannels = mDry.mNumChannels;
    if (unitDrive)
        mS.copyFrom(*buffer, n);
    else if (buffer->mNumChannels == stageChannels)
    {
        const double* drive = mHeldRows.drive.of(mInputDrive);
        for (unsigned int c = 0; c < stageChannels; ++c)
            fused.scaleAndCopy(buffer->mChannels[c], drive, mS.mChannels[c], n);
    }
    else
    {
        for (unsigned int c = 0; c < buffer->mNumChannels; ++c)
            ZYL0717TubeRows::multiply(mInputDrive, buffer->mChannels[c], n);
        mS.copyFrom(*buffer, n);
    }
    mBias.processChannels(mS.mChannels.data(), stageChannels, n);
    for (unsigned int c = 0; c < stageChannels; ++c)
    {
        double* s = mS.mChannels[c];
        if (tableScale == nullptr)
            std::copy(s, s + n, mX.mChannels[c]);
        else
            fused.scaleAndCopy(s, tableScale, mX.mChannels[c], n);
    }
}

void ZYL0717AnalogTube::sumWithGainReduction(ZYLAudioBuffer<double>* buffer,
                                             ZYL0585DSP::CalcGR& gainReduction, const double* ones,
                                             const double* offset2, const double* wet, unsigned int channels,
                                             unsigned int n) noexcept
{
    const Fused::Steps& fused = mFusedSteps(*wrapper);
    for (unsigned int c = 0; c < channels; ++c)
    {
        double* y1 = mY1.mChannels[c];
        double* out = buffer->mChannels[c];
        // The gain reduction compares the sum with the driven input: the sum goes to scratch first.
        const bool reduce = c < gainReduction.mReduction.mNumChannels;
        double* sum = reduce ? mTableScratch.data : out;
        if (reduce)
            std::copy(out, out + n, sum);
        if (mSecondary != nullptr)
            fused.sumResidualsInto(y1, mY2.mChannels[c],
                                   mComp.mPowCurve != nullptr ? mComp.mPow.mChannels[c] : ones, offset2, wet,
                                   sum, n);
        else
            fused.weightInto(y1, wet, sum, n);
        if (reduce)
        {
            gainReduction.calculate(sum, out, n, c);
            std::copy(sum, sum + n, out);
        }
    }
}

void ZYL0717AnalogTube::compensateBias (unsigned int n) noexcept
{
    // The offset's static effect on the path: the offset alone, taken through emphasis, gain curves
    // and both residuals, is subtracted from the path's output. Recomputed while the bias moves and
    // until it has settled; held afterwards.
    if (mBias.mEasing)
        mSettling = true;
    if (! mSettling)
        return;

    const ZYLSIMD& k = *wrapper;
    double* b1 = mBiasSignal.data;
    double* b2 = mBiasCopy.data;
    double* t = mTableScratch.data;
    k.vClr (b1, n);
    mBias.process (b1, n);
    if (mTableScale != 1.0)
        k.vsMul (b1, mTableScale, b1, n);
    std::copy (b1, b1 + n, b2);
    mBiasCompensation.process (b1, n);
    mComp.track (b1, mComp.mBiasState, n);
    mComp.calcComps (0, n);

    if (mSecondary != nullptr)
    {
        k.vTabiExtrp (b2, residualScale, residualOffset, mSecondary, residualUsed, t, n);
        if (mComp.mPowCurve != nullptr)
            k.vMul (mComp.mPow.mChannels[0], t, b2, n);
        else
            std::copy (t, t + n, b2);
    }
    else
    {
        k.vClr (b2, n);
    }

    const bool prePost = mComp.hasPrePost();
    if (prePost)
        k.vMul (mComp.mPre.mChannels[0], b1, n);
    k.vTabiExtrp (b1, residualScale, residualOffset, mPrimary, residualUsed, t, n);
    if (prePost)
        k.vMul (mComp.mPost.mChannels[0], t, b1, n);
    else
        std::copy (t, t + n, b1);

    const double last1 = b1[n - 1], last2 = b2[n - 1];
    const double count = static_cast<double> (n);
    if (! mBias.mEasing && std::abs (mLastB1 - last1) / count < settledChangePerSample
        && std::abs (mLastB2 - last2) / count < settledChangePerSample)
        mSettling = false;
    mLastB1 = last1;
    mLastB2 = last2;
}

void ZYL0717AnalogTube::lookUpResiduals (ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept
{
    if (mOversampler)
    {
        lookUpRaised(buffer, n);
        return;
    }
    const ZYLSIMD& k = *wrapper;
    const unsigned int stageChannels = mDry.mNumChannels;
    if (n % wholeLookupRun == 0 && stageRowsJoinAt(n))
    {
        // One call per table over every channel's row: no call then has values left over after its
        // whole runs, so each value takes the path a call per channel gives it.
        k.vTabiExtrp(mX.mChannels[0], residualScale, residualOffset, mPrimary, residualUsed, mY1.mChannels[0],
                     stageChannels * n);
        if (mSecondary != nullptr)
            k.vTabiExtrp(mS.mChannels[0], residualScale, residualOffset, mSecondary, residualUsed,
                         mY2.mChannels[0], stageChannels * n);
        return;
    }
    for (unsigned int c = 0; c < stageChannels; ++c)
    {
        k.vTabiExtrp(mX.mChannels[c], residualScale, residualOffset, mPrimary, residualUsed, mY1.mChannels[c],
                     n);
        if (mSecondary != nullptr)
            k.vTabiExtrp(mS.mChannels[c], residualScale, residualOffset, mSecondary, residualUsed,
                         mY2.mChannels[c], n);
    }
}

void ZYL0717AnalogTube::lookUpRaisedRows (unsigned int raised) noexcept
{
    const ZYLSIMD& k = *wrapper;
    const unsigned int stageChannels = mDry.mNumChannels;
    constexpr auto scale = static_cast<float> (residualScale);
    constexpr auto offset = static_cast<float> (residualOffset);
    for (unsigned int c = 0; c < stageChannels; ++c)
    {
        k.vTabiExtrp (mXSFloat.mChannels[c], scale, offset, mPrimaryFloat.data, residualUsed, mY12Float.mChannels[c],
                      raised);
        if (mSecondary != nullptr)
            k.vTabiExtrp (mXSFloat.mChannels[stageChannels + c], scale, offset, mSecondaryFloat.data, residualUsed,
                          mY12Float.mChannels[stageChannels + c], raised);
    }
}

void ZYL0717AnalogTube::lookUpRaised(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept
{
    // Oversampled: X and S go up together as one buffer of twice the channels, through the float
    // copies of the tables, and down again as Y1 and Y2; the buffer is delayed to stay in step.
    auto& pair = mOversampler->mOversampling;
    mXSFloat.fill (&mXS, n);
    const unsigned int raised = ZYL0717TubeRows::convert (pair.mUp, mXSFloat, n);
    lookUpRaisedRows (raised);
    const unsigned int lowered = std::min (ZYL0717TubeRows::convert (pair.mDown, mY12Float, raised), n);
    mY12.fill (&mY12Float, lowered);
    for (unsigned int c = 0; c < mY12.mNumChannels; ++c)
        wrapper->vClr (mY12.mChannels[c] + lowered, n - lowered);
    ZYL0717TubeRows::delay (*mOversampler, buffer, mDry, n);
}
