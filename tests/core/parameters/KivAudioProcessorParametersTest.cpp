// The processor registers one host parameter per id, in id order.
#include "core/KivAudioProcessor.h"

#include "core/parameters/KiParameters.h"

#include <gtest/gtest.h>

namespace
{
// Builds a whole processor and walks its host parameter list, checking that position, id, name and
// default agree with the table. The default texts of three parameters are then read through the
// processor.
TEST(KivAudioProcessorParameters, PublishesTheParametersInIdOrder)
{
    juce::KivAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ(parameters.size(), 57);
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto id = std::uint32_t(i);
        // The list holds base class pointers, so the cast also proves the concrete type.
        auto* parameter = dynamic_cast<juce::KivAudioParameter*>(parameters[i]);
        ASSERT_NE(parameter, nullptr) << i;
        // Pointer comparison: both accessors must lead to the very object the host sees, not to a
        // copy.
        EXPECT_EQ(parameter, &processor.getKivParameter(id));
        EXPECT_EQ(parameter, processor.getKivParameters()[id]);
        EXPECT_EQ(parameter->getId(), id);
        EXPECT_EQ(parameter->getParameterIndex(), i);
        EXPECT_EQ(parameter->getParameterID(), juce::String(i));
        EXPECT_EQ(parameter->getName(128), juce::String(Ki_Parameters[id].name));
        EXPECT_EQ(parameter->getRawValue(), Ki_Parameters[id].defaultValue);
    }
    EXPECT_EQ(processor.getKivParameter(25).getText(processor.getKivParameter(25).getValue(), 128), "125 Hz");
    EXPECT_EQ(processor.getKivParameter(28).getText(processor.getKivParameter(28).getValue(), 128),
              "4.00 kHz");
    EXPECT_EQ(processor.getKivParameter(33).getCurrentValueAsText(), "-6.0 dB");
}
} // namespace
