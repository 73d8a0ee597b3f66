// The crossfade step and mixing of the crossfaded switch.
#include "dsp/blocks/ZYLSwitcheroo.h"

#include "dsp/vector/ZYLSIMDWrapper.h"

#include <algorithm>

// Drives a ramp from 0 to 1 that weighs the new signal against the old. step must run before mix
// in each block, because it renders the ramp that mix reads and starts or ends the fade.
template <typename S, typename V>
ZYLCrossfaded<S, V>::ZYLCrossfaded (unsigned int maxBlockSize, double sampleRate, std::uint32_t mode)
    : mMode (mode), mRamp (maxBlockSize, sampleRate), mSampleRate (sampleRate)
{
    mRamp.mLowerBound = S (0);
    mRamp.mHasLowerBound = true;
    mRamp.mUpperBound = S (1);
    mRamp.mHasUpperBound = true;
    mRamp.setToJumpToNext();
    if (mMode == EqualPower)
    {
        ZYLArray<S> scratch (maxBlockSize, true);
        mScratch = scratch;
    }
    setTiming (S (100));
}

template <typename S, typename V>
void ZYLCrossfaded<S, V>::setTiming (S milliseconds)
{
    mRamp.mRange = S (1);
    // For example, 50 ms at 48000 Hz gives 1000 / (50 * 48000) = 1/2400 per sample, so the range
    // of 1 takes 2400 samples.
    mRamp.mRate = this->rateForMs (milliseconds, mSampleRate);
    this->mTimingMs = milliseconds;
}

template <typename S, typename V>
void ZYLCrossfaded<S, V>::step (unsigned int n) noexcept
{
    if (this->mFading)
    {
        // Tested before this block's ramp is rendered, so the block in which the ramp arrives is
        // still mixed as fading, and a waiting request starts one step later.
        if (! mRamp.isEasing())
        {
            this->mFading = false;
            this->mValue = mPending;
            mRamp.jumpTo (S (0));
        }
    }
    else if (this->mRequested)
    {
        this->mRequested = false;
        // A request that came back to the value in force needs no fade: fading to the other state
        // and ending on this one would jump back at the end.
        if (! (this->mTarget == this->mValue))
        {
            this->mFading = true;
            // A request during the fade overwrites mTarget; this copy keeps the state the fade
            // really ends on.
            mPending = this->mTarget;
            mRamp.setDestWithMinPerc (S (1));
        }
    }
    mRamp.vRamp (n);
}

template <typename S, typename V>
void ZYLCrossfaded<S, V>::mix (S* oldSignal, S* newSignal, S* out, unsigned int n) noexcept
{
    if (n == 0)
        return;
    if (mMode == EqualPower && mScratch.size >= n)
    {
        mRamp.vCrossfadeEqPwr (mScratch.data, newSignal, oldSignal, out, n);
        return;
    }

    if (mRamp.isEasing())
    {
        wrapper->vCrossfade (newSignal, oldSignal, mRamp.mBuffer.data, out, n);
        return;
    }

    // A ramp at rest has one gain for the whole block, so its first sample is enough.
    const S x = mRamp.mBuffer.data[0];
    if (x == S (0))
    {
        if (out != oldSignal)
            std::copy (oldSignal, oldSignal + n, out);
    }
    else if (x == S (1))
    {
        if (out != newSignal)
            std::copy (newSignal, newSignal + n, out);
    }
    else
    {
        for (unsigned int i = 0; i < n; ++i)
            out[i] = oldSignal[i] + x * (newSignal[i] - oldSignal[i]);
    }
}

// The member definitions are in this source file, so other sample or value types need their own
// line here to link.
template class ZYLCrossfaded<float, bool>;
template class ZYLCrossfaded<double, bool>;
