// The metering channel's reader side: registration, disconnection, draining and reclaiming replaced rings.
#include "dsp/blocks/meters/MeterMessaging.h"

#include <algorithm>

MeterMessaging::MeterMessaging(uint32_t numMeters)
    : mSlots(std::make_unique<Slot[]>(size_t(numMeters) * numSubIndices)), mNumMeters(numMeters)
{
}

MeterMessaging::~MeterMessaging()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mConnected.store(false, std::memory_order_release);
    }
    for (uint32_t i = 0; i < mNumMeters * numSubIndices; ++i)
        delete mSlots[i].store.exchange(nullptr);
}

bool MeterMessaging::isEnabled(int id, int sub) const noexcept
{
    const Slot* slot = slotFor(id, sub);
    return slot != nullptr && slot->enabled.load(std::memory_order_acquire);
}

void MeterMessaging::installRing(int id, int sub, Sink sink, std::unique_ptr<DataStore> ring)
{
    std::lock_guard<std::mutex> lock(mMutex);
    reclaimRetired();

    const uint32_t index = uint32_t(id) * numSubIndices + uint32_t(sub);
    Slot& slot = mSlots[index];
    mSinks[Key{id, sub}].push_back(std::move(sink));

    // The ring is complete before it is published; a writer that still holds the old ring finishes
    // its record there, and the old ring is freed only once no writer can hold it any more.
    std::unique_ptr<DataStore> old(slot.store.exchange(ring.release(), std::memory_order_seq_cst));
    if (old == nullptr)
        mDrainOrder.push_back(index);
    else if (slot.writerBusy.load(std::memory_order_seq_cst))
        mRetired.push_back({index, std::move(old)});

    slot.enabled.store(true, std::memory_order_release);
    mConnected.store(true, std::memory_order_release);
}

void MeterMessaging::reclaimRetired()
{
    // A writer that enters after the exchange sees the new ring, so an idle busy flag observed now
    // means no writer holds the retired one.
    std::erase_if(mRetired, [this](const Retired& r)
                  { return !mSlots[r.slotIndex].writerBusy.load(std::memory_order_seq_cst); });
}

void MeterMessaging::DisconnectAllSinks()
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (uint32_t i = 0; i < mNumMeters * numSubIndices; ++i)
        mSlots[i].enabled.store(false, std::memory_order_release);
    mSinks.clear();
    reclaimRetired();
}

void MeterMessaging::drainStore(DataStore& store, const std::vector<Sink>& sinks, bool overflow)
{
    // Records that arrive during this drain wait for the next one. After an overflow only the newest
    // record reaches the sinks.
    for (uint32_t count = store.ReadLength(); count > 0 && !store.IsEmpty(); --count)
    {
        if (!overflow || store.ReadLength() == 1)
            for (const Sink& sink : sinks)
                if (sink)
                    sink(store.Front());
        store.Pop();
    }
}

bool MeterMessaging::DrainToSinks()
{
    std::lock_guard<std::mutex> lock(mMutex);
    reclaimRetired();
    // Records published from here on are for the next drain.
    mDrainHadNews = mWaiting.exchange(false, std::memory_order_acq_rel);
    if (!mConnected.load(std::memory_order_acquire))
        return false;

    const bool overflow = mOverflow.load(std::memory_order_acquire);
    for (const uint32_t index : mDrainOrder)
    {
        if (mSlots[index].apart.load(std::memory_order_relaxed))
            continue;
        DataStore* store = mSlots[index].store.load(std::memory_order_acquire);
        const auto sinks = mSinks.find(Key{int(index / numSubIndices), int(index % numSubIndices)});
        if (store == nullptr || sinks == mSinks.end() || sinks->second.empty())
            continue;

        drainStore(*store, sinks->second, overflow);
    }
    if (overflow)
        mOverflow.store(false, std::memory_order_release);
    return overflow;
}

void MeterMessaging::DrainKeyToSinks(int id, int sub)
{
    std::lock_guard<std::mutex> lock(mMutex);
    Slot* slot = slotFor(id, sub);
    if (slot == nullptr)
        return;
    // Records published from here on are for the next drain.
    slot->news.exchange(false, std::memory_order_acq_rel);
    DataStore* store = slot->store.load(std::memory_order_acquire);
    const auto sinks = mSinks.find(Key{id, sub});
    if (!mConnected.load(std::memory_order_acquire) || store == nullptr || sinks == mSinks.end() ||
        sinks->second.empty())
        return;
    const bool overflow = slot->overflow.load(std::memory_order_acquire);
    drainStore(*store, sinks->second, overflow);
    if (overflow)
        slot->overflow.store(false, std::memory_order_release);
}
