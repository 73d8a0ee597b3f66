// Mirrored history ring: the newest N values stay contiguous and in order whatever the write sizes.
#include "dsp/blocks/meters/ZYLRealtimeCircBuffer.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

TEST(ZYLRealtimeCircBufferContiguous, LastFourOfFiveReadOldestFirstFromTheHead)
{
    ZYLRealtimeCircBufferContiguous<float> ring(4);
    for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f})
        ring.write(v);
    const float* head = ring.getHead(4);
    EXPECT_EQ(std::vector<float>(head, head + 4), (std::vector<float>{2, 3, 4, 5}));
    EXPECT_EQ(*ring.getHead(1), 5.0f);
    EXPECT_EQ(ring.getTail(0), ring.getHead(4));
}

TEST(ZYLRealtimeCircBufferContiguous, BlockWritesOfEverySizeMatchAPlainHistory)
{
    // Block sizes include ones that end exactly at the end of the first half, and one past N.
    const unsigned length = 8;
    for (unsigned block : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 11u})
    {
        ZYLRealtimeCircBufferContiguous<float> ring(length);
        std::deque<float> history(length, 0.0f);
        float next = 1.0f;
        for (int round = 0; round < 13; ++round)
        {
            std::vector<float> values(block);
            for (float& v : values)
                v = next++;
            ring.write(values.data(), block);
            for (float v : values)
            {
                history.push_back(v);
                history.pop_front();
            }
            ring.write(next); // single writes interleaved with blocks
            history.push_back(next++);
            history.pop_front();

            const float* head = ring.getHead(length);
            ASSERT_EQ(std::vector<float>(head, head + length), std::vector<float>(history.begin(), history.end()))
                << "block " << block << " round " << round;
        }
    }
}

TEST(ZYLRealtimeCircBufferContiguous, ClearZeroesAndRestarts)
{
    ZYLRealtimeCircBufferContiguous<float> ring(720);
    for (int i = 0; i < 1000; ++i)
        ring.write(float(i));
    ring.clear();
    const float* head = ring.getHead(720);
    for (int i = 0; i < 720; ++i)
        ASSERT_EQ(head[i], 0.0f);
    ring.write(9.0f);
    EXPECT_EQ(*ring.getHead(1), 9.0f);
}
