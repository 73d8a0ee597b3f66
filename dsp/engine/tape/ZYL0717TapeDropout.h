// The tape stage's level dropouts: a per-sample gain computer driven by the block's own level (a
// ceiling at -12 dB, a soft knee lifting levels between a threshold T and -12 dB, a downward
// expansion below T), whose threshold and ratio follow a slow random walk, so that quiet passages
// sink and recover unevenly. The gain is smoothed, band-limited and scaled by a depth.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/blocks/ZYLResetter.h"
#include "dsp/blocks/biquad/ZYLBiquad.h"
#include "dsp/vector/ZYLArray.h"

#include <cstdint>
#include <random>
#include <vector>

/** Dropouts of the tape stage (ZYL0717AnalogTape::TapeDropout).

    The stage calls setUp() when its amount, mode, mix or speed settings change and process() on its
    block before the response FIR; restart() restarts the random walk from a seed, clearFilters()
    forgets the filters' history. With the depth at 0 and at rest the block passes untouched and the
    random engine is not read. The gain applied is 1 + depth x LP(smoothed gain - 1).
*/
class ZYL0717TapeDropout
{
  public:
    /** One sample's static curve: the level after the curve (dB) and its position in the knee (0 below
        the threshold, 1 above -12 dB). */
    struct CurvePoint
    {
        double levelDb;
        double knee;
    };

    /** maxBlock: longest block; sampleRate in Hz; channels: the stage's; resetter: the engine's (it
        clears both filters and lands the depth at its next destination). The random engine starts
        from the system's random device until restart(). Allocates. */
    ZYL0717TapeDropout (unsigned int maxBlock, double sampleRate, unsigned int channels, ZYLResetter& resetter);

    /** Seeds the random engine with seed (standard std::mt19937 seeding) and puts the walk at 0. */
    void restart (std::uint32_t seed) noexcept;

    /** a: effective amount (amount x mix); dropoutAmount, dropoutBase, dropoutSpan: the mode's
        record. Depth destination min(a dropoutAmount, 1); severity from base over min(span, 1 - base). */
    void setUp (float a, double dropoutAmount, double dropoutBase, double dropoutSpan) noexcept;

    /** Applies the dropouts to n <= maxBlock frames of x in place: advance(n), then apply(x, n) when
        it says so. */
    void process (ZYLAudioBuffer<double>* x, unsigned int n) noexcept;

    /** Renders the depth for the next n frames; false while it rests at 0 (the block then passes
        untouched, and the filters are cleared once) or for n = 0. */
    bool advance (unsigned int n) noexcept;

    /** The depth, as advance() left it, eases or holds a level above 0: the block takes the dropouts. */
    bool acting() const noexcept { return mDepth.isEasing() || mDepth.mOutput != 0.0; }

    /** The dropouts on n <= maxBlock frames of x in place, after advance(n) returned true. */
    void apply (ZYLAudioBuffer<double>* x, unsigned int n) noexcept;

    /** Clears both filters' delay lines and marks the dropouts inactive; walk, smoother and depth
        stay. */
    void clearFilters() noexcept;

    /** clearFilters() and the smoother back to 0 dB, as after construction (the stage's reset). */
    void reset() noexcept;

    /** The smoother and the gain filter where silence leaves them: at the gain the static curve gives
        the detector's floor (at the walk as it stands). The detector's filter stays cleared. */
    void settle() noexcept;

    /** The static curve of a level in dB for threshold T (dB) and ratio r: -12 above -12 dB, a knee
        from T to -12 dB, an expansion by r below T. */
    static CurvePoint staticCurve (double levelDb, double thresholdDb, double ratio) noexcept;

    double mSampleRate;
    double mBase = 0.0;
    double mSpan = 0.0;
    bool mActive = false;
    std::mt19937 mRandom;
    double mWalk = 0.0;
    double mWalkMin = 0.0;
    double mWalkMax = 1.0;
    double mWalkStep;
    ZYLAudioBuffer<double> mGainDb;
    ZYLAudioBuffer<double> mKnee;
    std::vector<double> mSmoothed;
    ZYLAudioBuffer<double> mDetector;
    ZYLBiquadM<double> mDetectorHighPass;
    ZYLBiquadM<double> mGainLowPass;
    ZYLEasingFloat<double> mDepth;

  private:
    void computeGains (unsigned int channels, unsigned int n) noexcept;
    /** Threshold T (dB), ratio r and makeup (dB) at the walk's present position. */
    struct Severity
    {
        double threshold, ratio, makeup;
    };
    Severity severity() const noexcept;
    void smooth (unsigned int channels, unsigned int n) noexcept;

    /** The smoother's coefficient per sample for a rising and for a falling gain. */
    ZYLArray<double> mRiseCoefs, mFallCoefs;
};
