// Tests of the saturation stages' oversampling frame: factor by rate, the latency against the
// measured round trip of a click, and the dry path delayed by that latency.
#include "dsp/engine/sat/ZYL0585SatOversampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using ZYL0585DSP::SatOversampling;

namespace
{
constexpr unsigned maxBlock = 256;

// Position (in base-rate samples after the click) of the largest output of the up- and
// down-conversion of a single click, fed in blocks of maxBlock.
unsigned measuredClickDelay(SatOversampling<float>& frame, unsigned clickAt)
{
    auto& up = frame.mOversampling.mUp;
    auto& down = frame.mOversampling.mDown;
    ZYLAudioBuffer<float> in(1, maxBlock), high(1, up.getDestBufferLength()),
        out(1, down.getDestBufferLength());
    std::vector<float> result;
    for (unsigned block = 0; block < 4; ++block)
    {
        for (unsigned i = 0; i < maxBlock; ++i)
            in.mChannels[0][i] = block * maxBlock + i == clickAt ? 1.0f : 0.0f;
        unsigned m = 0, k = 0;
        up.processSrc(&in, maxBlock, &high, m);
        EXPECT_EQ(m, maxBlock * unsigned(frame.mFactor));
        down.processSrc(&high, m, &out, k);
        EXPECT_EQ(k, maxBlock);
        result.insert(result.end(), out.mChannels[0], out.mChannels[0] + k);
    }
    const auto peak = std::max_element(result.begin(), result.end(),
                                       [](float a, float b) { return std::abs(a) < std::abs(b); });
    EXPECT_GT(*peak, 0.5f); // the click itself, through the pair's low-pass
    return unsigned(peak - result.begin()) - clickAt;
}
} // namespace

TEST(ZYL0585SatOversamplingTest, LatencyIsTheMeasuredDelayOfAClick)
{
    struct Case
    {
        double rate;
        int factor;
        unsigned latency; // 0: not pinned, only measured
    };
    for (const Case& c : {Case{22050, 8, 54}, Case{44100, 8, 54}, Case{48000, 8, 54}, Case{88200, 8, 18},
                          Case{96000, 8, 16}, Case{96001, 4, 0}, Case{176400, 4, 20}, Case{192000, 4, 20}})
    {
        SCOPED_TRACE(c.rate);
        SatOversampling<float> frame(maxBlock, c.rate, 1, 1);
        EXPECT_EQ(frame.mFactor, c.factor);
        if (c.latency != 0)
        {
            EXPECT_EQ(frame.mLatency, c.latency);
        }
        EXPECT_EQ(frame.mDry.mDelay, frame.mLatency);
        EXPECT_EQ(measuredClickDelay(frame, 300), frame.mLatency);
    }
}

TEST(ZYL0585SatOversamplingTest, DryPathDelaysOnesAfterSilenceByTheLatency)
{
    for (double rate : {44100.0, 192000.0})
        for (unsigned block : {1u, 37u, maxBlock})
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << block);
            SatOversampling<float> frame(maxBlock, rate, 2, 2);
            ZYLAudioBuffer<double> buffer(2, maxBlock);
            std::vector<double> out;
            const unsigned total = frame.mLatency + 3 * maxBlock;
            for (unsigned done = 0; done < total; done += block)
            {
                for (unsigned c = 0; c < 2; ++c)
                    std::fill(buffer.mChannels[c], buffer.mChannels[c] + block, 1.0);
                frame.processDry(&buffer, block);
                for (unsigned i = 0; i < block; ++i)
                    ASSERT_EQ(buffer.mChannels[1][i], buffer.mChannels[0][i]);
                out.insert(out.end(), buffer.mChannels[0], buffer.mChannels[0] + block);
            }
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], i < frame.mLatency ? 0.0 : 1.0) << "frame " << i;
        }
}

TEST(ZYL0585SatOversamplingTest, ConvertersAndDryPathCarryTheirOwnChannelCounts)
{
    SatOversampling<float> frame(maxBlock, 48000.0, 4, 2);
    EXPECT_EQ(frame.mOversampling.mUp.mNumChannels, 4u);
    EXPECT_EQ(frame.mOversampling.mDown.mNumChannels, 4u);
    ASSERT_NE(frame.mDry.mCirc, nullptr);
    EXPECT_EQ(frame.mDry.mCirc->mNumChannels, 2u);
    EXPECT_EQ(frame.mOversampling.mDown.mMaxSourceLength, frame.mOversampling.mUp.mMaxDestLength);

    // A frame whose converted channels end up equal (a linked gain) converts one channel back down.
    SatOversampling<float> linked(maxBlock, 48000.0, 2, 2, 1);
    EXPECT_EQ(linked.mOversampling.mUp.mNumChannels, 2u);
    EXPECT_EQ(linked.mOversampling.mDown.mNumChannels, 1u);
    EXPECT_EQ(linked.mLatency, frame.mLatency);
}
