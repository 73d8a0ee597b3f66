// Audio-block meter records through the channel: the channel rule and the registered frame capacity.
#include "dsp/blocks/meters/MeterMessaging.h"
#include "dsp/blocks/meters/ZYLAudioBufferMeter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using BlockRecord = SharedMeterTypes::ZYLAudioBufferMeter<float>;

// Holds copies made inside the sink callback, so the checks after the drain do not depend on how
// long the record stays valid.
struct Received
{
    std::vector<std::vector<float>> channels;
    unsigned frames = 0;
};
} // namespace

TEST(ZYLAudioBufferMeter, BlocksFollowTheChannelRuleAndTheRegisteredLength)
{
    struct Case
    {
        unsigned blockChannels, recordChannels, frames, registeredFrames;
    };
    // In order: a mono block feeds both record channels, counts match, a third block channel has
    // no place in the record, a third record channel has no source, and 100 frames meet a capacity
    // of 64.
    const Case cases[] = {{1, 2, 64, 64}, {2, 2, 64, 64}, {3, 2, 32, 64}, {2, 3, 16, 64}, {2, 2, 100, 64}};
    for (const Case& k : cases)
    {
        MeterMessaging channel(14);
        Received got;
        ASSERT_TRUE(channel.AddMeterSink<BlockRecord>(
            1, 0,
            [&](const MeterData& d)
            {
                // The cast is unchecked and relies on the sink being registered for BlockRecord.
                const auto& r = static_cast<const BlockRecord&>(d);
                got.frames = r.getNumFrames();
                got.channels.clear();
                for (unsigned c = 0; c < r.getNumChannels(); ++c)
                    got.channels.emplace_back(r.getChannel(c), r.getChannel(c) + r.getNumFrames());
            },
            k.recordChannels, k.registeredFrames));

        ZYLAudioBuffer<float> block(k.blockChannels, k.frames);
        // Each value encodes its origin: channel 1, frame 5 holds 205. With at most 100 frames the
        // channels' ranges never overlap, so a swapped channel or shifted frame shows.
        for (unsigned c = 0; c < k.blockChannels; ++c)
            for (unsigned i = 0; i < k.frames; ++i)
                block.mChannels[c][i] = float(100 * (c + 1) + i);
        ZYLAudioBuffer<float>* blockPtr = &block;
        unsigned n = k.frames;
        ASSERT_TRUE((channel.SourceMeterDSP<BlockRecord, ZYLAudioBuffer<float>*&, unsigned&>(1, 0, blockPtr, n)));
        channel.DrainToSinks();

        const unsigned expectedFrames = std::min(k.frames, k.registeredFrames);
        // The count starts at 0 and every case sends frames, so a sink that never ran fails here.
        // For 100 frames, 64 are expected, and the loop below wants the first 64.
        ASSERT_EQ(got.frames, expectedFrames);
        for (unsigned c = 0; c < k.recordChannels; ++c)
        {
            const bool fed = k.blockChannels == 1 || c < k.blockChannels;
            if (!fed)
                continue; // channels the block has no counterpart for keep what they held
            const unsigned source = k.blockChannels == 1 ? 0 : c;
            for (unsigned i = 0; i < expectedFrames; ++i)
                ASSERT_EQ(got.channels[c][i], float(100 * (source + 1) + i))
                    << k.blockChannels << "->" << k.recordChannels << " channel " << c << " frame " << i;
        }
    }
}
