// Tests of the 12AX7 path of the tube stage's block: the dry term against the drive, the mix with the
// dry copy inside the stage, the bias fade-in that restarts only after construction and resets, and
// the filters that keep their state across resets.
#include "TubeStageFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace tube_test;
using Tube = ZYL0717AnalogTube;

namespace
{
constexpr unsigned n = 480; // 10 ms at 48 kHz

struct TwelveAX7
{
    explicit TwelveAX7 (float amount, float mix = 1.0f)
    {
        s.tube.param (Tube::Mode).set (static_cast<float> (Tube::Tube12AX7));
        s.tube.param (Tube::Amount).set (amount);
        s.tube.param (Tube::Mix).set (mix);
        s.tube.param (Tube::NoiseLevel).set (-std::numeric_limits<float>::infinity());
    }

    void constant (double value)
    {
        for (unsigned c = 0; c < 2; ++c)
            std::fill_n (buffer.mChannels[c], n, value);
        s.process (buffer, gr, n);
    }

    TubeStage s { 48000.0, 2, false, n };
    ZYL0585DSP::CalcGR gr { n, 2 };
    ZYLAudioBuffer<double> buffer { 2, n };
};
} // namespace

TEST (ZYL0717TremTubeProcessTest, DryTermShrinksWithTheDriveAndVanishesAt200Percent)
{
    // A constant input: the curve's part is high-passed away, the dry term (1 - A) x G stays.
    struct Row
    {
        float amount;
        double drive, gain;
    };
    const Row rows[] { { 2.0f, 1.0, std::pow (10.0, -4.534886837 / 20.0) },
                       { 1.0f, 0.25, 0.8112862481693178 },
                       { 0.5f, 0.0625, std::sqrt (0.8112862481693178) } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.amount);
        TwelveAX7 stage (row.amount);
        for (int i = 0; i < 150; ++i)
            stage.constant (0.1);
        EXPECT_NEAR (stage.buffer.mChannels[1][n - 1], (1.0 - row.drive) * 0.1 * row.gain, 1e-7);
    }
}

TEST (ZYL0717TremTubeProcessTest, MixHalfBlendsTheProcessedSignalWithTheDryCopyInsideTheStage)
{
    TwelveAX7 full (1.4f), half (1.4f, 0.5f);
    for (unsigned block = 0; block < 60; ++block)
    {
        fillTone (full.buffer, block * n, n, 0.7);
        half.buffer.copyFrom (full.buffer, n);
        const ZYLAudioBuffer<double> input = full.buffer;
        full.s.process (full.buffer, full.gr, n);
        half.s.process (half.buffer, half.gr, n);
        if (block < 40) // the level ramp and the bias fade-in at rest
            continue;
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < n; ++i)
                ASSERT_NEAR (half.buffer.mChannels[c][i], 0.5 * (input.mChannels[c][i] + full.buffer.mChannels[c][i]),
                             1e-12);
    }
}

TEST (ZYL0717TremTubeProcessTest, BiasFadesInOnlyAfterConstructionOrResetAndFollowsTheBiasInEveryMode)
{
    TubeStage s (48000.0, 2, false, n);
    auto& t = s.tube;
    auto& bias = t.mTremTube.mBias;
    ZYL0585DSP::CalcGR gr (n, 2);
    ZYLAudioBuffer<double> buffer (2, n);
    t.param (Tube::Bias).set (1.0f);
    unsigned position = 0;
    const auto block = [&] {
        fillTone (buffer, position, n, 0.3);
        position += n;
        s.process (buffer, gr, n);
    };
    // Samples processed in 12AX7 until the fade-in has arrived.
    const auto fadeInSamples = [&] {
        unsigned samples = 0;
        for (int i = 0; i < 100 && bias.mFade.mOutput < 1.0; ++i)
        {
            block();
            samples += t.currentMode() == Tube::Tube12AX7 ? n : 0;
        }
        return samples;
    };
    const auto switchTo = [&] (int mode) {
        t.param (Tube::Mode).set (static_cast<float> (mode));
        do
            block();
        while (t.mModeFade.mFading || t.mModeFade.mRequested);
    };

    // In another mode the 12AX7 level takes the bias value but nothing of it moves.
    for (int i = 0; i < 50; ++i)
        block();
    EXPECT_EQ (bias.mLevel.mDest, 1.0);
    EXPECT_EQ (bias.mLevel.mCurrent, 0.0);
    EXPECT_EQ (bias.mFade.mCurrent, 0.0);

    // The first 250 ms in 12AX7 after construction fade the offset in (the fade-in block counts).
    t.param (Tube::Mode).set (static_cast<float> (Tube::Tube12AX7));
    EXPECT_NEAR (fadeInSamples(), 12000.0, n);

    // A mode change away and back does not restart it.
    switchTo (Tube::Tube5751Hi);
    switchTo (Tube::Tube12AX7);
    EXPECT_EQ (bias.mFade.mOutput, 1.0);
    EXPECT_FALSE (bias.mFade.isEasing());

    // A reset does, in 12AX7 blocks only.
    t.param (Tube::Bias).set (0.3f);
    switchTo (Tube::Tube6L6Hi);
    EXPECT_EQ (bias.mLevel.mDest, 0.3f);
    t.resetVibe();
    for (int i = 0; i < 30; ++i)
        block();
    EXPECT_EQ (bias.mFade.mCurrent, 0.0);
    t.param (Tube::Mode).set (static_cast<float> (Tube::Tube12AX7));
    EXPECT_NEAR (fadeInSamples(), 12000.0, n);
}

TEST (ZYL0717TremTubeProcessTest, FiltersKeepTheirStateAcrossAReset)
{
    TwelveAX7 stage (1.0f);
    auto& trem = stage.s.tube.mTremTube;
    stage.s.tube.param (Tube::Bias).set (0.8f);
    for (unsigned block = 0; block < 20; ++block)
    {
        fillTone (stage.buffer, block * n, n, 0.7);
        stage.s.process (stage.buffer, stage.gr, n);
    }
    stage.s.tube.resetVibe();
    const std::vector<double> zeros (8, 0.0);
    for (auto* filter : { &trem.mBandSplit[0], &trem.mDCFilter[1], &trem.mBiasCompensation })
    {
        auto work = zeros;
        filter->process (work.data(), 8);
        EXPECT_NE (work, zeros); // still ringing out what it saw
    }
}
