// Smoothed-description biquad: pass-through before the first description, type changes that land
// at once from silence, gain and frequency changes that ease over 0.5 s without a click.
#include "dsp/blocks/biquad/ZYLBiquadS.h"

#include "core/support/AllocationCounter.h"
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
using Gen = ZYLBiquadCoefGen<double>;
constexpr double fs = 48000.0;
constexpr unsigned block = 480;

struct Rig
{
    ZYLResetter resetter;
    ZYLBiquadS<double> filter{2, block, fs, resetter};
    ZYLAudioBuffer<double> buffer{2, block};
    double phase = 0.0;
    std::vector<double> input; // everything channel 0 was given
    std::vector<double> left;  // everything channel 0 produced

    void runBlocks(unsigned count, double hz)
    {
        for (unsigned b = 0; b < count; ++b)
        {
            for (unsigned i = 0; i < block; ++i, phase += 2.0 * std::numbers::pi * hz / fs)
                buffer.mChannels[0][i] = buffer.mChannels[1][i] = std::sin(phase);
            input.insert(input.end(), buffer.mChannels[0], buffer.mChannels[0] + block);
            filter.process(&buffer, block);
            left.insert(left.end(), buffer.mChannels[0], buffer.mChannels[0] + block);
        }
    }
};

double maxStep(const std::vector<double>& y, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
        m = std::max(m, std::abs(y[i] - y[i - 1]));
    return m;
}

// What is left of a sine of frequency hz after its own two-sample recursion: zero for a steady sine,
// small while amplitude or phase glide, large at a click.
double maxResidual(const std::vector<double>& y, size_t from, size_t to, double hz)
{
    const double k = 2.0 * std::cos(2.0 * std::numbers::pi * hz / fs);
    double m = 0.0;
    for (size_t i = std::max<size_t>(from, 2); i < to; ++i)
        m = std::max(m, std::abs(y[i] - k * y[i - 1] + y[i - 2]));
    return m;
}

double peak(const std::vector<double>& y, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t i = from; i < to; ++i)
        m = std::max(m, std::abs(y[i]));
    return m;
}
} // namespace

TEST(ZYLBiquadS, PassesAudioUnchangedUntilItsFirstDescription)
{
    Rig rig;
    rig.runBlocks(3, 1000.0);
    for (size_t i = 0; i < rig.left.size(); ++i)
        ASSERT_EQ(rig.left[i], rig.input[i]) << i;
}

TEST(ZYLBiquadS, ATypeChangeLandsAtOnceAndUnchangedValuesKeepTheFilterSteady)
{
    Rig rig;
    rig.filter.setFromSpecs(1000.0, 12.0, 1.0, 0.0, Gen::Peak);
    EXPECT_FALSE(rig.filter.isDual());
    rig.runBlocks(20, 1000.0);
    // +12 dB at the centre from the first block on (after the filter's own start-up).
    EXPECT_NEAR(peak(rig.left, 2 * block, 20 * block), std::pow(10.0, 12.0 / 20.0), 0.01);
    EXPECT_FALSE(rig.filter.isUpdating());
    rig.filter.setFromSpecs(1000.0, 12.0, 1.0, 0.0, Gen::Peak);
    EXPECT_FALSE(rig.filter.isUpdating());

    // Peak to shelf: lands at once.
    rig.filter.setFromSpecs(1000.0, 12.0, 1.0, 0.0, Gen::HighShelf);
    rig.runBlocks(1, 1000.0);
    EXPECT_EQ(rig.filter.getDesignA().mType, int(Gen::HighShelf));
    EXPECT_EQ(rig.filter.getDesignA().mGain, 12.0);
}

TEST(ZYLBiquadS, GainChangeOf18DbEasesOverHalfASecondWithoutAClick)
{
    Rig rig;
    rig.filter.mUpdateInterval = 47;
    rig.filter.setFromSpecs(1000.0, 0.0, 1.0, 0.0, Gen::Peak);
    rig.runBlocks(10, 1000.0);
    const size_t change = rig.left.size();
    rig.filter.setFromSpecs(1000.0, 18.0, 1.0, 0.0, Gen::Peak);
    rig.runBlocks(25, 1000.0); // 0.25 s
    EXPECT_TRUE(rig.filter.isUpdating());
    EXPECT_GT(rig.filter.getDesignA().mGain, 6.0);
    EXPECT_LT(rig.filter.getDesignA().mGain, 12.0);
    rig.runBlocks(40, 1000.0);
    EXPECT_FALSE(rig.filter.isUpdating());
    EXPECT_EQ(rig.filter.getDesignA().mGain, 18.0);
    const size_t end = rig.left.size();
    EXPECT_NEAR(peak(rig.left, end - 10 * block, end), std::pow(10.0, 18.0 / 20.0), 0.02);
    // The steepest sample step stays that of the final steady sine: the gain glides.
    EXPECT_LE(maxStep(rig.left, change - 1, end), maxStep(rig.left, end - 10 * block, end) * 1.01);
}

TEST(ZYLBiquadS, FrequencyEasesInTheLogDomainAndTheHandoverToBlockFilteringIsSeamless)
{
    Rig rig;
    rig.filter.setFromSpecs(100.0, 9.0, 2.0, 0.0, Gen::Peak);
    rig.runBlocks(10, 3000.0);
    rig.filter.setFromSpecs(10000.0, 9.0, 2.0, 0.0, Gen::Peak);
    rig.runBlocks(25, 3000.0); // half of the 0.5 s: halfway in the log domain
    EXPECT_NEAR(std::log(rig.filter.getDesignA().mFreq), std::log(1000.0), 0.05);
    rig.runBlocks(40, 3000.0);
    EXPECT_FALSE(rig.filter.isUpdating());
    const size_t end = rig.left.size();
    EXPECT_LT(maxResidual(rig.left, 10 * block, end, 3000.0), 0.02);

    // The measure does see a click: a type change lands at once, from silence.
    rig.filter.setFromSpecs(10000.0, 9.0, 2.0, 0.0, Gen::HighShelf);
    rig.runBlocks(2, 3000.0);
    EXPECT_GT(maxResidual(rig.left, end - 2, rig.left.size(), 3000.0), 0.2);
}

TEST(ZYLBiquadS, SettledSectionsGiveTheSampleBySampleResultBitForBitFlatOnesTheirInput)
{
    // 0 dB shelves and peaks are skipped while their states are zero; the others run. Either way
    // the output is the section's own, sample by sample.
    struct Case
    {
        Gen::ZYLBiquadType type;
        double gainDb, q;
        bool flat;
    };
    const Case cases[] = {{Gen::LowShelf, 0.0, 0.5, true},
                          {Gen::HighShelf, 0.0, 0.5, true},
                          {Gen::Peak, 0.0, 2.0, true},
                          {Gen::Peak, 6.0, 2.0, false},
                          {Gen::LowShelf, -3.0, 0.5, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << ", " << c.gainDb << " dB");
        Rig rig;
        rig.filter.setFromSpecs(700.0, c.gainDb, c.q, 0.0, c.type);
        rig.runBlocks(20, 440.0);
        EXPECT_FALSE(rig.filter.isUpdating());
        vZYL_biquad::Scalar<double> reference(1);
        reference.setCoefficients(1, rig.filter.getDesignA().mSectionCoefs.data);
        for (size_t i = 0; i < rig.input.size(); ++i)
        {
            double y = rig.input[i];
            reference.processSample(&y);
            ASSERT_EQ(rig.left[i], y) << i;
            if (c.flat)
            {
                ASSERT_EQ(rig.left[i], rig.input[i]) << i;
            }
        }
    }
}

TEST(ZYLBiquadS, AResetMakesTheNextChangeLandAtOnce)
{
    Rig rig;
    rig.filter.setFromSpecs(1000.0, 0.0, 1.0, 0.0, Gen::Peak);
    rig.runBlocks(2, 1000.0);
    rig.resetter.reset();
    rig.filter.setFromSpecs(1000.0, 12.0, 1.0, 0.0, Gen::Peak);
    rig.runBlocks(2, 1000.0);
    EXPECT_FALSE(rig.filter.isUpdating());
    EXPECT_EQ(rig.filter.getDesignA().mGain, 12.0);
}

TEST(ZYLBiquadS, EasingAndSteadyProcessingAllocateNothing)
{
    ASSERT_TRUE(quandrel::test::AllocationCounter::isActive());
    Rig rig;
    rig.left.reserve(200 * block);
    rig.input.reserve(200 * block);
    rig.filter.mUpdateInterval = 47;
    quandrel::test::AllocationCounter allocations;
    rig.runBlocks(3, 500.0); // dual mode before the first description
    rig.filter.setFromSpecs(500.0, 6.0, 0.7, 0.0, Gen::LowShelf);
    rig.runBlocks(5, 500.0);
    rig.filter.setFromSpecs(2000.0, -6.0, 0.7, 0.0, Gen::LowShelf);
    rig.runBlocks(70, 500.0);
    EXPECT_FALSE(rig.filter.isUpdating());
    EXPECT_EQ(allocations.allocations(), 0u);
}
