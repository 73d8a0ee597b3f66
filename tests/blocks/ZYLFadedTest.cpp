// Tests of the faded switch: the first switch at once, fade-out, switch at silence and fade-in with
// the square-root gain, late requests, and no step in the output at any switch after the first.
#include "dsp/blocks/ZYLFaded.h"

#include "KernelSetLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <tuple>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr double sineHz = 440.0;
const double sineStep = 2.0 * M_PI * sineHz / fs; // the sine's own largest sample-to-sample step

double sine (long i) { return std::sin (sineStep * static_cast<double> (i)); }

double largestJump (const std::vector<float>& x, size_t from = 1)
{
    double jump = 0;
    for (size_t i = std::max<size_t> (from, 1); i < x.size(); ++i)
        jump = std::max (jump, std::abs (static_cast<double> (x[i]) - x[i - 1]));
    return jump;
}

// An owner of a faded switch: the value selects the signal, the fade gain scales it.
struct FadedOwner
{
    FadedOwner (unsigned maxBlock) : fade (maxBlock, fs)
    {
        fade.setTiming (50.0);
        fade.mFader.mRamp->addPostEaseFunction (ZYLEasingFloat<double>::SquareRoot);
        fade.forceRequest (0);
    }

    double signal (int value, long t) const
    {
        return value == 0 ? sine (t) : value == 1 ? -0.5 * sine (t) : 0.8 * std::cos (sineStep * t);
    }

    void block (unsigned n)
    {
        fade.step (n);
        std::vector<double> x (n);
        for (unsigned i = 0; i < n; ++i)
            x[i] = signal (fade.mValue, t + i);
        fade.applyGain (x.data(), n);
        out.insert (out.end(), x.begin(), x.end());
        switchedBlocks += fade.mSwitchedThisBlock ? 1 : 0;
        t += n;
    }

    ZYLFaded<double, int> fade;
    std::vector<double> out;
    long t = 0;
    int switchedBlocks = 0;
};
} // namespace

TEST (ZYLFaded, FirstRequestSwitchesAtOnceAtFullGain)
{
    FadedOwner owner (256);
    owner.fade.forceRequest (2);
    owner.block (256);
    EXPECT_EQ (owner.fade.mValue, 2);
    EXPECT_TRUE (owner.fade.mSwitchedThisBlock);
    EXPECT_FALSE (owner.fade.mFading);
    EXPECT_EQ (owner.fade.mFader.mState, ZYLFadeInFadeOut<double>::Full);
    for (unsigned i = 0; i < 256; ++i)
        ASSERT_EQ (owner.out[i], owner.signal (2, i));
}

TEST (ZYLFaded, LaterRequestFadesOutSwitchesAtSilenceAndFadesIn)
{
    FadedOwner owner (240);
    owner.block (240);
    ASSERT_EQ (owner.switchedBlocks, 1);
    owner.switchedBlocks = 0;

    owner.fade.request (1);
    std::vector<double> gains;
    std::vector<int> values;
    for (int b = 0; b < 30; ++b)
    {
        owner.block (240);
        const auto& ramp = *owner.fade.mFader.mRamp;
        gains.insert (gains.end(), ramp.mBuffer.data, ramp.mBuffer.data + 240);
        values.push_back (owner.fade.mValue);
    }
    EXPECT_EQ (owner.switchedBlocks, 1);

    // 50 ms down (2400 samples), the switch in the next block, 50 ms up.
    size_t silentAt = 0;
    while (silentAt < gains.size() && gains[silentAt] > 0.0)
        ++silentAt;
    EXPECT_EQ (silentAt, 2399u);
    EXPECT_EQ (values[9], 0);
    EXPECT_EQ (values[10], 1);
    EXPECT_NEAR (gains[2400 + 240 + 2399], 1.0, 1e-12);
    EXPECT_FALSE (owner.fade.mFading);

    // The gain is the square root of the S-shaped ramp: halfway down, the ramp is at one half.
    EXPECT_NEAR (gains[1199], std::sqrt (0.5), 1e-6);
    for (size_t i = 1; i < 2400; ++i)
        ASSERT_LE (gains[i], gains[i - 1]);
}

TEST (ZYLFaded, RequestWhileFadingOutChangesOnlyTheTarget)
{
    FadedOwner owner (240);
    owner.block (240);
    owner.fade.request (1);
    owner.block (240);
    owner.block (240);
    owner.fade.request (2); // fading out: the switch at silence takes the latest target
    EXPECT_EQ (owner.fade.mValue, 0);
    int switchedTo = -1;
    for (int b = 0; b < 20 && switchedTo < 0; ++b)
    {
        owner.block (240);
        if (owner.fade.mSwitchedThisBlock)
            switchedTo = owner.fade.mValue;
    }
    EXPECT_EQ (switchedTo, 2);
    // The request stays pending: one more fade follows once this one is over.
    EXPECT_TRUE (owner.fade.mRequested);
}

TEST (ZYLFaded, NoStepAtAnySwitchAfterTheFirst)
{
    blocks_test::forEachKernelSet ([&] (const std::string&) {
        FadedOwner owner (200);
        for (int b = 0; b < 150; ++b)
        {
            if (b == 2)
                owner.fade.request (1);
            if (b == 14)
                owner.fade.request (2);
            if (b == 16)
                owner.fade.request (0); // during the fade-out
            if (b == 70)
                owner.fade.request (1);
            if (b == 75)
                owner.fade.request (2); // during the fade-in
            owner.block (200);
        }
        EXPECT_GE (owner.switchedBlocks, 4);
        std::vector<float> out (owner.out.begin(), owner.out.end());
        // The gain changes by at most about 1.7 / 2400 per sample on top of the sine's own step.
        EXPECT_LT (largestJump (out), sineStep + 0.002);
    });
}

TEST (ZYLFaded, SwitchesEnumerationsAndTuplesOfThem)
{
    enum class Order { TubeThenTape, TapeThenTube };
    enum class Position { Pre, Post, Sat };
    using Routing = std::tuple<Order, Position>;

    ZYLFaded<double, Routing> routing (64, fs);
    routing.setTiming (50.0);
    routing.mFader.mRamp->addPostEaseFunction (ZYLEasingFloat<double>::SquareRoot);
    routing.forceRequest ({ Order::TubeThenTape, Position::Post });
    routing.step (64);
    EXPECT_EQ (routing.mValue, Routing (Order::TubeThenTape, Position::Post));

    // Requesting the value in force does nothing; a different tuple fades out and in.
    routing.request ({ Order::TubeThenTape, Position::Post });
    EXPECT_FALSE (routing.mRequested);
    routing.request ({ Order::TapeThenTube, Position::Post });
    int blocks = 0;
    do
    {
        routing.step (64);
        ++blocks;
    } while (! routing.mSwitchedThisBlock && blocks < 100);
    // 2400 samples of fade-out end in block 38; the switch at silence comes in the next one.
    EXPECT_EQ (blocks, 39);
    EXPECT_EQ (routing.mValue, Routing (Order::TapeThenTube, Position::Post));

    ZYLFaded<double, Position> mode (64, fs, 1);
    EXPECT_EQ (mode.mValue, Position::Pre);
    EXPECT_EQ (mode.mTimingMs, 100.0);
    mode.setTiming (0.0);
    EXPECT_EQ (mode.mFader.mRamp->mRate, std::numeric_limits<double>::infinity());
}
