// Direct multichannel FIR filtering: a coefficient holder and a filter that keeps the last L input
// samples of every channel, so blocks of any length up to its maximum join without seams.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/vector/ZYLArray.h"

#include <cstdint>
#include <memory>

/** The taps of one FIR, tap 0 first. A new holder is the unit impulse (passes audio unchanged). */
template <typename T>
class ZYLFIRCoef
{
public:
    /** length taps (at least 1), tap 0 = 1, the rest 0. */
    explicit ZYLFIRCoef (unsigned int length);

    /** Makes the taps a unit impulse at tapIndex and marks them as the identity. */
    void setImpulse (unsigned int tapIndex) noexcept;

    std::uint32_t mLength = 0;
    /** The taps are a unit impulse (a flat curve). */
    bool mIsIdentity = true;
    ZYLArray<T> mCoefs;
};

/** A direct-form FIR filter over C channels, blocks of up to B frames, L taps.

    Each channel keeps its last L input samples followed by room for one block; a block is
    appended, convolved with the taps and the history shifted. Input and output may be one buffer.
*/
template <typename T>
class ZYLFIRFilter
{
public:
    /** numChannels >= 1, maxBlockSize B >= 1, firLength L >= 1. Starts as the identity. */
    ZYLFIRFilter (unsigned int numChannels, unsigned int maxBlockSize, unsigned int firLength);

    /** Filters n <= B frames. Input channels map onto the history by the usual channel rule (equal
        counts one by one, a single channel into every history channel, else the channels both
        have); every channel of in is filtered into the same channel of out. */
    void performFilter (const ZYLAudioBuffer<T>* in, ZYLAudioBuffer<T>* out, unsigned int n) noexcept;

    /** One channel: appends n <= B samples of in to channel c's history and writes the filtered
        samples to out (may equal in). */
    void filterChannel (unsigned int c, const T* in, T* out, unsigned int n) noexcept;

    /** Appends n <= B samples to channel c's history without filtering, so that filtering can
        resume later with the right past. */
    void appendHistory (unsigned int c, const T* in, unsigned int n) noexcept;

    /** Zeroes the history of every channel. */
    void clearHistory() noexcept;

    /** Copies coefs' taps (at most L of them; missing taps become 0). mIsIdentity is cleared. */
    void setCoefficients (const T* coefs, unsigned int count) noexcept;

    std::unique_ptr<ZYLFIRCoef<T>> mCoef;
    /** mCoef's taps last first, kept by the constructor and setCoefficients(): the convolution reads
        them forwards, so the kernel loads them as they lie instead of reversing each vector. */
    ZYLArray<T> mReversed;
    std::uint32_t mNumChannels = 0;
    std::uint32_t mMaxBlockSize = 0;
    /** Per channel: L past samples at frames 0..L-1, then room for one block. */
    std::unique_ptr<ZYLAudioBuffer<T>> mHistory;
};
