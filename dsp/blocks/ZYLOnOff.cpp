// The bypass switch's dry copy, delay and crossfade.
#include "dsp/blocks/ZYLOnOff.h"

#include <algorithm>

// Each block first stores the input, in mDry or in the delay line, and steps the switch; process
// then blends, replaces or leaves the wet block by the switch's state. Storing goes on even while
// on, so the delay line already holds the past samples when a fade to dry begins.
ZYLOnOff<float>::ZYLOnOff (unsigned int numChannels, unsigned int maxBlockSize, unsigned int maxLatency,
                           const double* sampleRate)
    : mNumChannels (numChannels),
      mMaxLatency (maxLatency),
      mDry (numChannels, maxBlockSize),
      mSwitch (maxBlockSize, sampleRate != nullptr ? *sampleRate : 44100.0, ZYLCrossfaded<float>::Linear)
{
    mSwitch.setTiming (50.0f);
    // Value and target both start true, so a setOn(true) before any change raises no request.
    mSwitch.mValue = true;
    mSwitch.mTarget = true;
    if (mMaxLatency != 0)
    {
        mDelay = std::make_unique<ZYLDelay<float>>();
        mDelay->init (numChannels, maxBlockSize, maxLatency);
    }
}

bool ZYLOnOff<float>::preProcessFill (const ZYLAudioBuffer<float>* input, unsigned int n) noexcept
{
    bool kept = true;
    if (mMaxLatency == 0)
    {
        mDry.copyFrom (*input, n);
    }
    else if (input->mNumChannels == mNumChannels)
    {
        kept = mDelay->fill (input, n);
    }
    else
    {
        // A differing channel count passes through mDry first, so the delay line gets the channel
        // count it was set up with.
        mDry.copyFrom (*input, n);
        kept = mDelay->fill (&mDry, n);
    }
    mSwitch.step (n);
    return kept;
}

void ZYLOnOff<float>::process (ZYLAudioBuffer<float>* wet, unsigned int n, unsigned int latency) noexcept
{
    if (mSwitch.mFading)
    {
        if (mMaxLatency != 0)
            mDelay->process (latency, &mDry, n);
        const unsigned int channels = std::min (wet->mNumChannels, mDry.mNumChannels);
        for (unsigned int c = 0; c < channels; ++c)
        {
            // mValue keeps the old state until the fade ends, so true means wet is fading out and
            // dry fading in.
            if (mSwitch.mValue)
                mSwitch.mix (wet->mChannels[c], mDry.mChannels[c], wet->mChannels[c], n);
            else
                mSwitch.mix (mDry.mChannels[c], wet->mChannels[c], wet->mChannels[c], n);
        }
        return;
    }

    if (mSwitch.mValue)
        return;
    if (mMaxLatency != 0)
        mDelay->process (latency, wet, n);
    else
        wet->copyFrom (mDry, n);
}
