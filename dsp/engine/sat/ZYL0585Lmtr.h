// A limiter gain computer with programme-dependent times: the deeper the reduction a sample asks
// for, the faster the envelope moves toward it; optionally an arctangent shapes the detector first.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLKeptPow.h"
#include "dsp/vector/ZYLArray.h"

#include <cstdint>
#include <vector>

namespace ZYL0585DSP
{
/** Turns a detector level per sample into a gain per sample.

    The owner writes non-negative levels (in practice |audio|) into mBuffer, calls processInternal(n)
    and reads the gains back from mBuffer. A level x above mThreshold asks for the gain
    target = mThreshold / x, any other level (NaN included) for 1. The envelope moves toward the
    target with a time T in which 98 % of a step is covered:
      falling: T = mAttackScale / (1 + (target in dB / 2)^2) + mAttackFloor,
      rising:  T = mReleaseScale / (1 + (target in dB / 3)^2) + mReleaseFloor,
    and stays where it is while it lies within 1e-6 of the target. T is the sample type of the
    levels and of the coefficient maths (double for the engines at the host rate, float for the
    opto's oversampled detector); the envelopes are kept in double either way. */
template <typename T> class Lmtr
{
  public:
    /** Unlinked, no soft clip, envelopes at 1, threshold 1, times 13 ms + 0.25 ms (attack) and
        295 ms + 2.5 ms (release). sampleRate: the rate of the levels. Allocates. */
    Lmtr(unsigned int maxBlock, double sampleRate, unsigned int numChannels);

    /** Replaces n <= maxBlock detector levels per channel in mBuffer by gains in (0, 1]. Linked with
        two or more channels: every channel gets the gain of the largest level of the sample. */
    void processInternal(unsigned int n) noexcept;

    /** processInternal() for levels the owner has already raised as its first step does: none
        below 0 and no NaN in any channel. Skips that step. */
    void processCheckedLevels(unsigned int n) noexcept;

    /** Puts every channel's envelope at value (the opto sets 1 when it goes idle). */
    void setEnvelopes(double value) noexcept;

    /** Attack and release times in seconds, as scale and floor of the formulas above. */
    void setTimes(T attackScale, T attackFloor, T releaseScale, T releaseFloor) noexcept;

    T mSampleRate;
    uint32_t mNumChannels;
    bool mLinked = false;
    /** The detector reads mClipScale atan(x / mClipScale) instead of x. */
    bool mSoftClip = false;
    std::vector<double> mEnvelope;
    T mThreshold = T(1);
    T mClipScale = T(1);
    ZYLAudioBuffer<T> mBuffer;
    T mAttackScale = T(0.013);
    T mAttackFloor = T(0.00025);
    T mReleaseScale = T(0.295);
    T mReleaseFloor = T(0.0025);

  private:
    /** A channel whose every level asks for gain 1: the envelope released toward 1 with coefficient
        g (restingReleaseCoefficient()) into x. */
    void release(T* x, double& envelope, double g, unsigned int n) noexcept;
    /** The release coefficient while every target is 1. */
    double restingReleaseCoefficient() noexcept;
    /** The arctangent shaping of a channel's levels in place. Out of line: rarely on, and the
        every-block path then saves no registers for it. */
    [[gnu::noinline]] void softClip(T* x, unsigned int n) noexcept;
    /** The channels in mLimiting's first `limiting` entries through targets, coefficients and
        envelopes into their rows (out of line as softClip()). */
    [[gnu::noinline]] void limit(uint32_t limiting, unsigned int n) noexcept;
    /** The attack and release coefficients of the m targets in mTarget (levels raised to the
        threshold on entry) into mCoefs: m attack values, then m release values. */
    void computeCoefficients(unsigned int m) noexcept;
    /** The envelope of one channel through its n targets and coefficients, into x. */
    void follow(T* x, double& envelope, const T* target, const T* attack, const T* release,
                unsigned int n) noexcept;

    // One row of maxBlock per channel, side by side, for the channels limited in a block.
    ZYLArray<T> mTarget;
    // The attack coefficients of a block's limited channels followed by their release
    // coefficients, so that one call of the exponential covers both.
    ZYLArray<T> mCoefs;
    ZYLArray<T> mWork;
    /** The channels limited in the present block, in order. */
    std::vector<uint32_t> mLimiting;
    /** The release coefficient of a block in which every target is 1: the same for every block
        while the times and the rate stay. */
    ZYLKeptExp<T> mRestingRelease;
};

extern template class Lmtr<double>;
extern template class Lmtr<float>;
} // namespace ZYL0585DSP
