// The frame record hand-over: nothing before the first publish, the newest slot when one arrived,
// the slot taken last otherwise, and the writer's slots reused in place.
#include "ui/editor/ZYLTripleBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The counter tells records apart; the list owns heap storage, whose reuse can be checked.
struct Record
{
    int counter = 0;
    std::vector<int> list;
};
} // namespace

TEST(ZYLTripleBufferTest, TakesGiveNothingThenTheNewestThenTheLastAgain)
{
    ZYLTripleBuffer<Record> buffer;
    EXPECT_EQ(buffer.take(), nullptr);
    // Three publishes without a take: the reader gets 3, and records 1 and 2 are skipped.
    for (int i = 1; i <= 3; ++i)
    {
        buffer.writeSlot().counter = i;
        buffer.publish();
    }
    const Record* taken = buffer.take();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->counter, 3);
    EXPECT_EQ(buffer.take(), taken);
    EXPECT_EQ(buffer.take()->counter, 3);
    buffer.writeSlot().counter = 4;
    buffer.publish();
    EXPECT_EQ(buffer.take()->counter, 4);
}

TEST(ZYLTripleBufferTest, TheWriterNeverWritesTheSlotTheReaderHolds)
{
    ZYLTripleBuffer<Record> buffer;
    buffer.writeSlot().counter = 1;
    buffer.publish();
    const Record* held = buffer.take();
    // Eight publishes while the reader keeps its slot: the writer has to manage with the other
    // slots, and the held record still reads 1.
    for (int i = 2; i < 10; ++i)
    {
        EXPECT_NE(&buffer.writeSlot(), held);
        buffer.writeSlot().counter = i;
        buffer.publish();
    }
    EXPECT_EQ(held->counter, 1);
}

TEST(ZYLTripleBufferTest, SlotListsKeepTheirStorage)
{
    ZYLTripleBuffer<Record> buffer;
    // The rounds give the slots storage for 100 values before one is written again.
    for (int round = 0; round < 3; ++round)
    {
        buffer.writeSlot().list.assign(100, round);
        buffer.publish();
    }
    auto& slot = buffer.writeSlot();
    const int* storage = slot.list.data();
    slot.list.clear();
    // 50 values fit the capacity that clear() leaves, so the address stays. A slot without earlier
    // storage would have to allocate here and fail the comparison.
    slot.list.assign(50, 7);
    EXPECT_EQ(slot.list.data(), storage);
}
