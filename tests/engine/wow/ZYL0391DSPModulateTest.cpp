// The wow engine's modulators against closed forms: the waveforms by shape, their peak depths and
// slopes, the stereo phase, synced rates and the beat lock, the crossfade of sync settings, the glide of
// the free rate in its logarithm, and the depth multiplier.
#include "WowTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace wow_test;

namespace
{
constexpr double wowDepth = 0.484538, flutterDepth = 0.0832993;

double frac(double x)
{
    return x - std::floor(x);
}

/** Rows of mMod collected sub-block by sub-block over frames frames of silence. */
Signal collectModulation(WowRun& r, unsigned frames)
{
    Signal rows(r.channels, std::vector<double>());
    const unsigned m = r.engine.mSubBlock;
    ZYLAudioBuffer<double> buffer(r.channels, m);
    for (unsigned done = 0; done < frames; done += m)
    {
        r.engine.process(&buffer, &buffer, nullptr, m, false);
        for (unsigned c = 0; c < r.channels; ++c)
            rows[c].insert(rows[c].end(), r.engine.mMod.mChannels[c], r.engine.mMod.mChannels[c] + m);
    }
    return rows;
}
} // namespace

TEST(ZYL0391DSPModulateTest, WaveformsFollowTheirClosedFormsOnBothChannels)
{
    // Frame j (from 0) of a new engine is at phase (j + 1) k rate / fs; the second channel adds
    // 1 - sp / 360 cycles to each modulator's phase.
    struct Row
    {
        float shape, flutter, stereo;
        std::function<double(double)> wave;
    };
    const Row rows[] = {
        {0, 0, 0, parabola},
        {50, 0, 180, raisedCosine},
        {100, 50, 90, triangle},
        {28, 100, 180, [](double p) { return 0.44 * parabola(p) + 0.56 * raisedCosine(p); }},
    };
    const double fs = 48000.0, rate = 1.0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "shape " << row.shape << " flutter " << row.flutter);
        WowRun r(fs);
        r.set(P::kA, 100);
        r.set(P::kFa, row.flutter);
        r.set(P::kS, row.shape);
        r.set(P::kSp, row.stereo);
        r.set(P::kWfs, float(rate));
        const Signal mod = collectModulation(r, 48000);
        const double wowPeak = peakDelay(1.0, 1.0, wowDepth, 1.0, fs, rate);
        const double flutterPeak = peakDelay(2.0 * row.flutter / 100.0, 1.0, flutterDepth, 18.0, fs, rate);
        for (unsigned c = 0; c < 2; ++c)
        {
            const double offset = c == 0 ? 0.0 : 1.0 - row.stereo / 360.0;
            for (unsigned j = 0; j < mod[c].size(); j += 7)
            {
                const double t = double(j + 1) / fs;
                const double want = wowPeak * row.wave(frac(t * rate + offset)) +
                                    flutterPeak * row.wave(frac(18.0 * t * rate + offset));
                ASSERT_NEAR(mod[c][j], want, 1e-8 * wowPeak) << "channel " << c << " frame " << j;
            }
        }
    }
}

TEST(ZYL0391DSPModulateTest, TrianglePeaksAtItsDepthAndSlopesByThePitchStep)
{
    // Amount 1, multiplier 1: the delay climbs to |2^(D/12) - 1| fs / (2 k rate) and moves by
    // 2^(D/12) - 1 samples per sample, so the read-back pitch steps by 2^(D/12).
    for (float rate : {0.5f, 4.0f})
    {
        WowRun r(48000.0, 0, 1);
        r.set(P::kA, 100);
        r.set(P::kFa, 0);
        r.set(P::kS, 100);
        r.set(P::kWfs, rate);
        const Signal mod = collectModulation(r, 96000);
        const double step = std::exp2(wowDepth / 12.0) - 1.0;
        double peak = 0.0;
        unsigned atStep = 0, turns = 0;
        for (size_t j = 1; j < mod[0].size(); ++j)
        {
            peak = std::max(peak, mod[0][j]);
            const double slope = mod[0][j] - mod[0][j - 1];
            if (std::abs(std::abs(slope) - step) < 1e-9)
                ++atStep;
            else
                ++turns;
        }
        EXPECT_NEAR(peak, peakDelay(1.0, 1.0, wowDepth, 1.0, 48000.0, rate), 1e-6 * peak) << rate;
        EXPECT_LE(turns, unsigned(2 * 2 * rate + 2)) << rate; // only where the triangle turns
        EXPECT_GT(atStep, 95000u);
    }
}

TEST(ZYL0391DSPModulateTest, StereoPhaseShiftsTheSecondChannel)
{
    // sp = 180: the second channel is the first half a cycle later; 90: a quarter cycle earlier;
    // 0 and 360: the same.
    struct Row
    {
        float stereo;
        int shift; // frames: ch1[j] == ch0[j + shift]
    };
    for (const Row& row : {Row{180, 24000}, Row{90, -12000}, Row{0, 0}, Row{360, 0}})
    {
        WowRun r(48000.0);
        r.set(P::kA, 80);
        r.set(P::kFa, 0);
        r.set(P::kS, 28);
        r.set(P::kSp, row.stereo);
        r.set(P::kWfs, 1.0f);
        const Signal mod = collectModulation(r, 96000);
        for (int j = 12000; j < 60000; j += 11)
        {
            if (row.shift == 0)
                ASSERT_EQ(mod[1][j], mod[0][j]) << row.stereo << " " << j;
            else
                ASSERT_NEAR(mod[1][j], mod[0][j + row.shift], 1e-7) << row.stereo << " " << j;
        }
    }
}

TEST(ZYL0391DSPModulateTest, SyncedRateFromNoteValueAndTempo)
{
    struct Row
    {
        float note, tempo;
        double hz;
    };
    const Row rows[] = {{6, 120, 2.0},   {0, 30, 0.125},  {8, 120, 3.0},
                        {15, 120, 16.0}, {14, 300, 20.0}, {15, 300, 20.0}};
    for (const auto& row : rows)
    {
        WowRun r(48000.0, 0, 1);
        r.set(P::kRm, 1);
        r.set(P::kTs, 0);
        r.set(P::kN, row.note);
        r.set(P::kTmp, row.tempo);
        r.runSilence(256);
        EXPECT_EQ(r.engine.mSyncA.syncOn, 1.0f);
        EXPECT_FLOAT_EQ(r.engine.mSyncA.syncedRate, float(row.hz)) << row.note << " " << row.tempo;
        // The phases then advance at the synced rate, the flutter 18 times as fast.
        const double wow = r.engine.mWowPhase, flutter = r.engine.mFlutterPhase;
        r.runSilence(256);
        EXPECT_NEAR(frac(r.engine.mWowPhase - wow), frac(256.0 * row.hz / 48000.0), 1e-9);
        EXPECT_NEAR(frac(r.engine.mFlutterPhase - flutter), frac(18.0 * 256.0 * row.hz / 48000.0), 1e-9);
    }
}

TEST(ZYL0391DSPModulateTest, BeatLockFollowsTheHostsBeatWhilePlaying)
{
    // Quarter notes at 120 BPM: one wow cycle per beat, so the phase is frac(k x beat) at each
    // sub-block's start; the second sub-block starts 256 frames (0.0106667 beats) later.
    WowRun r(48000.0, 0, 1);
    r.set(P::kRm, 1);
    r.set(P::kTs, 1);
    r.engine.setBeatAndTempo(5.3, 120.0);
    r.engine.setIsPlaying(true);
    r.engine.tick();
    r.run(Signal(1, std::vector<double>(1, 0.0)), 1);
    EXPECT_NEAR(r.engine.mWowPhase, 0.3, 1e-9);
    EXPECT_NEAR(r.engine.mFlutterPhase, frac(18.0 * 5.3), 1e-9);

    r.run(Signal(1, std::vector<double>(512, 0.0)), 512);
    const double beat = 5.3 + 256.0 / 48000.0 * 2.0;
    const double increment = 2.0 / 48000.0;
    EXPECT_NEAR(r.engine.mWowPhase, frac(beat + 255.0 * increment), 1e-9);
    EXPECT_NEAR(r.engine.mFlutterPhase, frac(18.0 * beat + 18.0 * 255.0 * increment), 1e-9);

    // Stopped, the phase runs on freely from where it is.
    r.engine.setIsPlaying(false);
    const double before = r.engine.mWowPhase;
    r.run(Signal(1, std::vector<double>(256, 0.0)), 256);
    EXPECT_NEAR(r.engine.mWowPhase, frac(before + 256.0 * increment), 1e-9);
}

TEST(ZYL0391DSPModulateTest, NewEngineTakesItsSyncSettingsThroughOneCrossfadeAtOnce)
{
    WowRun r(48000.0, 0, 1);
    r.set(P::kRm, 1);
    r.set(P::kN, 8);
    EXPECT_EQ(r.engine.mSyncA.syncOn, 0.0f);
    r.runSilence(256);
    EXPECT_FALSE(r.engine.mSpecsFading);
    EXPECT_EQ(r.engine.mSyncA.syncOn, 1.0f);
    EXPECT_FLOAT_EQ(r.engine.mSyncA.syncedRate, 3.0f);
}

TEST(ZYL0391DSPModulateTest, RateModeChangeCrossfadesFor75MsAndQueuesAFurtherChange)
{
    WowRun r(48000.0, 0, 1);
    r.set(P::kA, 60);
    r.runSilence(9600);
    ASSERT_FALSE(r.engine.mSpecsFading);

    r.set(P::kRm, 1);
    unsigned fading = 0;
    for (int b = 0; b < 30; ++b)
    {
        if (b == 5)
            r.set(P::kN, 8); // during the crossfade: waits for it to end
        r.runSilence(256);
        if (!r.engine.mSpecsFading)
            break;
        ++fading;
        EXPECT_FLOAT_EQ(r.engine.mSyncA.syncOn, 0.0f);
    }
    EXPECT_EQ(fading, 14u); // 3600 frames: the fade reaches 1 in the 15th sub-block, which ends it
    EXPECT_EQ(r.engine.mSyncA.syncOn, 1.0f);
    EXPECT_FLOAT_EQ(r.engine.mSyncA.syncedRate, 2.0f);

    r.runSilence(256);
    EXPECT_TRUE(r.engine.mSpecsFading);
    r.runSilence(3600);
    EXPECT_FALSE(r.engine.mSpecsFading);
    EXPECT_FLOAT_EQ(r.engine.mSyncA.syncedRate, 3.0f);
}

TEST(ZYL0391DSPModulateTest, FreeRateGlidesInItsLogarithm)
{
    // ln 200 in one second, never faster than a quarter of that.
    struct Row
    {
        float to;
        double frames;
    };
    for (const Row& row : {Row{5.5f, std::log(10.0) / std::log(200.0) * 48000.0}, Row{0.6f, 12000.0}})
    {
        WowRun r(48000.0, 0, 1);
        r.runSilence(256);
        r.set(P::kWfs, row.to);
        r.runSilence(256);
        EXPECT_NEAR(double(r.engine.mLogRate.mRampLength), row.frames, 1.0) << row.to;
        // Half-way through the glide the rate is the geometric mean of the two.
        while (r.engine.mLogRate.mRampPos * 2 < r.engine.mLogRate.mRampLength)
            r.runSilence(1);
        EXPECT_NEAR(r.engine.mLogRate.mOutput, std::sqrt(0.55 * row.to), 1e-3 * row.to) << row.to;
        r.runSilence(48000);
        EXPECT_NEAR(r.engine.mLogRate.mOutput, row.to, 1e-6);
    }
}

TEST(ZYL0391DSPModulateTest, DepthMultiplierScalesTheModulation)
{
    auto modulation = [](float am)
    {
        WowRun r(48000.0);
        r.set(P::kA, 70);
        r.set(P::kS, 28);
        r.set(P::kSp, 180);
        r.set(P::kAm, am);
        return collectModulation(r, 4096);
    };
    const Signal base = modulation(0), deep = modulation(8);
    for (unsigned c = 0; c < 2; ++c)
        for (size_t j = 0; j < base[c].size(); ++j)
            ASSERT_NEAR(deep[c][j], 256.0 * base[c][j], 1e-9 * std::abs(256.0 * base[c][j]) + 1e-9) << j;

    // Far deeper than the line holds at the slowest rate: reads stay in the history, output finite.
    WowRun r(48000.0);
    r.set(P::kA, 100);
    r.set(P::kFa, 100);
    r.set(P::kAm, 8);
    r.set(P::kWfs, 0.1f);
    const Signal out = r.run(noise(2, 96000, 2), 512);
    for (const auto& ch : out)
        for (double v : ch)
            ASSERT_TRUE(std::isfinite(v) && std::abs(v) < 1.0) << v; // interpolated noise overshoots a little
}
