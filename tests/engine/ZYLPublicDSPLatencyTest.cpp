// The latency the engine host reports against the delay measured through the chain, at every common
// rate in both quality modes, and the bypass: the input delayed by exactly that latency.
#include "EngineHostRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

using namespace EngineHostRig;

namespace
{
// Position of the largest magnitude: the cross-correlation peak of a click with the output.
std::size_t peakPosition(const std::vector<float>& x)
{
    // The strict comparison below keeps the earliest of equal peaks, and an empty or all-zero
    // channel gives 0.
    std::size_t best = 0;
    for (std::size_t i = 1; i < x.size(); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best]))
            best = i;
    return best;
}
} // namespace

TEST(ZYLPublicDSPLatency, ReportedLatencyIsTheMeasuredDelayAtEveryRateInBothModes)
{
    constexpr std::size_t clickAt = 3000;
    for (const double rate : {22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0})
        for (const bool hq : {false, true})
        {
            Rig rig(rate, 256, 2, 2, hq, flat());
            const unsigned int factor = hq ? rig.host->getHQFactor() : 1u;
            const auto& engine = *rig.host->getActive();
            const unsigned int engineLatency = engine.getLatencyInSamps();
            std::vector<std::vector<float>> out;
            // The 8192 frames after the click bound the delay that can be found: a peak arriving
            // later would lie outside the render.
            rig.render(clickAt + 8192, [](unsigned int, std::size_t i) { return i == clickAt ? 0.5f : 0.0f; }, out);
            // Read after the render, so it is the latency in effect once the blocks have run.
            const unsigned int reported = rig.host->getEffectiveLatency();
            // In normal mode a click at 3000 should peak at 3004, which gives 4. The subtraction
            // is unsigned, so a peak before the click wraps to a huge number and fails the
            // comparison.
            const std::size_t measured = peakPosition(out[0]) - clickAt;
            std::printf("%8.0f Hz %s: engine %u samples at x%u, converters %.2f, reported %u, measured %zu\n", rate,
                        hq ? "HQ    " : "normal", engineLatency, factor, hq ? rig.host->getConverterLatency() : 0.0,
                        reported, measured);
            // No tolerance: the converters' latency may be fractional, but the reported whole
            // number must hit the peak's frame exactly.
            EXPECT_EQ(measured, reported) << rate << (hq ? " HQ" : "");
            EXPECT_EQ(peakPosition(out[1]) - clickAt, reported);
            if (!hq)
            {
                EXPECT_EQ(reported, 4u) << "the wow engine's own latency";
            }
        }
}

TEST(ZYLPublicDSPLatency, MasterOffGivesTheInputDelayedByTheLatencyBitForBit)
{
    for (const double rate : {44100.0, 96000.0})
        for (const bool hq : {false, true})
            for (const auto& [inputs, outputs] : std::vector<std::pair<unsigned, unsigned>>{{1, 1}, {1, 2}, {2, 2}})
            {
                Rig rig(rate, 128, inputs, outputs, hq, everySection());
                // The rig is built with the master on, and the switch reaches the host with the
                // render's values.
                rig.values[Id::MasterOnOff] = 0.0f;
                // The channel number shifts the phase by one radian, so swapped channels would not
                // compare equal.
                auto input = [](unsigned int c, std::size_t i) { return float(std::sin(0.01 * double(i) + c)) * 0.7f; };
                std::vector<std::vector<float>> out;
                rig.render(20000, input, out);
                const unsigned int latency = rig.host->getEffectiveLatency();
                // The first 10000 frames, about 104 ms at 96 kHz, are left out so the bypass can
                // settle; they also keep i - latency from wrapping for latencies up to 10000. With
                // one input, both outputs must carry channel 0.
                for (unsigned int c = 0; c < outputs; ++c)
                    for (std::size_t i = 10000; i < 20000; ++i)
                        ASSERT_EQ(out[c][i], input(inputs == 1 ? 0 : c, i - latency))
                            << rate << (hq ? " HQ " : " ") << inputs << "->" << outputs << " channel " << c
                            << " frame " << i;
            }
}
