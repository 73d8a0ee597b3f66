// The built VST3 plug-in, loaded through the framework's own VST3 host: the host sees the 57
// parameters in id order with their names, step counts and the plug-in's own value texts.
#include "core/parameters/KiParameters.h"
#include "support/BuildPaths.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

namespace
{
juce::File builtVst3()
{
    return juce::File(quandrel::test::artefactsDir().string()).getChildFile("VST3/Quandrel.vst3");
}

// The ID a VST3 host sees: the hash of the parameter ID text, top bit cleared.
juce::String expectedVst3Id(int id)
{
    const auto hash = static_cast<std::uint32_t>(juce::String(id).hashCode()) & 0x7fffffffu;
    return juce::String(hash);
}

TEST(Vst3Parameters, HostSeesTheParametersTextsAndSteps)
{
    const auto bundle = builtVst3();
    if (!bundle.exists())
        GTEST_SKIP() << "VST3 bundle not built: " << bundle.getFullPathName();

    juce::ScopedJuceInitialiser_GUI gui;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle.getFullPathName());
    ASSERT_EQ(types.size(), 1);
    juce::String error;
    auto plugin = format.createInstanceFromDescription(*types[0], 48000.0, 512, error);
    ASSERT_NE(plugin, nullptr) << error;

    const auto& parameters = plugin->getParameters();
    ASSERT_GE(parameters.size(), 57); // the wrapper may add its own bypass after ours
    for (int i = 0; i < 57; ++i)
    {
        auto* p = parameters[i];
        const auto& record = Ki_Parameters[std::size_t(i)];
        SCOPED_TRACE("id " + std::to_string(i));
        EXPECT_EQ(p->getName(128), juce::String(record.name));
        auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*>(p);
        ASSERT_NE(withId, nullptr);
        EXPECT_EQ(withId->getParameterID(), expectedVst3Id(i));
        if (record.valueKind == KiValueKind::discrete)
        {
            EXPECT_EQ(p->getNumSteps(), int(record.stepCount));
        }
        EXPECT_EQ(p->isAutomatable(), record.valueKind != KiValueKind::viewSetting);
    }

    struct Case
    {
        int id;
        float normalised;
        const char* text;
    };
    const Case cases[] = {
        {1, 0.25f, "-50 %"},
        {11, 0.5f, "0.0 dB"},
        {24, 19.5f / 36.0f, "+1.5 dB"},
        {28, 0.0f, "20 Hz"},
        {0, 0.0f, "Off"},
        {0, 1.0f, "On"},
        {3, 3.0f / 31.0f, "6L6 Lo"},
        {3, 9.0f / 31.0f, "(Reserved 1)"},
        {48, 0.5f, "180 \xC2\xB0"},
    };
    for (const auto& c : cases)
    {
        auto* p = parameters[c.id];
        EXPECT_EQ(p->getText(c.normalised, 128), juce::String::fromUTF8(c.text)) << "id " << c.id;
        EXPECT_NEAR(p->getValueForText(juce::String::fromUTF8(c.text)), c.normalised, 1e-6f) << c.text;
    }
    EXPECT_EQ(parameters[28]->getText(parameters[28]->getDefaultValue(), 128), "4.00 kHz");
    EXPECT_NEAR(parameters[28]->getValueForText("4.00 kHz"), parameters[28]->getDefaultValue(), 1e-6f);
}
} // namespace
