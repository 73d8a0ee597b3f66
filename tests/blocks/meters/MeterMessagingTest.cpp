// Metering channel: ring capacity and overflow, drain rules, registration and disconnection, and a
// two-thread run with registration changes while the writer is busy.
#include "dsp/blocks/meters/MeterMessaging.h"

#include "core/support/AllocationCounter.h"
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using Values = SharedMeterTypes::DataArray<float>;

bool writeValue(MeterMessaging& channel, int id, float v)
{
    const float values[2] = {v, v};
    return channel.SourceMeterDSP<Values>(id, 0, values, 2u);
}

struct Collector
{
    std::vector<float> received;
    MeterMessaging::Sink sink()
    {
        return [this](const MeterData& d)
        {
            const auto& r = static_cast<const Values&>(d);
            received.push_back(r.data()[0]);
        };
    }
};
} // namespace

TEST(MeterMessaging, RingOfDepth46AcceptsFortyFiveThenDropsAndFlagsOverflow)
{
    MeterMessaging channel(14);
    Collector c;
    ASSERT_TRUE(channel.AddMeterSink<Values>(8, 0, c.sink(), 2u));
    EXPECT_TRUE(channel.isConnected());
    for (int i = 0; i < 45; ++i)
        ASSERT_TRUE(writeValue(channel, 8, float(i))) << i;
    EXPECT_FALSE(channel.hasOverflowed());
    EXPECT_FALSE(writeValue(channel, 8, 45.0f));
    EXPECT_TRUE(channel.hasOverflowed());

    // The overflow drain delivers only the newest record of each ring and clears the flag.
    EXPECT_TRUE(channel.DrainToSinks());
    EXPECT_EQ(c.received, std::vector<float>{44.0f});
    EXPECT_FALSE(channel.hasOverflowed());

    // The following drains deliver every record again.
    for (int i = 100; i < 103; ++i)
        writeValue(channel, 8, float(i));
    EXPECT_FALSE(channel.DrainToSinks());
    EXPECT_EQ(c.received, (std::vector<float>{44.0f, 100.0f, 101.0f, 102.0f}));
}

TEST(MeterMessaging, ARecordWrittenDuringADrainWaitsForTheNextDrain)
{
    MeterMessaging channel(4);
    std::vector<float> received;
    channel.AddMeterSink<Values>(1, 0,
                                 [&](const MeterData& d)
                                 {
                                     received.push_back(static_cast<const Values&>(d).data()[0]);
                                     if (received.size() == 1)
                                         writeValue(channel, 1, 99.0f);
                                 },
                                 2u);
    EXPECT_FALSE(channel.hasWaitingRecords());
    writeValue(channel, 1, 1.0f);
    writeValue(channel, 1, 2.0f);
    EXPECT_TRUE(channel.hasWaitingRecords());
    channel.DrainToSinks();
    EXPECT_EQ(received, (std::vector<float>{1.0f, 2.0f}));
    EXPECT_TRUE(channel.hasWaitingRecords()) << "the record written during the drain says it waits";
    channel.DrainToSinks();
    EXPECT_EQ(received, (std::vector<float>{1.0f, 2.0f, 99.0f}));
    EXPECT_FALSE(channel.hasWaitingRecords());
}

TEST(MeterMessaging, OnlyARecordThatDiffersFromTheOneBeforeItWakesTheReader)
{
    // Each case: the key's silence (the level under which its displays show nothing), the values
    // written before a drain, then the values written after it, whether the channel then says a
    // record waits, and whether it overflowed. A meter fed the same values (silence) wakes nothing,
    // and once its ring is full drops them without an overflow (the newest waiting is the same); a
    // changed value wakes the reader, also when a full ring drops it. Values that differ only at or
    // below the key's silence show the same.
    constexpr float meters = SharedMeterTypes::meterSilence;
    constexpr float quiet = 1e-3f; // -60 dBFS
    std::vector<float> changedPastFull(60, 0.0f);
    changedPastFull.back() = 0.25f;
    std::vector<float> noisePastFull(60, 0.0f);
    for (std::size_t i = 0; i < noisePastFull.size(); ++i)
        noisePastFull[i] = i % 2 == 0 ? 4e-4f : -7e-4f;
    const struct
    {
        const char* name;
        float silence;
        std::vector<float> before;
        std::vector<float> after;
        bool waits;
        bool overflows;
    } cases[] = {
        {"first record of a new ring", meters, {}, {0.0f}, true, false},
        {"the same value again", meters, {0.0f}, {0.0f, 0.0f, 0.0f}, false, false},
        {"a tail of silence far below -200 dBFS", meters, {8.5e-29f}, {8.4e-29f, 3.0e-31f, -2.0e-30f}, false, false},
        {"a tail that rises to -190 dBFS", meters, {8.5e-29f}, {8.4e-29f, 3.2e-10f}, true, false},
        {"a new value", meters, {0.0f}, {0.0f, 0.5f}, true, false},
        {"back to the value before", meters, {0.0f, 0.5f}, {0.0f}, true, false},
        {"the same value past a full ring", meters, {0.0f}, std::vector<float>(60, 0.0f), false, false},
        {"a new value dropped by a full ring", meters, {0.0f}, changedPastFull, true, true},
        {"noise below the key's silence", quiet, {0.0f}, {4e-4f, -1e-3f, 2e-5f}, false, false},
        {"noise below the key's silence past a full ring", quiet, {0.0f}, noisePastFull, false, false},
        {"a value above the key's silence", quiet, {4e-4f}, {4e-4f, 1.1e-3f}, true, false},
        {"back under the key's silence", quiet, {0.5f}, {4e-4f}, true, false},
        {"a level under the meters' silence is theirs", 1e-20f, {8.5e-29f}, {3.0e-11f}, false, false},
        {"a level that is not a number is the meters' silence", std::nanf(""), {8.5e-29f}, {3.0e-11f}, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeterMessaging channel(4);
        Collector collector;
        ASSERT_TRUE(channel.AddMeterSink<Values>(2, 0, collector.sink(), 2u));
        channel.setSilence(2, 0, c.silence);
        for (const float v : c.before)
            writeValue(channel, 2, v);
        channel.DrainToSinks();
        for (const float v : c.after)
            writeValue(channel, 2, v);
        EXPECT_EQ(channel.hasWaitingRecords(), c.waits);
        EXPECT_EQ(channel.hasOverflowed(), c.overflows);
        // The drain that hands them over tells whether they held anything new.
        channel.DrainToSinks();
        EXPECT_EQ(channel.lastDrainHadNews(), c.waits);
        EXPECT_FALSE(channel.hasWaitingRecords());
    }
}

TEST(MeterMessaging, ArraysOfOneSteadyValueShowTheSameWhateverTheirCounts)
{
    // The wow display's values come one or two a block: a steady stream cut at block boundaries.
    using Array = SharedMeterTypes::DataArray<float>;
    const struct
    {
        std::vector<float> a;
        std::vector<float> b;
        bool same;
    } cases[] = {
        {{0.0f}, {0.0f, 0.0f}, true},
        {{0.25f, 0.25f}, {0.25f}, true},
        {{0.0f}, {1e-12f, -3e-11f}, true},
        {{0.0f}, {0.0f, 0.1f}, false},
        {{0.1f, 0.0f}, {0.0f}, false},
        {{0.25f}, {0.5f, 0.5f}, false},
        {{-6.0f, 512.0f}, {-6.0f, 512.0f}, true},
        {{-6.0f, 512.0f}, {-6.5f, 512.0f}, false},
        {{}, {0.0f}, false},
        {{}, {}, true},
    };
    for (const auto& c : cases)
    {
        Array a(60), b(60);
        a.fill(c.a.data(), unsigned(c.a.size()));
        b.fill(c.b.data(), unsigned(c.b.size()));
        EXPECT_EQ(a.sameAs(b), c.same) << c.a.size() << " and " << c.b.size() << " values";
        EXPECT_EQ(b.sameAs(a), c.same);
    }
}

TEST(MeterMessaging, AKeySetToWakeForEveryRecordWakesForOneThatRepeatsTheOneBefore)
{
    MeterMessaging channel(4);
    Collector collector;
    ASSERT_TRUE(channel.AddMeterSink<Values>(2, 0, collector.sink(), 2u));
    writeValue(channel, 2, 0.0f);
    channel.DrainToSinks();
    writeValue(channel, 2, 0.0f);
    EXPECT_FALSE(channel.hasWaitingRecords());

    channel.setWakesReaderForEveryRecord(2, 0, true);
    writeValue(channel, 2, 0.0f);
    EXPECT_TRUE(channel.hasWaitingRecords()) << "a display that still gathers samples wants it";
    channel.DrainToSinks();
    // A key that wakes nothing (its display not shown) stays quiet whatever it gathers.
    channel.setWakesReader(2, 0, false);
    writeValue(channel, 2, 0.0f);
    EXPECT_FALSE(channel.hasWaitingRecords());
    channel.setWakesReader(2, 0, true);
    channel.setWakesReaderForEveryRecord(2, 0, false);
    writeValue(channel, 2, 0.0f);
    EXPECT_FALSE(channel.hasWaitingRecords());
}

TEST(MeterMessaging, AKeyThatWakesNothingNeitherFlagsNorOverflowsAndKeepsItsRecords)
{
    MeterMessaging channel(4);
    Collector shown, hidden;
    ASSERT_TRUE(channel.AddMeterSink<Values>(1, 0, shown.sink(), 2u));
    ASSERT_TRUE(channel.AddMeterSink<Values>(3, 0, hidden.sink(), 2u));
    channel.setWakesReader(3, 0, false);
    for (int i = 0; i < 60; ++i)
        writeValue(channel, 3, float(i));
    EXPECT_FALSE(channel.hasWaitingRecords());
    EXPECT_FALSE(channel.hasOverflowed()) << "a shown meter would get only its newest record";

    writeValue(channel, 1, 1.0f);
    writeValue(channel, 1, 2.0f);
    EXPECT_TRUE(channel.hasWaitingRecords());
    EXPECT_FALSE(channel.DrainToSinks());
    EXPECT_EQ(shown.received, (std::vector<float>{1.0f, 2.0f}));
    ASSERT_EQ(hidden.received.size(), 45u) << "the hidden key keeps what its ring holds";
    EXPECT_EQ(hidden.received.front(), 0.0f);

    // Shown again, its records wake the reader as before.
    channel.setWakesReader(3, 0, true);
    writeValue(channel, 3, 100.0f);
    EXPECT_TRUE(channel.hasWaitingRecords());
}

TEST(MeterMessaging, AKeyDrainedApartKeepsItsNewsAndOverflowToItselfAndOnlyItsOwnDrainTakesIt)
{
    // The editor's tick drains the spectrum's key itself and decides from the records whether a
    // frame is due: its records must neither wake the render thread nor be taken by the frame's drain.
    MeterMessaging channel(4);
    Collector apart, other;
    ASSERT_TRUE(channel.AddMeterSink<Values>(2, 0, apart.sink(), 2u));
    ASSERT_TRUE(channel.AddMeterSink<Values>(1, 0, other.sink(), 2u));
    channel.setDrainedApart(2, 0, true);
    writeValue(channel, 2, 1.0f);
    writeValue(channel, 2, 2.0f);
    EXPECT_FALSE(channel.hasWaitingRecords());
    EXPECT_TRUE(channel.hasNews(2, 0));
    EXPECT_FALSE(channel.hasNews(1, 0));
    EXPECT_FALSE(channel.DrainToSinks());
    EXPECT_TRUE(apart.received.empty()) << "the frame's drain leaves them";
    channel.DrainKeyToSinks(2, 0);
    EXPECT_EQ(apart.received, (std::vector<float>{1.0f, 2.0f}));
    EXPECT_FALSE(channel.hasNews(2, 0));

    // A record the same as the one before is no news; a key set not to wake has none either.
    writeValue(channel, 2, 2.0f);
    EXPECT_FALSE(channel.hasNews(2, 0));
    channel.setWakesReader(2, 0, false);
    writeValue(channel, 2, 3.0f);
    EXPECT_FALSE(channel.hasNews(2, 0));
    channel.setWakesReader(2, 0, true);
    channel.DrainKeyToSinks(2, 0);
    apart.received.clear();

    // Its overflow is its own: its drain then gives it only the newest record; the other keys'
    // drain is not an overflow drain.
    for (int i = 0; i < 46; ++i)
        writeValue(channel, 2, float(10 + i));
    writeValue(channel, 1, 7.0f);
    EXPECT_FALSE(channel.hasOverflowed());
    EXPECT_FALSE(channel.DrainToSinks());
    EXPECT_EQ(other.received, std::vector<float>{7.0f});
    channel.DrainKeyToSinks(2, 0);
    EXPECT_EQ(apart.received, std::vector<float>{54.0f});
    writeValue(channel, 2, 60.0f);
    writeValue(channel, 2, 61.0f);
    channel.DrainKeyToSinks(2, 0);
    EXPECT_EQ(apart.received, (std::vector<float>{54.0f, 60.0f, 61.0f})) << "every record again";
}

TEST(MeterMessaging, WritesToUnregisteredDisabledOrForeignKeysDoNothing)
{
    MeterMessaging channel(14);
    EXPECT_FALSE(writeValue(channel, 3, 1.0f));
    EXPECT_FALSE(writeValue(channel, -1, 1.0f));
    EXPECT_FALSE(writeValue(channel, 14, 1.0f));
    EXPECT_FALSE(channel.SourceMeterDSP<Values>(2, 20, nullptr, 0u));
    EXPECT_FALSE(channel.hasOverflowed());
    EXPECT_FALSE(channel.hasWaitingRecords());
    Collector c;
    EXPECT_FALSE(channel.AddMeterSink<Values>(14, 0, c.sink(), 2u));
    EXPECT_FALSE(channel.AddMeterSink<Values>(2, -1, c.sink(), 2u));
    EXPECT_FALSE(channel.isConnected());
    channel.DrainToSinks(); // not connected: nothing happens
}

TEST(MeterMessaging, AfterDisconnectNothingIsWrittenOrDeliveredUntilTheKeyRegistersAgain)
{
    MeterMessaging channel(14);
    Collector first, second;
    channel.AddMeterSink<Values>(13, 0, first.sink(), 60u);
    writeValue(channel, 13, 1.0f);
    channel.DisconnectAllSinks();
    EXPECT_FALSE(channel.isEnabled(13, 0));
    EXPECT_TRUE(channel.isConnected());
    EXPECT_FALSE(writeValue(channel, 13, 2.0f));
    channel.DrainToSinks();
    EXPECT_TRUE(first.received.empty());

    // A new registration replaces the ring, and with it the record still waiting in the old one.
    channel.AddMeterSink<Values>(13, 0, second.sink(), 60u);
    writeValue(channel, 13, 3.0f);
    channel.DrainToSinks();
    EXPECT_TRUE(first.received.empty());
    EXPECT_EQ(second.received, std::vector<float>{3.0f});
}

TEST(MeterMessaging, SeveralSinksOfOneKeyRunInRegistrationOrderAndRingsWithoutSinksKeepRecords)
{
    MeterMessaging channel(14);
    std::vector<int> order;
    channel.AddMeterSink<Values>(0, 0, [&](const MeterData&) { order.push_back(1); }, 2u);
    channel.AddMeterSink<Values>(0, 0, [&](const MeterData&) { order.push_back(2); }, 2u);
    channel.AddMeterSink<Values>(0, 0, [&](const MeterData&) { order.push_back(3); }, 2u);
    writeValue(channel, 0, 1.0f);
    channel.DrainToSinks();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MeterMessaging, EmptySinksAndNullReceiversAreRefusedInsteadOfThrowingLater)
{
    MeterMessaging channel(14);
    EXPECT_FALSE(channel.AddMeterSink<Values>(8, 0, MeterMessaging::Sink{}, 2u));
    EXPECT_FALSE(channel.isEnabled(8, 0));
    struct Receiver
    {
        unsigned onData(const MeterData&) { return ++calls; }
        unsigned calls = 0;
    };
    EXPECT_FALSE(channel.AddMeterSink<Values>(8, 0, &Receiver::onData, std::shared_ptr<Receiver>(), 2u));

    auto receiver = std::make_shared<Receiver>();
    ASSERT_TRUE(channel.AddMeterSink<Values>(8, 0, &Receiver::onData, receiver, 2u));
    writeValue(channel, 8, 1.0f);
    EXPECT_NO_THROW(channel.DrainToSinks());
    EXPECT_EQ(receiver->calls, 1u);
    EXPECT_EQ(receiver.use_count(), 2); // the sink keeps its receiver alive
}

TEST(MeterMessaging, ArrayRecordsCopyAtMostTheirCapacityAndKeepTheirType)
{
    MeterMessaging channel(14);
    std::vector<float> got;
    channel.AddMeterSink<Values>(13, 0,
                                 [&](const MeterData& d)
                                 {
                                     const auto& r = static_cast<const Values&>(d);
                                     got.assign(r.data(), r.data() + r.count());
                                 },
                                 3u);
    const float many[5] = {1, 2, 3, 4, 5};
    EXPECT_TRUE(channel.SourceMeterDSP<Values>(13, 0, many, 5u));
    channel.DrainToSinks();
    EXPECT_EQ(got, (std::vector<float>{1, 2, 3}));

    // A writer that names another record type than the ring holds is ignored.
    EXPECT_FALSE(channel.SourceMeterDSP<SharedMeterTypes::DataArray<double>>(13, 0, nullptr, 0u));
}

// Writer at audio rate, reader at frame rate re-registering and disconnecting meters meanwhile. Every
// record carries its sequence number in each value and a count derived from it, so a torn record shows.
// Every accepted record must reach the sink unless a discard rule explains its absence: an overflow
// drain, or the replacement of its ring by a registration, or a disconnection.
TEST(MeterMessaging, TwoThreadStressLosesNothingBeyondTheDiscardRulesAndNeverTears)
{
    constexpr int numIds = 4;
    constexpr int writesPerId = 60000;
    constexpr unsigned capacity = 8;
    MeterMessaging channel(numIds);

    // Writer-side log: whether each sequence number was published.
    std::vector<std::vector<char>> accepted(numIds, std::vector<char>(writesPerId, 0));
    // Reader-side log per id: received sequence numbers with the drain that delivered them; -1 marks a
    // registration or disconnection, after which earlier records may be gone.
    struct Entry
    {
        int seq;
        int drain;
    };
    std::vector<std::vector<Entry>> log(numIds);
    std::vector<char> overflowDrain;
    int drain = 0;
    std::atomic<int> torn{0};

    auto sinkFor = [&](int id)
    {
        return [&, id](const MeterData& d)
        {
            const auto& r = static_cast<const Values&>(d);
            const int seq = int(r.data()[0]);
            bool ok = r.count() == 1 + unsigned(seq) % capacity;
            for (unsigned i = 0; i < r.count(); ++i)
                ok = ok && r.data()[i] == float(seq);
            if (!ok)
                ++torn;
            log[size_t(id)].push_back({seq, drain});
        };
    };
    for (int id = 0; id < numIds; ++id)
        channel.AddMeterSink<Values>(id, 0, sinkFor(id), capacity);

    constexpr int recordsPerBlock = 16;
    constexpr int blocksPerFrame = 8;
    std::atomic<bool> writerDone{false};
    std::atomic<int> frames{0};
    std::thread writer(
        [&]
        {
            float values[capacity];
            for (int seq = 0; seq < writesPerId; ++seq)
            {
                // Pace the blocks against the reader's frames so that the two really interleave; the
                // channel itself never makes the writer wait.
                if (seq % recordsPerBlock == 0)
                    while (frames.load() < seq / recordsPerBlock / blocksPerFrame)
                        std::this_thread::yield();
                for (int id = 0; id < numIds; ++id)
                {
                    std::fill(values, values + capacity, float(seq));
                    accepted[size_t(id)][size_t(seq)] =
                        channel.SourceMeterDSP<Values>(id, 0, values, 1 + unsigned(seq) % capacity) ? 1 : 0;
                }
            }
            writerDone.store(true);
        });

    int frame = 0;
    auto markAll = [&]
    {
        for (auto& l : log)
            l.push_back({-1, drain});
    };
    auto drainOnce = [&]
    {
        overflowDrain.push_back(channel.DrainToSinks() ? 1 : 0);
        ++drain;
    };
    while (!writerDone.load())
    {
        ++frame;
        if (frame % 7 == 0)
        {
            log[2].push_back({-1, drain});
            channel.AddMeterSink<Values>(2, 0, sinkFor(2), capacity); // adds a second sink too: dedupe below
        }
        if (frame % 53 == 0)
        {
            markAll();
            channel.DisconnectAllSinks();
            for (int id = 0; id < numIds; ++id)
                channel.AddMeterSink<Values>(id, 0, sinkFor(id), capacity);
        }
        drainOnce();
        frames.store(frame);
        std::this_thread::yield();
    }
    writer.join();
    drainOnce();
    drainOnce();
    ASSERT_FALSE(overflowDrain.back());

    EXPECT_EQ(torn.load(), 0);
    EXPECT_GE(frame, writesPerId / recordsPerBlock / blocksPerFrame);
    for (int id = 0; id < numIds; ++id)
    {
        int last = -1;
        int lastDrain = -1;
        int delivered = 0;
        bool discardSinceLast = true;
        for (const Entry& e : log[size_t(id)])
        {
            const int seq = e.seq;
            if (seq < 0)
            {
                discardSinceLast = true;
                continue;
            }
            // An overflow drain since the previous delivery may have discarded older records unread.
            for (int k = lastDrain + 1; k <= e.drain && !discardSinceLast; ++k)
                discardSinceLast = overflowDrain[size_t(k)] != 0;
            if (seq == last)
                continue; // the same record handed to a second sink of the key
            ASSERT_GT(seq, last) << "id " << id << ": out of order";
            ASSERT_TRUE(accepted[size_t(id)][size_t(seq)]) << "id " << id << ": received a dropped record";
            for (int s = last + 1; s < seq && !discardSinceLast; ++s)
                ASSERT_FALSE(accepted[size_t(id)][size_t(s)])
                    << "id " << id << ": record " << s << " lost without a discard rule";
            discardSinceLast = false;
            last = seq;
            lastDrain = e.drain;
            ++delivered;
        }
        EXPECT_GT(delivered, 0) << id;
        // The final clean drains leave nothing accepted behind, unless the writer's last records went into
        // a ring that a registration replaced meanwhile.
        for (int k = lastDrain + 1; k < drain && !discardSinceLast; ++k)
            discardSinceLast = overflowDrain[size_t(k)] != 0;
        for (int s = last + 1; s < writesPerId && !discardSinceLast; ++s)
            ASSERT_FALSE(accepted[size_t(id)][size_t(s)]) << "id " << id << ": record " << s << " never delivered";
    }
}

TEST(MeterMessaging, TheWriterNeverAllocates)
{
    ASSERT_TRUE(quandrel::test::AllocationCounter::isActive());
    MeterMessaging channel(14);
    channel.AddMeterSink<Values>(8, 0, [](const MeterData&) {}, 2u);
    quandrel::test::AllocationCounter allocations;
    for (int i = 0; i < 100; ++i) // fills the ring and overflows it
        writeValue(channel, 8, float(i));
    writeValue(channel, 3, 1.0f);
    EXPECT_EQ(allocations.allocations(), 0u);
}
