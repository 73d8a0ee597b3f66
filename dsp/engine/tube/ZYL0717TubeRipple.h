// Power-supply ripple of the tube stage: a gain modulation at twice the mains frequency, shaped from a
// full-wave rectified sine and smoothed by a low-pass that opens as the ripple amount rises.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/blocks/ZYLResetter.h"
#include "dsp/blocks/biquad/ZYLBiquad.h"
#include "dsp/vector/ZYLArray.h"

/** The ripple generator.

    setUp() when the ripple amount, the stage's amount, its mix or the filter stage changed;
    setMainsFrequency() when the mains frequency changed; process() once per active block after the
    stage's path. The gain is 1 + depth x lowpass(w(|sin 2 pi p|)), where w has zero mean over a period,
    so the gain averages 1 and swings from about 0 to 1.344 at full depth with the filter open.
    While the depth rests at 0 nothing is computed.
*/
class ZYL0717TubeRipple
{
public:
    /** maxBlock: longest block; sampleRate in Hz. Mains 60 Hz, depth 0, filter designed for the
        smallest cutoff (0.75 Hz, one stage). */
    ZYL0717TubeRipple (unsigned int maxBlock, double sampleRate, ZYLResetter& resetter);

    /** Ripple amount 0..1, stage amount 0..2, mix 0..1, filter stage (0: one stage, else two).
        Retargets the depth and redesigns the filter (crossfaded over 150 ms) when its cutoff or
        stage changed. */
    void setUp (float rippleAmount, float amount, float mix, float filterStage) noexcept;

    /** Mains frequency in Hz (60 or 50); the phase runs on from where it is. */
    void setMainsFrequency (double hz) noexcept { mMainsHz = hz; }

    /** Multiplies the first n frames of every channel of the buffer by the ripple gain. A block of
        0 frames changes nothing. */
    void process (ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept;

    /** Clears the filter, marks the ripple inactive and puts the phase back to 0. */
    void reset() noexcept;

    /** A start of playback: puts the phase back to 0 and, unless a redesign is crossfading, settles
        the filter there (settle()), so that the ripple after it is the same however long it ran
        before. */
    void restart() noexcept;

    /** With a depth to go to: puts the filter (its latest design landed at once) in the state a long
        run of the wave leaves it in at the present phase, the periodic steady state, so that the
        ripple starts as one that has long been running. */
    void settle() noexcept;

    /** The cutoff in Hz of a ripple amount d from 0 to 100 (percent of the full effect). */
    static double cutoffHz (double d) noexcept;

    double mSampleRate;
    bool mActive = false;
    double mMainsHz = 60.0;
    ZYLBiquad<double> mFilter;
    ZYLArray<double> mPhaseRow;
    ZYLEasingFloat<double> mDepth;
    double mCachedCutoff = 0.0;
    bool mCutoffValid = false;
    double mCachedStage = 0.0;
    bool mStageValid = false;
    double mPhase = 0.0; ///< in cycles, 0 to 1

private:
    void design (double cutoffHz, double stage) noexcept;
    /** process() past its rest at depth 0: out of line, so that a block without ripple fetches
        little code. */
    [[gnu::noinline]] void render(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept;
};
