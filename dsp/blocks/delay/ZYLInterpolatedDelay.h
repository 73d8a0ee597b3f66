// A delay line with fractional per-sample delays: the whole-sample ring of ZYLDelay read through a
// 6- or 8-point interpolation polynomial, with the 2x input equalised before it is written.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLDelay.h"
#include "dsp/blocks/delay/ZYLInterpolator.h"

#include <cstdint>

template <typename T> class ZYLInterpolatedDelay;

/** The modulated delay of the wow engine.

    Per block: fill() with the block, then one read per channel. Every read adds a fixed extra delay
    of mInterpDelay samples (3 for the 6-point, 4 for the 8-point polynomials) so that the rightmost
    tap of a read with delay 0 is the sample just written. Reads are held inside the history: a delay
    beyond the capacity reads the oldest samples, a negative one the newest, never memory outside
    the ring. */
template <> class ZYLInterpolatedDelay<double> : public ZYLDelay<double>
{
public:
    ZYLInterpolatedDelay() = default;

    /** factor: oversampling factor of the input (1, 2, 4 or 8); maxDelay: the largest modulated
        delay in samples the owner asks for (whole and fractional parts, without mDelay); maxBlock:
        longest block; sampleRate: the rate of the input in Hz. Allocates; not for the audio thread. */
    void setup(unsigned int factor, unsigned int numChannels, unsigned int maxBlock, double sampleRate,
               unsigned int maxDelay);

    /** Writes the first n frames of the buffer (2x input: its equalised copy). Refused (false) when
        the block is longer than maxBlock or the line is not set up. */
    bool fill(const ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept override;
    using ZYLDelay<double>::fill;

    /** The history back to zeros and the 2x input's equaliser emptied: as right after setup(). */
    void clear() noexcept override;

    /** Frame i of the block just written, read with a delay of delays[i] + mDelay + mInterpDelay
        samples (fractions included). src is the channel's ring array at the read position and offset
        the span from there to the last write. */
    void processDelaysForCh(const double* src, double offset, const double* delays, double* dst,
                            unsigned int n) noexcept override;
    /** One whole-sample delay for the block (2x input: through the polynomial at fraction 0). */
    void processDelayForCh(const double* src, unsigned int span, unsigned int delay, double* dst,
                           unsigned int n) noexcept override;

    /** process(delay, out, n) with the span and the bounds worked out once for every channel and no
        call per channel: the read a resting modulation takes in every block. */
    void readWhole(unsigned int delay, ZYLAudioBuffer<double>* out, unsigned int n) noexcept;

    /** Convenience for owners and tests: the fractional read of channel c of the block just written. */
    void processDelays(unsigned int channel, const double* delays, double* dst, unsigned int n) noexcept;

    uint32_t mInterpDelay = 0;
    ZYLAudioBuffer<double> mEqBuffer;
    ZYLInterpolatorOS<double> mInterpolator;

private:
    /** Whether whole-sample reads copy the history as it is (no polynomial between ring and output). */
    bool readsAsStored() const noexcept
    {
        return !mInterpolator.mOversampled || mInterpolator.mInterpolate == nullptr;
    }
    /** The start, relative to the read position, of the n-sample run a whole-sample read with this
        delay copies where readsAsStored(), held inside the history. */
    std::int64_t storedRunStart(unsigned int span, unsigned int delay, unsigned int n) const noexcept;
};
