// The values the editor's tape-wow display draws: the slope of the wow engine's delay, averaged over
// windows of 1/240 s and scaled so that a falling delay (pitch above the input) gives a positive value.
#pragma once

#include "dsp/vector/ZYLArray.h"

#include <cstdint>
#include <vector>

/** Display values of the wow engine (reached as ZYL0391DSP::WowPitchShiftViz).

    process() takes each sub-block's modulation (channel 0, in samples of delay); every finished window
    appends one value. The owner reads mValues after each block and empties it; without a reader it
    keeps the newest 60 values and never allocates after construction. */
class ZYL0391WowPitchShiftViz
{
  public:
    /** Values kept when nobody reads them. */
    static constexpr std::size_t maxValues = 60;

    /** sampleRate in Hz; maxSubBlock the longest modulation block process() is given. Allocates. */
    ZYL0391WowPitchShiftViz(double sampleRate, unsigned int maxSubBlock);

    /** Slopes of the m <= maxSubBlock samples of modulation (continuing from the last sample of the
        previous call), averaged per window; each finished window goes to addToAverages(). */
    void process(const double* modulation, unsigned int m) noexcept;
    /** process() for m samples of modulation that are all +0 (zeros points at them): after a last
        sample of 0 every slope is 0, and the windows' means are taken without summing them. */
    void processZeros(const double* zeros, unsigned int m) noexcept;
    /** Appends -slope x sampleRate / 4800, dropping the oldest value when 60 are held. */
    void addToAverages(float slope) noexcept;

    float mSampleRate;
    /** Samples per display value: the rate / 240, rounded half away from zero. */
    std::int32_t mWindow;
    /** Element 0: the last modulation sample of the previous block; then the block's slopes. */
    ZYLArray<float> mDiff;
    float mPartialMean = 0.0f;
    std::uint32_t mPartialCount = 0;
    std::vector<float> mValues;

  private:
    /** The block's m slopes into the open window and the finished ones; mean(start, count) is the
        mean of the slopes start .. start + count - 1. */
    template <typename Mean> void averageSlopes(unsigned int m, Mean&& mean) noexcept;
};
