// Tests of the tape stage's core (process_vibe): amount 0 passes the block, the idle path's one reset,
// the saturation path against a reference built from the same blocks in the documented order, the
// 200 % law, the bias without DC, the gain-reduction record, the speed laws and an empty block.
#include "engine/tape/TapeStageFixture.h"

#include "dsp/vector/ZYLSIMDWrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace tape_test;

namespace
{
using Gen = ZYLBiquadCoefGen<double>;
constexpr double fs = 48000.0;

// The stage's response read: index f x 0.17066666666666666 / k, linear, clamped.
double responseAt (const double* table, double hz, double k)
{
    const double p = std::clamp (hz * 0.17066666666666666 / k, 0.0, 8191.0);
    const auto i = static_cast<unsigned> (p);
    return i == 8191 ? table[8191] : table[i] + (table[i + 1] - table[i]) * (p - i);
}

// The residual read: index 1024 x + 2048, linear, extrapolated along the end segments.
double residualAt (const double* t, double x)
{
    const double p = 1024.0 * x + 2048.0;
    const auto i = static_cast<unsigned> (std::clamp (p, 0.0, 4095.0));
    return t[i] + (t[i + 1] - t[i]) * (p - i);
}

// A program hot enough for the limiter: a 90 Hz tone and noise, peaks near 3.7.
std::vector<std::vector<double>> hotProgram (unsigned frames)
{
    auto x = sine (2, frames, 90.0, 3.0);
    const auto n = noise (2, frames, 0.7);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < frames; ++i)
            x[c][i] += n[c][i];
    return x;
}

// RMS of the second half of channel 0 (past the filters' start).
double tailRms (const std::vector<std::vector<double>>& y)
{
    double sum = 0.0;
    const std::size_t half = y[0].size() / 2;
    for (std::size_t i = half; i < y[0].size(); ++i)
        sum += y[0][i] * y[0][i];
    return std::sqrt (sum / double (y[0].size() - half));
}
} // namespace

TEST (ZYL0717AnalogTapeTest, AmountZeroPassesTheBlockOnceTheRampsRest)
{
    for (bool oversampled : { false, true })
    {
        SCOPED_TRACE (oversampled);
        TapeStage s (fs, 2, oversampled, 256);
        s.set (Tape::Amount, 1.0f);
        s.run (hotProgram (2048), 256);
        s.set (Tape::Amount, 0.0f);
        s.run (hotProgram (9600), 256); // 200 ms: the 150 ms ramps, the FIR crossfade and roll-off rest

        const auto x = hotProgram (4096);
        const auto y = s.run (x, 256);
        const unsigned latency = oversampled ? s.tape.mSatOversampling->mLatency : 0;
        EXPECT_EQ (latency > 0u, oversampled);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = latency; i < x[c].size(); ++i)
                ASSERT_EQ (y[c][i], x[c][i - latency]) << c << " " << i;
    }
}

TEST (ZYL0717AnalogTapeTest, FirstIdleBlockClearsTheSaturationPathOnce)
{
    TapeStage s (fs, 2, true, 256);
    s.set (Tape::Bias, 0.6f);
    s.run (hotProgram (25600), 256); // past the bias fade-in
    ASSERT_TRUE (s.tape.mSatActive);
    ASSERT_EQ (s.tape.mBias.mFade.mOutput, 1.0);
    ASSERT_LT (*std::min_element (s.tape.mLimiter.mEnvelope.begin(), s.tape.mLimiter.mEnvelope.end()), 1.0);

    // Amount 0: active while the amount ramp moves, then the first idle block resets.
    s.set (Tape::Amount, 0.0f);
    unsigned blocks = 0;
    while (s.tape.mSatActive && blocks < 100)
    {
        s.run (hotProgram (256), 256);
        ++blocks;
    }
    ASSERT_FALSE (s.tape.mSatActive);
    EXPECT_GE (blocks * 256, 7200u - 256); // the amount ramp's 150 ms
    EXPECT_LT (s.tape.mBias.mFade.mOutput, 0.1); // restarted: it fades in again from 0
    EXPECT_TRUE (s.tape.mBias.mFade.isEasing());
    for (double e : s.tape.mLimiter.mEnvelope)
        EXPECT_EQ (e, 1.0);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < s.tape.mTHD.mBuffer.mStride; ++i)
            ASSERT_EQ (s.tape.mTHD.mBuffer.mChannels[c][i], 0.0f);

    // Only once: later idle blocks leave the path alone.
    s.tape.mLimiter.setEnvelopes (0.5);
    s.run (hotProgram (2048), 256);
    for (double e : s.tape.mLimiter.mEnvelope)
        EXPECT_EQ (e, 0.5);
}

TEST (ZYL0717AnalogTapeTest, FullAmountIsInputPlusResidualLimitedRolledOffAndGained)
{
    // Mode 0 at 100 %, Mix 1, bias 0: every ramp lands at once in the first block, so from the first
    // sample the output is (HP(y) + HP(limited branch)) x 10^(outputGainDb / 20) with y the response
    // FIR's output, the branch residual(EQ(y)) and the limiter on y + branch.
    const unsigned n = 256, blocks = 24;
    TapeStage s (fs, 2, false, n);
    const auto x = hotProgram (n * blocks);
    const auto out = s.run (x, n);

    ZYLResetter resetter;
    ZYLFAMEQ<float, double> fir;
    fir.init (n, fs, 2, 8192, false, 1.0);
    std::vector<double> curve (4096);
    for (unsigned i = 0; i < 4096; ++i)
        curve[i] = responseAt (Tape::rv_15ips_fr, i * fs / 8192.0, 1.0);
    fir.calcCurveWithKnownFreqs (curve.data(), 4096);
    ZYLBiquadM<double> eq (2, 4, n, fs, false);
    for (unsigned c = 0; c < 2; ++c)
    {
        eq[c].addCoefsForSpecs (Gen::LowShelf, 45.0, 7.5, 0.5, 0.0, false);
        eq[c].addCoefsForSpecs (Gen::HighShelf, 8000.0, 3.5, 0.5, 0.0, false);
        eq[c].addCoefsForSpecs (Gen::AllPass, 33.27501233294305, 0.0, 0.0, 0.0, false);
        eq[c].addCoefsForSpecs (Gen::Gain, 0.0, -1.0, 0.0, 0.0, false);
    }
    ZYLVSButterworth<double> dryHP (2, n, fs, resetter), wetHP (2, n, fs, resetter);
    dryHP.setFromSpecs (18.0, 4.0);
    wetHP.setFromSpecs (18.0, 4.0);
    ZYL0585DSP::Lmtr<double> limiter (n, fs, 2);
    limiter.mThreshold = 1.659586907437561;
    const double outputGain = std::pow (10.0, 0.4021540284156799 / 20.0);

    ZYLAudioBuffer<double> y (2, n), branch (2, n);
    double smallestGain = 1.0;
    for (unsigned b = 0; b < blocks; ++b)
    {
        for (unsigned c = 0; c < 2; ++c)
            std::copy (x[c].begin() + b * n, x[c].begin() + (b + 1) * n, y.mChannels[c]);
        fir.processInternal (&y, n);
        for (unsigned c = 0; c < 2; ++c)
        {
            std::copy (y.mChannels[c], y.mChannels[c] + n, branch.mChannels[c]);
            eq[c].process (branch.mChannels[c], n);
            for (unsigned i = 0; i < n; ++i)
            {
                branch.mChannels[c][i] = residualAt (Tape::rv_15ips_sat, branch.mChannels[c][i]) + y.mChannels[c][i];
                limiter.mBuffer.mChannels[c][i] = std::abs (branch.mChannels[c][i]);
            }
        }
        limiter.processInternal (n);
        for (unsigned c = 0; c < 2; ++c)
        {
            for (unsigned i = 0; i < n; ++i)
            {
                smallestGain = std::min (smallestGain, limiter.mBuffer.mChannels[c][i]);
                branch.mChannels[c][i] = branch.mChannels[c][i] * limiter.mBuffer.mChannels[c][i] - y.mChannels[c][i];
            }
            dryHP.process (y.mChannels[c], c, n);
            wetHP.process (branch.mChannels[c], c, n);
            for (unsigned i = 0; i < n; ++i)
            {
                const double expected = (y.mChannels[c][i] + branch.mChannels[c][i]) * outputGain;
                ASSERT_NEAR (out[c][b * n + i], expected, 1e-10 * std::max (1.0, std::abs (expected)))
                    << "channel " << c << " sample " << b * n + i;
            }
        }
    }
    EXPECT_LT (smallestGain, 0.9) << "the limiter took part";
}

TEST (ZYL0717AnalogTapeTest, TwoHundredPercentDrivesHotterAndCompensates)
{
    TapeStage s (fs, 2, false, 256);
    s.set (Tape::Amount, 2.0f);
    s.fill (0.0);
    s.vibe (256);

    const double drive = s.tape.mDriveRamp.mOutput;
    EXPECT_NEAR (20.0 * std::log10 (drive), 11.835466977964996, 1e-12);
    EXPECT_NEAR (20.0 * std::log10 (drive * s.tape.mTableInRamp.mOutput), 9.0, 1e-9);
    EXPECT_NEAR (20.0 * std::log10 (s.tape.mWetRamp.mOutput), 2.8354669779649964, 1e-12);
    EXPECT_EQ (s.tape.mAmountRamp.mOutput, 1.0);
    // The curve handed to the FIR: 2.70346093494 x the table's dB.
    for (unsigned i = 0; i < 4096; i += 37)
        ASSERT_NEAR (s.tape.mResponseCurve.data[i],
                     2.70346093494 * responseAt (Tape::rv_15ips_fr, s.tape.mResponseFreqs.data[i], 1.0), 1e-9)
            << i;

    // The output is divided by drive^0.7831943651735348 (9.27 dB): a quiet 1 kHz tone, whose residual
    // is negligible, comes out 11.84 - 9.27 dB louder than at 100 %, less the response's extra
    // 1.70346093494 x -0.10 dB at 1 kHz.
    TapeStage full (fs, 2, false, 256);
    const auto x = sine (2, 24000, 1000.0, 0.01);
    const auto hot = s.run (x, 256), plain = full.run (x, 256);
    const double ratioDb = 20.0 * std::log10 (tailRms (hot) / tailRms (plain));
    EXPECT_NEAR (ratioDb, 11.835466977964996 * (1.0 - 0.7831943651735348) - 1.70346093494 * 0.10, 0.05);
}

TEST (ZYL0717AnalogTapeTest, BiasAddsNoDcToSilenceDuringAndAfterItsFadeIn)
{
    TapeStage s (fs, 2, false, 256);
    s.set (Tape::Bias, 1.0f);
    bool sawBias = false;
    for (int b = 0; b < 120; ++b) // 640 ms: level ramp and fade-in (250 ms each) and beyond
    {
        if (b == 60)
            s.set (Tape::Bias, 0.3f);
        s.fill (0.0);
        s.vibe (256);
        sawBias = sawBias || s.tape.mBiasDc != 0.0;
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < 256; ++i)
                ASSERT_EQ (s.buffer.mChannels[c][i], 0.0) << "block " << b << " channel " << c << " sample " << i;
    }
    EXPECT_TRUE (sawBias);
    EXPECT_FALSE (s.tape.mTrackBiasDc); // settled: one value serves
    EXPECT_DOUBLE_EQ (s.tape.mBiasDc, residualAt (Tape::rv_15ips_sat, double (0.3f)));
}

TEST (ZYL0717AnalogTapeTest, GainReductionRecordChangesNothingAndHoldsOutputOverDry)
{
    TapeStage on (fs, 2, false, 256), off (fs, 2, false, 256);
    on.gr.mEnabled = true;
    const auto x = hotProgram (256 * 12);
    for (unsigned b = 0; b < 12; ++b)
    {
        for (auto* s : { &on, &off })
        {
            for (unsigned c = 0; c < 2; ++c)
                std::copy (x[c].begin() + b * 256, x[c].begin() + (b + 1) * 256, s->buffer.mChannels[c]);
            s->vibe (256);
        }
        bool reduced = false;
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < 256; ++i)
            {
                ASSERT_EQ (on.buffer.mChannels[c][i], off.buffer.mChannels[c][i]);
                // The record compares the stage's sum (before its output gains) with its dry part.
                const double sum = on.tape.mWetOut.mChannels[c][i];
                const double dry = sum - on.tape.mWet.mChannels[c][i];
                const float floor = 1.0000002e-6f;
                const float expected = std::min (std::max (std::abs (float (sum)), floor)
                                                     / std::max (std::abs (float (dry)), floor),
                                                 1.0f);
                const float got = on.gr.mReduction.mChannels[c][i];
                ASSERT_NEAR (got, expected, 2e-4f * std::max (1.0f, expected)) << b << " " << c << " " << i;
                ASSERT_LE (got, 1.0f);
                reduced = reduced || got < 0.9f;
            }
        EXPECT_TRUE (reduced || b <= 2) << b;
    }
}

TEST (ZYL0717AnalogTapeTest, SpeedMovesTheResponseAndRollOffByItsMode)
{
    const struct
    {
        float speedMode;
        double k; // the response scale
    } rows[] { { 0.0f, 2.0 }, { 1.0f, 1.0 }, { 2.0f, 2.0 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.speedMode);
        TapeStage s (fs, 2, false, 256);
        s.set (Tape::Speed, 2.0f);
        s.set (Tape::SpeedMode, row.speedMode);
        s.fill (0.0);
        s.vibe (256);
        for (unsigned i = 0; i < 4096; i += 29)
            ASSERT_NEAR (s.tape.mResponseCurve.data[i],
                         responseAt (Tape::rv_15ips_fr, s.tape.mResponseFreqs.data[i], row.k), 1e-12)
                << i;

        // The roll-off: 18 Hz x k, order 4; an impulse through the stage's dry filter matches a
        // filter set there.
        ZYLResetter resetter;
        ZYLVSButterworth<double> expected (2, 256, fs, resetter);
        expected.setFromSpecs (18.0 * row.k, 4.0);
        std::vector<double> a (256, 0.0), b (256, 0.0);
        a[0] = b[0] = 1.0;
        std::vector<double> a1 (a), b1 (b);
        s.tape.mDryHighPass.process (a.data(), 0, 256);
        s.tape.mDryHighPass.process (a1.data(), 1, 256);
        expected.process (b.data(), 0, 256);
        expected.process (b1.data(), 1, 256);
        for (unsigned i = 0; i < 256; ++i)
            ASSERT_EQ (a[i], b[i]) << i;
    }
}

TEST (ZYL0717AnalogTapeTest, EmptyBlockChangesNothing)
{
    TapeStage s (fs, 2, false, 256), twin (fs, 2, false, 256);
    for (auto* t : { &s, &twin })
    {
        t->set (Tape::Mode, 6.0f);
        t->set (Tape::NoiseLevel, -6.0f);
    }
    s.tape.process_vibe (&s.buffer, s.gr, 0);
    s.tape.processTapeBlock (&s.buffer, s.gr, 0);
    EXPECT_TRUE (s.tape.param (Tape::Mode).changed);
    EXPECT_TRUE (s.tape.mRestartNoise);
    EXPECT_TRUE (s.tape.mRestartRandom);
    EXPECT_EQ (s.tape.mMode, 0);

    const auto x = hotProgram (2048);
    const auto a = s.runBlocks (x, 256);
    const auto b = twin.runBlocks (x, 256);
    EXPECT_EQ (a, b);
    EXPECT_EQ (s.tape.mMode, 6);
}

TEST (ZYL0717AnalogTapeTest, ResetClearsTheSaturationPathTheDryDelayAndTheDropoutFilters)
{
    TapeStage s (96000.0, 2, true, 256);
    s.set (Tape::Mode, 6.0f);
    s.set (Tape::Bias, 0.5f);
    s.run (hotProgram (25600), 256);
    ASSERT_TRUE (s.tape.mDropout.mActive);
    const double walk = s.tape.mDropout.mWalk;
    const int mode = s.tape.mMode;

    s.tape.reset();
    EXPECT_FALSE (s.tape.mSatActive);
    EXPECT_FALSE (s.tape.mDropout.mActive);
    EXPECT_EQ (s.tape.mBias.mFade.mOutput, 0.0);
    for (double e : s.tape.mLimiter.mEnvelope)
        EXPECT_EQ (e, 1.0);
    // Mode, map and walk stay.
    EXPECT_EQ (s.tape.mMode, mode);
    EXPECT_EQ (s.tape.mDropout.mWalk, walk);
    EXPECT_EQ (s.tape.param (Tape::Bias).value, 0.5f);
    // The dry delay holds silence: silence through it stays silent from the first sample.
    ZYLAudioBuffer<double> silence (2, 256);
    s.tape.mSatOversampling->processDry (&silence, 256);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 256; ++i)
            ASSERT_EQ (silence.mChannels[c][i], 0.0);
}

TEST (ZYL0717AnalogTapeTest, OversampledSaturationMatchesTheRateOneForAQuietlyDistortedTone)
{
    // A 1 kHz tone whose harmonics stay far below the converters' band edge: the oversampled stage
    // gives the same output, later by its converter pair's latency, up to the converters' ripple.
    const unsigned n = 512;
    TapeStage plain (96000.0, 2, false, n), raised (96000.0, 2, true, n);
    for (auto* s : { &plain, &raised })
        s->set (Tape::Amount, 1.5f);
    const auto x = sine (2, 48 * n, 1000.0, 0.9, 96000.0);
    const auto a = plain.run (x, n), b = raised.run (x, n);
    const unsigned latency = raised.tape.mSatOversampling->mLatency;
    double signal = 0.0, error = 0.0;
    for (unsigned c = 0; c < 2; ++c)
        for (std::size_t i = 24 * n; i < a[c].size(); ++i)
        {
            signal += a[c][i - latency] * a[c][i - latency];
            const double d = b[c][i] - a[c][i - latency];
            error += d * d;
        }
    EXPECT_LT (10.0 * std::log10 (error / signal), -50.0);
}

TEST (ZYL0717AnalogTapeTest, MovingAmountDesignsTheResponsesAnEagerEqualiserDesigns)
{
    // The stage reads its response curve only when the FIR can take it (not while the FIR crossfades);
    // an equaliser handed the latest curve in every block must design and fade the same FIRs at the
    // same blocks.
    constexpr unsigned n = 256;
    TapeStage s (fs, 2, false, n);
    ZYLFAMEQ<float, double> eager;
    const unsigned taps = s.tape.mResponseEQ.getFreqsLength() * 2;
    eager.init (n, fs, 2, taps, false, 1.0);
    std::vector<double> curve (taps / 2);
    ZYLAudioBuffer<double> silence (2, n);
    const auto x = noise (2, n, 0.3);
    unsigned designs = 0;
    float amount = 0.4f;
    for (int b = 0; b < 80; ++b)
    {
        // A new amount every third block: fades also end in blocks that bring no setting.
        const bool moved = b % 3 == 0;
        if (moved)
        {
            amount = amount >= 1.0f ? 0.4f : amount + 0.03f;
            s.set (Tape::Amount, amount);
        }
        for (unsigned c = 0; c < 2; ++c)
            std::copy (x[c].begin(), x[c].end(), s.buffer.mChannels[c]);
        s.vibe (n);

        if (moved)
        {
            wrapper->vTabi (s.tape.mResponseFreqs.data, Tape::responseEntriesPerHz, 0.0, Tape::rv_15ips_fr,
                            Tape::responseLength, curve.data(), taps / 2);
            wrapper->vsMul (curve.data(), double (amount), curve.data(), taps / 2);
            eager.calcCurveWithKnownFreqs (curve.data(), taps / 2);
        }
        const bool pending = eager.isCurvePending();
        eager.processInternal (&silence, n);
        designs += pending && ! eager.isCurvePending() ? 1u : 0u;

        const auto& fir = s.tape.mResponseEQ;
        ASSERT_EQ (fir.isCrossfading(), eager.isCrossfading()) << "block " << b;
        ASSERT_EQ (fir.crossfade().mOutput, eager.crossfade().mOutput) << "block " << b;
        ASSERT_EQ (std::memcmp (fir.newCoefs().mCoefs.data, eager.newCoefs().mCoefs.data, taps * sizeof (float)), 0)
            << "block " << b;
    }
    EXPECT_GE (designs, 3u) << "fades ended in blocks without a new amount, and the waiting curve came in";
}
