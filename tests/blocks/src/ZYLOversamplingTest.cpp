// Tests of the oversampling pair: set-up for the saturation stages and the reset that primes both
// histories.
#include "dsp/blocks/src/ZYLOversampling.h"

#include <gtest/gtest.h>

TEST(ZYLOversamplingTest, SetupPicksTheFactorByRate)
{
    for (auto [rate, factor] : {std::pair{44100.0, 8.0}, std::pair{96000.0, 8.0}, std::pair{192000.0, 4.0}})
    {
        ZYLOversampling<float> pair;
        pair.setup(rate, 256, 2);
        EXPECT_EQ(pair.mUp.mRatio, factor);
        EXPECT_EQ(pair.mDown.mRatio, factor);
        // The down stage is fed the up stage's output, so its largest input block must match the
        // largest block the up stage can give.
        EXPECT_EQ(pair.mDown.mMaxSourceLength, pair.mUp.mMaxDestLength);
        // Each kernel delays by half of its length minus one at the high rate, and the two halves
        // add up. Dividing by the factor gives base-rate samples: 129 taps at factor 8 would give
        // 16.
        EXPECT_EQ(pair.getLatency(), double(pair.mUp.mKernelLength - 1) / factor);
    }
}

TEST(ZYLOversamplingTest, ClearPrimesTheDownHistoryWithTheValue)
{
    ZYLOversampling<float> pair;
    pair.setup(192000.0, 64, 1);
    ZYLAudioBuffer<float> in(1, 64), high(1, pair.mUp.getDestBufferLength()), out(1, pair.mDown.getDestBufferLength());
    for (unsigned i = 0; i < 64; ++i)
        in.mChannels[0][i] = 0.3f;
    unsigned n = 0, m = 0;
    pair.mUp.processSrc(&in, 64, &high, n); // disturb both histories first
    pair.mDown.processSrc(&high, n, &out, m);

    // The two values differ so that a mix-up shows: the zero input must leave the up stage as
    // exact zeros, and the down stage must start near 0.5.
    pair.clear(0.5f, 123.0f);
    EXPECT_EQ(pair.mDown.mSilentCount, pair.mDown.mHistoryLength);
    EXPECT_EQ(pair.mDown.mSourceCirc->mNumFilled, pair.mDown.mHistoryLength);
    for (unsigned i = 0; i < 64; ++i)
        in.mChannels[0][i] = 0.0f;
    pair.mUp.processSrc(&in, 64, &high, n);
    ASSERT_EQ(n, 256u);
    for (unsigned i = 0; i < n; ++i)
        ASSERT_EQ(high.mChannels[0][i], 0.0f);
    // Its input is all zeros, so a first output near 0.5 can only come from the primed history.
    pair.mDown.processSrc(&high, n, &out, m);
    ASSERT_EQ(m, 64u);
    // The first outputs are the held value through a kernel of unit gain.
    EXPECT_NEAR(out.mChannels[0][0], 0.5f, 1e-3f);
}

TEST(ZYLOversamplingTest, ClearOnAPairNeverSetUpChangesNothing)
{
    ZYLOversampling<float> pair;
    pair.clear(0.5f);
    EXPECT_FALSE(pair.mUp.mSetupSuccess);
    EXPECT_EQ(pair.mUp.mSourceCirc, nullptr);
    EXPECT_EQ(pair.mDown.mSourceCirc, nullptr);
}
