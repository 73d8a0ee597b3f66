// Records that travel through the metering channel: the polymorphic base every sink receives, and the
// fixed-capacity float-array record (level values, tape-wow display values).
#pragma once

#include <algorithm>
#include <cmath>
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
/** The magnitude at and below which every meter and scope reads silence: -200 dBFS (a decaying tail
    of silence changes its last bits in every block). */
inline constexpr float meterSilence = 1e-10f;

/** Whether two meter values show the same: equal, or both at or below silence, the magnitude under
    which the displays that show them read silence (at least meterSilence). */
template <typename T> bool showSame(T a, T b, T silence = T(meterSilence)) noexcept
{
    return a == b || (std::abs(a) <= silence && std::abs(b) <= silence);
}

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

    /** Whether other's valid values show the same (the channel wakes its reader only for a change):
        the same values, or one steady value throughout both, whatever their counts (a stream of
        display values cut into records at block boundaries holds one or two of them a record);
        values at or below silence count as equal (showSame). */
    bool sameAs(const DataArray& other, T silence = T(meterSilence)) const noexcept
    {
        const auto equal = [silence](T a, T b) { return showSame(a, b, silence); };
        if (mCount == other.mCount && std::equal(mValues.data(), mValues.data() + mCount, other.mValues.data(), equal))
            return true;
        if (mCount == 0 || other.mCount == 0)
            return false;
        const T steady = mValues[0];
        const auto same = [steady, silence](T v) { return showSame(v, steady, silence); };
        return std::all_of(mValues.data(), mValues.data() + mCount, same) &&
               std::all_of(other.mValues.data(), other.mValues.data() + other.mCount, same);
    }

    unsigned capacity() const noexcept { return static_cast<unsigned>(mValues.size()); }
    unsigned count() const noexcept { return mCount; }
    const T* data() const noexcept { return mValues.data(); }

    std::vector<T> mValues;
    uint32_t mCount = 0;
};
} // namespace SharedMeterTypes
