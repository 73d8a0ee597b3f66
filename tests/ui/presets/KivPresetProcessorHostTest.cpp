/*
 * Runs a preset controller against a real audio processor and checks that the two stay in step.
 * Choosing or saving a preset goes through the controller, and the results are read back from the
 * processor's parameters, its plugin state and its undo manager. Undo and redo then travel the
 * other way, from the processor to the controller's selection. The last test changes parameters
 * behind the controller's back and asks it to work out again whether the preset is dirty.
 */
#include "ui/presets/KivPresetProcessorHost.h"

#include "PresetControllerTestData.h"

using namespace PresetTestData;

namespace
{
// Parameters hold a 0 to 1 value; this converts it to the plain unit used in the expectations. The
// id doubles as the index into the parameter list.
float plain(juce::KivAudioProcessor& processor, std::uint32_t id)
{
    return ZYL0717PercentageToParameterFloatValue(id, processor.getParameters()[int(id)]->getValue());
}
/** A processor whose preset controller reads the factory presets and a scratch home folder. */
struct ProcessorWithPresets
{
    ProcessorWithPresets()
    {
        // The locations must be filled in before createController is called with them.
        locations.homeFolder = folder.file("home");
        locations.builtInFactoryText = factoryText();
        controller = KivPresetProcessorHost::createController(processor, host, locations);
    }

    PresetTestFolder folder;
    // Declaration order matters: host is constructed from processor, and members are destroyed in
    // reverse, so the controller member goes first and the processor outlives the host.
    juce::KivAudioProcessor processor;
    KivPresetProcessorHost host{processor};
    KivPresetLocations locations;
    std::shared_ptr<KivPresetController> controller;
};
} // namespace

TEST(KivPresetProcessorHost, PresetChoiceIsOneUndoStepOfTheProcessor)
{
    ProcessorWithPresets rig;
    auto& processor = rig.processor;
    const auto& controller = rig.controller;
    EXPECT_EQ(processor.getPluginState().getLastPresetRecorded(), defaultUuid);
    EXPECT_FALSE(controller->mIsDirty);

    // The lock states are a copy, so the change takes effect only once it is set back.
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
    // Nothing is left to undo after a single undo, which proves that the parameters, the selection
    // and the recorded uuid all belonged to one step.
    EXPECT_FALSE(processor.getUndoManager().canUndo());

    processor.getUndoManager().redo();
    EXPECT_FLOAT_EQ(plain(processor, 11), 6.0f);
    EXPECT_EQ(controller->mCurrentSelection.get(), 1u);
}

TEST(KivPresetProcessorHost, SaveIsUndoneToThePresetSelectedBefore)
{
    ProcessorWithPresets rig;
    auto& processor = rig.processor;
    const auto& controller = rig.controller;

    // Moves a parameter off the default preset before saving, so the saved values differ from it.
    processor.getParameters()[11]->setValueNotifyingHost(ZYL0717ParameterFloatValueToPercentage(11, 3.0f));
    KivPresetController::Values values{};
    // SaveCurrent is handed plain values for every parameter, not the 0 to 1 form.
    for (std::uint32_t i = 0; i < ZYL0717ParameterCount; ++i)
        values[i] = plain(processor, i);
    const auto saved = controller->SaveCurrent("Saved", "", "", values);
    ASSERT_TRUE(saved.wasOk());
    EXPECT_EQ(processor.getPluginState().getLastPresetRecorded(), saved.uuid);
    ASSERT_TRUE(processor.getUndoManager().canUndo());
    processor.getUndoManager().undo();
    EXPECT_EQ(processor.getPluginState().getLastPresetRecorded(), defaultUuid);
}

TEST(KivPresetProcessorHost, TheDirtyRescanSeesEveryChangeOfTheProcessorsValues)
{
    ProcessorWithPresets rig;
    auto& processor = rig.processor;
    const auto& controller = rig.controller;
    ASSERT_NE(rig.host.getOwnParameters(), nullptr);
    ASSERT_TRUE(controller->SelectPresetAt(1, KivPresetController::NoBroadcast, true)); // 11: 6, 25: 1000

    const auto set = [&](std::uint32_t id, float plainValue)
    {
        processor.getParameters()[int(id)]->setValueNotifyingHost(
            ZYL0717ParameterFloatValueToPercentage(id, plainValue));
    };
    // Each step changes host values and then checks as a change of the master switch would, which
    // never counts itself: the answer comes from the rescan of the others alone.
    struct Step
    {
        std::uint32_t id;
        float plainValue;
        bool dirty;
    };
    // The steps run in order and build on each other. At 25 = 1200, parameter 11 is back at 6 and
    // matches, so the rescan has to go on past it to find the difference.
    const Step steps[] = {
        {11, 6.1f, true},                          // one step away
        {11, 6.0f, false},                         // back
        {11, 6.1f, true},                          // away again, to a value the rescan has met before
        {11, 6.0f, false},    {25, 1200.0f, true}, // a later parameter
        {25, 1000.0f, false},
    };
    for (const auto& step : steps)
    {
        set(step.id, step.plainValue);
        controller->PossibleDirtyChange(0u, processor.getParameters()[0]->getValue());
        EXPECT_EQ(controller->mIsDirty, step.dirty) << step.id << " at " << step.plainValue;
    }

    // The same host value against another stored value.
    set(11, 6.1f);
    controller->PossibleDirtyChange({}, {});
    ASSERT_TRUE(controller->mIsDirty);
    // Stored values are in the 0 to 1 form, hence the conversion. The host value stays at 6.1
    // while the preset moves to meet it, so an answer remembered for that host value alone would
    // wrongly remain dirty.
    controller->mPresets[1].values[11] = ZYL0717ParameterFloatValueToPercentage(11, 6.1f);
    controller->PossibleDirtyChange({}, {});
    EXPECT_FALSE(controller->mIsDirty);
}
