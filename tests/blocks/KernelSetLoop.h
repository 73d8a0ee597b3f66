// Runs a test body once under every kernel set this processor supports, naming the set in failures,
// and restores the load-time choice afterwards.
#pragma once

#include "dsp/vector/KernelSetRegistry.h"
#include "dsp/vector/ZYLSIMDWrapper.h"
#include "dsp/vector/vZYLControl.h"

#include <gtest/gtest.h>

#include <string>

namespace blocks_test
{
struct RestoreKernelSet
{
    ~RestoreKernelSet() { vZYL_wrapperReset(); }
};

/** Calls body(name) with each runnable kernel set installed in turn. */
template <typename Body>
void forEachKernelSet (Body&& body)
{
    RestoreKernelSet restore;
    for (auto id : quandrel::simd::runnableKernelSets())
    {
        const auto& info = quandrel::simd::kernelSetInfo (id);
        wrapper.reset (info.create());
        SCOPED_TRACE (std::string ("kernel set ") + info.name);
        body (std::string (info.name));
    }
}
} // namespace blocks_test
