// The metering channel: carries meter records from the audio thread to the render thread. Every
// (meter id, sub-index) key has a fixed slot made at construction; registering a sink fills the slot
// with a ring of preallocated records before raising the key's enabled flag, so the writer never looks
// anything up in a structure that another thread changes. A ring replaced by a later registration is
// kept until the writer can no longer hold it.
#pragma once

#include "dsp/blocks/meters/AtomicFIFODataStore.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

/** One engine's metering channel. Writer: the engine's audio thread (one writer per channel). Reader:
    one thread (the render thread) that registers sinks, disconnects them and drains the rings. */
class MeterMessaging
{
public:
    using Key = std::pair<int, int>;
    using Sink = std::function<void(const MeterData&)>;

    struct PairHash
    {
        size_t operator()(const Key& key) const noexcept { return std::hash<int>()(key.first ^ key.second); }
    };

    static constexpr uint32_t numSubIndices = 20;
    static constexpr uint32_t defaultDepth = 46;

    /** @param numMeters number of meter ids (0 .. numMeters - 1). */
    explicit MeterMessaging(uint32_t numMeters);
    ~MeterMessaging();
    MeterMessaging(const MeterMessaging&) = delete;
    MeterMessaging& operator=(const MeterMessaging&) = delete;

    /** Audio thread: fills the next record of key (id, sub) with record.fill(args...) and publishes it.
        Does nothing when the key is not enabled or has no ring of type Record; a full ring drops the
        record and sets the overflow flag (a key drained apart: its own). Raises the waiting flag (a key
        drained apart: its news) when the record differs from the
        key's record before it (Record::sameAs, at the key's silence level), or for every record of a
        key set to wake for each.
        Returns true when the record was published. Never waits. */
    template <class Record, class... Args> bool SourceMeterDSP(int id, int sub, Args&&... args) noexcept
    {
        Slot* slot = slotFor(id, sub);
        if (slot == nullptr || !slot->enabled.load(std::memory_order_acquire))
            return false;

        // The busy flag tells a registration on the reader's side that this thread may still hold the
        // ring it is about to replace; the sequentially consistent pair of stores and loads on both
        // sides makes that test exact.
        slot->writerBusy.store(true, std::memory_order_seq_cst);
        bool published = false;
        DataStore* store = slot->store.load(std::memory_order_seq_cst);
        if (store != nullptr && store->holds<Record>())
        {
            auto* ring = static_cast<AtomicFIFODataStore<Record>*>(store);
            // The reader is woken only for a record that differs from the one before it: a meter
            // fed the same block again (silence, a held value) shows nothing new, so an editor at
            // rest draws nothing while audio runs. A key whose display is not shown wakes nothing;
            // one whose display still gathers the samples for its picture wakes it for every record.
            const bool wakes = slot->wakes.load(std::memory_order_relaxed);
            const bool wakesAlways = wakes && slot->wakesAlways.load(std::memory_order_relaxed);
            // A key drained apart keeps its news and overflow to itself.
            const bool apart = slot->apart.load(std::memory_order_relaxed);
            const float silence = slot->silence.load(std::memory_order_relaxed);
            const Record* previous = ring->lastPublished();
            bool changed = true;
            if (Record* record = ring->writeSlot())
            {
                record->fill(std::forward<Args>(args)...);
                changed = previous == nullptr || !record->sameAs(*previous, silence);
                ring->publish();
                published = true;
            }
            else if (wakes)
            {
                // Full: the record is dropped. One like the newest waiting loses nothing; another
                // marks the overflow, and the reader then gets the newest record of each ring.
                Record& dropped = ring->spare();
                dropped.fill(std::forward<Args>(args)...);
                changed = previous == nullptr || !dropped.sameAs(*previous, silence);
                if (changed)
                    (apart ? slot->overflow : mOverflow).exchange(true, std::memory_order_acq_rel);
            }
            // A key that wakes nothing fills its ring while no frame drains it and then drops its
            // records quietly. While nothing changes no frame drains the rings: an overflow then
            // would leave the shown meters only their newest record when the next sound arrives.
            // Read without a write first: a block publishes several records, and the flag is raised
            // once between two drains.
            std::atomic<bool>& waiting = apart ? slot->news : mWaiting;
            if (wakes && (changed || wakesAlways) && !waiting.load(std::memory_order_relaxed))
                waiting.store(true, std::memory_order_release);
        }
        slot->writerBusy.store(false, std::memory_order_seq_cst);
        return published;
    }

    /** Reader thread: registers a sink for (id, sub) and gives the key a new ring of the channel's depth
        whose records are built as Record(recordArgs...); then enables the key and marks the channel
        connected. Returns false, changing nothing, for an empty sink or a key outside the channel. */
    template <class Record, class... Args> bool AddMeterSink(int id, int sub, Sink sink, const Args&... recordArgs)
    {
        if (!sink || slotFor(id, sub) == nullptr)
            return false;
        auto ring = std::make_unique<AtomicFIFODataStore<Record>>(mDepth, recordArgs...);
        installRing(id, sub, std::move(sink), std::move(ring));
        return true;
    }

    /** As above with a member function of a shared object; the sink keeps the object alive. */
    template <class Record, class Result, class Receiver, class... Args>
    bool AddMeterSink(int id, int sub, Result (Receiver::*method)(const MeterData&),
                      std::shared_ptr<Receiver> receiver, const Args&... recordArgs)
    {
        if (method == nullptr || receiver == nullptr)
            return false;
        Sink sink = [method, receiver](const MeterData& data) { ((*receiver).*method)(data); };
        return AddMeterSink<Record>(id, sub, std::move(sink), recordArgs...);
    }

    /** Reader thread: whether the records of (id, sub) wake the reader (hasWaitingRecords, overflow).
        A key whose sinks show nothing at present is set not to; keys wake by default. */
    void setWakesReader(int id, int sub, bool wakes) noexcept
    {
        if (Slot* slot = slotFor(id, sub))
            slot->wakes.store(wakes, std::memory_order_relaxed);
    }

    /** Reader thread: whether every record of (id, sub) wakes the reader, also one the same as the
        record before it, while the key wakes it at all: a display that still gathers the samples its
        picture needs (a sink that analyses whole windows of them) needs them drained whether or not
        they change. Off by default. */
    void setWakesReaderForEveryRecord(int id, int sub, bool always) noexcept
    {
        if (Slot* slot = slotFor(id, sub))
            slot->wakesAlways.store(always, std::memory_order_relaxed);
    }

    /** Reader thread: whether the records of (id, sub) are drained apart, by DrainKeyToSinks on a
        thread of their own, instead of by DrainToSinks, which then leaves them. Their wakes do not
        reach the reader (hasWaitingRecords, the overflow of DrainToSinks) but the key's own news and
        overflow (hasNews, DrainKeyToSinks): their own reader decides what they show (the editor's
        tick analyses the spectrum's blocks before it asks for a frame). Off by default. */
    void setDrainedApart(int id, int sub, bool apart) noexcept
    {
        if (Slot* slot = slotFor(id, sub))
            slot->apart.store(apart, std::memory_order_relaxed);
    }

    /** Any thread: whether a record of (id, sub), a key drained apart, was published or dropped since
        its last drain began that would have woken the reader (as hasWaitingRecords tells of the
        others). */
    bool hasNews(int id, int sub) const noexcept
    {
        const Slot* slot = slotFor(id, sub);
        return slot != nullptr && slot->news.load(std::memory_order_acquire);
    }

    /** The magnitude at and below which the displays fed by (id, sub) show nothing
        (they read every value there as silence): records that differ only in such values show the
        same and wake nothing. The level is at least meterSilence, the default (a NaN gives that). */
    void setSilence(int id, int sub, float level) noexcept
    {
        if (Slot* slot = slotFor(id, sub))
            slot->silence.store(level > SharedMeterTypes::meterSilence ? level : SharedMeterTypes::meterSilence,
                               std::memory_order_relaxed);
    }

    /** The thread that drains (id, sub) apart: hands its waiting records to the key's sinks in order,
        holding the channel's mutex, and clears its news; after an overflow of the key only its newest
        record, clearing the overflow. Nothing for a key outside the channel or without sinks. Sinks
        must not register or disconnect sinks of this channel from inside the drain. */
    void DrainKeyToSinks(int id, int sub);

    /** Reader thread: disables every key and removes every sink. Rings stay; the connected flag stays. */
    void DisconnectAllSinks();

    /** Reader thread, once per frame: hands waiting records to the sinks of their key (but those
        drained apart), holding the channel's mutex. After an overflow only the newest record of each
        ring is delivered and the flag is cleared. Rings without sinks keep their records. Returns
        whether this was an overflow drain. Sinks must not register or disconnect sinks of this
        channel from inside the drain. */
    bool DrainToSinks();

    /** Any thread: whether a record that differs from its key's record before it (or any record of a
        key set to wake for each) was published, or dropped on a full ring, since the last drain began
        (the editor's tick asks, to wake the render thread only when the meters have something new). */
    bool hasWaitingRecords() const noexcept { return mWaiting.load(std::memory_order_acquire); }

    /** Reader thread: whether the last drain began with waiting records (hasWaitingRecords was true
        then): what it handed to the sinks may show something new. */
    bool lastDrainHadNews() const noexcept { return mDrainHadNews; }

    bool isConnected() const noexcept { return mConnected.load(std::memory_order_acquire); }
    bool hasOverflowed() const noexcept { return mOverflow.load(std::memory_order_acquire); }
    bool isEnabled(int id, int sub) const noexcept;
    uint32_t getNumMeters() const noexcept { return mNumMeters; }
    uint32_t getDepth() const noexcept { return mDepth; }

private:
    struct Slot
    {
        std::atomic<DataStore*> store{nullptr};
        std::atomic<bool> enabled{false};
        std::atomic<bool> writerBusy{false};
        std::atomic<bool> wakes{true};
        std::atomic<bool> wakesAlways{false};
        std::atomic<bool> apart{false};
        std::atomic<bool> news{false};
        std::atomic<bool> overflow{false};
        std::atomic<float> silence{SharedMeterTypes::meterSilence};
    };

    struct Retired
    {
        uint32_t slotIndex;
        std::unique_ptr<DataStore> store;
    };

    Slot* slotFor(int id, int sub) const noexcept
    {
        if (id < 0 || sub < 0 || uint32_t(id) >= mNumMeters || uint32_t(sub) >= numSubIndices)
            return nullptr;
        return &mSlots[uint32_t(id) * numSubIndices + uint32_t(sub)];
    }

    void installRing(int id, int sub, Sink sink, std::unique_ptr<DataStore> ring);
    void reclaimRetired();
    // Hands the records waiting in one key's ring to its sinks, holding the channel's mutex.
    static void drainStore(DataStore& store, const std::vector<Sink>& sinks, bool overflow);

    std::unordered_map<Key, std::vector<Sink>, PairHash> mSinks;
    const std::unique_ptr<Slot[]> mSlots;
    std::vector<uint32_t> mDrainOrder; // slots that hold a ring, in order of first registration
    std::vector<Retired> mRetired;
    const uint32_t mDepth = defaultDepth;
    const uint32_t mNumMeters;
    std::atomic<bool> mOverflow{false};
    std::atomic<bool> mWaiting{false};
    bool mDrainHadNews = false; ///< reader thread
    std::atomic<bool> mConnected{false};
    std::mutex mMutex;
};
