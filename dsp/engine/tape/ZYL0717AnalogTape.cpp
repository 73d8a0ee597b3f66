// Construction, reset and the faded mode switch of the tape stage.
#include "dsp/engine/tape/ZYL0717AnalogTape.h"

#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/ArrayConvert.h"

#include <algorithm>
#include <cmath>

namespace
{
// This is ln(10) / 20, so exp(dB * decibelsToNepers) equals 10^(dB / 20): 6 dB gives exp(0.6908),
// about 1.995.
constexpr double decibelsToNepers = 0.11512925464970228;
constexpr double modeFadeMs = 50.0;
constexpr double rampMs = 150.0;
constexpr double noiseRampMs = 500.0;
constexpr double maxDriveGain = 3.9063697561391932;    // +11.835466977964996 dB
constexpr double maxNoiseGain = 15.848931924611133;    // +24 dB
constexpr double limiterThreshold = 1.659586907437561; // +4.4 dB inside the -4.5 dB pad
constexpr double limiterClipScale = 6.606934480075964; // +16.4 dB
constexpr unsigned int responseTaps = 8192;

// The response FIR grows with the rate so that its grid stays one point per 5.859375 Hz or finer:
// 8192 taps up to 48 kHz, 16384 up to 96 kHz, 32768 up to 192 kHz.
unsigned int firScale (double sampleRate) noexcept
{
    // The ceiling picks the next power of two: 88200 Hz gives log2(1.8375) = 0.88, rounded up to
    // 1, hence a factor of 2. The max with 0 keeps the factor at 1 for rates below 48 kHz, where
    // the logarithm is negative.
    return static_cast<unsigned int> (std::exp2 (std::ceil (std::max (0.0, std::log2 (sampleRate / 48000.0)))));
}

// Sets the ramp's speed as a step per sample that covers the whole range in ms milliseconds. A
// range of 1 over 50 ms at 48 kHz gives 1000 / (50 * 48000) = 1/2400, so the full swing takes 2400
// samples and a smaller move proportionally fewer.
void retime (ZYLEasingFloat<double>& ramp, double range, double ms, double sampleRate) noexcept
{
    ramp.mRange = range;
    ramp.mRate = range * 1000.0 / (ms * sampleRate);
}

// The largest block either converter of the pair writes, or 0 when the pair could not be set up.
unsigned int raisedBlock (const ZYL0585DSP::SatOversampling<float>& frame) noexcept
{
    const auto& up = frame.mOversampling.mUp;
    const auto& down = frame.mOversampling.mDown;
    if (!up.mSetupSuccess)
        return 0;
    return std::max ({ up.getDestBufferLength(), down.mMaxSourceLength, down.getDestBufferLength() });
}

// A mode value from the map: truncated, and any value no integer holds counts as outside 0 .. 6.
std::int32_t truncatedMode (float value) noexcept
{
    // Converting a float that does not fit the integer is undefined, so the range is tested first.
    // NaN fails both comparisons and also gives -1. The cast drops the fraction toward zero, so
    // 2.9 is mode 2 and -0.5 is mode 0.
    return value > -2147483648.0f && value < 2147483648.0f ? static_cast<std::int32_t> (value) : -1;
}
} // namespace

// Members are initialised in the header's declaration order, not in the order of this list.
// compensationRamp is moved from here, so the body must use mCompensationRamp instead of the
// parameter.
ZYL0717AnalogTape::ZYL0717AnalogTape (unsigned int maxBlock, double sampleRate, unsigned int channels,
                                      ZYLResetter& resetter, unsigned int seed, bool withOversampling,
                                      std::shared_ptr<ZYLEasingFloat<double>> compensationRamp)
    : mSampleRate (sampleRate),
      mSeed (seed),
      mSpecsCache (buildSpecs()),
      mModeFade (maxBlock, sampleRate, channels),
      mDriveComp (maxBlock, true),
      mDriveRamp (maxBlock, sampleRate, resetter),
      mWetRamp (maxBlock, sampleRate, resetter),
      mAmountRamp (maxBlock, sampleRate, resetter),
      mExponent (maxBlock, true),
      mMixRamp (maxBlock, sampleRate, resetter),
      mTableInRamp (maxBlock, sampleRate, resetter),
      mWet (channels, maxBlock),
      mWetOut (channels, maxBlock),
      mModeEQ (channels, 4, maxBlock, sampleRate, false, resetter),
      mWetHighPass (channels, maxBlock, sampleRate, resetter),
      mDryHighPass (channels, maxBlock, sampleRate, resetter),
      mSatOversampling (withOversampling ? std::make_unique<ZYL0585DSP::SatOversampling<float>> (maxBlock, sampleRate,
                                                                                                 channels, channels)
                                         : nullptr),
      mCompensationRamp (std::move (compensationRamp)),
      mNoise (channels, maxBlock),
      mModNoiseRamp (maxBlock, sampleRate, resetter),
      mHissRamp (maxBlock, sampleRate, resetter),
      mNoiseGen (maxBlock, ZYLNoiseTriangular),
      mHissFilter (channels, 3, maxBlock, sampleRate, true, resetter),
      mModSource (channels, maxBlock),
      mModNoise (channels, maxBlock),
      mModSourceFilter (channels, 1, maxBlock, sampleRate, true, resetter),
      mModNoiseFilter (channels, 1, maxBlock, sampleRate, true, resetter),
      mBias (maxBlock, sampleRate),
      mBiasOut (maxBlock, true),
      mZeros (maxBlock, true),
      mTHD (maxBlock, sampleRate, channels),
      mLimiter (maxBlock, sampleRate, channels),
      mDropout (maxBlock, sampleRate, channels, resetter),
      mChannels (channels)
{
    mParams[Amount] = ZYLParameterValue<float> (1.0f);
    // This value is in dB, so 0 means unity noise gain; no noise would be minus infinity.
    mParams[NoiseLevel] = ZYLParameterValue<float> (0.0f);
    mParams[Mode] = ZYLParameterValue<float> (0.0f);
    mParams[Bias] = ZYLParameterValue<float> (0.0f);
    mParams[Mix] = ZYLParameterValue<float> (1.0f);
    mParams[WowAmount] = ZYLParameterValue<float> (1.0f);
    mParams[Speed] = ZYLParameterValue<float> (1.0f);
    mParams[SpeedMode] = ZYLParameterValue<float> (0.0f);

    // Points into the mode record's table without copying it. It has to be set before the float
    // copy at the end of the constructor reads through it.
    mSatTable = getTapeSpecsForType (TwoTrackHi).satTable;
    // Every start of playback restarts the noise from the seed.
    mNoiseGen.keepRestart (mSeed);

    // The mode fade: 50 ms each way, its gain the square root of a linear ramp.
    retime (*mModeFade.mRamp, 1.0, modeFadeMs, sampleRate);
    // The square root leaves 0 and 1 where they are, so the end-point tests in switchModes() hold,
    // while a ramp at 0.5 gives a gain of about 0.707.
    mModeFade.mRamp->addPostEaseFunction (ZYLEasingFloat<double>::SquareRoot);

    const unsigned int m = firScale (sampleRate);
    mResponseEQ.init (maxBlock, sampleRate, channels, responseTaps * m, false, 1.0);
    // Half the FIR length: one point per bin from DC to just below half the sample rate. At 48 kHz
    // that is 4096 points 5.859375 Hz apart, the last at 23994.14 Hz.
    const unsigned int points = responseTaps / 2 * m;
    mResponseFreqs = ZYLArray<double> (points, true);
    mResponseCurve = ZYLArray<double> (points, true);
    for (unsigned int i = 0; i < points; ++i)
        mResponseFreqs.data[i] = i * sampleRate / static_cast<double> (responseTaps * m);

    retime (mDriveRamp, maxDriveGain, rampMs, sampleRate);
    for (auto* ramp : { &mWetRamp, &mAmountRamp, &mTableInRamp })
        retime (*ramp, 1.0, rampMs, sampleRate);
    retime (mModNoiseRamp, maxNoiseGain, noiseRampMs, sampleRate);
    retime (mHissRamp, maxNoiseGain, noiseRampMs, sampleRate);
    // The ease function gets a plain pointer. mCompensationRamp shares ownership and is declared
    // before mHissRamp, so it is destroyed after it and the operand outlives its reader.
    mHissRamp.addPostEaseFunction (ZYLEasingFloat<double>::DividedByOperand, mCompensationRamp.get());

    // The resetter makes ramps jump at their next destination, which a still block would leave
    // unrendered.
    resetter.addCallback([this] { mStillFrames = 0; });

    mLimiter.mThreshold = limiterThreshold;
    mLimiter.mClipScale = limiterClipScale;

    if (mSatOversampling)
    {
        const unsigned int raised = raisedBlock (*mSatOversampling);
        if (raised > 0)
        {
            mOversampledIn = ZYLAudioBuffer<float> (channels, raised);
            mOversampledOut = ZYLAudioBuffer<float> (channels, raised);
        }
        // Sized once for residualUsed entries; applyPendingMode() refills the same array on a mode
        // change and so need not allocate.
        mSatTableFloat = ZYLArray<float> (residualUsed, true);
        accel::doubleToFloat (mSatTable, 1, mSatTableFloat.data, 1, residualUsed);
    }
}

ZYL0717AnalogTape::~ZYL0717AnalogTape() = default;

void ZYL0717AnalogTape::resetVibe() noexcept
{
    mBias.restartFade();
    mTHD.mHighPass.clear();
    // Clears the full stride of each row, not just one block's length, so no old side signal is
    // left for the owner to read.
    for (unsigned int c = 0; c < mTHD.mBuffer.mNumChannels; ++c)
        wrapper->vFill (mTHD.mBuffer.mChannels[c], 0.0f, mTHD.mBuffer.mStride);
    // An envelope of 1 is unity gain, so the limiter starts without any reduction.
    mLimiter.setEnvelopes (1.0);
    if (mSatOversampling)
        mSatOversampling->mOversampling.clear (0.0f);
    mSatActive = false;
}

void ZYL0717AnalogTape::reset() noexcept
{
    // Forces the next block through the settings and ramp steps, because the state cleared below
    // is no longer what the last block left.
    mStillFrames = 0;
    resetVibe();
    if (mSatOversampling)
        mSatOversampling->mDry.clear();
    mDropout.reset();
}

float ZYL0717AnalogTape::wowRate() const noexcept
{
    // "IPS Only" leaves the wow at the mode's own rate.
    const float speedMode = param (SpeedMode).value;
    const float s = speedMode == 2.0f ? 1.0f : param (Speed).value;
    // Reads the map's mode, not mMode, so the wow rate follows a mode change at once while the
    // audio path still waits for the fade.
    const auto mode = static_cast<TapeMode> (truncatedMode (param (Mode).value));
    return s * getTapeSpecsForType (mode).wowFrequency;
}

// Runs once per block as a small state machine: a change starts the fade-out, the ramp reaching 0
// makes the state Silent, the next call swaps the mode and starts the fade-in, and the ramp
// reaching 1 makes it Full. The swap thus happens only at zero gain.
void ZYL0717AnalogTape::switchModes (unsigned int n) noexcept
{
    using Fade = ZYLFadeInFadeOut<double>;
    auto& participant = mModeFade.mParticipants[0];
    auto& ramp = *mModeFade.mRamp;
    const auto& mode = param (Mode);
    if (mode.changed)
    {
        // Only the latest request is kept: a second change during the fade-out overwrites the
        // first, and a single swap follows.
        mPendingMode = truncatedMode (mode.value);
        // A change during a fade restarts the fade-out from the present gain.
        if (!(mModeFade.mState == Fade::Silent && participant == Fade::Silent))
        {
            participant = Fade::Silent;
            mModeFade.mState = Fade::FadingOut;
            ramp.setDestWithMinPerc (0.0);
        }
    }

    // Both tests are needed: the participant turns Silent as soon as a change arrives, but mState
    // does so only once the gain has reached 0. A change that arrives in full silence falls
    // straight through to the swap in the same block.
    if (mModeFade.mState == Fade::Silent && participant == Fade::Silent)
    {
        applyPendingMode();
        participant = Fade::Full;
        // The fade is shared by its participants, so the gain stays down until each one reports
        // Full.
        if (std::all_of (mModeFade.mParticipants.begin(), mModeFade.mParticipants.end(),
                         [] (std::uint32_t p) { return p == Fade::Full; }))
        {
            mModeFade.mState = Fade::FadingIn;
            ramp.setDestWithMinPerc (1.0);
        }
    }

    // Advances after the swap, so a fade-in begins in the block that already runs the new mode.
    // The state changes below take effect in the next call.
    ramp.vRamp (n);
    if (mModeFade.mState == Fade::FadingIn && ramp.mOutput == 1.0)
        mModeFade.mState = Fade::Full;
    else if (mModeFade.mState == Fade::FadingOut && ramp.mOutput == 0.0)
        mModeFade.mState = Fade::Silent;
}

void ZYL0717AnalogTape::prepareDesigns()
{
    // A first block takes the map's mode as the pending one and designs its response for the amount.
    mPreparedResponse = responseSettingsOf (truncatedMode (param (Mode).value));
    // The curve passes through the member mResponseCurve, so it must be handed to the equaliser
    // before another read overwrites it.
    readResponseCurve (mPreparedResponse);
    mPreparedResponseNumber = mResponseEQ.prepareCurve (mResponseCurve.data);
}

// Called from switchModes() at zero gain, which hides the jump in coefficients, filter states and
// table.
void ZYL0717AnalogTape::applyPendingMode() noexcept
{
    mMode = mPendingMode;
    // mMode may hold a value outside 0 .. 6, such as the -1 of an unreadable setting; the lookup
    // then returns the default record.
    const TapeSpecs& specs = getTapeSpecsForType (static_cast<TapeMode> (mMode));

    // The new mode's equaliser and roll-off start from silence.
    for (unsigned int c = 0; c < mModeEQ.getNumChannels(); ++c)
    {
        mModeEQ[c].clearCoefs();
        mModeEQ[c].clear();
    }
    mWetHighPass.clear();
    // The sections are designed once on channel 0 and copied to the others below, which keeps all
    // channels identical. clearCoefs() must come first, or the new sections would be added to the
    // old mode's.
    for (const SectionSpec& s : specs.eqSections)
        mModeEQ[0].addCoefsForSpecs (s.type, s.frequency, s.gain, s.q, s.order, s.invert);
    for (unsigned int c = 1; c < mModeEQ.getNumChannels(); ++c)
        mModeEQ[c].copyCoefsFrom (mModeEQ[0]);

    mOutputGain = std::exp (specs.outputGainDb * decibelsToNepers);
    mExponentBase = specs.driveExponent;
    setNoiseFilterForType (static_cast<TapeMode> (mMode));

    // The pointer and its float copy must change together, or the oversampled lookup would go on
    // using the previous mode's residual.
    mSatTable = specs.satTable;
    if (mSatOversampling)
        accel::doubleToFloat (mSatTable, 1, mSatTableFloat.data, 1, residualUsed);
    mTrackBiasDc = true;
}

// Must follow switchModes() in the same block with the same n, since the ramp's buffer holds the
// gains rendered there.
void ZYL0717AnalogTape::applyFade (ZYLAudioBuffer<double>* buffer, unsigned int n) const noexcept
{
    const auto& ramp = *mModeFade.mRamp;
    const unsigned int channels = std::min (buffer->mNumChannels, mChannels);
    if (ramp.isEasing())
    {
        for (unsigned int c = 0; c < channels; ++c)
            wrapper->vMul (ramp.mBuffer.data, buffer->mChannels[c], n);
    }
    else if (ramp.mOutput != 1.0)
    {
        for (unsigned int c = 0; c < channels; ++c)
            wrapper->vsMul (buffer->mChannels[c], ramp.mOutput, buffer->mChannels[c], n);
    }
}
