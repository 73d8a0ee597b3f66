// Setting and reading raw values may run on the audio thread: they must not allocate.
#include "core/parameters/KivAudioParameter.h"

#include "core/parameters/KiParameters.h"
#include "core/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Builds one parameter per table id before the AllocationCounter starts, then runs 100 rounds of
// setValue, the value getters and getValueIfUpdated over them, and expects the counter to stay at
// zero.
TEST(KivAudioParameterRealTime, SetAndGetValueAllocateNothing)
{
    std::vector<std::unique_ptr<juce::KivAudioParameter>> parameters;
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
        parameters.push_back(std::make_unique<juce::KivAudioParameter>(id, Ki_Parameters[id].defaultValue));

    // An inactive counter would make the zero expected below meaningless, so the test stops here.
    ASSERT_TRUE(quandrel::test::AllocationCounter::isActive());
    const quandrel::test::AllocationCounter counter;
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
    EXPECT_EQ(counter.allocations(), 0u);
    // Using the sum gives the reads above a visible result.
    EXPECT_TRUE(std::isfinite(sum));
}
} // namespace
