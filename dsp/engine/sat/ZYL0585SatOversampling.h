// The oversampling frame of a saturation stage: the up- and down-converter pair at a fixed factor,
// the latency of the round trip in base-rate samples, and a dry path delayed by exactly that latency.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLDelay.h"
#include "dsp/blocks/src/ZYLOversampling.h"

#include <algorithm>
#include <cstdint>

namespace ZYL0585DSP
{
/** Oversampling frame of the tube, tape and opto stages.

    The owner runs mOversampling's two converters around its non-linear part itself and passes the
    signal that must stay aligned with the converted path through processDry(). To reset the
    converters the owner calls mOversampling.clear() with the value the down-converter's history is
    to hold (0 for audio, 1 for a gain path); the dry delay is cleared only where an owner says so. */
template <typename T> class SatOversampling
{
  public:
    /** Factor 8 up to 96000 Hz, 4 above. converterChannels: channels the converters carry (the tube
        stage converts two rows per channel); dryChannels: channels of the dry path; downChannels:
        channels of the down-converter where it carries fewer (0: converterChannels). Allocates. */
    SatOversampling(unsigned int maxBlock, double sampleRate, unsigned int converterChannels,
                    unsigned int dryChannels, unsigned int downChannels = 0);

    /** Replaces the first n <= maxBlock frames of every dry channel of buffer with the same frames
        delayed by mLatency samples. */
    void processDry(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept;

    /** Puts both converters where a constant input leaves them: the up-converter takes valueOf(c) on
        converter channel c of in, shape(raised) turns the raised rows of in into those of out as the
        owner's non-linear part does (in place when they are one buffer), and the down-converter takes
        out; both run until their histories hold nothing else, and what they give is dropped. in and
        out are the owner's raised-rate rows. Allocates nothing. */
    template <typename ValueOf, typename Shape>
    void settle(ValueOf&& valueOf, ZYLAudioBuffer<T>& in, ZYLAudioBuffer<T>& out, Shape&& shape) noexcept
    {
        auto& up = mOversampling.mUp;
        auto& down = mOversampling.mDown;
        if (!up.mSetupSuccess || !down.mSetupSuccess || up.mMaxSourceLength == 0)
            return;
        // The converters are FIR filters: once each has taken a whole history of the constant rows,
        // its state is the one a long run of them leaves.
        const unsigned int factor = static_cast<unsigned int>(mFactor);
        const unsigned int frames = up.mHistoryLength + (down.mHistoryLength + factor - 1) / factor + 1;
        for (unsigned int done = 0; done < frames;)
        {
            const unsigned int n = std::min(frames - done, up.mMaxSourceLength);
            for (unsigned int c = 0; c < in.mNumChannels && c < up.mNumChannels; ++c)
                std::fill(in.mChannels[c], in.mChannels[c] + n, static_cast<T>(valueOf(c)));
            unsigned int raised = 0;
            up.processSrc(&in, n, &in, raised);
            shape(raised);
            unsigned int lowered = 0;
            if (raised > 0 && raised <= down.mMaxSourceLength)
                down.processSrc(&out, raised, &out, lowered);
            done += n;
        }
    }

    int32_t mFactor;
    ZYLOversampling<T> mOversampling;
    /** Delay of the up- and down-conversion in base-rate samples: the up-converter's rounded delay
        divided (truncating) by the factor, plus the down-converter's rounded delay. */
    uint32_t mLatency = 0;
    ZYLDelay<double> mDry;
};

extern template class SatOversampling<float>;
} // namespace ZYL0585DSP
