// The wow engine's random drift: step timing and glide of the phase offset, the draws against a
// reference Mersenne Twister from the seed and the host time (also before time zero), the targets each
// mode moves, the glide back when a drifting parameter changes, and the first step after a play start.
#include "WowTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

using namespace wow_test;

namespace
{
/** Phase-offset destinations of mode 5 from a reference engine: po' = 360 clamp(po / 360 + u span). */
struct PhaseDrawOracle
{
    PhaseDrawOracle(std::uint32_t seed, float po, float span) : rng(seed), po(po), span(span) {}
    double next()
    {
        const float u = float(rng()) * 0x1p-32f - 0.5f;
        const float x = std::clamp(po / 360.0f + u * span, 0.0f, 1.0f);
        return 1.0 - double(0.0f + x * 360.0f) / 360.0;
    }
    std::mt19937 rng;
    float po, span;
};

void setPhaseDrift(WowRun& r, float seed, float po = 180)
{
    r.set(P::kRmo, 5);
    r.set(P::kRsp, 1);
    r.set(P::kRsm, 100);
    r.set(P::kRam, 100);
    r.set(P::kPo, po);
    r.set(P::kRsd, seed);
}
} // namespace

TEST(ZYL0391DSPDriftTest, PhaseOffsetStepsOncePerSecondAndArrivesAsTheNextIsDrawn)
{
    WowRun r(48000.0, 0, 1);
    setPhaseDrift(r, 4321);
    PhaseDrawOracle oracle(4321, 180, 1.0f);
    auto& offset = r.engine.mPhaseOffset;
    const unsigned m = r.engine.mSubBlock;

    std::vector<unsigned> drawnAt;
    double dest = offset.mDest;
    std::uint32_t remainingBefore = 0; // of the glide, at the start of the previous sub-block
    for (unsigned frame = 0; frame < 264000; frame += m)
    {
        const std::uint32_t remaining = offset.mIsEasing ? offset.mRampLength - offset.mRampPos : 0;
        r.runSilence(m);
        if (offset.mDest == dest && !drawnAt.empty())
        {
            remainingBefore = remaining;
            continue;
        }
        SCOPED_TRACE(testing::Message() << "draw at frame " << frame);
        drawnAt.push_back(frame);
        dest = offset.mDest;
        EXPECT_DOUBLE_EQ(dest, oracle.next());
        if (drawnAt.size() == 1)
        {
            EXPECT_FALSE(offset.isEasing()); // the first step lands at once
            EXPECT_EQ(offset.mCurrent, dest);
        }
        else
            EXPECT_EQ(offset.mRampLength, 48000u); // glides for one period (smoothing 100 %)
        if (drawnAt.size() > 2)
        {
            // The previous glide was still moving one sub-block before and ends by this one.
            EXPECT_GT(remainingBefore, 0u);
            EXPECT_LE(remaining, m);
        }
    }
    ASSERT_EQ(drawnAt.size(), 6u);
    for (unsigned k = 0; k < drawnAt.size(); ++k)
    {
        EXPECT_GE(drawnAt[k], k * 48000u) << k;
        EXPECT_LT(drawnAt[k], k * 48000u + m) << k;
    }
}

TEST(ZYL0391DSPDriftTest, SeedAndHostTimeMakeTheDriftRepeat)
{
    // Seed = rsd + round(time) x fs reduced to 0 .. 2^32 - 10001; a time before zero wraps into that
    // range instead of converting a negative number.
    struct Row
    {
        float rsd;
        double seconds;
        std::uint32_t seed;
    };
    const Row rows[] = {{99, 12.0, 99u + 576000u}, {7, -2.4, 7u + (4294957296u - 96000u)}, {1, 0.0, 1u}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "rsd " << row.rsd << " time " << row.seconds);
        WowRun a(48000.0), b(48000.0);
        for (WowRun* r : {&a, &b})
        {
            setPhaseDrift(*r, row.rsd, 90);
            r->set(P::kA, 60);
            r->engine.setTime(row.seconds);
        }
        PhaseDrawOracle oracle(row.seed, 90, 1.0f);
        const Signal in = noise(2, 2 * 48000, 3);
        const Signal outA = a.run(in, 512), outB = b.run(in, 512);
        oracle.next();
        EXPECT_DOUBLE_EQ(a.engine.mPhaseOffset.mDest, oracle.next()); // the draws at 0 and 1 s
        EXPECT_EQ(outA, outB);
    }
}

TEST(ZYL0391DSPDriftTest, WithoutASeedTwoEnginesDriftApart)
{
    WowRun a(48000.0, 0, 1), b(48000.0, 0, 1);
    setPhaseDrift(a, 0);
    setPhaseDrift(b, 0);
    a.runSilence(256);
    b.runSilence(256);
    EXPECT_NE(a.engine.mPhaseOffset.mDest, b.engine.mPhaseOffset.mDest);
}

TEST(ZYL0391DSPDriftTest, EachModeMovesItsTargets)
{
    struct Row
    {
        float mode;
        bool rate, amount, shape, stereo, phase;
    };
    const Row rows[] = {{0, false, false, false, false, false}, {1, true, false, false, false, false},
                        {2, false, true, false, false, false},  {3, false, false, true, false, false},
                        {4, false, false, false, true, false},  {5, false, false, false, false, true},
                        {6, true, true, false, false, false},   {7, false, false, false, false, false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode);
        WowRun r(48000.0);
        r.set(P::kRmo, row.mode);
        r.set(P::kRsd, 5);
        r.set(P::kWfs, 2);
        r.set(P::kA, 50);
        r.set(P::kFa, 40);
        r.set(P::kS, 50);
        r.set(P::kSp, 90);
        r.set(P::kPo, 90);
        r.runSilence(256);
        const auto& e = r.engine;
        auto moved = [](const ZYLEasingFloat<double>& v, double undrifted)
        { return std::abs(v.mDest - undrifted) > 1e-6; };
        EXPECT_EQ(moved(e.mLogRate, std::log(2.0)), row.rate);
        EXPECT_EQ(moved(e.mWowAmount, 0.5), row.amount);
        EXPECT_EQ(moved(e.mFlutterAmount, 0.4), row.amount);
        EXPECT_EQ(moved(e.mShape, 0.5), row.shape);
        EXPECT_EQ(moved(*e.mStereoOffset, 0.75), row.stereo);
        EXPECT_EQ(moved(e.mPhaseOffset, 0.75), row.phase);
        // The flutter keeps its share of the drifted amount.
        EXPECT_NEAR(e.mFlutterAmount.mDest, 0.8 * e.mWowAmount.mDest, 1e-12);
    }
}

TEST(ZYL0391DSPDriftTest, ChangingADriftingParameterGlidesBackAndSkipsTheNextStep)
{
    WowRun r(48000.0, 0, 1);
    setPhaseDrift(r, 11, 180);
    r.runSilence(256 * 60);
    r.set(P::kPo, 90);
    r.runSilence(256);
    auto& offset = r.engine.mPhaseOffset;
    EXPECT_EQ(offset.mDest, 0.75);
    EXPECT_TRUE(r.engine.mDrift.done.phase);
    EXPECT_EQ(offset.mRampLength, 48000u);
    // The step due at the end of this period is skipped (its target is done); the done flags clear
    // with that period, and the step after it draws again.
    r.runSilence(256 * 300); // 1.5 s
    EXPECT_EQ(offset.mDest, 0.75);
    EXPECT_FALSE(r.engine.mDrift.done.phase);
    r.runSilence(256 * 90); // past 2 s
    EXPECT_NE(offset.mDest, 0.75);
}

TEST(ZYL0391DSPDriftTest, FirstStepAfterAPlayStartLandsAtOnce)
{
    WowRun r(48000.0, 0, 1);
    setPhaseDrift(r, 0, 180);
    r.runSilence(48000 + 256 * 30); // the second step is gliding
    auto& offset = r.engine.mPhaseOffset;
    ASSERT_TRUE(offset.isEasing());
    const double before = offset.mDest;
    r.engine.setIsPlaying(true);
    r.engine.tick();
    r.runSilence(256);
    EXPECT_NE(offset.mDest, before);
    EXPECT_FALSE(offset.isEasing());
    EXPECT_EQ(offset.mCurrent, offset.mDest);
}
