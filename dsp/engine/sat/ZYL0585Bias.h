// A bias for a saturation stage: a smoothed offset added ahead of the non-linearity, faded in after
// construction and after the owner's restarts (or landed at once where a long silence would leave
// it), with the level-dependent gain (up to +3 dB) that goes with it.
#pragma once

#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/blocks/ZYLKeptPow.h"
#include "dsp/vector/ZYLArray.h"

namespace ZYL0585DSP
{
/** Bias offset and bias gain.

    Per block: preProcess() once with the owner's amount ramp (already advanced), then process() on
    each channel; read the gain from mGain (mGain[0] alone while mEasing is false). The owner sets
    mLevel's destination (0 .. 1) and may move the offset's span with mLow and mHigh. */
class Bias
{
  public:
    /** mLevel at 0, mFade starting its 250 ms rise from 0 to 1. Allocates. */
    Bias(unsigned int maxBlock, double sampleRate);

    /** Starts the fade-in again from 0 (the owners' reset). */
    void restartFade() noexcept;

    /** Level and fade-in land on their destinations at once: where a long silence leaves them (a new
        or reset stage's first block, once the level's destination is set). */
    void settle() noexcept;

    /** Advances mLevel and mFade by n and computes the gain 10^(3/20 min(amount, 1) (level fade)^2).
        amount: the owner's amount ramp (0 .. 2 for 0 .. 200 %), already advanced by n. */
    void preProcess(ZYLEasingFloat<double>* amount, unsigned int n) noexcept;

    /** Adds fade (mLow + (mHigh - mLow) level) to n samples of one channel in place. */
    void process(double* x, unsigned int n) noexcept;

    /** The offset while neither level nor fade moves. */
    double restingOffset() const noexcept { return mFade.mOutput * (mLow + (mHigh - mLow) * mLevel.mOutput); }

    /** process() on each of x[0 .. channels - 1], the resting offset worked out once. */
    void processChannels(double* const* x, unsigned int channels, unsigned int n) noexcept;

    bool mEasing = false;
    ZYLEasingFloat<double> mLevel;
    ZYLEasingFloat<double> mFade;
    ZYLArray<double> mGain;
    ZYLArray<double> mScratch;
    double mLow = 0.0;
    double mHigh = 1.0;
    /** The gain at rest, kept while level and amount stay where they are. */
    ZYLKeptPow mRestingGain;

  private:
    /** process() while level or fade moves (out of line, as computeMovingGain()). */
    [[gnu::noinline]] void addMovingOffset(double* x, unsigned int n) noexcept;
    /** preProcess() while level, fade or amount moves: the gain per sample. Out of line, so that the
        resting call, made in every block, saves no registers for it. */
    [[gnu::noinline]] void computeMovingGain(const ZYLEasingFloat<double>* amount, unsigned int n) noexcept;
};
} // namespace ZYL0585DSP
