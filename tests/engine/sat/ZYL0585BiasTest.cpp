// Tests of the bias block: the fade-in after construction and after a reset, the gain at rest, and
// the offset's span.
#include "dsp/engine/sat/ZYL0585Bias.h"

#include "blocks/KernelSetLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using ZYL0585DSP::Bias;

namespace
{
constexpr unsigned block = 480;
constexpr double fs = 48000.0;

struct Fixture
{
    explicit Fixture(double level, double amountValue = 1.0)
    {
        bias.mLevel.setToJumpToNext();
        bias.mLevel.setDestWithMinPerc(level);
        amount.setToJumpToNext();
        amount.setDestWithMinPerc(amountValue);
    }

    // One block: the offset added to silence and the gain, sample by sample.
    void run(std::vector<double>& offsets, std::vector<double>& gains)
    {
        amount.vRamp(block);
        bias.preProcess(&amount, block);
        std::vector<double> x(block, 0.0);
        bias.process(x.data(), block);
        for (unsigned i = 0; i < block; ++i)
        {
            offsets.push_back(x[i]);
            gains.push_back(bias.mEasing ? bias.mGain.data[i] : bias.mGain.data[0]);
        }
    }

    Bias bias{block, fs};
    ZYLEasingFloat<double> amount{block, fs};
};

// The offset rises from 0 to the level in 250 ms and the gain from 1 to +3 dB x level^2 with it.
void expectFadeIn(Fixture& f, double level)
{
    std::vector<double> offsets, gains;
    for (unsigned b = 0; b < 30; ++b)
        f.run(offsets, gains);
    const size_t fadeEnd = size_t(0.25 * fs); // 12000 samples
    EXPECT_LT(offsets[0], 1e-6);
    EXPECT_LT(gains[0] - 1.0, 1e-6);
    for (size_t i = 1; i < fadeEnd; ++i)
    {
        ASSERT_GT(offsets[i], offsets[i - 1]) << i;
        ASSERT_GT(gains[i], gains[i - 1]) << i;
    }
    EXPECT_LT(offsets[fadeEnd - 2], level);
    for (size_t i = fadeEnd - 1; i < offsets.size(); ++i)
    {
        ASSERT_NEAR(offsets[i], level, 1e-12) << i;
        ASSERT_NEAR(gains[i], std::pow(10.0, 3.0 / 20.0 * level * level), 1e-12) << i;
    }
    EXPECT_FALSE(f.bias.mEasing);
}
} // namespace

TEST(ZYL0585BiasTest, FadesInAfterConstructionAndAfterReset)
{
    Fixture f(0.8);
    {
        SCOPED_TRACE("after construction");
        expectFadeIn(f, 0.8);
    }
    f.bias.restartFade();
    {
        SCOPED_TRACE("after a reset");
        expectFadeIn(f, 0.8);
    }
}

TEST(ZYL0585BiasTest, GainAtRest)
{
    struct Case
    {
        double level, amount, gain;
    };
    for (const Case& c : {Case{1.0, 1.0, 1.412537544622754}, Case{1.0, 1.5, 1.412537544622754},
                          Case{1.0, 2.0, 1.412537544622754}, Case{1.0, 0.5, std::pow(10.0, 3.0 / 20.0 * 0.5)},
                          Case{0.5, 1.0, std::pow(10.0, 3.0 / 20.0 * 0.25)}, Case{0.0, 2.0, 1.0}})
    {
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", amount " << c.amount);
        Fixture f(c.level, c.amount);
        std::vector<double> offsets, gains;
        for (unsigned b = 0; b < 30; ++b)
            f.run(offsets, gains);
        EXPECT_FALSE(f.bias.mEasing);
        EXPECT_NEAR(gains.back(), c.gain, 1e-14);
    }
}

TEST(ZYL0585BiasTest, LowAndHighMoveTheOffset)
{
    Fixture f(0.25);
    f.bias.mLow = -0.2;
    f.bias.mHigh = 0.6;
    std::vector<double> offsets, gains;
    for (unsigned b = 0; b < 30; ++b)
        f.run(offsets, gains);
    EXPECT_NEAR(offsets.back(), -0.2 + 0.8 * 0.25, 1e-15);

    // While the level moves, every sample sits on the same line between mLow and mHigh.
    f.bias.mLevel.setDestWithMinPerc(1.0);
    offsets.clear();
    f.run(offsets, gains);
    ASSERT_TRUE(f.bias.mLevel.isEasing());
    for (unsigned i = 0; i < block; ++i)
        ASSERT_NEAR(offsets[i], -0.2 + 0.8 * f.bias.mLevel.mBuffer.data[i], 1e-15) << i;
    EXPECT_GT(offsets.back(), offsets.front());
}

TEST(ZYL0585BiasTest, RestingOffsetOverRowsSideBySideIsTheOffsetOfEachRow)
{
    // Rows that lie one after another take the resting offset in one call: every sample must get
    // the bits a call per row gives it, in every kernel set and around the sets' widths. Rows
    // apart take a call each.
    blocks_test::forEachKernelSet(
        [](const std::string&)
        {
            for (const unsigned n : {1u, 3u, 63u, 64u, 65u})
                for (const bool adjacent : {true, false})
                {
                    SCOPED_TRACE(testing::Message()
                                 << "n " << n << (adjacent ? ", side by side" : ", apart"));
                    Fixture f(0.37);
                    std::vector<double> offsets, gains;
                    for (unsigned b = 0; b < 30; ++b)
                        f.run(offsets, gains); // past the fade-in: at rest
                    ASSERT_FALSE(f.bias.mEasing);
                    std::mt19937 rng(n);
                    std::uniform_real_distribution<double> d(-1.0, 1.0);
                    std::vector<double> storage(4 * n + 8), expected(3 * n);
                    for (double& v : storage)
                        v = d(rng);
                    const unsigned gap = adjacent ? 0 : 3;
                    double* rows[3] = {storage.data(), storage.data() + n + gap,
                                       storage.data() + 2 * (n + gap)};
                    for (unsigned c = 0; c < 3; ++c)
                    {
                        std::copy(rows[c], rows[c] + n, expected.data() + c * n);
                        f.bias.process(expected.data() + c * n, n);
                    }
                    f.bias.processChannels(rows, 3, n);
                    for (unsigned c = 0; c < 3; ++c)
                        ASSERT_EQ(std::memcmp(rows[c], expected.data() + c * n, n * sizeof(double)), 0)
                            << "row " << c;
                }
        });
}
