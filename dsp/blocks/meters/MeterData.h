// Records that travel through the metering channel: the polymorphic base every sink receives, and the
// fixed-capacity float-array record (level values, tape-wow display values).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

/** Base of every meter record. Sinks receive a const reference and cast it to the record type they
    registered for. */
class MeterData
{
public:
    virtual ~MeterData() = default;
};

namespace SharedMeterTypes
{
/** An array of values whose capacity is fixed when its ring is made; mCount of them are valid. */
template <typename T> class DataArray : public MeterData
{
public:
    explicit DataArray(unsigned capacity) : mValues(capacity, T(0)) {}

    /** Writer side: takes the first min(count, capacity) values. Never allocates. */
    void fill(const T* values, unsigned count) noexcept
    {
        mCount = values != nullptr ? std::min<uint32_t>(count, capacity()) : 0;
        std::copy(values, values + mCount, mValues.data());
    }

    unsigned capacity() const noexcept { return static_cast<unsigned>(mValues.size()); }
    unsigned count() const noexcept { return mCount; }
    const T* data() const noexcept { return mValues.data(); }

    std::vector<T> mValues;
    uint32_t mCount = 0;
};
} // namespace SharedMeterTypes
