// Setting and reading raw values may run on the audio thread: they must not allocate.
#include "core/parameters/KivAudioParameter.h"

#include "core/parameters/KiParameters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
thread_local long allocationsOnThisThread = 0;
}

// Counting replacements of the global allocation functions. They are weak, so that a counting
// replacement elsewhere in the test binary takes precedence; the canary below notices that case.
__attribute__((weak)) void* operator new(std::size_t size)
{
    ++allocationsOnThisThread;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
__attribute__((weak)) void operator delete(void* p) noexcept
{
    std::free(p);
}
__attribute__((weak)) void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{
TEST(KivAudioParameterRealTime, SetAndGetValueAllocateNothing)
{
    std::vector<std::unique_ptr<juce::KivAudioParameter>> parameters;
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
        parameters.push_back(std::make_unique<juce::KivAudioParameter>(id, Ki_Parameters[id].defaultValue));

    const long before = allocationsOnThisThread;
    int* volatile canary = new int(1); // this must be counted
    delete canary;
    if (allocationsOnThisThread != before + 1)
        GTEST_SKIP() << "allocation counting is not active in this binary";

    const long start = allocationsOnThisThread;
    float sum = 0.0f;
    float polled = 0.0f;
    for (int round = 0; round < 100; ++round)
        for (auto& p : parameters)
        {
            p->setValue(float(round % 11) / 10.0f);
            sum += p->getValue() + p->getRawValue() + p->getPreviousRawValue();
            if (p->getValueIfUpdated(polled))
                sum += polled;
        }
    EXPECT_EQ(allocationsOnThisThread, start);
    EXPECT_TRUE(std::isfinite(sum));
}
} // namespace
