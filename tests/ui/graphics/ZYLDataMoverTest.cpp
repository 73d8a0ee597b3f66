// Paint-data hand-over: the outcomes of a take, that the writer never writes the slot the reader
// holds, and a writer racing a reader over a million publishes (this file is also built and run
// under ThreadSanitizer).
#include "ui/graphics/ZYLDataMover.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <thread>

namespace
{
/** A counter repeated in every word, so that a torn copy shows. */
struct Counted
{
    std::array<std::uint64_t, 8> words{};

    void set(std::uint64_t value) { words.fill(value); }
    std::uint64_t value() const { return words[0]; }
    bool whole() const
    {
        for (const auto word : words)
            if (word != words[0])
                return false;
        return true;
    }
};

using Mover = ZYLDataMover<Counted>;

void publish(Mover& mover, std::uint64_t value)
{
    mover.getStaged().set(value);
    mover.performUpdate();
}
} // namespace

TEST(ZYLDataMoverTest, TakesBeforeAndAfterTheInitialPublish)
{
    Mover mover;
    const auto before = mover.take();
    EXPECT_EQ(before.kind, Mover::Take::None);
    EXPECT_EQ(before.data, nullptr);

    publish(mover, 7);
    const auto first = mover.take();
    ASSERT_EQ(first.kind, Mover::Take::New);
    EXPECT_EQ(first.data->value(), 7u);
}

TEST(ZYLDataMoverTest, TwoPublishesBeforeATakeGiveTheSecondThenTheSameAgainAsUnchanged)
{
    Mover mover;
    publish(mover, 1);
    publish(mover, 2);
    const auto taken = mover.take();
    ASSERT_EQ(taken.kind, Mover::Take::New);
    EXPECT_EQ(taken.data->value(), 2u);

    const auto again = mover.take();
    EXPECT_EQ(again.kind, Mover::Take::Unchanged);
    EXPECT_EQ(again.data, taken.data);
    EXPECT_EQ(again.data->value(), 2u);
}

TEST(ZYLDataMoverTest, AScopedWritePublishesWhenItEnds)
{
    Mover mover;
    {
        auto write = mover.write();
        write->set(42);
        EXPECT_EQ(mover.take().kind, Mover::Take::None);
    }
    const auto taken = mover.take();
    ASSERT_EQ(taken.kind, Mover::Take::New);
    EXPECT_EQ(taken.data->value(), 42u);
}

// Any sequence of publishes and takes: a new take is the value published last, an unchanged take
// repeats the previous one, and the slot a take returned keeps its value through every later publish
// until the next take (the writer never writes it).
TEST(ZYLDataMoverTest, TheReadersSlotIsNeverWrittenWhateverTheOrderOfCalls)
{
    std::mt19937 random(12345);
    Mover mover;
    std::uint64_t published = 0;
    std::uint64_t takenValue = 0;
    const Counted* held = nullptr;
    bool freshSinceTake = false;
    for (int step = 0; step < 20000; ++step)
    {
        if (random() % 3 != 0)
        {
            publish(mover, ++published);
            freshSinceTake = true;
        }
        else
        {
            const auto taken = mover.take();
            SCOPED_TRACE("step " + std::to_string(step));
            if (published == 0)
            {
                EXPECT_EQ(taken.kind, Mover::Take::None);
                continue;
            }
            if (freshSinceTake)
            {
                ASSERT_EQ(taken.kind, Mover::Take::New);
                ASSERT_EQ(taken.data->value(), published);
            }
            else
            {
                ASSERT_EQ(taken.kind, Mover::Take::Unchanged);
                ASSERT_EQ(taken.data, held);
            }
            held = taken.data;
            takenValue = taken.data->value();
            freshSinceTake = false;
        }
        if (held != nullptr)
        {
            ASSERT_EQ(held->value(), takenValue) << "the writer wrote the reader's slot at step " << step;
        }
    }
}

// A writer publishes a million increasing counters while a reader takes as fast as it can: every take
// is either newer than all earlier takes (each value seen at most once) or exactly the last one, never
// older, never torn, and the reader ends on the last value. A take that falls between the reader's
// and the writer's exchanges is rare, so the race runs a few times.
class ZYLDataMoverRace : public ::testing::TestWithParam<int>
{
};

INSTANTIATE_TEST_SUITE_P(Rounds, ZYLDataMoverRace, ::testing::Range(0, 4));

TEST_P(ZYLDataMoverRace, AReaderRacingAWriterNeverGoesBack)
{
    constexpr std::uint64_t count = 1000000;
    Mover mover;
    std::atomic<bool> writerDone{false};

    std::thread writer(
        [&]
        {
            for (std::uint64_t value = 1; value <= count; ++value)
                publish(mover, value);
            writerDone.store(true);
        });

    std::uint64_t last = 0;
    std::uint64_t newTakes = 0;
    std::string failure;
    for (bool finished = false; !finished && failure.empty();)
    {
        const bool done = writerDone.load();
        const auto taken = mover.take();
        if (taken.kind == Mover::Take::None)
        {
            if (last != 0)
                failure = "no data after a take of " + std::to_string(last);
            continue;
        }
        const auto value = taken.data->value();
        const bool isNew = taken.kind == Mover::Take::New;
        if (!taken.data->whole())
            failure = "torn value " + std::to_string(value);
        else if (isNew ? !(value > last) : value != last)
            failure =
                (isNew ? "new " : "unchanged ") + std::to_string(value) + " after " + std::to_string(last);
        newTakes += isNew ? 1 : 0;
        last = value;
        finished = done && value == count;
    }
    writer.join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(last, count);
    EXPECT_GE(newTakes, 1u);
}
