/*
 * Tests the ring of fixed capacity and the message queue on top of it, which carries callables
 * from a posting thread to the receiver that runs them. A post stores a callable in the next slot;
 * processAll takes the callables out in order and calls each with the editor. A queue built with
 * true refuses ordinary posts until a receiver is attached, one built with false accepts them at
 * once. The later tests cover when captured objects are released, that posting and draining
 * allocate nothing, and the use from two threads.
 */
#include "core/messaging/MessageFifo.h"

#include "core/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{

struct FakeEditor
{
    std::vector<int> seen;
    double tempo = 0.0;
};

using EditorFifo = MessageFifo<FakeEditor* const>;
using Message = EditorFifo::InterThreadMessage;

Message record(int n)
{
    return [n](FakeEditor* e) { e->seen.push_back(n); };
}

} // namespace

// One slot stays free, because equal read and write indices mean an empty ring. A capacity of 100
// therefore holds 99 entries.
TEST(ZYLAtomicFIFO, HoldsOneLessThanItsCapacity)
{
    ZYLAtomicFIFO<int> ring(100);
    for (int i = 0; i < 99; ++i)
        ASSERT_TRUE(ring.Push(i)) << "push " << i;
    EXPECT_EQ(ring.size(), 99u);
    EXPECT_FALSE(ring.Push(99));
    EXPECT_EQ(ring.getReadIndex(), 0u);
    EXPECT_EQ(ring.getWriteIndex(), 99u);
    EXPECT_EQ(*ring.front(), 0);
}

// The pop moves the read index to 1. The next push fills slot 99 and wraps the write index to 0;
// one more would bring it to 1, equal to the read index, and is refused.
TEST(ZYLAtomicFIFO, WriteIndexWrapsAfterOneEntryIsTaken)
{
    ZYLAtomicFIFO<int> ring(100);
    for (int i = 0; i < 99; ++i)
        ring.Push(i);
    ring.pop();
    EXPECT_TRUE(ring.Push(99));
    EXPECT_EQ(ring.getWriteIndex(), 0u);
    EXPECT_FALSE(ring.Push(100));
    std::vector<int> drained;
    while (int* v = ring.front())
    {
        drained.push_back(*v);
        ring.pop();
    }
    ASSERT_EQ(drained.size(), 99u);
    EXPECT_EQ(drained.front(), 1);
    EXPECT_EQ(drained.back(), 99);
}

TEST(MessageFifo, ProcessAllRunsInOrderAndSkipsEmptySlots)
{
    EditorFifo fifo(false);
    FakeEditor editor;
    fifo.processAll(&editor);
    EXPECT_TRUE(editor.seen.empty());

    fifo.post(record(1));
    // Takes up a slot like any other message but has nothing to call, so draining has to step over
    // it.
    fifo.post(Message{});
    fifo.post(record(2));
    fifo.processAll(&editor);
    EXPECT_EQ(editor.seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(fifo.ring().size(), 0u);
}

// processAll looks at the ring again after each message, so it also runs what a message has posted
// meanwhile.
TEST(MessageFifo, MessagePostedWhileDrainingRunsInTheSameCall)
{
    EditorFifo fifo(false);
    FakeEditor editor;
    fifo.post([&fifo](FakeEditor* e) {
        e->seen.push_back(1);
        fifo.post(record(2));
    });
    fifo.processAll(&editor);
    EXPECT_EQ(editor.seen, (std::vector<int>{1, 2}));
}

TEST(MessageFifo, EditorRingDropsPostsWhileNoEditorIsAttached)
{
    EditorFifo fifo(true);
    EXPECT_FALSE(fifo.post(record(1)));
    EXPECT_EQ(fifo.ring().getWriteIndex(), 0u);
    EXPECT_EQ(fifo.ring().getReadIndex(), 0u);

    // Skips the check for a receiver, so the message waits in the ring although nobody is
    // attached.
    EXPECT_TRUE(fifo.postForced(record(2)));
    EXPECT_EQ(fifo.ring().getWriteIndex(), 1u);

    // A new editor discards what waited for it and then receives what is posted afterwards.
    FakeEditor editor;
    fifo.attachReceiver();
    EXPECT_EQ(fifo.ring().size(), 0u);
    EXPECT_TRUE(fifo.post(record(3)));
    fifo.processAll(&editor);
    EXPECT_EQ(editor.seen, (std::vector<int>{3}));

    fifo.detachReceiver();
    EXPECT_FALSE(fifo.post(record(4)));
}

TEST(MessageFifo, ProcessorRingKeepsPostsWithoutAReceiver)
{
    EditorFifo fifo(false);
    EXPECT_TRUE(fifo.post(record(1)));
    EXPECT_EQ(fifo.ring().size(), 1u);
}

TEST(MessageFifo, FullRingRefusesAndLeavesItsMessages)
{
    EditorFifo fifo(false);
    for (int i = 0; i < 99; ++i)
        ASSERT_TRUE(fifo.post(record(i)));
    EXPECT_FALSE(fifo.post(record(99)));
    // Forcing a post gets past a missing receiver, not past a full ring.
    EXPECT_FALSE(fifo.postForced(record(99)));
    FakeEditor editor;
    fifo.processAll(&editor);
    ASSERT_EQ(editor.seen.size(), 99u);
    EXPECT_EQ(editor.seen.back(), 98);
}

TEST(MessageFifo, CapturedObjectsLiveUntilTheirSlotIsReused)
{
    EditorFifo fifo(false);
    FakeEditor editor;
    auto payload = std::make_shared<int>(5);
    std::weak_ptr<int> watch = payload;
    fifo.post([payload](FakeEditor* e) { e->seen.push_back(*payload); });
    // The copy captured in slot 0 is now the only owner, so the weak pointer shows exactly when
    // that slot lets go.
    payload.reset();
    fifo.processAll(&editor);
    EXPECT_EQ(editor.seen, (std::vector<int>{5}));
    EXPECT_FALSE(watch.expired());

    // The next 99 pushes fill slots 1..99; only the one after that reuses slot 0.
    for (int i = 0; i < 99; ++i)
    {
        fifo.post(record(i));
        fifo.processAll(&editor);
    }
    EXPECT_FALSE(watch.expired());
    fifo.post(record(100));
    EXPECT_TRUE(watch.expired());
}

// With afterRun the capture is freed when its message has run or been discarded. Otherwise a later
// post would free it while overwriting the slot, on the posting thread.
TEST(MessageFifo, RingFedByTheAudioThreadReleasesCapturesOnTheConsumerSide)
{
    EditorFifo fifo(true, EditorFifo::Release::afterRun);
    fifo.attachReceiver();
    FakeEditor editor;
    auto ran = std::make_shared<int>(1);
    auto discarded = std::make_shared<int>(2);
    std::weak_ptr<int> watchRan = ran, watchDiscarded = discarded;
    fifo.post([ran](FakeEditor* e) { e->seen.push_back(*ran); });
    ran.reset();
    fifo.processAll(&editor);
    EXPECT_EQ(editor.seen, (std::vector<int>{1}));
    EXPECT_TRUE(watchRan.expired());

    fifo.post([discarded](FakeEditor*) {});
    discarded.reset();
    fifo.discardAll();
    EXPECT_TRUE(watchDiscarded.expired());
}

TEST(MessageFifo, PostingAndDrainingAllocateNothing)
{
    EditorFifo fifo(true);
    FakeEditor editor;
    // Room for push_back, so that an allocation by the editor is not counted against the queue.
    // The shared object is also created before counting starts.
    editor.seen.reserve(8);
    fifo.attachReceiver();
    auto keepAlive = std::make_shared<int>(1);

    // With an inactive counter, the check for zero would prove nothing.
    ASSERT_TRUE(quandrel::test::AllocationCounter::isActive());
    quandrel::test::AllocationCounter allocations;
    const double tempo = 120.0, previous = 118.5;
    fifo.post([tempo, previous](FakeEditor* e) { e->tempo = tempo + previous; });
    fifo.post([keepAlive](FakeEditor* e) { e->seen.push_back(*keepAlive); });
    fifo.processAll(&editor);
    EXPECT_EQ(allocations.allocations(), 0u);
    EXPECT_EQ(editor.tempo, 238.5);
    EXPECT_EQ(editor.seen, (std::vector<int>{1}));
}

TEST(MessageFifo, ProducerAndConsumerThreadsPassEveryMessageInOrder)
{
    EditorFifo fifo(false);
    FakeEditor editor;
    constexpr int total = 20000;
    editor.seen.reserve(total);
    std::atomic<int> refused{0};
    std::thread producer([&] {
        // A refused message is offered again until the consumer has made room.
        for (int i = 0; i < total; ++i)
            while (!fifo.post(record(i)))
            {
                ++refused;
                std::this_thread::yield();
            }
    });
    // Messages run on this thread, so only it touches the editor and no lock is needed. It drains
    // until all have run; joining earlier could wait forever on a producer facing a full ring.
    while (editor.seen.size() < size_t(total))
        fifo.processAll(&editor);
    producer.join();
    ASSERT_EQ(editor.seen.size(), size_t(total));
    for (int i = 0; i < total; ++i)
        ASSERT_EQ(editor.seen[size_t(i)], i);
    EXPECT_EQ(fifo.ring().size(), 0u);
}
