// A plain per-sample model of one block of the tube stage at the host rate, for the block-path tests.
// It writes every step as its own loop: fades and crossfade applied per sample, bias offset and gain,
// envelope followers, gain-curve and residual lookups, the compensation and its settling, the biquads
// (transposed direct form from the designed coefficients) and the closing sums of both paths. It shares
// with the stage only what the set-up provides: a twin stage built the same way receives the same
// set-up calls (setAmount, updateMode, resetVibe, noise, ripple) and lends its tables, coefficients,
// FIR equaliser and smoothed values, which the model advances itself.
#pragma once

#include "TubeStageFixture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tube_test
{
// Runs a host buffer in place through process, which takes up parameter changes, steps the mode
// fade and bypass, then sends an active block through twelveAX7 or tableMode and leaves an idle
// one alone. Both paths turn the bias into per-sample offset and gain rows, look the offset signal
// up in the curves, and subtract what the offset alone would give, so silence stays near zero.
// Filter histories live here, while ramps, follower states and settling flags live in the twin and
// are advanced in place. The order of steps within a block therefore matters, and n must not
// exceed maxBlock.
class TubeBlockReference
{
public:
    using Tube = ZYL0717AnalogTube;

    TubeBlockReference (double rate, unsigned channels, unsigned maxBlock)
        : twin (rate, channels, false, maxBlock), mChannels (channels)
    {
        for (auto* rows : { &mOffset, &mGain, &mB1, &mB2 })
            rows->assign (maxBlock, 0.0);
        for (auto* rows : { &mY1, &mY2, &mPost, &mPow, &mW, &mV, &mR, &mU, &mColour })
            rows->assign (channels, std::vector<double> (maxBlock, 0.0));
        clearMainFilters();
        // clearMainFilters does not touch these three, so they need their size here, and the 12AX7
        // path's filter history carries on through mode changes and resets.
        mSplit.assign (channels, Cascade {});
        mDC.assign (channels, Cascade {});
        mTremCompensation = Cascade {};
    }

    Tube& stage() { return twin.tube; }

    /** One block in place, as the stage's process. gr: the model's own record. */
    void process (ZYLAudioBuffer<double>& buffer, ZYL0585DSP::CalcGR& gr, unsigned n)
    {
        auto& t = twin.tube;
        // Leaves before the changed flags are cleared, so an empty block loses no parameter
        // change. The settling checks further down also divide by n and read entry n - 1.
        if (n == 0)
            return;
        const auto& amount = t.param (Tube::Amount);
        const auto& mix = t.param (Tube::Mix);
        const auto& mode = t.param (Tube::Mode);
        t.restartNoise();
        // An Amount or Mix change that arrives together with a mode change is not applied here:
        // the old mode fades out at its old amount, and updateMode lands the new values at the
        // switch.
        if ((amount.changed || mix.changed) && ! mode.changed)
            t.setAmount (amount.value, mix.value, true);
        if (mode.changed)
            t.mModeFade.request (static_cast<Tube::TubeMode> (static_cast<int> (mode.value)));
        t.mModeFade.step (n);
        t.mBypass.step (n);
        // The switch falls in a block where the fade gain is zero, so emptying the filters cannot
        // click.
        if (t.mModeFade.mSwitchedThisBlock)
        {
            t.updateMode (t.currentMode());
            clearMainFilters();
        }
        // The model never calls the fixture's process, which would advance this ramp, so it has to
        // be done here.
        twin.compensation->vRamp (n);
        t.addNoise (&buffer, n);
        // Both bias blocks get the new destination although only one path runs, so the other is up
        // to date after a mode switch. This comes before settle, which jumps to that destination.
        if (t.param (Tube::Bias).changed)
        {
            t.mBias.mLevel.setDestWithMinPerc (t.param (Tube::Bias).value);
            t.mTremTube.mBias.mLevel.setDestWithMinPerc (t.param (Tube::Bias).value);
        }
        t.setUpRipple();

        // A stage that is fading out still counts as active, since the crossfade needs its
        // processed signal.
        const bool active = t.mBypass.mFading || t.mBypass.mValue;
        if (t.mSettleNext)
        {
            t.mSettleNext = false;
            if (active)
                settle();
        }

        if (! active)
        {
            // The flag limits the reset to the first idle block after processing; later idle
            // blocks leave the buffer as it is.
            if (t.mProcessedSinceReset)
            {
                t.resetVibe();
                clearMainFilters();
            }
        }
        else
        {
            t.mProcessedSinceReset = true;
            // The fade is applied ahead of the curves and again after the ripple. At a fade of 0.5
            // a purely linear part of the signal thus comes out at 0.25.
            const double* fade = t.mModeFade.mFader.mRamp->mBuffer.data;
            for (unsigned c = 0; c < buffer.mNumChannels; ++c)
                for (unsigned i = 0; i < n; ++i)
                    buffer.mChannels[c][i] *= fade[i];
            if (t.currentMode() == Tube::Tube12AX7)
                twelveAX7 (buffer, gr, n);
            else
                tableMode (buffer, gr, n);
            t.applyRipple (&buffer, n);
            for (unsigned c = 0; c < buffer.mNumChannels; ++c)
                for (unsigned i = 0; i < n; ++i)
                    buffer.mChannels[c][i] *= fade[i];
            if (t.mBypass.mFading)
            {
                // mValue keeps the old state until the fade ends, so it tells the direction. With
                // r = 0.25, y = 1 and d = 0, a stage being switched off gives 0.75 and one being
                // switched on gives 0.25.
                const double* r = t.mBypass.mRamp.mBuffer.data;
                for (unsigned c = 0; c < std::min (buffer.mNumChannels, mChannels); ++c)
                    for (unsigned i = 0; i < n; ++i)
                    {
                        double& y = buffer.mChannels[c][i];
                        const double d = t.mDry.mChannels[c][i];
                        y = t.mBypass.mValue ? y + r[i] * (d - y) : d + r[i] * (y - d);
                    }
            }
        }
        // Must come last, because the changed flags are read at several points above.
        for (auto& value : t.mParams)
            value.clearFlags();
    }

    /** The signal the model fed to the distortion meter in its last block, channel c. */
    const double* meterFeed (unsigned c) const { return mColour[c].data(); }

    // Calling the twin's own process for a block the model also runs would advance its ramps and
    // followers twice.
    TubeStage twin;
    // Kept across blocks. Above 4 the lookup has left the table and continues along the end
    // segment.
    double mLargestResidualInput = 0.0; ///< largest |x| any residual lookup saw
    // Signed, not a magnitude. The curve is held above (4751 - 4095) / 1023.75, about 0.641.
    double mLargestMiddleBand = 0.0;    ///< largest input of the 12AX7 curve's middle band

private:
    // Filter memory only: the coefficients are passed to run, so each channel keeps its own
    // history. There is room for eight second-order sections, and a longer filter would write past
    // z.
    struct Cascade
    {
        double z[8][2] {};
        void clear() { *this = Cascade {}; }
        double run (const ZYLBiquad<double>& f, double x)
        {
            const double* k = f.getSectionCoefs();
            for (unsigned s = 0; s < f.getNumStages(); ++s, k += 5)
            {
                // The order of these updates matters: y needs the old z[s][0], which then takes
                // the old z[s][1] before that is overwritten. With b0 = 1, a1 = -0.5 and the rest
                // 0, an input of 1, 0 gives 1, 0.5.
                const double y = k[0] * x + z[s][0];
                z[s][0] = k[1] * x - k[3] * y + z[s][1];
                z[s][1] = k[2] * x - k[4] * y;
                x = y;
            }
            return x;
        }
    };

    // The factor is ln(10) / 20, so 20 dB gives 10 and 0 dB gives 1.
    static double dbToGain (double db) { return std::exp (0.11512925464970228 * db); }

    // Residual: 1023.75 x + 4095 over entries 0 .. 8190, continued along the end segments.
    static double residual (const double* table, double x)
    {
        // x = 0 lands on the middle entry 4095, and x = -4 and 4 on entries 0 and 8190. x = 5
        // gives p = 9213.75, which adds 1023.75 times the last step to the last entry.
        const double p = 1023.75 * x + 4095.0;
        if (p < 0.0)
            return table[0] + p * (table[1] - table[0]);
        // Includes p = 8190 itself, where the interpolation below would read entry 8191.
        if (p >= 8190.0)
            return table[8190] + (p - 8190.0) * (table[8190] - table[8189]);
        const auto k = static_cast<unsigned> (p);
        return table[k] + (p - k) * (table[k + 1] - table[k]);
    }

    // The 12AX7 curve over all 4752 entries, held at both ends.
    static double curve (double x)
    {
        const double* table = Tube::TremTube::tubeTable;
        const double p = std::clamp (1023.75 * x + 4095.0, 0.0, 4751.0);
        // Capping k at 4750 keeps k + 1 inside the table: p = 4751 becomes entry 4750 plus a
        // fraction of 1, which is the last entry.
        const auto k = std::min (static_cast<unsigned> (p), 4750u);
        return table[k] + (p - k) * (table[k + 1] - table[k]);
    }

    // A gain curve read at an envelope level: dB + 48.28... over entries 0 .. 54, held at both ends.
    static double gainCurve (const double* table, double envelope)
    {
        if (table == nullptr)
            return 1.0;
        // 20 log10 of the envelope plus the offset. An envelope of 1 gives p = 48.28, between
        // entries 48 and 49; the follower's floor of -48 dB gives 0.28, and its ceiling of 6 dB
        // gives 54.28, held at 54.
        const double p = std::clamp (8.685889638065037 * std::log (envelope) + 48.282006430392414, 0.0, 54.0);
        const auto k = std::min (static_cast<unsigned> (p), 53u);
        return table[k] + (p - k) * (table[k + 1] - table[k]);
    }

    // One-pole follower on the magnitude, clamped to -48 .. 6 dB so the logarithm in gainCurve
    // never sees zero. The coefficient is the share of the old state that is kept: q = 1, e = 0.5
    // and a release of 0.9 give 0.95. Writes the new state to q.
    double follow (double x, double& q) const
    {
        const auto& comp = twin.tube.mComp;
        const double e = std::clamp (std::abs (x), 0.0039810717055349725, 1.9952623149688793);
        q = e + (q - e) * (e <= q ? comp.mRelease : comp.mAttack);
        return q;
    }

    // A new stage's first active block starts where a second of silence leaves the path: the bias
    // landed, then the offset alone run through the filters ahead of the curves and the followers
    // sample by sample, and the compensation taken where they end and held. The ripple is the twin's.
    void settle()
    {
        auto& t = twin.tube;
        const auto land = [] (ZYL0585DSP::Bias& bias)
        {
            bias.mLevel.jumpTo (bias.mLevel.mDest);
            bias.mFade.jumpTo (1.0);
        };
        const auto silence = static_cast<unsigned> (t.mSampleRate);
        t.mRipple.settle();
        if (t.currentMode() == Tube::Tube12AX7)
        {
            auto& trem = t.mTremTube;
            land (trem.mBias);
            const double offset = trem.mBias.mHigh * trem.mBias.mLevel.mOutput
                                  + trem.mBias.mLow * (1.0 - trem.mBias.mLevel.mOutput);
            // The band split's output is dropped; only the history it leaves in each channel
            // matters. The compensation's last output goes into the held value below.
            double shelved = 0.0;
            for (unsigned i = 0; i < silence; ++i)
            {
                for (unsigned c = 0; c < mChannels; ++c)
                    mSplit[c].run (trem.mBandSplit[c], offset);
                shelved = mTremCompensation.run (trem.mBiasCompensation, offset);
            }
            constexpr double k = 0.12589254117941667;
            trem.mLast = curve ((offset - shelved) * k) / k + curve (shelved);
            // With settling off, twelveAX7 subtracts mLast as a constant instead of computing a
            // row.
            trem.mSettling = false;
            return;
        }
        auto& comp = t.mComp;
        land (t.mBias);
        const double b = (t.mBias.mLow + (t.mBias.mHigh - t.mBias.mLow) * t.mBias.mLevel.mOutput) * t.mTableScale;
        double b1 = 0.0, e = 0.0;
        for (unsigned i = 0; i < silence; ++i)
        {
            // Each channel's emphasis filter and follower end where a silent input would have
            // brought them, so the first real sample meets no start-up transient.
            for (unsigned c = 0; c < mChannels; ++c)
                follow (mEmphasis[c].run (t.mEmphasis[c], b), comp.mStates[c]);
            b1 = mCompensation.run (t.mBiasCompensation, b);
            e = follow (b1, comp.mBiasState);
        }
        const bool prePost = comp.mPreCurve != nullptr && comp.mPostCurve != nullptr;
        const double pre = prePost ? dbToGain (gainCurve (comp.mPreCurve, e)) : 1.0;
        const double post = prePost ? dbToGain (gainCurve (comp.mPostCurve, e)) : 1.0;
        const double pow = comp.mPowCurve ? dbToGain (gainCurve (comp.mPowCurve, e) + comp.mPowOffsetDb) : 1.0;
        t.mLastB2 = t.mSecondary ? pow * residual (t.mSecondary, b) : 0.0;
        t.mLastB1 = post * residual (t.mPrimary, pre * b1);
        t.mSettling = false;
    }

    // Also gives the per-channel vectors their size, so the constructor depends on this call.
    void clearMainFilters()
    {
        mEmphasis.assign (mChannels, Cascade {});
        mDeEmphasis.assign (mChannels, Cascade {});
        mDCBlocker.assign (mChannels, Cascade {});
        mCompensation.clear();
    }

    // Offset and gain of a bias block, per sample, from its level, fade-in and amount ramps.
    void biasRows (ZYL0585DSP::Bias& bias, ZYLEasingFloat<double>& amount, unsigned n, bool& easing)
    {
        // The amount ramp must already have been advanced by the caller, since its buffer is read
        // below. Easing is asked after the ramps have run.
        bias.mLevel.vRamp (n);
        bias.mFade.vRamp (n);
        easing = bias.mLevel.isEasing() || bias.mFade.isEasing() || amount.isEasing();
        for (unsigned i = 0; i < n; ++i)
        {
            const double level = bias.mLevel.mBuffer.data[i], fade = bias.mFade.mBuffer.data[i];
            mOffset[i] = fade * (bias.mLow + (bias.mHigh - bias.mLow) * level);
            const double share = level * fade;
            // Up to 3 dB, growing with the square of level times fade and with an amount counted
            // up to 1. At amount 1 and fade 1, level 0.5 gives 0.75 dB, a factor of about 1.09.
            mGain[i] = std::exp (0.3453877639491066 * std::min (amount.mBuffer.data[i], 1.0) * share * share);
        }
    }

    static double input (const ZYLAudioBuffer<double>& buffer, unsigned c, unsigned i)
    {
        // A mono buffer feeds every model channel, so the filters and followers of the others keep
        // moving although their output is not written.
        return buffer.mChannels[buffer.mNumChannels == 1 ? 0 : c][i];
    }

    void tableMode (ZYLAudioBuffer<double>& buffer, ZYL0585DSP::CalcGR& gr, unsigned n)
    {
        auto& t = twin.tube;
        auto& comp = t.mComp;
        t.mWetGain.vRamp (n);
        t.mBiasDrive.vRamp (n);
        t.mOutputGain.vRamp (n);
        bool biasEasing = false;
        biasRows (t.mBias, t.mBiasDrive, n, biasEasing);
        t.mResponseEQ.processInternal (&buffer, n);
        t.mInputDrive.vRamp (n);
        for (unsigned c = 0; c < buffer.mNumChannels; ++c)
            for (unsigned i = 0; i < n; ++i)
                buffer.mChannels[c][i] *= t.mInputDrive.mBuffer.data[i];

        const double s = t.mTableScale;
        // While the bias moves, the compensation is computed per sample; once it rests, one held
        // value serves the whole block.
        if (biasEasing)
            t.mSettling = true;
        if (t.mSettling)
        {
            for (unsigned i = 0; i < n; ++i)
            {
                const double b = mOffset[i] * s;
                const double b1 = mCompensation.run (t.mBiasCompensation, b);
                const double e = follow (b1, comp.mBiasState);
                const bool prePost = comp.mPreCurve != nullptr && comp.mPostCurve != nullptr;
                const double pre = prePost ? dbToGain (gainCurve (comp.mPreCurve, e)) : 1.0;
                const double post = prePost ? dbToGain (gainCurve (comp.mPostCurve, e)) : 1.0;
                const double pow = comp.mPowCurve ? dbToGain (gainCurve (comp.mPowCurve, e) + comp.mPowOffsetDb) : 1.0;
                mB2[i] = t.mSecondary ? pow * residual (t.mSecondary, b) : 0.0;
                mB1[i] = post * residual (t.mPrimary, pre * b1);
            }
            // Settling ends when the bias is at rest and both values moved by less than 1e-6 per
            // sample over the block, which is 0.000256 for n = 256. Compared before the last
            // values are overwritten.
            if (! biasEasing && std::abs (t.mLastB1 - mB1[n - 1]) / n < 1e-6 && std::abs (t.mLastB2 - mB2[n - 1]) / n < 1e-6)
                t.mSettling = false;
            t.mLastB1 = mB1[n - 1];
            t.mLastB2 = mB2[n - 1];
        }

        for (unsigned c = 0; c < mChannels; ++c)
            for (unsigned i = 0; i < n; ++i)
            {
                // The primary curve and the follower get the emphasised signal, the secondary
                // curve the plain one. Both include the bias offset.
                const double sc = (input (buffer, c, i) + mOffset[i]) * s;
                const double x = mEmphasis[c].run (t.mEmphasis[c], sc);
                const double e = follow (x, comp.mStates[c]);
                const bool prePost = comp.mPreCurve != nullptr && comp.mPostCurve != nullptr;
                const double pre = prePost ? dbToGain (gainCurve (comp.mPreCurve, e)) : 1.0;
                mPost[c][i] = prePost ? dbToGain (gainCurve (comp.mPostCurve, e)) : 1.0;
                mPow[c][i] = comp.mPowCurve ? dbToGain (gainCurve (comp.mPowCurve, e) + comp.mPowOffsetDb) : 1.0;
                mY1[c][i] = residual (t.mPrimary, pre * x);
                mY2[c][i] = t.mSecondary ? residual (t.mSecondary, sc) : 0.0;
                mLargestResidualInput = std::max ({ mLargestResidualInput, std::abs (pre * x), std::abs (sc) });
            }
        // Taken after the response EQ and input drive, so the bypass crossfade blends towards a
        // signal that carries both, and before the loop below overwrites the buffer.
        t.mDry.copyFrom (buffer, n);

        const bool rows = t.mSettling;
        for (unsigned c = 0; c < std::min (buffer.mNumChannels, mChannels); ++c)
        {
            for (unsigned i = 0; i < n; ++i)
            {
                // Removes what the bias alone produces. If settling ended in this block, the held
                // value, equal to the row's last entry, is used for all its samples.
                double y1 = mPost[c][i] * mY1[c][i] - (rows ? mB1[i] : t.mLastB1);
                y1 = mDeEmphasis[c].run (t.mDeEmphasis[c], y1);
                if (t.mSecondary)
                    y1 += mPow[c][i] * mY2[c][i] - (rows ? mB2[i] : t.mLastB2);
                y1 *= t.mWetGain.mBuffer.data[i];
                double& out = buffer.mChannels[c][i];
                mR[c][i] = out; // what the gain reduction compares against
                out += y1;
                mU[c][i] = out;
                // The DC blocker and bias gain come after mU is stored, so the gain-reduction
                // comparison sees neither.
                out = mDCBlocker[c].run (t.mDCBlocker[c], out) * mGain[i];
                mColour[c][i] = y1 * t.mOutputGain.mBuffer.data[i];
            }
            if (gr.mEnabled)
                gr.calculate (mU[c].data(), mR[c].data(), n, c);
            t.mTHD->copy (mColour[c].data(), c, n);
        }
        for (unsigned c = 0; c < buffer.mNumChannels; ++c)
            for (unsigned i = 0; i < n; ++i)
                buffer.mChannels[c][i] *= t.mOutputGain.mBuffer.data[i];
    }

    void twelveAX7 (ZYLAudioBuffer<double>& buffer, ZYL0585DSP::CalcGR& gr, unsigned n)
    {
        auto& t = twin.tube;
        auto& trem = t.mTremTube;
        constexpr double k = 0.12589254117941667;
        trem.mDrive.vRamp (n);
        trem.mLevel.vRamp (n);
        trem.mOutput.vRamp (n);
        bool biasEasing = false;
        biasRows (trem.mBias, trem.mDrive, n, biasEasing);
        const double* A = trem.mDrive.mBuffer.data;
        const double* L = trem.mLevel.mBuffer.data;
        const double* G = trem.mOutput.mBuffer.data;

        if (biasEasing)
            trem.mSettling = true;
        if (trem.mSettling)
        {
            for (unsigned i = 0; i < n; ++i)
            {
                const double shelved = mTremCompensation.run (trem.mBiasCompensation, mOffset[i]);
                mB1[i] = curve ((mOffset[i] - shelved) * k) / k + curve (shelved);
            }
            if (! biasEasing && std::abs (trem.mLast - mB1[n - 1]) / n < 1e-6)
                trem.mSettling = false;
            trem.mLast = mB1[n - 1];
        }

        for (unsigned c = 0; c < mChannels; ++c)
            for (unsigned i = 0; i < n; ++i)
            {
                mR[c][i] = 2.0 * input (buffer, c, i);
                mU[c][i] = mR[c][i] * A[i];
                const double w = mU[c][i] + mOffset[i];
                // The split output and its remainder w - shelved add up to w. The remainder is
                // scaled by k, about -18 dB, before the curve and divided by k afterwards, so it
                // reaches the curve's held end only at about 5.09.
                const double shelved = mSplit[c].run (trem.mBandSplit[c], w);
                mW[c][i] = curve (shelved);
                mLargestMiddleBand = std::max (mLargestMiddleBand, shelved);
                mV[c][i] = curve ((w - shelved) * k);
            }
        t.mDry.copyFrom (buffer, n);

        const bool rows = trem.mSettling;
        for (unsigned c = 0; c < std::min (buffer.mNumChannels, mChannels); ++c)
        {
            for (unsigned i = 0; i < n; ++i)
            {
                double& out = buffer.mChannels[c][i];
                const double dry = out;
                const double w = (mW[c][i] + mV[c][i] / k - (rows ? mB1[i] : trem.mLast)) * mGain[i];
                mColour[c][i] = (w - mU[c][i] * mGain[i]) * L[i];
                // The drive A trades the direct signal for the curve's output, then L blends the
                // result with the dry input. With dry = 0.4, A = 0.5, a filtered curve output of
                // 0.3, G = 1 and L = 0.5, out goes 0.5, then 0.45.
                out = out * (1.0 - A[i]) + mDC[c].run (trem.mDCFilter[c], w);
                mY1[c][i] = mColour[c][i] + mR[c][i]; // what the gain reduction compares
                out *= G[i];
                out = dry + L[i] * (out - dry);
            }
            if (gr.mEnabled)
                gr.calculate (mY1[c].data(), mR[c].data(), n, c);
            t.mTHD->copy (mColour[c].data(), c, n);
        }
    }

    unsigned mChannels;
    std::vector<Cascade> mEmphasis, mDeEmphasis, mDCBlocker, mSplit, mDC;
    Cascade mCompensation, mTremCompensation;
    std::vector<double> mOffset, mGain, mB1, mB2;
    // Scratch rows shared by both paths with different contents: mY1 holds the primary lookup in
    // tableMode but the gain-reduction signal in twelveAX7. Nothing may be carried in them from
    // one block to the next, except mColour for meterFeed.
    std::vector<std::vector<double>> mY1, mY2, mPost, mPow, mW, mV, mR, mU, mColour;
};
} // namespace tube_test
