// A multichannel first-in first-out ring that stores every sample twice (at i and i + C), so any
// run of up to C samples from the read position is one contiguous array; or, in its linear form, a
// first-in first-out line over the same 2 C samples that writes each sample once.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/vector/ZYLArray.h"

#include <cstdint>
#include <vector>

/** A ring of C samples per channel with doubled storage.

    Readers take samples starting at element mReadPos of each channel's array (contiguous for up to
    C samples) and consume them by advancing mReadPos and lowering mNumFilled; writers that must not
    fail make room the same way first. With mKeepFull the ring starts full of zeros and every write
    first drops as many of the oldest samples as it writes, which makes it a delay line's history.

    Invariant: element i and element i + C of every channel hold the same sample, and
    mReadPos == (mWritePos - mNumFilled) mod C.

    Linear form (useLinearStorage() before init()): the samples lie once, contiguous, from mReadPos
    to mWritePos = mReadPos + mNumFilled <= 2 C; a write that would pass 2 C first moves the waiting
    samples to the front (mReadPos becomes 0). Readers see the same samples from mReadPos as in the
    mirrored form, while each sample is written once instead of twice; the moves cost the waiting
    samples at most once per C samples written. Elements outside the waiting run are unspecified.
*/
template <typename T> class ZYLAudioCircBuffer
{
  public:
    /** numChannels channels of capacity samples each; no storage until init(). */
    ZYLAudioCircBuffer(unsigned int numChannels, unsigned int capacity, bool keepFull) noexcept;

    /** Chooses the linear form; call before init(). */
    void useLinearStorage() noexcept { mLinear = true; }

    /** Allocates one zeroed array of 2 C samples per channel and empties the ring (or, with
        mKeepFull, fills it with C zeros). */
    void init();

    /** Writes n samples into every channel c from sources[c] + offset. Returns false, changing
        nothing, when the samples do not fit: with mKeepFull only when n > C, otherwise when fewer
        than n places are free. */
    [[nodiscard]] bool fillOffset(const T* const* sources, unsigned int offset, unsigned int n) noexcept;

    /** fillOffset() from the buffer's channels at offset 0. The buffer must have at least
        mNumChannels channels; with fewer the write is refused. */
    [[nodiscard]] bool fill(const ZYLAudioBuffer<T>* buffer, unsigned int n) noexcept;

    /** As fillOffset(), every written sample being value. */
    [[nodiscard]] bool fillWithValue(T value, unsigned int n) noexcept;

    /** Drops up to k of the oldest samples (a reader consuming them, or a writer making room). */
    void consume(unsigned int k) noexcept;

    /** Samples from mReadPos to the start of the most recent write: C - n after a write of n into
        a keep-full ring, C before any write. */
    unsigned int spanToLastWrite() const noexcept;

    std::uint32_t mNumChannels;
    std::uint32_t mCapacity;
    bool mKeepFull;
    std::uint32_t mReadPos = 0;
    std::uint32_t mLastWritePos = 0;
    std::uint32_t mWritePos = 0;
    std::uint32_t mNumFilled = 0;
    std::vector<ZYLArray<T>> mBuffers;
    /** Length of the most recent write (0 after init()). */
    std::uint32_t mLastWriteLength = 0;
    /** The linear form (see the class comment). */
    bool mLinear = false;

  private:
    template <typename Writer> bool write(unsigned int n, Writer&& writeRun) noexcept;
};
