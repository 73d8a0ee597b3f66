// A fixed-size, single-producer single-consumer ring of slots that never blocks and never grows.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

/** A ring of `capacity` slots, all allocated by the constructor. One slot always stays empty, so the
    ring holds at most capacity - 1 waiting entries. Only the producer writes the write index and only
    the consumer the read index; a slot is filled before the write index is published (release) and the
    consumer reads the write index with acquire ordering, so an entry is complete when it is seen. */
template <typename Slot>
class ZYLAtomicFIFO
{
public:
    explicit ZYLAtomicFIFO(uint32_t capacity) : mCapacity(capacity), mSlots(capacity) {}

    ZYLAtomicFIFO(const ZYLAtomicFIFO&) = delete;
    ZYLAtomicFIFO& operator=(const ZYLAtomicFIFO&) = delete;

    /** Producer: copies the entry into the next slot, replacing (and destroying) what that slot held.
        Returns false, changing nothing, when the ring is full. */
    bool Push(const Slot& entry)
    {
        const uint32_t write = mWriteIndex.load(std::memory_order_relaxed);
        const uint32_t next = nextIndex(write);
        if (next == mReadIndex.load(std::memory_order_acquire))
            return false;
        mSlots[write] = entry;
        mWriteIndex.store(next, std::memory_order_release);
        return true;
    }

    /** Consumer: the slot to take next, or nullptr when the ring is empty. */
    Slot* front() noexcept
    {
        const uint32_t read = mReadIndex.load(std::memory_order_relaxed);
        if (read == mWriteIndex.load(std::memory_order_acquire))
            return nullptr;
        return &mSlots[read];
    }

    /** Consumer: releases the front slot to the producer. The slot keeps its content until reused. */
    void pop() noexcept
    {
        const uint32_t read = mReadIndex.load(std::memory_order_relaxed);
        mReadIndex.store(nextIndex(read), std::memory_order_release);
    }

    /** Number of waiting entries, (write - read) mod capacity. Exact only on the producer or consumer. */
    uint32_t size() const noexcept
    {
        const uint32_t read = mReadIndex.load(std::memory_order_acquire);
        const uint32_t write = mWriteIndex.load(std::memory_order_acquire);
        return write >= read ? write - read : write + mCapacity - read;
    }

    uint32_t getCapacity() const noexcept { return mCapacity; }
    uint32_t getReadIndex() const noexcept { return mReadIndex.load(std::memory_order_acquire); }
    uint32_t getWriteIndex() const noexcept { return mWriteIndex.load(std::memory_order_acquire); }

private:
    uint32_t nextIndex(uint32_t i) const noexcept { return i + 1 < mCapacity ? i + 1 : 0; }

    const uint32_t mCapacity;
    std::atomic<uint32_t> mReadIndex{0};
    std::atomic<uint32_t> mWriteIndex{0};
    std::vector<Slot> mSlots;
};
