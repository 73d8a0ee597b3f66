// Counts heap allocations made by the current thread, for tests that check code which must not allocate.
#pragma once

#include <cstddef>

namespace quandrel::test
{

/** Counts the allocations (operator new of any form) made on this thread while it exists. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::size_t allocations() const noexcept;

    /** Whether this binary's allocation functions are the counting ones (a test that relies on the
        count asserts this first, so that it cannot pass without counting). */
    static bool isActive();

private:
    std::size_t mStart;
    bool mWasCounting;
};

} // namespace quandrel::test
