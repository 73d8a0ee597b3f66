// The tube stage's level-dependent gain curves: an envelope follower per channel (and one for the
// bias path) whose level in dB reads three measured curves, giving the pre, post and pow gains that
// the table-driven modes apply around their transfer residuals.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/engine/tube/ZYL0717TubeFusedRows.h"
#include "dsp/engine/tube/ZYL0717TubeTables.h"
#include "dsp/vector/ZYLArray.h"

#include <array>
#include <vector>

/** Gain curves of one mode and the envelope states that read them (the stage's `Comp`).

    The owner writes n clipped envelope values into mEnvelope and calls calcComps(channel, n); the
    channel's rows of mPre, mPost and mPow then hold linear gains. Modes without curves leave the
    rows at 1.0. */
class ZYL0717TubeComp : public ZYL0717TubeCompTables
{
public:
    /** Envelope level every state starts from and returns to on a reset: +6 dB. */
    static constexpr double restingEnvelope = 1.9952623149688793;
    /** Lowest envelope level: -48 dB. */
    static constexpr double floorEnvelope = 0.0039810717055349725;

    /** maxBlock: longest block; sampleRate in Hz; channels: the stage's channel count. Curves of
        "5751 Lo", gains 1.0. */
    ZYL0717TubeComp (unsigned int maxBlock, double sampleRate, unsigned int channels);

    /** The gain rows are views of mGains: a copy would share the original's storage. */
    ZYL0717TubeComp (const ZYL0717TubeComp&) = delete;
    ZYL0717TubeComp& operator= (const ZYL0717TubeComp&) = delete;

    /** Selects the curves (each null or a table of gainCurveLength) and the pow offset in dB. */
    void setCurves (const double* pre, const double* post, const double* pow, double powOffsetDb) noexcept;

    /** Every gain row of every channel back to 1.0. */
    void fillGainsWithOne() noexcept;

    /** Every envelope state back to +6 dB and every gain row to 1.0. */
    void reset() noexcept;

    /** Writes the envelope of n samples of x into mEnvelope: |x| held within -48 .. +6 dB, then
        followed from state with the attack coefficient while it rises and the release coefficient
        otherwise; state keeps the last value. */
    void track (const double* x, double& state, unsigned int n) noexcept;

    /** track() for two channels at once, x0 into the first n values of mEnvelope and x1 into the n
        after them, with the same results: the two followers' recurrences overlap. */
    void trackPair (const double* x0, const double* x1, double& state0, double& state1, unsigned int n) noexcept;

    /** Turns the n envelope values in mEnvelope (linear, within -48 .. +6 dB) into the channel's
        gain rows: the level in dB reads each present curve at index dB + 48.282006430392414 (clamped
        to the first 55 entries), the pow offset is added, and dB become gains. Rows whose curves
        are absent keep their contents. */
    void calcComps (unsigned int channel, unsigned int n) noexcept;

    /** calcComps() of both halves trackPair() wrote: channel from the first n values, channel + 1
        from the next n. The logarithm runs once over both halves; where a block fills the rows'
        stride, the lerp runs once over both channels and the exponential once over all their rows. */
    void calcCompsPair (unsigned int channel, unsigned int n) noexcept;

    /** True when the mode has pre and post curves (their rows change per block). */
    bool hasPrePost() const noexcept { return mPreCurve != nullptr && mPostCurve != nullptr; }

    /** The gain rows: mPre, mPost and mPow are views of its channels in that order, so a block that
        fills the rows' stride finds all of a channel pair's rows one after the other. */
    ZYLAudioBuffer<double> mGains;
    ZYLAudioBuffer<double> mPre, mPost, mPow;
    double mAttack, mRelease;
    ZYLArray<double> mEnvelope; ///< twice the longest block: trackPair() writes both channels
    std::vector<double> mStates;
    double mBiasState = restingEnvelope;
    const double* mPreCurve = tube_5751_lo_pre;
    const double* mPostCurve = tube_5751_lo_post;
    const double* mPowCurve = tube_5751_lo_pow;
    double mPowOffsetDb = 0.0;

private:
    /** The present curves' exponents at n levels given by their natural logarithms, into the
        channel's rows (exp() turns them into gains). */
    void lerpExponents (const double* logLevels, unsigned int channel, unsigned int n) noexcept;
    /** exp() over the present curves' rows of channels [channel, channel + count), n values each. */
    void exponentiate (unsigned int channel, unsigned int count, unsigned int n) noexcept;
    /** True when the first n values of every gain row lie one after the other (n is their stride).
        The rows stay where they are, so the answer is kept by n; checkGainRows() works it out. */
    bool gainRowsAdjacentAt (unsigned int n) noexcept
    {
        return n == mGainsCheckedAt ? mGainsAdjacent : checkGainRows (n);
    }
    bool checkGainRows (unsigned int n) noexcept;

    // The curves' first 55 entries as natural exponents of the gain (dB x ln 10 / 20, the pow
    // offset included), so that a lookup needs only exp() afterwards.
    std::array<double, gainCurveUsed> mPreExponents {}, mPostExponents {}, mPowExponents {};
    unsigned int mGainsCheckedAt = 0;
    bool mGainsAdjacent = false;
    ZYL0717TubeFusedRows::KeptSteps mFusedSteps;
};
