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

private:
    std::size_t mStart;
    bool mWasCounting;
};

} // namespace quandrel::test
