// Tests of the harmonic side signal: the 20 Hz high-pass taps, DC removal, the rectified and
// compressed sine, and silence.
#include "dsp/engine/sat/ZYL0585THD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using ZYL0585DSP::THD;

namespace
{
constexpr double pi = 3.141592653589793;
constexpr unsigned block = 480;

// Runs seconds of the signal f(i) through channel `channel` and returns the side signal.
template <typename F>
std::vector<float> sideSignal(THD& thd, double rate, double seconds, unsigned channel, F f)
{
    std::vector<float> out;
    std::vector<double> x(block);
    const unsigned total = unsigned(seconds * rate);
    for (unsigned done = 0; done < total; done += block)
    {
        for (unsigned i = 0; i < block; ++i)
            x[i] = f(done + i);
        thd.copy(x.data(), channel, block);
        out.insert(out.end(), thd.mBuffer.mChannels[channel], thd.mBuffer.mChannels[channel] + block);
    }
    return out;
}
} // namespace

TEST(ZYL0585THDTest, HighPassIsTheBilinearButterworthAt20Hz)
{
    for (double rate : {44100.0, 48000.0})
    {
        SCOPED_TRACE(rate);
        THD thd(block, rate, 2);
        // The same design written with c = 1 / tan(pi fc / fs).
        const double c = 1.0 / std::tan(pi * 20.0 / double(float(rate)));
        const double a0 = c * c + std::sqrt(2.0) * c + 1.0;
        const double expected[5] = {c * c / a0, -2.0 * c * c / a0, c * c / a0, 2.0 * (1.0 - c * c) / a0,
                                    (c * c - std::sqrt(2.0) * c + 1.0) / a0};
        for (unsigned channel = 0; channel < 2; ++channel)
        {
            ASSERT_EQ(thd.mHighPass[channel].getNumStages(), 1u);
            const double* taps = thd.mHighPass[channel].getSectionCoefs();
            for (int i = 0; i < 5; ++i)
                EXPECT_NEAR(taps[i], expected[i], 1e-9 * std::abs(expected[i]))
                    << "channel " << channel << " tap " << i;
        }
    }
}

TEST(ZYL0585THDTest, DirectCurrentSettlesToZero)
{
    THD thd(block, 48000.0, 1);
    const auto out = sideSignal(thd, 48000.0, 2.0, 0, [](unsigned) { return 1.0; });
    EXPECT_GT(out[0], 0.2f); // the step passes at first
    // What stays is the single-precision section's rounding: over 50 dB below a full-scale sine.
    for (size_t i = out.size() - block; i < out.size(); ++i)
        ASSERT_LT(out[i], 1e-3f) << i;
}

TEST(ZYL0585THDTest, SineOfAmplitudeOneGivesANonNegativeSignalPeakingAtMinus12Db)
{
    THD thd(block, 48000.0, 2);
    const auto out = sideSignal(thd, 48000.0, 0.5, 1,
                                [](unsigned i) { return std::sin(2.0 * pi * 1000.0 * i / 48000.0); });
    EXPECT_GE(*std::min_element(out.begin(), out.end()), 0.0f);
    const float peak = *std::max_element(out.begin() + 4800, out.end());
    EXPECT_NEAR(peak, 0.25118867f, 0.002f);
    // The power law 1/sqrt 2: 4 samples into a cycle the sine stands at 30 degrees plus the
    // high-pass's phase lead of about sqrt 2 x 20 / 1000 radians.
    const double level = std::sin(pi / 6.0 + std::sqrt(2.0) * 20.0 / 1000.0);
    EXPECT_NEAR(out[4804], 0.25118867 * std::pow(level, 1.0 / std::sqrt(2.0)), 1e-3);
}

TEST(ZYL0585THDTest, SilenceGivesExactZeros)
{
    THD thd(block, 44100.0, 1);
    const auto out = sideSignal(thd, 44100.0, 0.05, 0, [](unsigned) { return 0.0; });
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
}

TEST(ZYL0585THDTest, AllChannelsAtOnceMatchOneChannelAtATime)
{
    // Three channels, bit for bit as three copy() calls: input rows apart from each other, and
    // input rows side by side (converted in one call when the side signal's rows are too).
    for (bool sideBySide : {false, true})
    {
        THD together(block, 48000.0, 3), apart(block, 48000.0, 3);
        std::vector<double> x(3 * block + 2);
        const unsigned stride = sideBySide ? block : block + 1;
        for (unsigned b = 0; b < 6; ++b)
        {
            const double* rows[3] = {x.data(), x.data() + stride, x.data() + 2 * stride};
            for (unsigned c = 0; c < 3; ++c)
                for (unsigned i = 0; i < block; ++i)
                    x[c * stride + i] = std::sin(0.01 * (c + 1) * (b * block + i)) + 0.3 * c;
            together.copyChannels(rows, 3, block);
            for (unsigned c = 0; c < 3; ++c)
                apart.copy(rows[c], c, block);
            for (unsigned c = 0; c < 3; ++c)
                for (unsigned i = 0; i < block; ++i)
                    ASSERT_EQ(together.mBuffer.mChannels[c][i], apart.mBuffer.mChannels[c][i])
                        << sideBySide << " " << b << " " << c << " " << i;
        }
    }
}
