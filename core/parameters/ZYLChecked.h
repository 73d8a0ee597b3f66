// ZYLChecked: an optional value that refuses to be read while empty.
#pragma once

#include <stdexcept>
#include <utility>

/** A value together with a flag telling whether it is set. Assigning a value sets the flag; reading
    the value while the flag is clear throws std::runtime_error. */
template <typename T> struct ZYLChecked
{
    T mValue{};
    bool mValid = false;

    constexpr ZYLChecked() = default;
    constexpr ZYLChecked(T value) : mValue(std::move(value)), mValid(true) {}

    constexpr ZYLChecked& operator=(T value)
    {
        mValue = std::move(value);
        mValid = true;
        return *this;
    }

    constexpr bool isValid() const noexcept { return mValid; }
    constexpr explicit operator bool() const noexcept { return mValid; }

    const T& get() const
    {
        if (!mValid)
            throw std::runtime_error("ZYLChecked: value not valid");
        return mValue;
    }

    void reset() noexcept { mValid = false; }

    bool operator==(const ZYLChecked& other) const
    {
        return mValid == other.mValid && (!mValid || mValue == other.mValue);
    }
};
