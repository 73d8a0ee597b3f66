// A smoothed gain on a block of audio: per sample while its ramp eases, one multiplication per
// channel while it rests (none at 1), and the same gain taken out again later in the block.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/vector/ZYLSIMDWrapper.h"

/** Multiplies the first n frames of every channel by the block the ramp rendered last (the owner
    calls the ramp's vRamp(n) first). */
template <typename T>
void ZYLApplyRampGain(const ZYLEasingFloat<T>& ramp, ZYLAudioBuffer<T>* buffer, unsigned int n) noexcept
{
    if (ramp.isEasing())
    {
        for (unsigned int c = 0; c < buffer->mNumChannels; ++c)
            wrapper->vMul(ramp.mBuffer.data, buffer->mChannels[c], n);
    }
    else if (ramp.mOutput != T(1))
    {
        for (unsigned int c = 0; c < buffer->mNumChannels; ++c)
            wrapper->vsMul(buffer->mChannels[c], ramp.mOutput, buffer->mChannels[c], n);
    }
}

/** Takes out the gain ZYLApplyRampGain applied with the same rendered block: divides by it sample
    by sample while the ramp eases, else multiplies by 1 / value when the value is not 1. */
template <typename T>
void ZYLRemoveRampGain(const ZYLEasingFloat<T>& ramp, ZYLAudioBuffer<T>* buffer, unsigned int n) noexcept
{
    if (ramp.isEasing())
    {
        for (unsigned int c = 0; c < buffer->mNumChannels; ++c)
            wrapper->vDiv(buffer->mChannels[c], ramp.mBuffer.data, buffer->mChannels[c], n);
    }
    else if (ramp.mOutput != T(1))
    {
        for (unsigned int c = 0; c < buffer->mNumChannels; ++c)
            wrapper->vsMul(buffer->mChannels[c], T(1) / ramp.mOutput, buffer->mChannels[c], n);
    }
}
