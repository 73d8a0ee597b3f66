// The wow display values: window length per rate, the scaling of the delay's slope (a falling delay
// gives a positive value), windows that span calls, the newest 60 kept without a reader, and the values
// the engine produces for constant and triangular modulation.
#include "WowTestSupport.h"

#include "dsp/engine/wow/ZYL0391WowPitchShiftViz.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace wow_test;

TEST(ZYL0391WowPitchShiftVizTest, WindowIsOne240thOfASecond)
{
    struct Row
    {
        double rate;
        int window;
    };
    for (const Row& row :
         {Row{44100, 184}, Row{48000, 200}, Row{88200, 368}, Row{96000, 400}, Row{192000, 800}})
        EXPECT_EQ(ZYL0391WowPitchShiftViz(row.rate, 256).mWindow, row.window) << row.rate;
}

TEST(ZYL0391WowPitchShiftVizTest, WindowMeansOfTheSlopeWhateverTheCallLengths)
{
    // Window w falls by 0.001 w samples per sample: its value is 0.001 w x 48000 / 4800 = 0.01 w.
    auto modulation = []
    {
        std::vector<double> m;
        double d = 0.0;
        for (int w = 0; w < 100; ++w)
            for (int i = 0; i < 200; ++i)
                m.push_back(d -= 0.001 * w);
        return m;
    }();
    for (unsigned chunk : {256u, 37u, 200u, 1u})
    {
        ZYL0391WowPitchShiftViz viz(48000.0, 256);
        std::vector<float> values;
        for (size_t start = 0; start < modulation.size(); start += chunk)
        {
            viz.process(modulation.data() + start,
                        unsigned(std::min<size_t>(chunk, modulation.size() - start)));
            values.insert(values.end(), viz.mValues.begin(), viz.mValues.end());
            viz.mValues.clear();
        }
        ASSERT_EQ(values.size(), 100u) << chunk;
        for (int w = 0; w < 100; ++w)
            EXPECT_NEAR(values[w], 0.01 * w, 2e-4) << "chunk " << chunk << " window " << w;
    }
}

TEST(ZYL0391WowPitchShiftVizTest, KeepsTheNewest60WithoutAReader)
{
    ZYL0391WowPitchShiftViz viz(48000.0, 256);
    std::vector<double> block(200);
    double d = 0.0;
    for (int w = 0; w < 100; ++w)
    {
        for (double& v : block)
            v = d -= 0.001 * w;
        viz.process(block.data(), 200);
    }
    ASSERT_EQ(viz.mValues.size(), 60u);
    EXPECT_NEAR(viz.mValues.front(), 0.40, 2e-4);
    EXPECT_NEAR(viz.mValues.back(), 0.99, 2e-4);
    EXPECT_GE(viz.mValues.capacity(), 60u);
}

TEST(ZYL0391WowPitchShiftVizTest, EngineGives240ValuesASecondAndZerosForConstantModulation)
{
    WowRun r(48000.0);
    r.set(P::kA, 0);
    const Signal in = noise(2, 480, 1);
    size_t total = 0;
    for (int b = 0; b < 100; ++b) // 10 ms blocks for one second
    {
        r.run(in, 480);
        const size_t added = r.engine.mViz.mValues.size();
        EXPECT_TRUE(added == 2 || added == 3) << b;
        for (float v : r.engine.mViz.mValues)
            EXPECT_EQ(v, 0.0f);
        total += added;
        r.engine.mViz.mValues.clear();
    }
    EXPECT_EQ(total, 240u);
}

TEST(ZYL0391WowPitchShiftVizTest, TriangleWowGivesThePitchStepWithItsSign)
{
    // Triangle wow at full amount, no flutter: the delay moves by 2^(D/12) - 1 = 0.028383 samples per
    // sample, shown as -slope x 48000 / 4800 = -/+0.28383: negative while the delay rises (first half
    // cycle, pitch below the input), positive while it falls.
    WowRun r(48000.0, 0, 1);
    r.set(P::kA, 100);
    r.set(P::kFa, 0);
    r.set(P::kS, 100);
    r.set(P::kWfs, 1);
    std::vector<float> values;
    for (int b = 0; b < 100; ++b)
    {
        r.runSilence(960);
        values.insert(values.end(), r.engine.mViz.mValues.begin(), r.engine.mViz.mValues.end());
        r.engine.mViz.mValues.clear();
    }
    ASSERT_EQ(values.size(), 480u); // two seconds
    const float step = float((std::exp2(0.484538 / 12.0) - 1.0) * 10.0);
    EXPECT_NEAR(step, 0.28383f, 1e-5f);
    unsigned near = 0;
    for (size_t i = 0; i < values.size(); ++i)
    {
        const bool rising = (i % 240) < 120; // the window's half cycle
        const bool turn = (i % 120) == 0 || (i % 120) == 119;
        if (!turn)
        {
            EXPECT_NEAR(values[i], rising ? -step : step, 1e-4f) << i;
        }
        if (std::abs(std::abs(values[i]) - step) < 1e-4f)
            ++near;
    }
    EXPECT_GE(near, 470u);
}

TEST(ZYL0391WowPitchShiftVizTest, ZeroBlocksGiveWhatTheFullPassGivesBitForBit)
{
    // Two displays take the same modulated lead-in (ending on a ramp, so the last sample and the open
    // window's mean are not 0), then the same zero blocks: one through process(), one through
    // processZeros(). Values and the carried state must agree in every bit after every call.
    auto bits = [](float v)
    {
        std::uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    const std::vector<double> zeros(256, 0.0);
    for (unsigned leadIn : {0u, 1u, 150u, 263u})
        for (unsigned block : {1u, 63u, 64u, 65u, 200u, 256u})
        {
            ZYL0391WowPitchShiftViz full(48000.0, 256), still(48000.0, 256);
            std::vector<double> ramp(leadIn);
            for (unsigned i = 0; i < leadIn; ++i)
                ramp[i] = -0.003 * i;
            for (unsigned start = 0; start < leadIn; start += 256)
            {
                const unsigned n = std::min(256u, leadIn - start);
                full.process(ramp.data() + start, n);
                still.process(ramp.data() + start, n);
            }
            for (int call = 0; call < 12; ++call)
            {
                full.process(zeros.data(), block);
                still.processZeros(zeros.data(), block);
                const auto where = testing::Message()
                                   << "lead-in " << leadIn << " block " << block << " call " << call;
                ASSERT_EQ(full.mValues.size(), still.mValues.size()) << where;
                for (size_t i = 0; i < full.mValues.size(); ++i)
                    ASSERT_EQ(bits(full.mValues[i]), bits(still.mValues[i])) << where << " value " << i;
                ASSERT_EQ(bits(full.mPartialMean), bits(still.mPartialMean)) << where;
                ASSERT_EQ(full.mPartialCount, still.mPartialCount) << where;
                ASSERT_EQ(bits(full.mDiff.data[0]), bits(still.mDiff.data[0])) << where;
            }
        }
}
