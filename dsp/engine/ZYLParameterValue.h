// A value with change tracking: what it was before the last change, whether it changed since the owner
// last cleared the flags, and whether it rose or fell. Used for engine parameters and transport flags.
#pragma once

/** Change-tracked value over float, double or bool.

    A record made without a value takes its first set as the start value (changed, no edge). A record
    made with a value starts with that value and detects edges from the first set on. */
template <typename T> struct ZYLParameterValue
{
    T value{};
    T previous{};
    bool changed = true;
    bool first = true;
    bool rose = false;
    bool fell = false;

    ZYLParameterValue() = default;

    /** Starts at v; changed says whether owners should treat it as new at the first block. */
    explicit ZYLParameterValue(T v, bool changedAtStart = true) noexcept
        : value(v), previous(v), changed(changedAtStart), first(false)
    {
    }

    /** Takes v. A different value records the old one as previous and raises changed and rose or fell;
        the same value changes nothing. */
    void set(T v) noexcept
    {
        if (first)
        {
            value = previous = v;
            changed = true;
            first = false;
            return;
        }
        if (v == value)
            return;
        const T old = value;
        previous = old;
        value = v;
        rose = rose || old < v;
        fell = fell || v < old;
        changed = true;
    }

    /** End of block: no change pending, previous catches up with value. first is kept. */
    void clearFlags() noexcept
    {
        changed = rose = fell = false;
        previous = value;
    }
};
