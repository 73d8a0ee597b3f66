// The ring behind one meter key: a single-producer, single-consumer ring of preallocated records. The
// writer fills the record at the write index and publishes it by a release store of the index; the
// reader hands records on and releases them by a release store of the read index. Neither side waits.
#pragma once

#include "dsp/blocks/meters/MeterData.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <typeinfo>
#include <vector>

/** Reader's view of a ring, independent of its record type. */
class DataStore
{
public:
    explicit DataStore(const std::type_info& recordType) : mRecordType(recordType) {}
    virtual ~DataStore() = default;
    DataStore(const DataStore&) = delete;
    DataStore& operator=(const DataStore&) = delete;

    virtual bool IsEmpty() const noexcept = 0;
    virtual const MeterData& Front() const noexcept = 0;
    virtual void Pop() noexcept = 0;
    virtual uint32_t ReadLength() const noexcept = 0;

    /** True when the ring's records are of type Record, so the writer may fill them as such. */
    template <class Record> bool holds() const noexcept { return mRecordType == typeid(Record); }

private:
    const std::type_info& mRecordType;
};

/** The ring holds at most capacity - 1 waiting records; capacity is at least 2. */
template <class Record> class AtomicFIFODataStore final : public DataStore
{
public:
    /** Makes max(depth, 2) records, each constructed from recordArgs. Allocates: set-up only. */
    template <class... Args>
    explicit AtomicFIFODataStore(uint32_t depth, const Args&... recordArgs)
        : DataStore(typeid(Record)), mCapacity(std::max<uint32_t>(depth, 2)), mSpare(recordArgs...)
    {
        mRecords.reserve(mCapacity);
        for (uint32_t i = 0; i < mCapacity; ++i)
            mRecords.emplace_back(recordArgs...);
    }

    bool IsEmpty() const noexcept override
    {
        return mReadIndex.load(std::memory_order_relaxed) == mWriteIndex.load(std::memory_order_acquire);
    }

    const MeterData& Front() const noexcept override { return mRecords[mReadIndex.load(std::memory_order_relaxed)]; }

    void Pop() noexcept override
    {
        const uint32_t r = mReadIndex.load(std::memory_order_relaxed);
        if (r != mWriteIndex.load(std::memory_order_acquire))
            mReadIndex.store(successor(r), std::memory_order_release);
    }

    uint32_t ReadLength() const noexcept override
    {
        const uint32_t w = mWriteIndex.load(std::memory_order_acquire);
        const uint32_t r = mReadIndex.load(std::memory_order_relaxed);
        return (w + mCapacity - r) % mCapacity;
    }

    /** Writer side: the record to fill next, or nullptr when the ring is full. */
    Record* writeSlot() noexcept
    {
        const uint32_t w = mWriteIndex.load(std::memory_order_relaxed);
        if (successor(w) == mReadIndex.load(std::memory_order_acquire))
            return nullptr;
        return &mRecords[w];
    }

    /** Writer side: makes the record returned by writeSlot visible to the reader. */
    void publish() noexcept
    {
        const uint32_t w = mWriteIndex.load(std::memory_order_relaxed);
        mWriteIndex.store(successor(w), std::memory_order_release);
        mPublishedAny = true;
    }

    /** Writer side: the record published last, or nullptr before the first. The reader only reads
        records, so the writer may read it while the reader hands it on. */
    const Record* lastPublished() const noexcept
    {
        if (!mPublishedAny)
            return nullptr;
        const uint32_t w = mWriteIndex.load(std::memory_order_relaxed);
        return &mRecords[w == 0 ? mCapacity - 1 : w - 1];
    }

    /** Writer side: a record outside the ring, to fill when the ring is full and learn whether what
        was dropped differs from what waits. */
    Record& spare() noexcept { return mSpare; }

    uint32_t capacity() const noexcept { return mCapacity; }

private:
    uint32_t successor(uint32_t i) const noexcept { return i + 1 == mCapacity ? 0 : i + 1; }

    const uint32_t mCapacity;
    std::atomic<uint32_t> mReadIndex{0};
    std::atomic<uint32_t> mWriteIndex{0};
    std::vector<Record> mRecords;
    Record mSpare;
    bool mPublishedAny = false; // writer only
};
