// The audio-block meter record: a copy of one block of audio, sized for the channel and frame counts
// the reader registered with.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/meters/MeterData.h"

#include <algorithm>
#include <cstdint>

namespace SharedMeterTypes
{
/** A block of audio; mFrames frames of every channel of mBuffer are valid. */
template <typename T> class ZYLAudioBufferMeter : public MeterData
{
public:
    ZYLAudioBufferMeter(unsigned int numChannels, unsigned int numFrames)
        : mBuffer(numChannels, numFrames), mCapacity(numFrames)
    {
    }

    /** Writer side: copies n frames of block (at most the registered frame count). Equal channel
        counts copy channel by channel; a one-channel block feeds every channel; otherwise the lower
        channels up to the smaller count. Never allocates. */
    void fill(ZYLAudioBuffer<T>* const& block, unsigned int n) noexcept
    {
        mFrames = 0;
        if (block == nullptr)
            return;
        n = std::min(n, mCapacity);
        const unsigned int own = mBuffer.mNumChannels;
        const unsigned int theirs = block->mNumChannels;
        if (theirs == 0)
            return;
        for (unsigned int c = 0; c < own; ++c)
        {
            const unsigned int source = theirs == own ? c : (theirs == 1 ? 0 : c);
            if (source >= theirs)
                break;
            std::copy(block->mChannels[source], block->mChannels[source] + n, mBuffer.mChannels[c]);
        }
        mFrames = n;
    }

    /** Whether other's valid frames show the same (the channel wakes its reader only for a change);
        samples at or below silence count as equal (showSame). */
    bool sameAs(const ZYLAudioBufferMeter& other, T silence = T(meterSilence)) const noexcept
    {
        if (mFrames != other.mFrames || mBuffer.mNumChannels != other.mBuffer.mNumChannels)
            return false;
        const auto equal = [silence](T a, T b) { return showSame(a, b, silence); };
        for (unsigned int c = 0; c < mBuffer.mNumChannels; ++c)
            if (!std::equal(mBuffer.mChannels[c], mBuffer.mChannels[c] + mFrames, other.mBuffer.mChannels[c], equal))
                return false;
        return true;
    }

    unsigned int getNumChannels() const noexcept { return mBuffer.mNumChannels; }
    unsigned int getNumFrames() const noexcept { return mFrames; }
    const T* getChannel(unsigned int c) const noexcept { return mBuffer.mChannels[c]; }

    ZYLAudioBuffer<T> mBuffer;
    uint32_t mFrames = 0;

private:
    uint32_t mCapacity;
};
} // namespace SharedMeterTypes
