// Construction, settings and reset of the opto stage.
#include "dsp/engine/opto/ZYL0717Opto.h"

#include "dsp/engine/opto/ZYL0717OptoConstants.h"
#include "dsp/engine/wow/ZYL0391Latency.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace zyl0717opto;

ZYL0717Opto::ZYL0717Opto(unsigned int maxBlock, double sampleRate, unsigned int numChannels, bool oversampled,
                         unsigned int stagesLatency, ZYLResetter& resetter)
    : mNumChannels(numChannels), mGainCurve(numChannels, maxBlock), mMeterCurve(numChannels, maxBlock),
      mDepth(maxBlock, sampleRate, resetter), mDrive(maxBlock, sampleRate, resetter),
      mMakeDown(maxBlock, sampleRate, resetter), mWet(maxBlock, sampleRate, resetter),
      mDriveGain(maxBlock, sampleRate, resetter), mDriveExponent(maxBlock, sampleRate, resetter),
      mOutputGain(maxBlock, true), mSampleRate(sampleRate)
{
    for (ZYLEasingFloat<double>* unitRange : {&mDepth, &mMakeDown, &mWet})
    {
        unitRange->mLowerBound = 0.0;
        unitRange->mHasLowerBound = true;
        unitRange->mUpperBound = 1.0;
        unitRange->mHasUpperBound = true;
    }
    mDrive.mLowerBound = 0.0;
    mDrive.mHasLowerBound = true;
    mDrive.mRange = driveRange;
    mDrive.mRate = driveRatePerSecond / sampleRate;
    mDrive.addPostEaseFunction(ZYLEasingFloat<double>::PowerOfOperand, &mDepth);
    mMakeDown.addPostEaseFunction(ZYLEasingFloat<double>::OperandToPower, &mDrive);
    mDriveGain.addPostEaseFunction(ZYLEasingFloat<double>::TimesOperand, &mDriveExponent);
    mDriveGain.addPostEaseFunction(ZYLEasingFloat<double>::DecibelsToGain);

    // The gain is divided out behind the tube, tape and wow stages, each of which delays the signal.
    const unsigned int satLatency = stagesLatency + zylWowLatencySamples;
    mSatDelay = std::make_unique<ZYLDelay<double>>();
    mSatDelay->init(numChannels, maxBlock, satLatency);
    mSatDelay->mDelay = satLatency;
    mSatDelay->fillWithValue(1.0);

    if (oversampled)
    {
        // The detector is linked, so every channel's gain is the same: the down-converter carries
        // one channel and its output is copied to all of them.
        mOversampling = std::make_unique<ZYL0585DSP::SatOversampling<float>>(maxBlock, sampleRate,
                                                                             numChannels, numChannels, 1);
        const unsigned int highBlock = mOversampling->mOversampling.mUp.getDestBufferLength();
        mOSSignal = ZYLAudioBuffer<float>(numChannels, highBlock);
        mLimiterOS = std::make_unique<ZYL0585DSP::Lmtr<float>>(highBlock, mOversampling->mFactor * sampleRate,
                                                               numChannels);
        mLimiterOS->mLinked = true;
        mLimiterOS->mThreshold = static_cast<float>(threshold);
        mLimiterOS->mClipScale = static_cast<float>(clipScale);
    }
    else
    {
        mLimiter = std::make_unique<ZYL0585DSP::Lmtr<double>>(maxBlock, sampleRate, numChannels);
        mLimiter->mLinked = true;
        mLimiter->mThreshold = threshold;
        mLimiter->mClipScale = clipScale;
    }

    setMode(1.0f);
    mAmount = 1.0;
    mDepth.setDestWithMinPerc(1.0);
    mDrive.setDestWithMinPerc(1.0);
    // mWet, mDriveGain and mDriveExponent stay at 0 until the engine's first intake.

    // Start as an idle stage would: an engine built while the opto is on (a change of the
    // high-quality mode) must not begin with a down-converter history of zero gain.
    settleAtUnity();
}

void ZYL0717Opto::setAmount(float onOff, float amountPercent) noexcept
{
    mIdleKept = false;
    const float a = onOff * amountPercent * 0.01f;
    mAmount = a;
    if (a > 1.0f)
    {
        mDepthTarget = 1.0;
        mDepth.setDestWithMinPerc(1.0);
        // Above 100 % the input is driven, up to +18 dB at 200 %.
        mDrive.setDestWithMinPerc(std::exp((a - 1.0) * maxDriveDb * decibelsToNepers));
    }
    else
    {
        mDepthTarget = a;
        mDepth.setDestWithMinPerc(a);
        mDrive.setDestWithMinPerc(1.0);
    }
}

void ZYL0717Opto::setWet(float mixPercent, bool satPosition) noexcept
{
    mIdleKept = false;
    mWetTarget = satPosition ? 1.0 : double(mixPercent) * 0.01;
    mWet.setDestWithMinPerc(mWetTarget);
}

void ZYL0717Opto::setMode(float optoMode) noexcept
{
    mIdleKept = false;
    const ModeSettings& m = optoMode == 0.0f ? compressor : limiter;
    mMode = m.code;
    if (mLimiter != nullptr)
    {
        mLimiter->mSoftClip = m.softClip;
        mLimiter->setTimes(m.attackScale, m.attackFloor, m.releaseScale, m.releaseFloor);
    }
    if (mLimiterOS != nullptr)
    {
        mLimiterOS->mSoftClip = m.softClip;
        mLimiterOS->setTimes(float(m.attackScale), float(m.attackFloor), float(m.releaseScale),
                             float(m.releaseFloor));
    }
    mMakeDown.setDestWithMinPerc(m.makeDown);
}

double ZYL0717Opto::driveExponent(int32_t mode, double amount, double driveDb) noexcept
{
    const double over = std::max(amount - 1.0, 0.0);
    double base = 1.0 - 0.25 * over;
    if (driveDb > 0.0)
    {
        const MakeUp& m = mode == limiter.code      ? limiter.makeUp
                          : mode == compressor.code ? compressor.makeUp
                                                    : neutral;
        base = m.at100 + over * (m.at200 - m.at100);
    }
    return std::pow(base, std::max(amount, 1.0)) - 1.0;
}

void ZYL0717Opto::setDrive(double driveDb, double rampMs) noexcept
{
    mIdleKept = false;
    // Each change moves over rampMs whatever its size; a time of 0 makes it land at once.
    auto retime = [this, rampMs](ZYLEasingFloat<double>& ramp, double dest)
    {
        if (dest != ramp.mCurrent)
        {
            ramp.mRange = std::abs(dest - ramp.mCurrent);
            ramp.mRate = rampMs > 0.0 ? 1000.0 / rampMs * ramp.mRange / mSampleRate
                                      : std::numeric_limits<double>::infinity();
        }
        ramp.setDestWithMinPerc(dest);
    };
    retime(mDriveGain, driveDb);
    retime(mDriveExponent, driveExponent(mMode, mAmount, driveDb));
}

void ZYL0717Opto::settleAtUnity() noexcept
{
    mSatDelay->fillWithValue(1.0);
    if (mOversampling != nullptr)
        mOversampling->mOversampling.clear(1.0f);
    if (mLimiterOS != nullptr)
        mLimiterOS->setEnvelopes(1.0);
    if (mLimiter != nullptr)
        mLimiter->setEnvelopes(1.0);
    mActive = false;
}

void ZYL0717Opto::reset() noexcept
{
    mIdleKept = false;
    settleAtUnity();
    if (mOversampling != nullptr)
        mOversampling->mDry.clear();
}
