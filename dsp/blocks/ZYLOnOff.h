// The bypass switch: crossfades the processed signal against a dry copy of the input, delayed to
// match the latency of the processed path.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLDelay.h"
#include "dsp/blocks/ZYLSwitcheroo.h"

#include <cstdint>
#include <memory>

template <typename T>
class ZYLOnOff;

/** On: the processed (wet) signal passes; off: the dry input replaces it, delayed by the wet path's
    latency. Switching crossfades linearly over 50 ms.

    Per block: preProcessFill(input, n) before the wet path runs, then process(wet, n, latency) on
    the wet block. The state starts on; the first change after construction lands at once.
*/
template <>
class ZYLOnOff<float>
{
public:
    /** numChannels: channels of the switched signal; maxBlockSize: longest block; maxLatency:
        largest dry delay in samples (0: no delay line); sampleRate: Hz, 44100 when null. */
    ZYLOnOff (unsigned int numChannels, unsigned int maxBlockSize, unsigned int maxLatency,
              const double* sampleRate);

    /** Requests on or off; a change during a crossfade is taken up when it has finished. */
    void setOn (bool on) noexcept { mSwitch.request (on); }
    bool isOn() const noexcept { return mSwitch.mValue; }
    bool isFading() const noexcept { return mSwitch.mFading; }

    /** Keeps the block's input (n frames, at most the maximum block) as the dry signal and advances
        the switch. A one-channel input feeds every channel. Returns false when the dry delay line
        refused the block; the dry signal of this block is then missing from the history. */
    bool preProcessFill (const ZYLAudioBuffer<float>* input, unsigned int n) noexcept;

    /** Mixes the dry signal into the wet block in place. latency: the wet path's present latency
        in samples, at most the maximum latency. */
    void process (ZYLAudioBuffer<float>* wet, unsigned int n, unsigned int latency) noexcept;

    std::uint32_t mNumChannels;
    std::uint32_t mMaxLatency;
    ZYLAudioBuffer<float> mDry;
    ZYLCrossfaded<float, bool> mSwitch;
    std::unique_ptr<ZYLDelay<float>> mDelay;
};
