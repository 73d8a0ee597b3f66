// The tape stage's block path. Saturation path: x -> dropouts -> response FIR -> + modulation noise ->
// x drive = y; branch y -> x fade -> mode equaliser -> x table-in gain -> + bias -> residual - bias DC
// -> x wet gain -> limiter on (branch + y) -> x amount -> roll-off; dry y (delayed by the oversampling
// latency) -> roll-off; out = (dry + branch) x bias gain x output gain^amount / drive compensation,
// then x fade.
#include "dsp/engine/tape/ZYL0717AnalogTape.h"
#include "dsp/engine/tape/ZYL0717TapeFilters.h"
#include "dsp/engine/tape/ZYL0717TapeSteps.h"

#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double decibelsToNepers = 0.11512925464970228;
constexpr double amountSlope = 1.7034609349399998; // the law above 100 %: 2.70346093494 at 200 %
constexpr double amountOffset = 0.7034609349399998;
constexpr double wetSlopeDb = 1.6645330220413117;
constexpr double maxDriveDb = 11.835466977964996;

// A ramp times a signal: per sample while it eases, by its value when that is not 1.
void applyRamp (const ZYLEasingFloat<double>& ramp, double* x, unsigned int n) noexcept
{
    if (ramp.isEasing())
        wrapper->vMul (ramp.mBuffer.data, x, n);
    else if (ramp.mOutput != 1.0)
        wrapper->vsMul (x, ramp.mOutput, x, n);
}

double decibelsToGain (double db) noexcept
{
    return std::exp (db * decibelsToNepers);
}

// Amounts above 100 % raise the response and the table drive faster than linearly.
double amountLaw (double amount) noexcept
{
    return amount <= 1.0 ? amount : amount * amountSlope - amountOffset;
}
} // namespace

void ZYL0717AnalogTape::process_vibe (ZYLAudioBuffer<double>* x, ZYL0585DSP::CalcGR& gainReduction,
                                      unsigned int n, double inputGain) noexcept
{
    // Called on its own, the core takes settings that no tape block has seen.
    mStillFrames = 0;
    processVibe(x, gainReduction, n, inputGain, false);
}

void ZYL0717AnalogTape::advanceSettings(unsigned int n) noexcept
{
    switchModes (n);
    const auto& amount = param (Amount);
    const auto& mix = param (Mix);
    if (amount.changed || param (Mode).changed || mix.changed || param (Speed).changed || param (SpeedMode).changed)
        takeSettings();
    if (amount.changed || mix.changed)
        takeDrive();
    if (param (Bias).changed)
        mBias.mLevel.setDestWithMinPerc (param (Bias).value);
    mDropout.advance(n);
    if (mResponseWaiting && !mResponseEQ.isCrossfading())
        designResponse();
    if (param(NoiseLevel).changed || amount.changed || param(Mode).changed || mix.changed)
        setNoiseLevels();

    // None of these ramps reads another; the compensation divisor follows the drive and the mix.
    for (auto* ramp : {&mModNoiseRamp, &mDriveRamp, &mWetRamp, &mAmountRamp, &mMixRamp, &mTableInRamp})
        ramp->vRamp(n);
    computeCompensation(n);
}

void ZYL0717AnalogTape::processVibe(ZYLAudioBuffer<double>* x, ZYL0585DSP::CalcGR& gainReduction,
                                    unsigned int n, double inputGain, bool still) noexcept
{
    if (n == 0)
        return;
    const unsigned int channels = std::min(x->mNumChannels, mChannels);
    if (!still)
        advanceSettings(n);
    if (mSettleNext)
        settle();

    // The input gain multiplies before the dropouts where they act (or where the block has channels
    // the response FIR does not take), else as the response FIR takes the block.
    const bool dropouts = mDropout.acting();
    if (dropouts || x->mNumChannels != mChannels)
    {
        scaleChannels (x, inputGain, n);
        inputGain = 1.0;
    }
    if (dropouts)
        mDropout.apply(x, n);
    // A still block finds both noise ramps resting as the last block left them: with the modulation
    // noise silent there and no hiss level held, there is no noise to make.
    const bool quiet = still && !mModNoiseActive && mHissRamp.mCurrent == 0.0;
    const bool noise = !quiet && takeModulationNoise(n);
    // The branch starts as a copy of the block after the modulation noise and the drive: where
    // neither changes the block, the response FIR writes the copy as it writes the block.
    const bool driven = mDriveRamp.isEasing() || mDriveRamp.mOutput != 1.0;
    const bool copiedByFir = !noise && !driven;
    mResponseEQ.processScaled(x, n, inputGain, copiedByFir ? &mWet : nullptr);
    if (noise)
        addModulationNoise(x, n);
    if (driven)
        for (unsigned int c = 0; c < channels; ++c)
            applyRamp(mDriveRamp, x->mChannels[c], n);

    if (!copiedByFir)
        mWet.copyFrom(*x, n);
    // At full gain the mode fade would multiply by 1.
    const auto& fade = *mModeFade.mRamp;
    const bool faded = fade.isEasing() || fade.mOutput != 1.0;
    if (faded)
        applyFade(&mWet, n);
    zylFilterChannels (mModeEQ, mWet.mChannels.data(), channels, n);

    mBias.preProcess (&mAmountRamp, n);

    if (saturating())
    {
        trackBiasDc (n);
        saturate (x, n);
        mixOut (x, gainReduction, n);
    }
    else
    {
        // Idle: the dry roll-off alone; the first idle block leaves the saturation path fresh for the
        // next activation.
        if (mSatActive)
            resetVibe();
        for (unsigned int c = 0; c < channels; ++c)
            mDryHighPass.process (x->mChannels[c], c, n);
        if (mSatOversampling)
            mSatOversampling->processDry (x, n);
    }
    if (faded)
        applyFade(x, n);
}

bool ZYL0717AnalogTape::saturating() const noexcept
{
    return mAmountRamp.isEasing() || mAmountRamp.mOutput != 0.0 || mDriveRamp.isEasing() || mDriveRamp.mOutput != 1.0;
}

void ZYL0717AnalogTape::settle() noexcept
{
    // A new or reset stage starts as a long silence would have left it: its output does not depend
    // on how long it ran before the audio came.
    mSettleNext = false;
    if (mDropout.acting())
        mDropout.settle();
    if (!saturating())
        return;
    // Silence reaches the table as the bias offset alone: the branch takes that offset's answer off
    // again (recomputed from here), so only the converters around the table hold it.
    mBias.settle();
    mTrackBiasDc = true;
    if (mSatOversampling)
    {
        const double offset = mBias.restingOffset();
        mSatOversampling->settle([offset](unsigned int) { return offset; }, mOversampledIn, mOversampledOut,
                                 [this](unsigned int raised) { lookUpRaisedRows(raised); });
    }
}

ZYL0717AnalogTape::ResponseSettings ZYL0717AnalogTape::responseSettingsOf (std::int32_t mode) const noexcept
{
    const float amount = param (Amount).value, mix = param (Mix).value;
    const float a = amount * mix;
    const TapeSpecs& specs = getTapeSpecsForType (static_cast<TapeMode> (mode));
    return { specs.responseTable, responseEntriesPerHz / speed(), double (mix * amountLaw (amount)), a <= 0.0f };
}

double ZYL0717AnalogTape::speed() const noexcept
{
    return param (SpeedMode).value != 1.0f ? param (Speed).value : 1.0;
}

void ZYL0717AnalogTape::takeSettings() noexcept
{
    const float amount = param (Amount).value, mix = param (Mix).value;
    const float a = amount * mix;
    const double speed = this->speed();
    const TapeSpecs& specs = getTapeSpecsForType (static_cast<TapeMode> (mPendingMode));

    // The response curve: while the equaliser crossfades it would only keep the latest curve for the
    // end of the fade, so the curve is read then, from the settings of the latest call.
    mResponseSettings = responseSettingsOf (mPendingMode);
    if (mResponseEQ.isCrossfading())
        mResponseWaiting = true;
    else
        designResponse();

    // The roll-off: its order follows the amount up to 100 %.
    for (auto* filter : { &mDryHighPass, &mWetHighPass })
    {
        filter->mType = ZYLBiquadCoefGen<double>::ButterworthHighPass;
        if (a == 0.0f)
            filter->setFromSpecs (0.0, 0.0);
        else
            filter->setFromSpecs (speed * specs.highPassFreq, std::min (a, 1.0f) * specs.highPassOrder);
    }

    mDropout.setUp (a, specs.dropoutAmount, specs.dropoutBase, specs.dropoutSpan);
}

void ZYL0717AnalogTape::designResponse() noexcept
{
    mResponseWaiting = false;
    // The FIR prepared for these settings is what reading and designing their curve would give.
    const auto sameBits = [] (double x, double y) { return std::memcmp (&x, &y, sizeof x) == 0; };
    const ResponseSettings& r = mResponseSettings;
    const ResponseSettings& p = mPreparedResponse;
    if (r.table == p.table && sameBits (r.entriesPerHz, p.entriesPerHz) && sameBits (r.scale, p.scale)
        && r.flat == p.flat && mResponseEQ.takePrepared (mPreparedResponseNumber))
        return;
    readResponseCurve (r);
    mResponseEQ.calcCurveWithKnownFreqs (mResponseCurve.data, mResponseCurve.size);
}

void ZYL0717AnalogTape::readResponseCurve (const ResponseSettings& r) noexcept
{
    // The response curve, read at index f x 8192 / 48000 / speed and scaled by the amount law.
    const unsigned int points = mResponseCurve.size;
    if (r.flat)
        wrapper->vFill (mResponseCurve.data, 0.0, points);
    else
    {
        wrapper->vTabi (mResponseFreqs.data, r.entriesPerHz, 0.0, r.table, responseLength, mResponseCurve.data,
                        points);
        wrapper->vsMul (mResponseCurve.data, r.scale, mResponseCurve.data, points);
    }
}


void ZYL0717AnalogTape::takeDrive() noexcept
{
    const double p = param (Amount).value, m = param (Mix).value;
    if (p < 1.0)
    {
        mDriveRamp.setDestWithMinPerc (1.0);
        mWetRamp.setDestWithMinPerc (p);
        mAmountRamp.setDestWithMinPerc (p * m);
        mTableInRamp.setDestWithMinPerc (1.0);
    }
    else
    {
        // Above 100 % the drive rises to +11.8 dB at 200 %, while the table sees 2.8 dB of it less
        // (9 dB hotter than at 100 %) and the residual is raised by those 2.8 dB again.
        const double v = amountLaw (p) * wetSlopeDb - wetSlopeDb;
        mDriveRamp.setDestWithMinPerc (decibelsToGain ((p - 1.0) * maxDriveDb));
        mTableInRamp.setDestWithMinPerc (decibelsToGain (-v));
        mWetRamp.setDestWithMinPerc (decibelsToGain (v));
        mAmountRamp.setDestWithMinPerc (m);
    }
    mMixRamp.setDestWithMinPerc (m);
}

void ZYL0717AnalogTape::computeCompensation (unsigned int n) noexcept
{
    // The output is divided by drive^(driveExponent^mix): with mix 1 the drive in dB times the
    // exponent.
    if (mMixRamp.isEasing() || mDriveRamp.isEasing())
    {
        const double logBase = std::log (mExponentBase);
        wrapper->vsMul (mMixRamp.mBuffer.data, logBase, mExponent.data, n);
        accel::vvexp (mExponent.data, mExponent.data, n);
        accel::vvpow (mDriveRamp.mBuffer.data, mExponent.data, mDriveComp.data, n);
        mDriveCompPerSample = true;
    }
    else
    {
        mDriveCompValue = mRestingDriveComp (mDriveRamp.mOutput, mRestingExponent (mExponentBase, mMixRamp.mOutput));
        mDriveCompPerSample = false;
    }
}

void ZYL0717AnalogTape::trackBiasDc (unsigned int n) noexcept
{
    // The table's answer to the bias alone is taken off the residual, so the branch carries no DC.
    mSatActive = true;
    if (mBias.mEasing)
        mTrackBiasDc = true;
    if (!mTrackBiasDc)
        return;
    wrapper->vFill (mZeros.data, 0.0, n);
    mBias.process (mZeros.data, n);
    wrapper->vTabiExtrp (mZeros.data, residualScale, residualOffset, mSatTable, residualUsed, mBiasOut.data, n);
    const double last = mBiasOut.data[n - 1];
    if (!mBias.mEasing && std::abs (mBiasDc - last) / n < 1e-6)
        mTrackBiasDc = false;
    mBiasDc = last;
}

void ZYL0717AnalogTape::saturate (ZYLAudioBuffer<double>* x, unsigned int n) noexcept
{
    const ZYLSIMD& k = *wrapper;
    const unsigned int channels = std::min (x->mNumChannels, mChannels);
    if (mTableInRamp.isEasing() || mTableInRamp.mOutput != 1.0) [[unlikely]]
        for (unsigned int c = 0; c < channels; ++c)
            applyRamp (mTableInRamp, mWet.mChannels[c], n);
    mBias.processChannels (mWet.mChannels.data(), channels, n);

    if (mSatOversampling) [[unlikely]]
        lookUpOversampled(x, n);
    // Rows side by side, each a whole number of the lookup's runs: one call over all of them.
    else if (n % ZYLSIMD::tableLookupRun<double> == 0 &&
             zylRowsAdjacent(mWet.mChannels.data(), channels, n) &&
             zylRowsAdjacent(mWetOut.mChannels.data(), channels, n)) [[likely]]
        k.vTabiExtrp(mWet.mChannels[0], residualScale, residualOffset, mSatTable, residualUsed,
                     mWetOut.mChannels[0], channels * n);
    else
        for (unsigned int c = 0; c < channels; ++c)
            k.vTabiExtrp(mWet.mChannels[c], residualScale, residualOffset, mSatTable, residualUsed,
                         mWetOut.mChannels[c], n);

    // The limiter acts on dry plus branch while the branch keeps the difference from the dry signal.
    const unsigned int limited = std::min (channels, mLimiter.mNumChannels);
    // At rest (a constant DC and wet gain) each channel's branch and limiter level come in one pass;
    // where every buffer's rows lie one after another, one pass takes all channels.
    const bool restingBranch = !mTrackBiasDc && !mWetRamp.isEasing();
    const bool joined = limited == channels && zylRowsAdjacent(mWet.mChannels.data(), channels, n) &&
                        zylRowsAdjacent(x->mChannels.data(), channels, n) &&
                        zylRowsAdjacent(mLimiter.mBuffer.mChannels.data(), channels, n);
    const unsigned int length = channels * n;
    if (restingBranch && joined && zylRowsAdjacent(mWetOut.mChannels.data(), channels, n)) [[likely]]
        ZYL0717TapeSteps::residualIntoLimiter(mWetOut.mChannels[0], mBiasDc, mWetRamp.mOutput,
                                              x->mChannels[0], mWet.mChannels[0],
                                              mLimiter.mBuffer.mChannels[0], length);
    else
        branchIntoLimiter(x, channels, restingBranch, n);
    // The one-pass step has already raised every level as the limiter's first step would.
    if (restingBranch && limited == mLimiter.mNumChannels) [[likely]]
        mLimiter.processCheckedLevels(n);
    else
        mLimiter.processInternal(n);
    // The branch leaves scaled by the amount, which the output sum takes it with.
    if (!mAmountRamp.isEasing() && joined) [[likely]]
        ZYL0717TapeSteps::limitedBranch(mLimiter.mBuffer.mChannels[0], x->mChannels[0], mAmountRamp.mOutput,
                                        mWet.mChannels[0], length);
    else
        limitBranch(x, channels, n);
}

void ZYL0717AnalogTape::lookUpOversampled(ZYLAudioBuffer<double>* x, unsigned int n) noexcept
{
    auto& up = mSatOversampling->mOversampling.mUp;
    auto& down = mSatOversampling->mOversampling.mDown;
    mOversampledIn.fill(&mWet, n);
    unsigned int raised = 0;
    if (up.mSetupSuccess && n <= up.mMaxSourceLength)
        up.processSrc(&mOversampledIn, n, &mOversampledIn, raised);
    lookUpRaisedRows(raised);
    unsigned int back = 0;
    if (down.mSetupSuccess && raised <= down.mMaxSourceLength)
        down.processSrc(&mOversampledOut, raised, &mOversampledOut, back);
    mWetOut.fill(&mOversampledOut, n);
    mSatOversampling->processDry(x, n);
}

void ZYL0717AnalogTape::lookUpRaisedRows(unsigned int raised) noexcept
{
    for (unsigned int c = 0; c < mOversampledIn.mNumChannels; ++c)
        wrapper->vTabiExtrp(mOversampledIn.mChannels[c], static_cast<float>(residualScale),
                            static_cast<float>(residualOffset), mSatTableFloat.data, residualUsed,
                            mOversampledOut.mChannels[c], raised);
}

void ZYL0717AnalogTape::branchIntoLimiter(ZYLAudioBuffer<double>* x, unsigned int channels,
                                          bool restingBranch, unsigned int n) noexcept
{
    const ZYLSIMD& k = *wrapper;
    const unsigned int limited = std::min(channels, mLimiter.mNumChannels);
    for (unsigned int c = 0; c < channels; ++c)
    {
        double* wet = mWet.mChannels[c];
        if (restingBranch && c < limited)
        {
            ZYL0717TapeSteps::residualIntoLimiter(mWetOut.mChannels[c], mBiasDc, mWetRamp.mOutput,
                                                  x->mChannels[c], wet, mLimiter.mBuffer.mChannels[c], n);
            continue;
        }
        if (mTrackBiasDc)
            k.vSub(mWetOut.mChannels[c], mBiasOut.data, wet, n);
        else
            k.vsAdd(mWetOut.mChannels[c], -mBiasDc, wet, n);
        applyRamp(mWetRamp, wet, n);
        // (Whole-block kernels in the vector set's width; each step rounds as a plain loop would.)
        if (c < limited)
        {
            k.vAdd(x->mChannels[c], wet, n);
            k.vAbs(wet, mLimiter.mBuffer.mChannels[c], n);
        }
    }
}

void ZYL0717AnalogTape::limitBranch(ZYLAudioBuffer<double>* x, unsigned int channels, unsigned int n) noexcept
{
    const ZYLSIMD& k = *wrapper;
    const unsigned int limited = std::min(channels, mLimiter.mNumChannels);
    const bool restingAmount = !mAmountRamp.isEasing();
    for (unsigned int c = 0; c < channels; ++c)
    {
        double* wet = mWet.mChannels[c];
        if (restingAmount && c < limited)
        {
            ZYL0717TapeSteps::limitedBranch (mLimiter.mBuffer.mChannels[c], x->mChannels[c], mAmountRamp.mOutput,
                                             wet, n);
            continue;
        }
        if (c < limited)
        {
            k.vMul (mLimiter.mBuffer.mChannels[c], wet, n);
            k.vSub (wet, x->mChannels[c], wet, n);
        }
        applyRamp (mAmountRamp, wet, n);
    }
}

void ZYL0717AnalogTape::mixOut (ZYLAudioBuffer<double>* x, ZYL0585DSP::CalcGR& gainReduction, unsigned int n) noexcept
{
    const unsigned int channels = std::min (x->mNumChannels, mChannels);

    // The mode's output gain raised to the amount, per sample while the amount moves.
    const bool gainPerSample = mAmountRamp.isEasing();
    double gain = 1.0;
    if (gainPerSample) [[unlikely]]
    {
        wrapper->vsMul(mAmountRamp.mBuffer.data, std::log(mOutputGain), mExponent.data, n);
        accel::vvexp (mExponent.data, mExponent.data, n);
    }
    else if (mAmountRamp.mOutput > 0.0)
        gain = mRestingOutputGain (mOutputGain, mAmountRamp.mOutput);

    mDryHighPass.processWith (mWetHighPass, x->mChannels.data(), mWet.mChannels.data(), channels, n);
    // At rest without a gain-reduction record or a compensation to divide by, each channel's sum,
    // gains and the side signal's copy come in one pass; where every buffer's rows lie one after
    // another, one pass takes all channels.
    const bool restingSum = !gainReduction.mEnabled && !mBias.mEasing && !gainPerSample && !mDriveCompPerSample
                            && mDriveCompValue == 1.0 && mTHD.mBuffer.mNumChannels >= channels;
    if (restingSum && zylRowsAdjacent(mWet.mChannels.data(), channels, n) &&
        zylRowsAdjacent(x->mChannels.data(), channels, n) &&
        zylRowsAdjacent(mTHD.mBuffer.mChannels.data(), channels, n)) [[likely]]
    {
        ZYL0717TapeSteps::branchIntoOutput(mWet.mChannels[0], mBias.mGain.data[0], gain, x->mChannels[0],
                                           mTHD.mBuffer.mChannels[0], channels * n);
        mTHD.processCopied(channels, n);
    }
    else
        sumInSteps(x, gainReduction, channels, restingSum, gainPerSample, gain, n);
}

void ZYL0717AnalogTape::sumInSteps(ZYLAudioBuffer<double>* x, ZYL0585DSP::CalcGR& gainReduction,
                                   unsigned int channels, bool restingSum, bool gainPerSample, double gain,
                                   unsigned int n) noexcept
{
    const ZYLSIMD& k = *wrapper;
    if (restingSum)
    {
        for (unsigned int c = 0; c < channels; ++c)
            ZYL0717TapeSteps::branchIntoOutput(mWet.mChannels[c], mBias.mGain.data[0], gain, x->mChannels[c],
                                               mTHD.mBuffer.mChannels[c], n);
        mTHD.processCopied (channels, n);
        return;
    }
    for (unsigned int c = 0; c < channels; ++c)
    {
        double* dry = x->mChannels[c];
        double* wet = mWet.mChannels[c];
        if (gainReduction.mEnabled)
        {
            double* out = mWetOut.mChannels[c];
            k.vAdd (wet, dry, out, n);
            gainReduction.calculate (out, dry, n, c);
            std::copy (out, out + n, dry);
        }
        else
            k.vAdd (wet, dry, n);

        if (mBias.mEasing)
            k.vMul (mBias.mGain.data, dry, n);
        else if (mBias.mGain.data[0] != 1.0)
            k.vsMul (dry, mBias.mGain.data[0], dry, n);

        if (gainPerSample)
            k.vMul (mExponent.data, dry, n);
        else if (gain != 1.0)
            k.vsMul (dry, gain, dry, n);

        if (mDriveCompPerSample)
        {
            k.vDiv (dry, mDriveComp.data, dry, n);
            k.vDiv (wet, mDriveComp.data, wet, n);
        }
        else if (mDriveCompValue != 1.0)
        {
            k.vsDiv (dry, mDriveCompValue, dry, n);
            k.vsDiv (wet, mDriveCompValue, wet, n);
        }
    }
    mTHD.copyChannels (mWet.mChannels.data(), channels, n);
}
