#include "ui/presets/KivPresetProcessorHost.h"

#include "PresetControllerTestData.h"

using namespace PresetTestData;

namespace
{
float plain(juce::KivAudioProcessor& processor, std::uint32_t id)
{
    return ZYL0717PercentageToParameterFloatValue(id, processor.getParameters()[int(id)]->getValue());
}
} // namespace

TEST(KivPresetProcessorHost, PresetChoiceIsOneUndoStepOfTheProcessor)
{
    PresetTestFolder folder;
    juce::KivAudioProcessor processor;
    KivPresetProcessorHost host(processor);
    KivPresetLocations locations;
    locations.homeFolder = folder.file("home");
    locations.builtInFactoryText = factoryText();
    const auto controller = KivPresetProcessorHost::createController(processor, host, locations);
    EXPECT_EQ(processor.getPluginState().getLastPresetRecorded(), defaultUuid);
    EXPECT_FALSE(controller->mIsDirty);

    auto locks = processor.getPluginState().getParameterLockStates();
    locks[24] = true;
    processor.getPluginState().setParameterLockStates(locks);

    ASSERT_TRUE(controller->SelectPresetAt(1, KivPresetController::Broadcast, true));
    EXPECT_FLOAT_EQ(plain(processor, 11), 6.0f);
    EXPECT_FLOAT_EQ(plain(processor, 25), 1000.0f);
    EXPECT_FLOAT_EQ(plain(processor, 24), 0.0f); // locked
    EXPECT_EQ(processor.getPluginState().getLastPresetRecorded(), "f-bright");
    ASSERT_TRUE(processor.getUndoManager().canUndo());

    processor.getUndoManager().undo();
    EXPECT_FLOAT_EQ(plain(processor, 11), 0.0f);
    EXPECT_FLOAT_EQ(plain(processor, 25), 125.0f);
    EXPECT_EQ(controller->mCurrentSelection.get(), 0u);
    EXPECT_EQ(processor.getPluginState().getLastPresetRecorded(), defaultUuid);
    EXPECT_FALSE(processor.getUndoManager().canUndo());

    processor.getUndoManager().redo();
    EXPECT_FLOAT_EQ(plain(processor, 11), 6.0f);
    EXPECT_EQ(controller->mCurrentSelection.get(), 1u);
}

TEST(KivPresetProcessorHost, SaveIsUndoneToThePresetSelectedBefore)
{
    PresetTestFolder folder;
    juce::KivAudioProcessor processor;
    KivPresetProcessorHost host(processor);
    KivPresetLocations locations;
    locations.homeFolder = folder.file("home");
    locations.builtInFactoryText = factoryText();
    const auto controller = KivPresetProcessorHost::createController(processor, host, locations);

    processor.getParameters()[11]->setValueNotifyingHost(ZYL0717ParameterFloatValueToPercentage(11, 3.0f));
    KivPresetController::Values values{};
    for (std::uint32_t i = 0; i < ZYL0717ParameterCount; ++i)
        values[i] = plain(processor, i);
    const auto saved = controller->SaveCurrent("Saved", "", "", values);
    ASSERT_TRUE(saved.wasOk());
    EXPECT_EQ(processor.getPluginState().getLastPresetRecorded(), saved.uuid);
    ASSERT_TRUE(processor.getUndoManager().canUndo());
    processor.getUndoManager().undo();
    EXPECT_EQ(processor.getPluginState().getLastPresetRecorded(), defaultUuid);
}
