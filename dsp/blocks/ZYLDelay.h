// A whole-sample delay line on a keep-full ring: each block is written once and read back delayed
// by a base delay plus a per-call or per-channel delay.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLAudioCircBuffer.h"
#include "dsp/vector/ZYLArray.h"

#include <cstdint>
#include <memory>
#include <vector>

/** A multichannel delay line.

    Per block: fill() with the block, then one process(). Frame i read with delay d is the input
    sample d + mDelay frames before frame i of the block just written; before the first block the
    history is zeros (or the value of the last fillWithValue()). Reads stay within the history when
    d + mDelay <= maxDelay and blocks are at most maxBlockSize frames; longer delays read the oldest
    sample held instead of leaving the history.
*/
template <typename T>
class ZYLDelay
{
public:
    ZYLDelay() = default;
    virtual ~ZYLDelay() = default;

    ZYLDelay (const ZYLDelay&) = delete;
    ZYLDelay& operator= (const ZYLDelay&) = delete;

    /** Builds the history for numChannels channels, blocks of up to maxBlockSize frames and delays
        (including mDelay) of up to maxDelay samples; the history starts as zeros. mDelay is kept. */
    bool init (unsigned int numChannels, unsigned int maxBlockSize, unsigned int maxDelay);

    /** Returns the history to zeros, as right after init(). */
    virtual void clear() noexcept;

    /** Fills the whole history with value. */
    virtual void fillWithValue (T value) noexcept;

    /** Writes the block's first n frames (buffer has at least the line's channels). Returns false,
        writing nothing, when the block does not fit: n above maxBlockSize + maxDelay, too few
        channels, or no history yet. */
    [[nodiscard]] virtual bool fill (const ZYLAudioBuffer<T>* buffer, unsigned int n) noexcept;
    /** Writes n samples of one array into a one-channel line; refused (false) on other lines. */
    [[nodiscard]] virtual bool fill (const ZYLArray<T>& array, unsigned int n) noexcept;

    /** Reads the block just written, delayed by delay + mDelay, into each channel of out. */
    virtual void process (unsigned int delay, ZYLAudioBuffer<T>* out, unsigned int n) noexcept;
    /** The same with delays[c] for channel c. */
    virtual void process (const std::vector<unsigned int>& delays, ZYLAudioBuffer<T>* out,
                          unsigned int n) noexcept;
    /** The same for channel 0 alone, into an array. */
    virtual void process (unsigned int delay, ZYLArray<T>& out, unsigned int n) noexcept;

    /** Per-sample delays: dst[i] = src[i - delays[i] + offset - mDelay], the index truncated toward
        zero, so a fractional delay rounds up to the next whole sample. src is a channel's ring array
        at mReadPos and offset the span process() passes; indices are held within the ring. */
    virtual void processDelaysForCh (const T* src, T offset, const T* delays, T* dst,
                                     unsigned int n) noexcept;
    /** One delay for the block: copies n samples from src + span - delay - mDelay. */
    virtual void processDelayForCh (const T* src, unsigned int span, unsigned int delay, T* dst,
                                    unsigned int n) noexcept;

    std::uint32_t mDelay = 0;
    std::unique_ptr<ZYLAudioCircBuffer<T>> mCirc;
    ZYLArray<T> mScratch;
    bool mInitialised = false;

protected:
    /** The ring array of channel c from the read position, and the span to the last write. */
    const T* readStart (unsigned int c) const noexcept;
};
