// KivClock: the one place where the controls and widgets read the time, the steady clock for
// intervals and the wall clock for moments, so that tests can run them on a clock of their own.
#pragma once

#include <cstdint>

/** Both readings come from the system clocks unless a test installs a Source. Message thread. */
class KivClock
{
  public:
    /** A replacement for both clocks; it must outlive its installation. */
    class Source
    {
      public:
        virtual ~Source() = default;
        virtual std::int64_t steadyNanoseconds() const = 0;
        virtual std::int64_t wallMilliseconds() const = 0;
    };

    /** Nanoseconds of the steady clock (std::chrono::steady_clock). */
    static std::int64_t steadyNanoseconds();
    /** Milliseconds since the epoch: seconds × 1000 plus microseconds / 1000 of the wall clock. */
    static std::int64_t wallMilliseconds();

    /** Reads both clocks from source from now on; null returns to the system clocks. */
    static void setSource(const Source* source) noexcept;
};
