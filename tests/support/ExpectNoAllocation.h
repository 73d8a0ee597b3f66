// Runs a piece of audio-thread code and expects it to allocate nothing, counted through operator new
// and through the C allocation functions.
#pragma once

#include "core/support/AllocationCounter.h"
#include "vector/fft/CAllocationCounter.h"

#include <gtest/gtest.h>

namespace quandrel::test
{
/** Calls f() once; a failure names `what`. In a sanitizer build, where C allocations are not counted,
    f() still runs and only operator new is counted. */
template <typename F> void expectNoAllocation(const char* what, F&& f)
{
    constexpr bool countC = QUANDREL_C_ALLOCATION_COUNTING != 0;
    ASSERT_TRUE(AllocationCounter::isActive());
    if (countC)
    {
        ASSERT_TRUE(cAllocationCountingActive());
    }
    AllocationCounter counter;
    const long before = cAllocationCount();
    f();
    EXPECT_EQ(counter.allocations(), 0u) << what;
    if (countC)
    {
        EXPECT_EQ(cAllocationCount() - before, 0) << what;
    }
}
} // namespace quandrel::test
