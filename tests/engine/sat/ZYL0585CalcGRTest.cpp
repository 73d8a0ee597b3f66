// Tests of the gain-reduction record: the magnitude ratio, its floor and clamp, multiplied into one
// channel.
#include "dsp/engine/sat/ZYL0585CalcGR.h"

#include <gtest/gtest.h>

#include <vector>

using ZYL0585DSP::CalcGR;

// All the cases go through one call as consecutive samples of channel 1, so each sample index is
// also a case index. Channel 0 is filled alike but not passed, which shows that a call touches
// just the channel it names.
TEST(ZYL0585CalcGRTest, MultipliesTheClampedMagnitudeRatioIntoOneChannel)
{
    struct Case
    {
        double a, b;
        float ratio;
        const char* what;
    };
    const Case cases[] = {
        {0.7, 0.7, 1.0f, "a = b leaves the reduction"},
        {0.25, 0.5, 0.5f, "a = 0.5 b halves it"},
        {-0.25, 0.5, 0.5f, "magnitudes, not signed values"},
        {0.25, -0.5, 0.5f, "magnitudes of the divisor too"},
        {0.0, 0.0, 1.0f, "a = b = 0 gives 1"},
        {0.3, 0.0, 1.0f, "b = 0 with a > 0 is clamped to 1"},
        {2.0, 1.0, 1.0f, "gains above 1 are not recorded"},
        {1e-9, 2e-6, 1.0000002e-6f / 2e-6f, "a below the floor is floored"},
        {1e-6, 1e-7, 1.0f, "both below the floor: ratio 1"},
    };
    const unsigned n = sizeof(cases) / sizeof(cases[0]);
    std::vector<double> a, b;
    for (const Case& c : cases)
    {
        a.push_back(c.a);
        b.push_back(c.b);
    }

    CalcGR record(64, 2);
    // Starting from 0.8 instead of 1 tells multiplying from overwriting: the case with ratio 0.5
    // must end at 0.4, not 0.5.
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < n; ++i)
            record.mReduction.mChannels[c][i] = 0.8f;
    record.calculate(a.data(), b.data(), n, 1);

    for (unsigned i = 0; i < n; ++i)
    {
        EXPECT_EQ(record.mReduction.mChannels[1][i], 0.8f * cases[i].ratio) << cases[i].what;
        EXPECT_EQ(record.mReduction.mChannels[0][i], 0.8f) << "other channel untouched: " << cases[i].what;
    }
}

// The record has to start at 1, the neutral value of a product, because calculate multiplies into
// what is already there; a start at 0 would hold the reduction at 0.
TEST(ZYL0585CalcGRTest, StartsDisabledWithoutReduction)
{
    CalcGR record(16, 2);
    EXPECT_FALSE(record.mEnabled);
    ASSERT_EQ(record.mReduction.mNumChannels, 2u);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_EQ(record.mReduction.mChannels[c][i], 1.0f);
}
