// Construction, reset and the noise and ripple steps of the tube stage.
#include "dsp/engine/tube/ZYL0717AnalogTube.h"

#include "dsp/vector/ZYLSIMDWrapper.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double modeFadeMs = 50.0;
constexpr double initialFadeMs = 100.0;

// The response FIR grows with the rate so that its grid stays as fine: 4096 taps up to 48 kHz,
// 8192 up to 96 kHz, 16384 up to 192 kHz.
unsigned int firScale (double sampleRate) noexcept
{
    return static_cast<unsigned int> (std::exp2 (std::ceil (std::max (0.0, std::log2 (sampleRate / 48000.0)))));
}

// An owning buffer, or none when it has no frames (an oversampler that could not be set up).
template <typename T>
ZYLAudioBuffer<T> rows (unsigned int channels, unsigned int frames)
{
    return frames > 0 ? ZYLAudioBuffer<T> (channels, frames) : ZYLAudioBuffer<T>();
}
} // namespace

ZYL0717AnalogTube::ZYL0717AnalogTube (unsigned int maxBlock, double sampleRate, unsigned int channels,
                                      ZYLResetter& resetter, unsigned int noiseSeed, bool oversampled,
                                      std::shared_ptr<ZYLEasingFloat<double>> compensation)
    : mSampleRate (sampleRate),
      mModeFade (maxBlock, sampleRate, channels),
      mWetGain (maxBlock, sampleRate, resetter),
      mDry (channels, maxBlock),
      mEmphasis (channels, 4, maxBlock, sampleRate, false, resetter),
      mDeEmphasis (channels, 3, maxBlock, sampleRate, false, resetter),
      mDCBlocker (channels, 2, maxBlock, sampleRate, false, resetter),
      mTHD (std::make_shared<ZYL0585DSP::THD> (maxBlock, sampleRate, channels)),
      mOversampler (oversampled ? std::make_shared<ZYL0585DSP::SatOversampling<float>> (maxBlock, sampleRate,
                                                                                       2 * channels, channels)
                                : nullptr),
      mCompensation (compensation),
      mComp (maxBlock, sampleRate, channels),
      mBias (maxBlock, sampleRate),
      mTableScratch (maxBlock, true),
      mBiasSignal (maxBlock, true),
      mBiasCopy (maxBlock, true),
      mHeldRows (channels * maxBlock),
      mBiasCompensation (4, maxBlock, sampleRate, false),
      mBiasDrive (maxBlock, sampleRate, resetter),
      mInputDrive (maxBlock, sampleRate, resetter),
      mOutputGain (maxBlock, sampleRate, resetter),
      mBypass (maxBlock, sampleRate, ZYLCrossfaded<double, bool>::Linear),
      mNoise (maxBlock, sampleRate, channels, resetter, noiseSeed, compensation),
      mTremTube (maxBlock, sampleRate, channels, resetter, mTHD, mOversampler),
      mRipple (maxBlock, sampleRate, resetter)
{
    mModeFade.setTiming (initialFadeMs);
    mWetGain.mLowerBound = 0.0;
    mWetGain.mHasLowerBound = true;
    mBiasDrive.mLowerBound = 0.0;
    mBiasDrive.mHasLowerBound = true;
    mBiasDrive.mUpperBound = 1.0;
    mBiasDrive.mHasUpperBound = true;
    mBypass.setTiming (initialFadeMs);

    mParams[Amount] = ZYLParameterValue<float> (1.0f);
    mParams[NoiseLevel] = ZYLParameterValue<float> (0.0f);
    mParams[Mode] = ZYLParameterValue<float> (0.0f);
    mParams[Bias] = ZYLParameterValue<float> (0.0f);
    mParams[Mix] = ZYLParameterValue<float> (1.0f);
    mParams[RippleAmount] = ZYLParameterValue<float> (0.0f);
    mParams[RippleFilter] = ZYLParameterValue<float> (0.0f);
    mParams[RippleFrequency] = ZYLParameterValue<float> (60.0f);

    const unsigned int k = firScale (sampleRate);
    mResponseEQ.init (maxBlock, sampleRate, channels, 4096 * k, false, 1.0);
    mCurvePoints = 2048 * k;
    mCurve = ZYLArray<double> (mCurvePoints, true);
    mFullCurve = ZYLArray<double> (mCurvePoints, true);
    mCurveFreqs = ZYLArray<double> (mCurvePoints, true);
    for (unsigned int i = 0; i < mCurvePoints; ++i)
        mCurveFreqs.data[i] = i * sampleRate / (4096.0 * k);

    // The mode fade: 50 ms each way, its gain the square root of a linear ramp. The first switch
    // finds the stage silent and lands at once at full gain.
    auto& fadeRamp = *mModeFade.mFader.mRamp;
    fadeRamp.mRange = 1.0;
    fadeRamp.mRate = 20.0 / sampleRate;
    mModeFade.mTimingMs = modeFadeMs;
    fadeRamp.addPostEaseFunction (ZYLEasingFloat<double>::SquareRoot);
    mModeFade.forceRequest (Tube5751Lo);

    if (mOversampler)
    {
        const unsigned int raised = mOversampler->mOversampling.mUp.mMaxDestLength;
        mXSFloat = rows<float> (2 * channels, raised);
        mY12Float = rows<float> (2 * channels, raised);
        mXS = ZYLAudioBuffer<double> (2 * channels, maxBlock);
        mY12 = ZYLAudioBuffer<double> (2 * channels, maxBlock);
        mX = ZYLAudioBuffer<double> (mXS, { 0, channels });
        mS = ZYLAudioBuffer<double> (mXS, { channels, 2 * channels });
        mY1 = ZYLAudioBuffer<double> (mY12, { 0, channels });
        mY2 = ZYLAudioBuffer<double> (mY12, { channels, 2 * channels });
        mPrimaryFloat = ZYLArray<float> (residualUsed, true);
        mSecondaryFloat = ZYLArray<float> (residualUsed, true);
    }
    else
    {
        mX = ZYLAudioBuffer<double> (channels, maxBlock);
        mS = ZYLAudioBuffer<double> (channels, maxBlock);
        mY1 = ZYLAudioBuffer<double> (channels, maxBlock);
        mY2 = ZYLAudioBuffer<double> (channels, maxBlock);
    }

    mInputDrive.addPostEaseFunction (ZYLEasingFloat<double>::DecibelsToGain);
    mOutputGain.addPostEaseFunction (ZYLEasingFloat<double>::DecibelsToGain);

    updateMode (mModeFade.mValue);
}

double ZYL0717AnalogTube::remainingMs (const ZYLEasingFloat<double>& ramp) noexcept
{
    if (! ramp.mIsEasing || ramp.mRampPos >= ramp.mRampLength)
        return 0.0;
    return static_cast<double> (ramp.mRampLength - ramp.mRampPos) / ramp.mSampleRate * 1000.0;
}

void ZYL0717AnalogTube::resetVibe() noexcept
{
    mComp.reset();
    mBias.restartFade();

    mBiasCompensation.clear();
    mEmphasis.clear();
    mDeEmphasis.clear();
    mDCBlocker.clear();
    mTHD->mHighPass.clear();
    for (unsigned int c = 0; c < mTHD->mBuffer.mNumChannels; ++c)
        wrapper->vFill (mTHD->mBuffer.mChannels[c], 0.0f, mTHD->mBuffer.mStride);

    // Only its bias fades in again; the 12AX7 filters keep their state.
    mTremTube.mBias.restartFade();

    if (mOversampler)
        mOversampler->mOversampling.clear (0.0f);
    mRipple.reset();
    mProcessedSinceReset = false;
}

void ZYL0717AnalogTube::addNoise (ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept
{
    const auto& level = param (NoiseLevel);
    const auto& amount = param (Amount);
    const auto& mix = param (Mix);
    if (level.changed || amount.changed || mix.changed)
        mNoise.setLevel (amount.value, mix.value, level.value);
    mNoise.process (buffer, n);
}

void ZYL0717AnalogTube::setUpRipple() noexcept
{
    const auto& ripple = param (RippleAmount);
    const auto& amount = param (Amount);
    const auto& filter = param (RippleFilter);
    const auto& mix = param (Mix);
    if (ripple.changed || amount.changed || filter.changed || mix.changed)
        mRipple.setUp (ripple.value, amount.value, mix.value, filter.value);
    const auto& mains = param (RippleFrequency);
    if (mains.changed)
        mRipple.setMainsFrequency (mains.value);
}

void ZYL0717AnalogTube::settle() noexcept
{
    mRipple.settle();
    if (currentMode() == Tube12AX7)
    {
        mTremTube.settle();
        return;
    }
    mBias.settle();
    // At rest the stage input is the offset alone at the table scale, and the emphasis (and its copy
    // on the compensation path) passes it at its gain at 0 Hz.
    const double input = mBias.restingOffset() * mTableScale;
    double emphasised = input;
    for (unsigned int c = 0; c < mEmphasis.getNumChannels(); ++c)
        emphasised = mEmphasis[c].settleAt (input);
    const double compensated = mBiasCompensation.settleAt (input);
    const auto level = [] (double x) { return std::clamp (std::abs (x), Comp::floorEnvelope, Comp::restingEnvelope); };
    for (auto& state : mComp.mStates)
        state = level (emphasised);
    mComp.mBiasState = level (compensated);
    // The compensation at rest, held from the first block on (a block in which the bias moves
    // recomputes it).
    mSettling = true;
    compensateBias (1);
    mSettling = false;
    if (! mOversampler)
        return;

    // The converters carry the pre-gained emphasised input and the stage input of every channel.
    double pre = 1.0;
    if (mComp.hasPrePost())
    {
        mComp.mEnvelope.data[0] = level (emphasised);
        mComp.calcComps (0, 1);
        pre = mComp.mPre.mChannels[0][0];
    }
    const unsigned int channels = mDry.mNumChannels;
    const double raised[2] = { emphasised * pre, input };
    mOversampler->settle ([&] (unsigned int c) { return raised[c < channels ? 0 : 1]; }, mXSFloat, mY12Float,
                          [this] (unsigned int frames) { lookUpRaisedRows (frames); });
}
