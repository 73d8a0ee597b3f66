// Switching behind a fade: the signal fades down to silence, the value switches while silent, and
// the signal fades back up. The first switch after construction lands at once at full gain.
#pragma once

#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/blocks/ZYLSwitcheroo.h"

#include <cstdint>
#include <memory>
#include <vector>

/** The gain envelope of a fade-out, switch, fade-in sequence. mState: 0 fading out, 1 fading in,
    2 silent, 3 full. mParticipants holds the state each participant has reached (2 waiting at
    silence, 3 switched). */
template <typename S>
class ZYLFadeInFadeOut
{
public:
    enum State : std::uint32_t
    {
        FadingOut = 0,
        FadingIn = 1,
        Silent = 2,
        Full = 3
    };

    /** maxBlockSize: longest block; sampleRate in Hz; the count has no effect. Starts silent, the
        gain ramp at 0 in jump mode, the full range in 100 ms. */
    ZYLFadeInFadeOut (unsigned int maxBlockSize, double sampleRate, unsigned int /*count*/ = 1)
        : mRamp (std::make_unique<ZYLEasingFloat<S>> (maxBlockSize, sampleRate))
    {
        mRamp->mLowerBound = S (0);
        mRamp->mHasLowerBound = true;
        mRamp->mUpperBound = S (1);
        mRamp->mHasUpperBound = true;
        mRamp->mRate = static_cast<S> (10.0 / sampleRate);
        mRamp->setToJumpToNext();
    }

    std::uint32_t mState = Silent;
    std::unique_ptr<ZYLEasingFloat<S>> mRamp;
    std::vector<std::uint32_t> mParticipants { Silent };
};

/** A switch whose value changes while the owner's signal is silent.

    Per block, after the owner's requests, step(n) advances the fade; the owner multiplies its
    signal by the gain block (applyGain, or the fader's ramp buffer) and, when mSwitchedThisBlock is
    set, resets what depends on the value before processing the block with the new value.
*/
template <typename S, typename V>
class ZYLFaded : public ZYLSwitcheroo<S, V>
{
public:
    using Fader = ZYLFadeInFadeOut<S>;

    /** maxBlockSize: longest block; sampleRate in Hz. Value zero, silent, fade time 100 ms. */
    ZYLFaded (unsigned int maxBlockSize, double sampleRate, unsigned int count = 1)
        : mFader (maxBlockSize, sampleRate, count), mSampleRate (sampleRate)
    {
        setTiming (S (100));
    }

    /** Time in milliseconds of each of the fade-out and the fade-in; 0 switches at once. */
    void setTiming (S milliseconds) override
    {
        mFader.mRamp->mRange = S (1);
        mFader.mRamp->mRate = this->rateForMs (milliseconds, mSampleRate);
        this->mTimingMs = milliseconds;
    }

    /** Advances the fade by one block of n samples. */
    void step (unsigned int n) noexcept
    {
        mSwitchedThisBlock = false;
        auto& p0 = mFader.mParticipants[0];

        if (this->mFading)
        {
            if (mFader.mState == Fader::Silent && p0 == Fader::Silent)
                switchValue();
            else if (mFader.mState != Fader::Silent && mSwitched && mFader.mState == Fader::Full
                     && p0 == Fader::Full)
                this->mFading = false;
        }
        else if (this->mRequested)
        {
            this->mRequested = false;
            if (mFader.mState == Fader::Silent && p0 == Fader::Silent)
            {
                switchValue();
            }
            else
            {
                this->mFading = true;
                mSwitched = false;
                p0 = Fader::Silent;
                mFader.mState = Fader::FadingOut;
                mFader.mRamp->setDestWithMinPerc (S (0));
            }
        }

        auto& ramp = *mFader.mRamp;
        ramp.vRamp (n);
        if (mFader.mState == Fader::FadingIn && ramp.mOutput == S (1))
            mFader.mState = Fader::Full;
        else if (mFader.mState == Fader::FadingOut && ramp.mOutput == S (0))
            mFader.mState = Fader::Silent;
    }

    /** Multiplies n samples by this block's gain. */
    void applyGain (S* x, unsigned int n) const noexcept
    {
        const auto& ramp = *mFader.mRamp;
        if (ramp.isEasing())
        {
            for (unsigned int i = 0; i < n; ++i)
                x[i] = x[i] * ramp.mBuffer.data[i];
        }
        else if (ramp.mOutput != S (1))
        {
            for (unsigned int i = 0; i < n; ++i)
                x[i] = x[i] * ramp.mOutput;
        }
    }

    Fader mFader;
    bool mSwitched = false;
    bool mSwitchedThisBlock = false;

private:
    void switchValue() noexcept
    {
        mSwitched = true;
        this->mValue = this->mTarget;
        mFader.mParticipants[0] = Fader::Full;
        bool allSwitched = true;
        for (std::size_t i = 1; i < mFader.mParticipants.size(); ++i)
            allSwitched = allSwitched && mFader.mParticipants[i] == Fader::Full;
        if (allSwitched)
        {
            mFader.mState = Fader::FadingIn;
            mFader.mRamp->setDestWithMinPerc (S (1));
        }
        mSwitchedThisBlock = true;
    }

    double mSampleRate;
};
