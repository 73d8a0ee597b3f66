// Runs a piece of audio-thread code and expects it to allocate nothing, counted through operator new
// and through the C allocation functions.
#pragma once

#include "core/support/AllocationCounter.h"
#include "vector/fft/CAllocationCounter.h"

#include <gtest/gtest.h>

namespace quandrel::test
{
/** Calls f() once; a failure names `what`. */
template <typename F> void expectNoAllocation(const char* what, F&& f)
{
    ASSERT_TRUE(AllocationCounter::isActive());
    REQUIRE_C_ALLOCATION_COUNTING();
    AllocationCounter counter;
    const long before = cAllocationCount();
    f();
    EXPECT_EQ(counter.allocations(), 0u) << what;
    EXPECT_EQ(cAllocationCount() - before, 0) << what;
}
} // namespace quandrel::test
