/*
 * Exercises the meter that relates processing time to the duration of the audio block. Known times
 * are fed straight in to check the percentage and the running mean, then the begin and end pair is
 * used with real time. A published mean of -1 is the signal to start over, and also what a meter
 * holds before it measures.
 */
#include "core/processor/KivCPUUsage.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(KivCPUUsage, LoadIsTheShareOfTheBlocksDuration)
{
    struct Case
    {
        std::chrono::nanoseconds elapsed;
        unsigned frames;
        double rate;
        double percent;
    };
    const Case cases[] = {
        {2ms, 441, 44100.0, 20.0},   // 2 ms of a 10 ms block
        {10ms, 441, 44100.0, 100.0}, // as long as the block lasts
        {1ms, 48, 48000.0, 100.0},   {250us, 512, 96000.0, 250.0 / 5333.333333333333 * 100.0},
        {0ns, 64, 44100.0, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(KivCPUUsage::loadPercent(c.elapsed, c.frames, c.rate), c.percent, 1e-9)
            << c.elapsed.count() << " ns, " << c.frames << " frames at " << c.rate;
}

TEST(KivCPUUsage, RunningMeanRestartsWhenThePublishedMeanIsMinusOne)
{
    KivCPUUsage meter;
    meter.mEnabled = true;
    // The block lasts 10 ms, so the three loads are 20, 40 and 60 percent and the means 20, 30 and
    // 40.
    meter.addBlock(2ms, 441, 44100.0);
    EXPECT_FLOAT_EQ(meter.mPublishedMean.load(), 20.0f);
    meter.addBlock(4ms, 441, 44100.0);
    EXPECT_FLOAT_EQ(meter.mPublishedMean.load(), 30.0f);
    meter.addBlock(6ms, 441, 44100.0);
    EXPECT_FLOAT_EQ(meter.mPublishedMean.load(), 40.0f);
    EXPECT_EQ(meter.mCount, 3);

    // The editor asks for a restart: the next measured block alone makes the mean.
    meter.mPublishedMean = -1.0f;
    // The restart takes effect here, when the next block begins, not when -1 is stored.
    meter.begin();
    EXPECT_EQ(meter.mCount, 0);
    EXPECT_TRUE(meter.mStarted);
    meter.end(441, 44100.0);
    EXPECT_FALSE(meter.mStarted);
    EXPECT_EQ(meter.mCount, 1);
    // Real time passed, so only the sign and the agreement with the internal mean can be checked.
    EXPECT_GE(meter.mPublishedMean.load(), 0.0f);
    EXPECT_FLOAT_EQ(meter.mPublishedMean.load(), float(meter.mMean));
}

TEST(KivCPUUsage, DisabledMeterMeasuresNothing)
{
    KivCPUUsage meter;
    meter.begin();
    meter.end(441, 44100.0);
    EXPECT_FALSE(meter.mStarted);
    EXPECT_EQ(meter.mCount, 0);
    EXPECT_EQ(meter.mPublishedMean.load(), -1.0f);
}
