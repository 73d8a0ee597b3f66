// Tests of the smoothed value: ramp lengths, the slope-continuous cubic, mid-ramp changes and their
// guards, bounds, jump mode and the resetter, the post-ease chain and the equal-power crossfade.
#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLEasingFloat.h"

#include "KernelSetLoop.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace
{
constexpr double fs = 48000.0;

// Renders blocks of n until the ramp rests, collecting every sample.
template <typename T>
std::vector<T> renderUntilRest (ZYLEasingFloat<T>& ramp, unsigned n, int maxBlocks = 1000)
{
    std::vector<T> out;
    for (int b = 0; b < maxBlocks; ++b)
    {
        ramp.vRamp (n);
        if (! ramp.mIsEasing)
            break;
        out.insert (out.end(), ramp.mBuffer.data, ramp.mBuffer.data + n);
    }
    return out;
}
} // namespace

TEST (ZYLEasingFloat, RampLengthsFollowRateAndShortestRamp)
{
    struct Case { double timingMs; double from; double to; unsigned expected; };
    const Case cases[] = {
        { 100, 0.0, 1.0, 4800 },  { 100, 0.0, 0.01, 1200 }, { 100, 0.0, 0.3, 1440 },
        { 100, 1.0, 0.7, 1440 },  { 50, 0.0, 1.0, 2400 },   { 50, 0.2, 0.21, 600 },
        { 50, 0.5, 0.0, 1200 },
    };
    for (const auto& c : cases)
    {
        ZYLEasingFloat<double> ramp (256, fs);
        if (c.timingMs == 100)
        {
            EXPECT_DOUBLE_EQ (ramp.mRate, 10.0 / fs);
        }
        ramp.mRate = 1000.0 / (c.timingMs * fs);
        ramp.setToJumpToNext();
        ramp.setDestWithMinPerc (c.from);
        ramp.vRamp (256);
        ramp.setDestWithMinPerc (c.to);
        EXPECT_EQ (ramp.mRampLength, c.expected) << c.timingMs << " ms, " << c.from << " -> " << c.to;

        // The samples rendered until the value rests are exactly the ramp's length (rounded up to
        // whole blocks of 16).
        ZYLEasingFloat<float> f (16, fs);
        f.mRate = static_cast<float> (1000.0 / (c.timingMs * fs));
        f.setToJumpToNext();
        f.setDestWithMinPerc (static_cast<float> (c.from));
        f.vRamp (16);
        f.setDestWithMinPerc (static_cast<float> (c.to));
        const auto samples = renderUntilRest (f, 16);
        EXPECT_EQ (samples.size(), (c.expected + 15) / 16 * 16);
        EXPECT_EQ (f.mCurrent, static_cast<float> (c.to));
    }
}

TEST (ZYLEasingFloat, RampFromRestIsASmoothS)
{
    blocks_test::forEachKernelSet ([&] (const std::string&) {
        ZYLEasingFloat<double> ramp (512, fs);
        ramp.setDestWithMinPerc (1.0);
        ASSERT_EQ (ramp.mRampLength, 4800u);
        const auto x = renderUntilRest (ramp, 512);
        ASSERT_GE (x.size(), 4800u);

        const double average = 1.0 / 4800.0;
        EXPECT_GT (x[0], 0.0);
        EXPECT_LT (x[0], average);
        // Monotone, steepest in the middle, flat at the end.
        double largest = 0;
        for (size_t i = 1; i < 4800; ++i)
        {
            EXPECT_GE (x[i], x[i - 1]);
            largest = std::max (largest, x[i] - x[i - 1]);
        }
        EXPECT_NEAR (largest, 1.5 * average, 1e-6);
        EXPECT_LT (x[4799] - x[4798], average * 1e-3);
        EXPECT_NEAR (x[4799], 1.0, 1e-12);
        for (size_t i = 4800; i < x.size(); ++i)
            EXPECT_EQ (x[i], 1.0);
        EXPECT_EQ (ramp.mCurrent, 1.0);
        EXPECT_EQ (ramp.mOutput, 1.0);
    });
}

TEST (ZYLEasingFloat, ChangeInMidRampBendsWithoutStepOrOvershoot)
{
    ZYLEasingFloat<double> ramp (480, fs);
    ramp.setDestWithMinPerc (1.0);
    std::vector<double> x;
    for (int b = 0; b < 5; ++b) // 2400 samples: halfway
    {
        ramp.vRamp (480);
        x.insert (x.end(), ramp.mBuffer.data, ramp.mBuffer.data + 480);
    }
    const double slopeBefore = x[2399] - x[2398];
    ramp.setDestWithMinPerc (0.0);
    EXPECT_TRUE (ramp.mHasCeilingGuard);
    EXPECT_EQ (ramp.mCeilingGuard, 1.0);
    const auto after = renderUntilRest (ramp, 480);
    x.insert (x.end(), after.begin(), after.end());

    // The first sample after the change continues the old slope (no corner), then turns down.
    EXPECT_NEAR (x[2400] - x[2399], slopeBefore, slopeBefore * 0.01);
    EXPECT_GT (x[2400], x[2399]);
    double peak = 0, largestStep = 0, largestBend = 0;
    for (size_t i = 1; i < x.size(); ++i)
    {
        peak = std::max (peak, x[i]);
        largestStep = std::max (largestStep, std::abs (x[i] - x[i - 1]));
        if (i >= 2)
            largestBend = std::max (largestBend, std::abs (x[i] - 2 * x[i - 1] + x[i - 2]));
    }
    EXPECT_LE (peak, 1.0);
    EXPECT_LT (largestStep, 2.0 / 4800.0);
    // A corner would bend by the order of one step; the cubic bends a few millionths of it.
    EXPECT_LT (largestBend, 1e-5);
    EXPECT_EQ (ramp.mCurrent, 0.0);
}

TEST (ZYLEasingFloat, BoundsHoldWhateverTheSlope)
{
    blocks_test::forEachKernelSet ([&] (const std::string&) {
        ZYLEasingFloat<double> ramp (64, fs);
        ramp.mLowerBound = 0.0;
        ramp.mHasLowerBound = true;
        ramp.mUpperBound = 1.0;
        ramp.mHasUpperBound = true;
        ramp.mRate = 1000.0 / (5.0 * fs);
        // Reverse at the steepest point, repeatedly, so the cubic wants to overshoot both ends.
        double lo = 0, hi = 0;
        for (int round = 0; round < 20; ++round)
        {
            ramp.setDestWithMinPerc (round % 2 == 0 ? 1.0 : 0.0);
            for (int b = 0; b < 2; ++b)
            {
                ramp.vRamp (64);
                for (int i = 0; i < 64; ++i)
                {
                    lo = std::min (lo, ramp.mBuffer.data[i]);
                    hi = std::max (hi, ramp.mBuffer.data[i]);
                }
            }
        }
        EXPECT_GE (lo, 0.0);
        EXPECT_LE (hi, 1.0);
    });
}

TEST (ZYLEasingFloat, SameValueEndsAndSameDestinationReplans)
{
    ZYLEasingFloat<double> ramp (100, fs);
    ramp.setDestWithMinPerc (1.0);
    ramp.vRamp (100);
    const double reached = ramp.mCurrent;
    ramp.setDestWithMinPerc (reached);
    EXPECT_FALSE (ramp.mIsEasing);
    ramp.vRamp (100);
    EXPECT_EQ (ramp.mBuffer.data[99], reached);

    ZYLEasingFloat<double> again (100, fs);
    again.setDestWithMinPerc (0.01); // the shortest ramp: 1200 samples
    again.vRamp (100);
    again.vRamp (100);
    again.setDestWithMinPerc (0.01); // re-planned from here: 1200 more
    EXPECT_EQ (again.mRampLength, 1200u);
    EXPECT_EQ (again.mRampPos, 0u);
}

TEST (ZYLEasingFloat, JumpModeAndTheResetter)
{
    ZYLResetter resetter;
    ZYLEasingFloat<double> a (32, fs, resetter), b (32, fs, resetter);
    EXPECT_EQ (resetter.size(), 2u);

    a.setDestWithMinPerc (0.75);
    EXPECT_FALSE (a.isEasing());
    EXPECT_EQ (a.mOutput, 0.75);
    a.vRamp (32);
    EXPECT_EQ (a.mBuffer.data[0], 0.75);
    EXPECT_FALSE (a.mJumpToNext);

    a.setDestWithMinPerc (0.25); // ramps now
    EXPECT_TRUE (a.isEasing());
    a.vRamp (32);

    resetter.reset();
    EXPECT_TRUE (a.mJumpToNext);
    EXPECT_TRUE (b.mJumpToNext);
    a.setDestWithMinPerc (-3.0);
    EXPECT_FALSE (a.isEasing());
    EXPECT_EQ (a.mOutput, -3.0);
    EXPECT_TRUE (a.mChanged);

    // An infinite rate lands every destination at once.
    ZYLEasingFloat<float> instant (8, fs);
    instant.mRate = INFINITY;
    instant.setDestWithMinPerc (0.5f);
    EXPECT_EQ (instant.mOutput, 0.5f);
    EXPECT_FALSE (instant.isEasing());
}

TEST (ZYLEasingFloat, ResetterSkipsEmptyCallbacks)
{
    ZYLResetter resetter;
    int calls = 0;
    resetter.addCallback ({});
    resetter.addCallback ([&] { ++calls; });
    resetter.mCallbacks.push_back (std::function<void()> {});
    EXPECT_NO_THROW (resetter.reset());
    EXPECT_EQ (calls, 1);
}

TEST (ZYLEasingFloat, IsEasingLastsThroughTheCompletingBlock)
{
    ZYLEasingFloat<double> ramp (1000, fs);
    ramp.setDestWithMinPerc (0.01); // 1200 samples
    ramp.vRamp (1000);
    EXPECT_TRUE (ramp.isEasing());
    EXPECT_LT (ramp.mCurrent, 0.01);
    ramp.vRamp (1000); // completes at sample 200, the tail holds the destination
    EXPECT_TRUE (ramp.isEasing());
    for (int i = 200; i < 1000; ++i)
        ASSERT_NEAR (ramp.mBuffer.data[i], 0.01, 1e-17);
    EXPECT_EQ (ramp.mCurrent, 0.01);
    ramp.vRamp (1000);
    EXPECT_FALSE (ramp.isEasing());

    // A zero-length block renders nothing and moves nothing.
    ramp.setDestWithMinPerc (0.5);
    const auto pos = ramp.mRampPos;
    const double current = ramp.mCurrent;
    ramp.vRamp (0);
    EXPECT_EQ (ramp.mRampPos, pos);
    EXPECT_EQ (ramp.mCurrent, current);
    EXPECT_TRUE (ramp.isEasing());
}

TEST (ZYLEasingFloat, PostEaseFunctionsAtRestAndWhileEasing)
{
    struct Case
    {
        ZYLEasingFloat<double>::FuncType code;
        double x;
        std::function<double (double)> f;
    };
    const Case cases[] = {
        { ZYLEasingFloat<double>::DecibelsToGain, -6.0, [] (double v) { return std::pow (10.0, v / 20.0); } },
        { ZYLEasingFloat<double>::Exp, 0.5, [] (double v) { return std::exp (v); } },
        { ZYLEasingFloat<double>::Abs, -0.3, [] (double v) { return std::abs (v); } },
        { ZYLEasingFloat<double>::Square, 0.7, [] (double v) { return v * v; } },
        { ZYLEasingFloat<double>::SquareRoot, 0.49, [] (double v) { return std::sqrt (v); } },
        { ZYLEasingFloat<double>::CubeRoot, 0.2, [] (double v) { return std::cbrt (v); } },
        { ZYLEasingFloat<double>::FourthRoot, 0.3, [] (double v) { return std::pow (v, 0.25); } },
        { ZYLEasingFloat<double>::OneMinus, 0.2, [] (double v) { return 1.0 - v; } },
        { ZYLEasingFloat<double>::Log, 2.0, [] (double v) { return std::log (v); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("code " + std::to_string (c.code));
        ZYLEasingFloat<double> ramp (64, fs);
        ramp.addPostEaseFunction (c.code);
        ramp.setToJumpToNext();
        ramp.setDestWithMinPerc (c.x);
        ramp.vRamp (64);
        EXPECT_FALSE (ramp.isEasing());
        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR (ramp.mBuffer.data[i], c.f (c.x), 1e-14);

        // While easing, every sample is the function of the ramp's own value.
        ZYLEasingFloat<double> plain (64, fs);
        plain.setToJumpToNext();
        plain.setDestWithMinPerc (c.x);
        plain.vRamp (64);
        plain.setDestWithMinPerc (c.x * 1.5);
        ramp.setDestWithMinPerc (c.x * 1.5);
        plain.vRamp (64);
        ramp.vRamp (64);
        ASSERT_TRUE (ramp.isEasing());
        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR (ramp.mBuffer.data[i], c.f (plain.mBuffer.data[i]), 1e-13);
        EXPECT_EQ (ramp.mOutput, ramp.mBuffer.data[63]);
    }

    // Given value: -6 dB through code 0.
    ZYLEasingFloat<double> db (16, fs);
    db.addPostEaseFunction (ZYLEasingFloat<double>::DecibelsToGain);
    db.setToJumpToNext();
    db.setDestWithMinPerc (-6.0);
    db.vRamp (16);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (db.mBuffer.data[i], 0.5011872336272722, 1e-15);

    // Negative values under the root functions give NaN in both forms.
    ZYLEasingFloat<double> neg (4, fs);
    neg.addPostEaseFunction (ZYLEasingFloat<double>::CubeRoot);
    neg.setToJumpToNext();
    neg.setDestWithMinPerc (-8.0);
    EXPECT_TRUE (std::isnan (neg.mOutput));
}

TEST (ZYLEasingFloat, OperandRampsCombinePerSample)
{
    ZYLEasingFloat<double> gain (64, fs), x (64, fs);
    gain.setToJumpToNext();
    gain.setDestWithMinPerc (2.0);
    x.setToJumpToNext();
    x.setDestWithMinPerc (3.0);
    x.addPostEaseFunction (ZYLEasingFloat<double>::TimesOperand, &gain);
    // A null operand or a direct cycle is ignored.
    x.addPostEaseFunction (ZYLEasingFloat<double>::DividedByOperand, nullptr);
    gain.addPostEaseFunction (ZYLEasingFloat<double>::TimesOperand, &x);
    EXPECT_EQ (x.mChain.size(), 1u);
    EXPECT_TRUE (gain.mChain.empty());

    gain.vRamp (64);
    x.vRamp (64);
    EXPECT_EQ (x.mOutput, 6.0);

    gain.setDestWithMinPerc (4.0);
    EXPECT_TRUE (x.isEasing()); // at rest itself, but its operand moves
    gain.vRamp (64);
    x.vRamp (64);
    for (int i = 0; i < 64; ++i)
        ASSERT_DOUBLE_EQ (x.mBuffer.data[i], 3.0 * gain.mBuffer.data[i]);
    EXPECT_GT (x.mBuffer.data[63], 6.0);

    struct Case { ZYLEasingFloat<double>::FuncTypeWithOperand code; double expected; };
    for (auto c : { Case { ZYLEasingFloat<double>::DividedByOperand, 1.5 / 2.0 },
                    Case { ZYLEasingFloat<double>::PowerOfOperand, std::pow (1.5, 2.0) },
                    Case { ZYLEasingFloat<double>::OperandToPower, std::pow (2.0, 1.5) } })
    {
        ZYLEasingFloat<double> o (8, fs), v (8, fs);
        o.setToJumpToNext();
        o.setDestWithMinPerc (2.0);
        v.setToJumpToNext();
        v.setDestWithMinPerc (1.5);
        v.addPostEaseFunction (c.code, &o);
        o.vRamp (8);
        v.vRamp (8);
        EXPECT_DOUBLE_EQ (v.mOutput, c.expected) << "code " << c.code;
    }
}

TEST (ZYLEasingFloat, EasesWhileAnOperandOfItsOperandMoves)
{
    // x times o, o times p: x rests itself, but while p moves so do o's and x's outputs; whichever
    // link of the chain was made first.
    for (const bool innerLinkFirst : { true, false })
    {
        SCOPED_TRACE (innerLinkFirst ? "o takes p first" : "x takes o first");
        ZYLEasingFloat<double> p (16, fs), o (16, fs), x (16, fs);
        if (innerLinkFirst)
            o.addPostEaseFunction (ZYLEasingFloat<double>::TimesOperand, &p);
        x.addPostEaseFunction (ZYLEasingFloat<double>::TimesOperand, &o);
        if (! innerLinkFirst)
            o.addPostEaseFunction (ZYLEasingFloat<double>::TimesOperand, &p);
        p.jumpTo (2.0);
        o.jumpTo (3.0);
        x.jumpTo (4.0);
        auto render = [&] { p.vRamp (16); o.vRamp (16); x.vRamp (16); };
        render();
        EXPECT_FALSE (x.isEasing());
        EXPECT_EQ (x.mOutput, 24.0);

        p.setDestWithMinPerc (5.0);
        EXPECT_TRUE (o.isEasing());
        EXPECT_TRUE (x.isEasing());
        render();
        EXPECT_GT (x.mBuffer.data[15], x.mBuffer.data[0]);
        for (int block = 0; block < 2000 && p.isEasing(); ++block)
            render();
        render();
        EXPECT_FALSE (x.isEasing());
        EXPECT_EQ (x.mOutput, 60.0);
    }
}

TEST (ZYLEasingFloat, ChainAtRestFollowsEveryChangeOfItsValueAndOperands)
{
    // x rests while its chain's inputs change in every way a kept result could miss: its own value,
    // the operand's value alone, the sign of a zero operand, and an operand that eased and settled.
    ZYLEasingFloat<double> o (16, fs), x (16, fs);
    x.addPostEaseFunction (ZYLEasingFloat<double>::DecibelsToGain);
    x.addPostEaseFunction (ZYLEasingFloat<double>::DividedByOperand, &o);
    auto expected = [] (double db, double by) { return std::exp (db * 0.11512925464970228) / by; };
    auto bits = [] (double v) { return std::bit_cast<std::uint64_t> (v); };

    struct Step { double x; double o; };
    const Step steps[] = { { -6.0, 2.0 }, { -6.0, 2.0 }, { -6.0, 4.0 }, { -3.0, 4.0 }, { -3.0, 0.0 },
                           { -3.0, -0.0 }, { -3.0, -0.0 }, { -3.0, 0.0 }, { -6.0, 2.0 } };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (std::to_string (s.x) + " / " + std::to_string (s.o));
        o.setToJumpToNext();
        o.setDestWithMinPerc (s.o);
        x.setToJumpToNext();
        x.setDestWithMinPerc (s.x);
        for (int block = 0; block < 2; ++block)
        {
            o.vRamp (16);
            x.vRamp (16);
            ASSERT_FALSE (x.isEasing());
            EXPECT_EQ (bits (x.mOutput), bits (expected (s.x, s.o)));
            EXPECT_EQ (x.mBuffer.data[15], x.mOutput);
        }
    }

    // The operand eases to a new value and settles while x rests.
    o.setDestWithMinPerc (5.0);
    ASSERT_TRUE (x.isEasing());
    for (int block = 0; block < 1000 && o.isEasing(); ++block)
    {
        o.vRamp (16);
        x.vRamp (16);
    }
    o.vRamp (16);
    x.vRamp (16);
    EXPECT_EQ (bits (x.mOutput), bits (expected (-6.0, 5.0)));

    // The operand jumps while nothing is asked of x, which has rested for blocks.
    for (const double by : { 8.0, 8.0, -0.5 })
    {
        o.setToJumpToNext();
        o.setDestWithMinPerc (by);
        o.vRamp (16);
        x.vRamp (16);
        EXPECT_EQ (bits (x.mOutput), bits (expected (-6.0, by))) << by;
        EXPECT_EQ (x.mBuffer.data[15], x.mOutput) << by;
    }
}

TEST (ZYLEasingFloat, RestingRampFillsItsBufferWheneverValueOrLengthMoves)
{
    // A resting ramp keeps its rendered buffer from block to block; every way its value or the block
    // length can move must still give a buffer full of the value: a longer block than the last, a
    // jump, a value written from outside (as a bias restart does) and the end of a ramp.
    for (const bool withChain : { false, true })
    {
        SCOPED_TRACE (withChain ? "decibels to gain" : "no chain");
        ZYLEasingFloat<double> x (32, fs);
        if (withChain)
            x.addPostEaseFunction (ZYLEasingFloat<double>::DecibelsToGain);
        auto expected = [&] (double v) { return withChain ? std::exp (v * 0.11512925464970228) : v; };
        auto bits = [] (double v) { return std::bit_cast<std::uint64_t> (v); };

        struct Step { const char* what; std::function<void()> move; unsigned n; double value; };
        const Step steps[] = {
            { "jump, short block", [&] { x.jumpTo (-6.0); }, 8, -6.0 },
            { "longer block", [] {}, 32, -6.0 },
            { "shorter block", [] {}, 4, -6.0 },
            { "jump", [&] { x.jumpTo (3.0); }, 32, 3.0 },
            { "written from outside", [&] { x.mCurrent = x.mPrevious = x.mOutput = 0.0; }, 32, 0.0 },
            { "ramp ended", [&] { x.mRate = 0.01; x.setDestWithMinPerc (-12.0); renderUntilRest (x, 32); }, 32, -12.0 },
        };
        for (const auto& s : steps)
        {
            SCOPED_TRACE (s.what);
            s.move();
            x.vRamp (s.n);
            ASSERT_FALSE (x.isEasing());
            EXPECT_EQ (bits (x.mOutput), bits (expected (s.value)));
            EXPECT_EQ (bits (x.mPrevious), bits (x.mCurrent));
            for (unsigned i = 0; i < s.n; ++i)
                ASSERT_EQ (bits (x.mBuffer.data[i]), bits (x.mOutput)) << i;
        }
    }
}

TEST (ZYLEasingFloat, EqualPowerCrossfade)
{
    ZYLEasingFloat<float> r (8, fs);
    r.setToJumpToNext();
    r.setDestWithMinPerc (0.5f);
    r.vRamp (8);
    float a[8], b[8], out[8], scratch[8];
    for (int i = 0; i < 8; ++i)
    {
        a[i] = 1.0f + i;
        b[i] = -2.0f * i;
    }
    r.vCrossfadeEqPwr (scratch, a, b, out, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (out[i], 0.70710678f * (a[i] + b[i]), 1e-5f);

    r.setToJumpToNext();
    r.setDestWithMinPerc (1.0f);
    r.vRamp (8);
    r.vCrossfadeEqPwr (scratch, a, b, out, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (out[i], a[i]);

    // While easing: sin/cos weights per sample, keeping the power sum at 1.
    ZYLEasingFloat<double> e (16, fs);
    e.mRate = 1000.0 / (0.2 * fs);
    e.setDestWithMinPerc (1.0);
    e.vRamp (16);
    ASSERT_TRUE (e.isEasing());
    ZYLAudioBuffer<double> ones (2, 16), zeros (2, 16), res (2, 16);
    for (unsigned c = 0; c < 2; ++c)
        for (int i = 0; i < 16; ++i)
            ones.mChannels[c][i] = 1.0;
    ZYLAudioBuffer<double> other (2, 16);
    other = ones;
    double scratchD[16];
    e.vCrossfadeEqPwr (scratchD, &ones, &zeros, &res, 16);
    for (unsigned c = 0; c < 2; ++c)
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR (res.mChannels[c][i], std::sin (e.mBuffer.data[i] * M_PI / 2), 1e-12);
    e.vCrossfadeEqPwr (scratchD, &zeros, &other, &res, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (res.mChannels[1][i], std::cos (e.mBuffer.data[i] * M_PI / 2), 1e-12);
}
