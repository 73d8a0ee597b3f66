// Tests of the tape dropouts: modes without dropouts pass untouched and never draw, the static curve,
// depth and severity per mode, the random walk's draws and restart, the smoother's times, the ceiling
// on a steady level, the detector's high-pass and the way out when the mode changes.
#include "engine/tape/TapeStageFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace tape_test;

namespace
{
using Dropout = ZYL0717TapeDropout;
constexpr double fs = 48000.0;

// |x| = amplitude at every sample (alternating at half the rate), which the detector's high-pass
// passes whole: a steady detected level.
void alternating (ZYLAudioBuffer<double>& x, unsigned n, double amplitude)
{
    for (unsigned c = 0; c < x.mNumChannels; ++c)
        for (unsigned i = 0; i < n; ++i)
            x.mChannels[c][i] = i % 2 == 0 ? amplitude : -amplitude;
}

double rms (const std::vector<double>& x, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t i = from; i < x.size(); ++i)
        sum += x[i] * x[i];
    return std::sqrt (sum / double (x.size() - from));
}
} // namespace

TEST (ZYL0717TapeDropoutTest, ModesWithoutDropoutsPassUntouchedAndNeverDraw)
{
    for (int mode : { 0, 1, 2, 3, 9 })
    {
        SCOPED_TRACE (mode);
        TapeStage s (fs, 2, false, 256);
        s.set (Tape::Mode, float (mode));
        s.set (Tape::Amount, 2.0f);
        const std::mt19937 before = s.tape.mDropout.mRandom;
        s.run (noise (2, 4096, 0.5), 256);
        EXPECT_EQ (s.tape.mDropout.mRandom, before);
        EXPECT_EQ (s.tape.mDropout.mWalk, 0.0);
        EXPECT_FALSE (s.tape.mDropout.mActive);

        const auto x = noise (2, 256, 0.5, 3);
        ZYLAudioBuffer<double> block (2, 256);
        for (unsigned c = 0; c < 2; ++c)
            std::copy (x[c].begin(), x[c].end(), block.mChannels[c]);
        s.tape.mDropout.process (&block, 256);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < 256; ++i)
                ASSERT_EQ (block.mChannels[c][i], x[c][i]);
    }
}

TEST (ZYL0717TapeDropoutTest, StaticCurveCases)
{
    // Severity v across C90 Toy's range: T = 15 v - 40, r = v^3 + 1.2.
    for (double v : { 0.2, 0.5, 0.8, 1.0 })
    {
        SCOPED_TRACE (v);
        const double T = 15.0 * v - 40.0, r = v * v * v + 1.2;
        const auto gainDb = [&] (double level) {
            return std::max (Dropout::staticCurve (level, T, r).levelDb - level, -15.0);
        };
        const struct
        {
            double level, gainDb, knee;
        } rows[] { { -6.0, -6.0, 1.0 },
                   { 0.0, -12.0, 1.0 },
                   { -12.0, 0.0, 1.0 },
                   { T, 0.0, 0.0 },
                   { -60.0, std::max (-(T + 60.0) * (r - 1.0), -15.0), 0.0 },
                   { -120.0, -15.0, 0.0 } };
        for (const auto& row : rows)
        {
            EXPECT_NEAR (gainDb (row.level), row.gainDb, 1e-12) << row.level;
            EXPECT_EQ (Dropout::staticCurve (row.level, T, r).knee, row.knee) << row.level;
        }
        // Between T and -12 dB the curve lifts (it lies above the identity), so the makeup is 0.
        for (double level = T; level <= -12.0; level += 0.25)
            ASSERT_GE (Dropout::staticCurve (level, T, r).levelDb, level - 1e-12) << level;
        EXPECT_GE (Dropout::staticCurve (-20.0, T, r).levelDb, -20.0);
    }
}

TEST (ZYL0717TapeDropoutTest, DepthAndSeverityFollowModeAndAmount)
{
    const struct
    {
        int mode;
        float amount;
        double depth, base, span, tLow, tHigh, rLow, rHigh;
    } rows[] { { 4, 1.0f, 0.4, 0.15, 0.1, -37.75, -36.25, 1.203375, 1.215625 },
               { 5, 1.0f, 0.6, 0.3, 0.15, -35.5, -33.25, 1.227, 1.291125 },
               { 6, 1.0f, 1.0, 0.2, 0.8, -37.0, -25.0, 1.208, 2.2 },
               { 6, 0.5f, 0.5, 0.2, 0.8, -37.0, -25.0, 1.208, 2.2 },
               { 4, 2.0f, 0.8, 0.15, 0.1, -37.75, -36.25, 1.203375, 1.215625 },
               { 0, 1.0f, 0.0, 0.0, 0.0, 0, 0, 0, 0 },
               { 3, 2.0f, 0.0, 0.0, 0.0, 0, 0, 0, 0 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (::testing::Message() << "mode " << row.mode << " amount " << row.amount);
        TapeStage s (fs, 2, false, 256);
        s.set (Tape::Mode, float (row.mode));
        s.set (Tape::Amount, row.amount);
        s.fill (0.0);
        s.vibe (256);
        const auto& d = s.tape.mDropout;
        EXPECT_NEAR (d.mDepth.mOutput, row.depth, 1e-7);
        EXPECT_NEAR (d.mBase, row.base, 1e-15);
        EXPECT_NEAR (d.mSpan, row.span, 1e-15);
        if (row.depth == 0.0)
            continue;
        const double vLow = d.mBase, vHigh = d.mBase + d.mSpan;
        EXPECT_NEAR (15.0 * vLow - 40.0, row.tLow, 1e-12);
        EXPECT_NEAR (15.0 * vHigh - 40.0, row.tHigh, 1e-12);
        EXPECT_NEAR (vLow * vLow * vLow + 1.2, row.rLow, 1e-12);
        EXPECT_NEAR (vHigh * vHigh * vHigh + 1.2, row.rHigh, 1e-12);
    }
}

TEST (ZYL0717TapeDropoutTest, WalkDrawsTwoWordsPerSampleAndRepeatsAfterARestart)
{
    ZYLResetter resetter;
    Dropout d (1, fs, 1, resetter);
    d.setUp (1.0f, 1.0, 0.0, 1.0);
    ZYLAudioBuffer<double> x (1, 1);

    std::mt19937 reference;
    reference.seed (4242u);
    d.restart (4242u);
    double walk = 0.0, lowest = 1.0, highest = 0.0;
    std::vector<double> walks;
    for (int i = 0; i < 20000; ++i)
    {
        x.mChannels[0][0] = 0.1;
        d.process (&x, 1);
        const double w1 = reference(), w2 = reference();
        const double u = (w1 + w2 * 4294967296.0) * 5.421010862427522e-20;
        walk = std::min (std::max (walk + (u * 2.0 * (100.0 / fs) - 100.0 / fs), 0.0), 1.0);
        ASSERT_EQ (d.mWalk, walk) << i;
        walks.push_back (d.mWalk);
        lowest = std::min (lowest, walk);
        highest = std::max (highest, walk);
    }
    EXPECT_EQ (d.mRandom, reference);
    EXPECT_EQ (lowest, 0.0);   // it leans on its floor ...
    EXPECT_GT (highest, 0.02); // ... and wanders up

    d.restart (4242u);
    for (int i = 0; i < 20000; ++i)
    {
        d.process (&x, 1);
        ASSERT_EQ (d.mWalk, walks[std::size_t (i)]) << i;
    }
}

TEST (ZYL0717TapeDropoutTest, SmootherSettles98PercentInItsTimes)
{
    // The severity held at v = 0.2 (T = -37 dB, r = 1.208): levels above -12 dB sit at knee 1, levels
    // below T at knee 0. One sample per call, so that the smoother's state is read every sample.
    const struct
    {
        const char* name;
        double from, to; // amplitudes
        double ms;
    } rows[] { { "rise, knee 0", 0.0, 0.001, 1.0 },
               { "rise, knee 1", 0.0, 0.5, 50.0 },
               { "fall, knee 0", 0.001, 0.0001, 15.0 },
               { "fall, knee 1", 0.5, 0.9, 4.0 } };
    const auto target = [] (double amplitude) {
        const double level = 20.0 * std::log10 (amplitude);
        const double db = std::max (Dropout::staticCurve (level, -37.0, 1.208).levelDb - level, -15.0);
        return std::pow (10.0, db / 20.0);
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ZYLResetter resetter;
        Dropout d (1, fs, 1, resetter);
        d.setUp (1.0f, 1.0, 0.2, 0.0);
        ZYLAudioBuffer<double> x (1, 1);
        if (row.from > 0.0)
            for (int i = 0; i < 48000; ++i)
            {
                x.mChannels[0][0] = i % 2 == 0 ? row.from : -row.from;
                d.process (&x, 1);
            }
        const double start = d.mSmoothed[0], end = target (row.to);
        if (row.from > 0.0)
        {
            ASSERT_NEAR (start, target (row.from), 1e-9);
        }
        int samples = 0;
        while (std::abs (d.mSmoothed[0] - end) > 0.02 * std::abs (end - start) && samples < 48000)
        {
            x.mChannels[0][0] = samples % 2 == 0 ? row.to : -row.to;
            d.process (&x, 1);
            ++samples;
        }
        // The detector's own high-pass settles within the first samples of the step.
        EXPECT_NEAR (samples / fs * 1000.0, row.ms, 0.02 * row.ms + 0.05);
    }
}

TEST (ZYL0717TapeDropoutTest, SteadyLoudLevelIsHeldAtMinus12dBAndFirstSamplesRiseFromSilence)
{
    // "C90 Toy" at 100 %.
    ZYLResetter resetter;
    Dropout d (256, fs, 1, resetter);
    d.setUp (1.0f, 1.0, 0.2, 1.0);
    ZYLAudioBuffer<double> x (1, 256);
    std::vector<double> gain;
    for (int b = 0; b < 40; ++b)
    {
        alternating (x, 256, 0.5);
        d.process (&x, 256);
        for (unsigned i = 0; i < 256; ++i)
            gain.push_back (std::abs (x.mChannels[0][i]) / 0.5);
    }
    // The smoother starts at 0: once the gain low-pass has caught up with it (its own state starts
    // at rest, half a millisecond) the output comes up from silence, 98 % of the way by 50 ms.
    const double target = std::pow (10.0, -5.9794 / 20.0);
    EXPECT_LT (*std::min_element (gain.begin(), gain.begin() + 96), 0.05);
    EXPECT_GT (gain[48 * 51], target - 0.02 * target);
    EXPECT_LT (gain[48 * 40], target - 0.02 * target);
    // -6.02 dB in, -12 dB out once settled.
    EXPECT_NEAR (20.0 * std::log10 (0.5 * gain.back()), -12.0, 0.01);
}

TEST (ZYL0717TapeDropoutTest, DetectorReadsBassAbout12dBLow)
{
    ZYLResetter resetter;
    Dropout d (4800, fs, 2, resetter);
    std::vector<double> low (4800), high (4800);
    for (unsigned i = 0; i < 4800; ++i)
    {
        low[i] = std::sin (2.0 * 3.141592653589793 * 40.0 * i / fs);
        high[i] = std::sin (2.0 * 3.141592653589793 * 1000.0 * i / fs);
    }
    d.mDetectorHighPass[0].process (low.data(), 4800);
    d.mDetectorHighPass[1].process (high.data(), 4800);
    EXPECT_NEAR (20.0 * std::log10 (rms (low, 2400) / rms (high, 2400)), -12.0, 0.5);
}

TEST (ZYL0717TapeDropoutTest, LeavingC90ToyEndsTheDropoutsWithin75msThenPasses)
{
    TapeStage s (fs, 2, false, 240);
    s.set (Tape::Mode, 6.0f);
    s.run (noise (2, 9600, 0.3), 240);
    ASSERT_TRUE (s.tape.mDropout.mActive);
    ASSERT_EQ (s.tape.mDropout.mDepth.mOutput, 1.0);

    s.set (Tape::Mode, 0.0f);
    unsigned frames = 0;
    while (s.tape.mDropout.mActive && frames < 48000)
    {
        s.run (noise (2, 240, 0.3, frames), 240);
        frames += 240;
    }
    // 75 ms to depth 0, then the first block at rest clears the filters.
    EXPECT_LE (frames, 3600u + 240u);
    EXPECT_GE (frames, 3600u);
    EXPECT_EQ (s.tape.mDropout.mDepth.mOutput, 0.0);
    const std::mt19937 engine = s.tape.mDropout.mRandom;
    const auto x = noise (2, 240, 0.3, 11);
    ZYLAudioBuffer<double> block (2, 240);
    for (unsigned c = 0; c < 2; ++c)
        std::copy (x[c].begin(), x[c].end(), block.mChannels[c]);
    s.tape.mDropout.process (&block, 240);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 240; ++i)
            ASSERT_EQ (block.mChannels[c][i], x[c][i]);
    EXPECT_EQ (s.tape.mDropout.mRandom, engine);
}
