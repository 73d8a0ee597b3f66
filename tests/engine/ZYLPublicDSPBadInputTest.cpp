// Hostile input and extreme settings: every parameter at its minimum, its maximum and random values,
// at three rates in both modes, fed silence, a full-scale square, a +40 dBFS sine, +-FLT_MAX,
// subnormals and bursts of NaN and infinity. The output stays finite and never subnormal, a bad burst
// leaves no trace, and a reset repeats a passage.
#include "EngineHostRig.h"

#include "core/parameters/ParameterLaws.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace EngineHostRig;

namespace
{
using Values = std::array<float, ZYL0717ParameterCount>;

Values settingOf(int which, bool hq)
{
    Values values{};
    std::mt19937 random(1234u + unsigned(which));
    for (std::size_t id = 0; id < values.size(); ++id)
    {
        const auto& row = ZYL0717KivDSP_Parameters[id];
        const float u = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
        const float raw = which == 0 ? row.minValue : which == 1 ? row.maxValue : row.minValue + u * (row.maxValue - row.minValue);
        values[id] = ZYL0717CoerceValue(std::uint32_t(id), raw);
    }
    values[Id::HQMode] = hq ? 1.0f : 0.0f;
    values[Id::MasterOnOff] = 1.0f;
    return values;
}

/** The hostile signals one after another, 0.1 s each; with clean, the bad bursts are silence. */
float hostile(unsigned int c, std::size_t i, double rate, bool clean)
{
    const std::size_t piece = std::size_t(0.1 * rate);
    const std::size_t k = i % piece;
    switch (i / piece)
    {
        case 0: return 0.0f;
        case 1: return (k / 50) % 2 ? 1.0f : -1.0f;
        case 2: return sine(440.0, rate, i, 100.0);
        case 3: return (k % 2 ? 1.0f : -1.0f) * FLT_MAX;
        case 4: return (c ? -1.0f : 1.0f) * 1e-40f;
        case 5:
            if (k < 300)
                return clean ? 0.0f : (k % 3 == 0 ? NAN : (k % 3 == 1 ? INFINITY : -INFINITY));
            return sine(220.0, rate, i, 0.5);
        default: return sine(220.0, rate, i, 0.5);
    }
}
} // namespace

TEST(ZYLPublicDSPBadInput, OutputStaysFiniteAndABadBurstLeavesNoTrace)
{
    for (const double rate : {44100.0, 96000.0, 192000.0})
        for (const bool hq : {false, true})
            for (int which = 0; which < 2; ++which)
            {
                const std::string what = std::string(which == 0 ? "minimum" : "maximum") + " values at " +
                                         std::to_string(int(rate)) + (hq ? " Hz, high quality" : " Hz");
                const std::size_t frames = std::size_t(0.8 * rate);
                // The wow engine's random drift draws from a seed of its own, so it is off where two
                // runs are compared.
                auto values = settingOf(which, hq);
                values[Id::TapeWowRandomizationEnabled] = 0.0f;
                std::vector<std::vector<float>> dirty, clean;
                Rig a(rate, 512, 2, 2, hq, values);
                a.render(frames, [&](unsigned int c, std::size_t i) { return hostile(c, i, rate, false); }, dirty);
                Rig b(rate, 512, 2, 2, hq, values);
                b.render(frames, [&](unsigned int c, std::size_t i) { return hostile(c, i, rate, true); }, clean);
                for (unsigned int c = 0; c < 2; ++c)
                    for (std::size_t i = 0; i < frames; ++i)
                    {
                        const float y = dirty[c][i];
                        ASSERT_TRUE(std::isfinite(y)) << what << ", channel " << c << ", frame " << i;
                        ASSERT_FALSE(std::fpclassify(y) == FP_SUBNORMAL) << what << ", frame " << i;
                        ASSERT_EQ(y, clean[c][i]) << what << ": the bad burst left a trace at frame " << i;
                    }
            }
}

TEST(ZYLPublicDSPBadInput, MaximumAndRandomSettingsWithTheWowDriftStayFinite)
{
    for (const double rate : {44100.0, 96000.0, 192000.0})
        for (const bool hq : {false, true})
            for (const int which : {1, 2})
            {
                std::vector<std::vector<float>> out;
                Rig rig(rate, 512, 2, 2, hq, settingOf(which, hq));
                const std::size_t frames = std::size_t(0.8 * rate);
                rig.render(frames, [&](unsigned int c, std::size_t i) { return hostile(c, i, rate, false); }, out);
                for (unsigned int c = 0; c < 2; ++c)
                    for (std::size_t i = 0; i < frames; ++i)
                    {
                        ASSERT_TRUE(std::isfinite(out[c][i])) << which << " at " << rate << (hq ? " HQ" : "") << " frame " << i;
                        ASSERT_FALSE(std::fpclassify(out[c][i]) == FP_SUBNORMAL) << rate << " frame " << i;
                    }
            }
}

TEST(ZYLPublicDSPBadInput, AResetRepeatsAPassage)
{
    // The "Default" preset with tape noise and wow at 50 %: a second of silence, a reset, then the
    // same music, twice over.
    auto values = defaults();
    values[Id::TapeNoise] = 50.0f;
    values[Id::TapeWowAmount] = 50.0f;
    Rig rig(48000.0, 512, 2, 2, false, values);
    auto music = [](unsigned int c, std::size_t i) { return sine(110.0 * (c + 1), 48000.0, i, 0.4) + sine(1760.0, 48000.0, i, 0.1); };
    std::vector<std::vector<float>> takes[2];
    for (auto& take : takes)
    {
        std::vector<std::vector<float>> silence;
        rig.render(48000, [](unsigned int, std::size_t) { return 0.0f; }, silence);
        rig.host->reset();
        rig.render(48000, music, take);
    }
    double largest = 0.0, difference = 0.0;
    for (unsigned int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < takes[0][c].size(); ++i)
        {
            largest = std::max(largest, std::fabs(double(takes[0][c][i])));
            difference = std::max(difference, std::fabs(double(takes[0][c][i]) - takes[1][c][i]));
        }
    ASSERT_GT(largest, 0.1);
    EXPECT_LE(toDb(difference / largest), -120.0);
}
