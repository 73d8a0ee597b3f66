// Tests of the tube stage's two switches in its block path: the bypass crossfade (its length, the
// hand-over to the unprocessed input, the reset on going inactive, re-activation) and the mode fade
// (fade-out, the switch in the silent block, fade-in, changes back, the amount law around it).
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
constexpr unsigned n = 256;

/** A stage fed a tone block after block, noise off. */
struct Running
{
    explicit Running (int mode, float amount = 1.0f)
    {
        s.tube.param (Tube::Mode).set (static_cast<float> (mode));
        s.tube.param (Tube::Amount).set (amount);
        s.tube.param (Tube::NoiseLevel).set (-std::numeric_limits<float>::infinity());
    }

    /** One block; input keeps what went in. */
    void block()
    {
        fillTone (buffer, position, n, 0.5);
        input.copyFrom (buffer, n);
        position += n;
        s.process (buffer, gr, n);
    }

    double largestChange() const
    {
        double largest = 0.0;
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < n; ++i)
                largest = std::max (largest, std::abs (buffer.mChannels[c][i] - input.mChannels[c][i]));
        return largest;
    }

    TubeStage s { 48000.0, 2, false, n };
    ZYL0585DSP::CalcGR gr { n, 2 };
    ZYLAudioBuffer<double> buffer { 2, n }, input { 2, n };
    unsigned position = 0;
};

// Runs blocks from the one that takes up a change until the bypass switch has ended; returns the
// samples in which its ramp moved.
unsigned crossfadeSamples (Running& r)
{
    unsigned samples = 0;
    const auto& bypass = r.s.tube.mBypass;
    for (int i = 0; i < 1000; ++i)
    {
        r.block();
        samples += bypass.mRamp.isEasing() ? n : 0;
        if (! bypass.mFading && ! bypass.mRequested)
            break;
    }
    return samples;
}
} // namespace

TEST (ZYL0717AnalogTubeFadesTest, BypassCrossfadeLastsAtLeast250MsAndUntilTheDriveHasLanded)
{
    struct Row
    {
        int mode;
        float amount;
        Tube::Param key;
        float value;
        double ms;
    };
    const Row rows[] {
        { Tube::TubeEL34Hi, 2.0f, Tube::Amount, 0.0f, 300.0 }, // the 3 dB drive ramp takes 300 ms
        { Tube::Tube6L6Lo, 1.0f, Tube::Amount, 0.0f, 250.0 },
        { Tube::Tube5751Lo, 1.5f, Tube::Mix, 0.0f, 250.0 },   // 1.5 dB of drive: 150 ms
        { Tube::Tube12AX7, 2.0f, Tube::Amount, 0.0f, 250.0 }, // its drive takes 150 ms
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE ("mode " + std::to_string (row.mode) + ", " + std::to_string (row.ms) + " ms");
        Running r (row.mode, row.amount);
        for (int i = 0; i < 100; ++i)
            r.block();
        r.s.tube.param (row.key).set (row.value);
        EXPECT_NEAR (crossfadeSamples (r), row.ms * 48.0, n);
        EXPECT_FALSE (r.s.tube.mBypass.mValue);
    }
}

TEST (ZYL0717AnalogTubeFadesTest, InactiveStagePassesTheInputAfterAStepFreeHandOverAndResetsOnce)
{
    Running r (Tube::Tube6L6Med, 2.0f);
    auto& t = r.s.tube;
    for (int i = 0; i < 100; ++i)
        r.block();
    EXPECT_GT (r.largestChange(), 0.01); // colouring

    t.param (Tube::Amount).set (0.0f);
    double lastCrossfadedChange = 1.0;
    do
    {
        r.block();
        lastCrossfadedChange = r.largestChange();
    } while (t.mBypass.mFading || t.mBypass.mRequested);
    EXPECT_LE (lastCrossfadedChange, 1e-12);

    // Inactive: resetVibe once, then the input unchanged.
    r.block();
    EXPECT_FALSE (t.mProcessedSinceReset);
    for (double state : t.mComp.mStates)
        EXPECT_EQ (state, ZYL0717TubeComp::restingEnvelope);
    std::vector<double> zeros (n, 0.0), work = zeros;
    t.mDCBlocker[1].process (work.data(), n);
    EXPECT_EQ (work, zeros);
    EXPECT_EQ (r.largestChange(), 0.0);
    t.mComp.mStates[0] = 0.5;
    for (int i = 0; i < 10; ++i)
    {
        r.block();
        ASSERT_EQ (r.largestChange(), 0.0);
    }
    EXPECT_EQ (t.mComp.mStates[0], 0.5);

    // Re-activation crossfades from the input over at least 250 ms.
    t.param (Tube::Amount).set (1.0f);
    EXPECT_GE (crossfadeSamples (r), 12000u - n);
    EXPECT_TRUE (t.mBypass.mValue);
    EXPECT_TRUE (t.mProcessedSinceReset);
}

TEST (ZYL0717AnalogTubeFadesTest, ModeChangeFadesOutSwitchesInSilenceAndFadesIn)
{
    struct Request
    {
        unsigned block;
        int mode;
    };
    struct Row
    {
        const char* name;
        std::vector<Request> requests;
        int finalMode;
        unsigned switches;
    };
    const Row rows[] {
        // A request during a fade stays pending: one more fade-out and fade-in follow.
        { "one change", { { 10, 6 } }, 6, 1 },
        { "back during the fade-out", { { 10, 6 }, { 13, 3 } }, 3, 2 },
        { "back during the fade-in", { { 10, 6 }, { 21, 3 } }, 3, 2 },
        { "on to 12AX7", { { 10, 6 }, { 12, 8 } }, 8, 2 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        Running r (Tube::Tube6L6Lo);
        auto& t = r.s.tube;
        for (int i = 0; i < 10; ++i)
            r.block();
        unsigned switches = 0, fadeOut = 0, fadeIn = 0;
        unsigned firstRequest = row.requests.front().block;
        bool switched = false;
        for (unsigned block = 10; block < 60; ++block)
        {
            for (const auto& request : row.requests)
                if (request.block == block)
                    t.param (Tube::Mode).set (static_cast<float> (request.mode));
            const double gainBefore = t.mModeFade.mFader.mRamp->mOutput;
            r.block();
            if (t.mModeFade.mSwitchedThisBlock)
            {
                ++switches;
                EXPECT_EQ (gainBefore, 0.0) << "switched while not silent";
                // The new mode is loaded in the switching block.
                const double* primary = t.currentMode() == Tube::TubeEL34Hi  ? Tube::tube_EL34_sat_hi
                                        : t.currentMode() == Tube::Tube6L6Lo ? Tube::tube_6L6_sat
                                                                             : Tube::tube_5151_lo_sat;
                EXPECT_EQ (t.mPrimary, primary);
                if (! switched)
                    fadeOut = (block - firstRequest) * n;
                switched = true;
            }
            else if (switched && switches == 1 && t.mModeFade.mFader.mRamp->isEasing())
            {
                fadeIn += n;
            }
        }
        EXPECT_EQ (switches, row.switches);
        EXPECT_EQ (t.currentMode(), row.finalMode);
        EXPECT_FALSE (t.mModeFade.mFading);
        EXPECT_EQ (t.mModeFade.mFader.mRamp->mOutput, 1.0);
        // 50 ms each way (within a block).
        EXPECT_NEAR (fadeOut, 2400.0, n);
        if (row.switches == 1)
        {
            EXPECT_NEAR (fadeIn, 2400.0, n);
        }
    }
}

TEST (ZYL0717AnalogTubeFadesTest, AmountSetWithAModeChangeLandsWithTheNewModeWithoutRamps)
{
    Running r (Tube::Tube6L6Lo);
    auto& t = r.s.tube;
    for (int i = 0; i < 10; ++i)
        r.block();
    t.param (Tube::Mode).set (static_cast<float> (Tube::Tube6L6Med));
    t.param (Tube::Amount).set (1.5f);
    r.block();
    // Not taken up in the block of the mode change: the old mode fades out at the old amount.
    EXPECT_EQ (t.mInputDrive.mDest, 0.0);
    EXPECT_EQ (t.currentMode(), Tube::Tube6L6Lo);
    while (! t.mModeFade.mSwitchedThisBlock)
        r.block();
    // The switching block lands the new mode's targets at once.
    EXPECT_EQ (t.currentMode(), Tube::Tube6L6Med);
    EXPECT_EQ (t.mInputDrive.mCurrent, 1.5);
    for (const auto* ramp : { &t.mInputDrive, &t.mOutputGain, &t.mWetGain, &t.mBiasDrive })
    {
        EXPECT_FALSE (ramp->isEasing());
        EXPECT_EQ (ramp->mCurrent, ramp->mDest);
    }
    EXPECT_NEAR (t.mOutputGain.mCurrent, 0.2897884249687195 + 0.5 * 0.6429663300514221 - 1.5, 1e-12);
}
