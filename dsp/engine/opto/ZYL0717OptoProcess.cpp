// One block of the opto stage: drive, limiter gain (at the engine rate or oversampled), depth, wet
// share, make-down and make-up, the meters, and the gain handed back in the position "SAT".
#include "dsp/engine/opto/ZYL0717Opto.h"

#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/ArrayArithmetic.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
// x = x * ramp: per sample while the ramp eases, else once by its value unless that is 1.
void multiplyByRamp(const ZYLEasingFloat<double>& ramp, double* x, unsigned int n) noexcept
{
    if (ramp.isEasing())
        wrapper->vMul(ramp.mBuffer.data, x, n);
    else if (ramp.mOutput != 1.0)
        wrapper->vsMul(x, ramp.mOutput, x, n);
}
} // namespace

bool ZYL0717Opto::idleRampsUnmoved(
    const std::array<ZYLEasingFloat<double>*, idleRampCount>& ramps) const noexcept
{
    if (!mIdleMarked)
        return false;
    for (std::size_t i = 0; i < ramps.size(); ++i)
    {
        const ZYLEasingFloat<double>& ramp = *ramps[i];
        // At rest, its single cached sample holding its value, and at the value and output of the mark.
        if (ramp.isEasing() || !ramp.mCacheValid || ramp.mCachedLength < 1 ||
            ramp.mCachedValue != ramp.mOutput ||
            std::bit_cast<std::uint64_t>(ramp.mCurrent) != mIdleMarks[i].current ||
            std::bit_cast<std::uint64_t>(ramp.mOutput) != mIdleMarks[i].output)
            return false;
    }
    return true;
}

void ZYL0717Opto::markIdleRamps(const std::array<ZYLEasingFloat<double>*, idleRampCount>& ramps) noexcept
{
    for (std::size_t i = 0; i < ramps.size(); ++i)
        mIdleMarks[i] = {std::bit_cast<std::uint64_t>(ramps[i]->mCurrent),
                         std::bit_cast<std::uint64_t>(ramps[i]->mOutput)};
    mIdleMarked = true;
}

void ZYL0717Opto::processAwake(ZYLAudioBuffer<double>* io, ZYL0585DSP::CalcGR& meterA,
                               ZYL0585DSP::CalcGR& meterB, unsigned int n, bool sat) noexcept
{
    if (n == 0)
        return;
    // Idle, and no setter or reset since the last idle block: this one is the same again.
    if (mIdleKept)
    {
        if (mOversampling != nullptr)
            mOversampling->processDry(io, n);
        return;
    }
    const ZYLSIMD& k = *wrapper;
    const bool live = mDepth.mCurrent != 0.0 && mWet.mCurrent != 0.0;
    if (!live && !mDepth.isEasing() && !mDrive.isEasing() && !mMakeDown.isEasing() && !mWet.isEasing())
    {
        // Idle: the values are refreshed where they stand (operands first). A refresh of ramps at rest
        // that nobody moved since the last one gives the same values again, so it is skipped.
        const std::array<ZYLEasingFloat<double>*, idleRampCount> ramps{&mDepth, &mDrive,         &mMakeDown,
                                                                       &mWet,   &mDriveExponent, &mDriveGain};
        if (!idleRampsUnmoved(ramps))
        {
            for (ZYLEasingFloat<double>* ramp : ramps)
            {
                ramp->mOutput = ramp->mCurrent;
                ramp->applyRampFunction(1);
            }
            markIdleRamps(ramps);
        }
        if (mActive)
            settleAtUnity();
        mIdleKept = true;
        // The high-quality engine keeps its latency while idle.
        if (mOversampling != nullptr)
            mOversampling->processDry(io, n);
        return;
    }

    mActive = true;
    mIdleMarked = false;
    mDepth.vRamp(n);
    mWet.vRamp(n);
    const bool useMeterCurve = mWet.mOutput != 1.0 || mWet.isEasing();

    mDrive.vRamp(n);
    for (uint32_t c = 0; c < mNumChannels; ++c)
        multiplyByRamp(mDrive, io->mChannels[c], n);

    computeGain(io, n);

    // mGainCurve = 1 + (g - 1) depth, mMeterCurve = 1 + (g - 1) depth wet.
    for (uint32_t c = 0; c < mNumChannels; ++c)
    {
        double* curve = mGainCurve.mChannels[c];
        const double* gain = mLimiter != nullptr ? mLimiter->mBuffer.mChannels[c] : curve;
        k.vsAdd(gain, -1.0, curve, n);
        multiplyByRamp(mDepth, curve, n);
        if (useMeterCurve)
        {
            double* meter = mMeterCurve.mChannels[c];
            if (mWet.isEasing())
            {
                k.vMul(mWet.mBuffer.data, curve, meter, n);
                k.vsAdd(meter, 1.0, meter, n);
            }
            else
                k.vsMulsAdd(curve, mWet.mOutput, 1.0, meter, n);
        }
        k.vsAdd(curve, 1.0, curve, n);
    }

    feedMeters(useMeterCurve ? mMeterCurve : mGainCurve, meterA, meterB, n, sat);

    mMakeDown.vRamp(n);
    for (uint32_t c = 0; c < mNumChannels; ++c)
    {
        if (mMakeDown.isEasing())
            accel::divide(mMakeDown.mBuffer.data, mGainCurve.mChannels[c], mGainCurve.mChannels[c], n);
        else if (mMakeDown.mOutput != 1.0)
            accel::divideByScalar(mGainCurve.mChannels[c], mMakeDown.mOutput, mGainCurve.mChannels[c], n);
    }

    computeOutputGain(n);
    for (uint32_t c = 0; c < mNumChannels; ++c)
    {
        if (!mOutputGainIsScalar)
            k.vMul(mOutputGain.data, mGainCurve.mChannels[c], n);
        else if (mOutputGain.data[0] != 1.0)
            k.vsMul(mGainCurve.mChannels[c], mOutputGain.data[0], mGainCurve.mChannels[c], n);
    }

    if (useMeterCurve)
    {
        // The wet share crossfades between the dry input (gain 1 once the drive is undone) and the
        // wet gain: (curve D wet - wet + 1) / D.
        const bool driveEases = mDrive.isEasing();
        for (uint32_t c = 0; c < mNumChannels; ++c)
        {
            double* curve = mGainCurve.mChannels[c];
            multiplyByRamp(mDrive, curve, n);
            k.vMul(mWet.mBuffer.data, curve, n);
            k.vSub(curve, mWet.mBuffer.data, curve, n);
            k.vsAdd(curve, 1.0, curve, n);
            if (driveEases)
                accel::divide(mDrive.mBuffer.data, curve, curve, n);
            else if (mDrive.mOutput != 1.0)
                k.vsMul(curve, 1.0 / mDrive.mOutput, curve, n);
        }
    }

    for (uint32_t c = 0; c < mNumChannels; ++c)
        k.vMul(mGainCurve.mChannels[c], io->mChannels[c], n);

    if (sat)
    {
        // Hand back the whole gain applied here, delayed to meet the signal behind the stages.
        for (uint32_t c = 0; c < mNumChannels; ++c)
            multiplyByRamp(mDrive, mGainCurve.mChannels[c], n);
        if (mSatDelay->fill(&mGainCurve, n))
            mSatDelay->process(0, &mGainCurve, n);
    }
}

void ZYL0717Opto::computeGain(ZYLAudioBuffer<double>* io, unsigned int n) noexcept
{
    const ZYLSIMD& k = *wrapper;
    if (mLimiter != nullptr)
    {
        for (uint32_t c = 0; c < mNumChannels; ++c)
            k.vAbs(io->mChannels[c], mLimiter->mBuffer.mChannels[c], n);
        mLimiter->processInternal(n);
        return;
    }

    // The detector runs on an up-converted single-precision copy; its gains (channel 0's, which the
    // linked limiter gives every channel) are converted back down into every channel of mOSSignal,
    // and io is delayed to meet them.
    auto& up = mOversampling->mOversampling.mUp;
    auto& down = mOversampling->mOversampling.mDown;
    ZYLAudioBuffer<float>& detector = mLimiterOS->mBuffer;
    mOSSignal.fill(io, n);
    unsigned int m = n;
    if (up.mSetupSuccess && n <= up.mMaxSourceLength)
        up.processSrc(&mOSSignal, n, &detector, m);
    else
        detector.copyFrom(mOSSignal, n);
    for (uint32_t c = 0; c < mNumChannels; ++c)
        k.vAbs(detector.mChannels[c], detector.mChannels[c], m);
    mLimiterOS->processInternal(m);
    unsigned int low = m;
    if (down.mSetupSuccess && m <= down.mMaxSourceLength)
        down.processSrc(&detector, m, &mOSSignal, low);
    else
        mOSSignal.copyFrom(detector, m);
    mOversampling->processDry(io, n);
    mGainCurve.fill(&mOSSignal, n);
}

void ZYL0717Opto::feedMeters(const ZYLAudioBuffer<double>& curve, ZYL0585DSP::CalcGR& meterA,
                             ZYL0585DSP::CalcGR& meterB, unsigned int n, bool sat) noexcept
{
    auto feed = [&](ZYL0585DSP::CalcGR& meter)
    {
        const uint32_t channels = std::min(meter.mReduction.mNumChannels, mNumChannels);
        for (uint32_t c = 0; c < channels; ++c)
        {
            float* reduction = meter.mReduction.mChannels[c];
            const double* g = curve.mChannels[c];
            for (unsigned int i = 0; i < n; ++i)
                reduction[i] *= static_cast<float>(g[i]);
        }
    };
    if (meterA.mEnabled && !sat)
        feed(meterA);
    if (meterB.mEnabled)
        feed(meterB);
}

void ZYL0717Opto::computeOutputGain(unsigned int n) noexcept
{
    // Make-up sqrt(1 / ((E - 1) depth wet + 1)), E the drive make-up base.
    mDriveExponent.vRamp(n);
    mDriveGain.vRamp(n);
    double* out = mOutputGain.data;
    mOutputGainIsScalar = !(mDriveGain.isEasing() || mDepth.isEasing() || mWet.isEasing());
    if (mOutputGainIsScalar)
    {
        const double value =
            std::sqrt(1.0 / ((mDriveGain.mOutput - 1.0) * mDepth.mOutput * mWet.mOutput + 1.0));
        wrapper->vFill(out, value, n);
        return;
    }
    const ZYLSIMD& k = *wrapper;
    k.vsAdd(mDriveGain.mBuffer.data, -1.0, out, n);
    k.vMul(mDepth.mBuffer.data, out, n);
    k.vMul(mWet.mBuffer.data, out, n);
    k.vsAdd(out, 1.0, out, n);
    k.vRec(out, out, n);
    accel::squareRoot(out, out, n);
}
