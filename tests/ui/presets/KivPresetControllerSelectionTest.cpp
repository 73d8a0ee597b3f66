/*
 * Checks how the controller selects presets, decides whether the current values differ from the
 * stored ones, and keeps the favourite. Selection goes through SelectPresetAt or calls built
 * around the same list, and the rig's log shows the order of the events, with start and end
 * marking the undo bracket. Dirty checks compare normalised parameter values with the selected
 * preset's stored ones, one at a time or in a full rescan. The favourite lives in the user file,
 * so its tests compare that file with the index in memory. The log is emptied by take(), which
 * each comparison relies on.
 */
#include "PresetControllerFixture.h"
#include "PresetControllerTestData.h"

using json = nlohmann::json;
using namespace PresetTestData;
using Broadcast = KivPresetController::SelectionBroadcast;

// A broadcast selection changes the processor's values, while a quiet one only moves the selection
// and reports it.
TEST(KivPresetControllerSelection, BroadcastSelectionAppliesValuesInsideOneUndoBracket)
{
    PresetControllerRig rig(factoryText());
    auto& c = *rig.controller;
    rig.log.take();

    EXPECT_TRUE(c.SelectPresetAt(1, Broadcast::Broadcast, true));
    // The start event carries the uuid being left and the end event the one chosen, with the other
    // changes between them, so undo can treat them as a single step.
    EXPECT_EQ(rig.log.take(), "start:" + defaultUuid + " clean name:Bright uuid:f-bright select:1 end:f-bright");
    EXPECT_FLOAT_EQ(rig.processor.plainValue(11), 6.0f);
    EXPECT_FLOAT_EQ(rig.processor.plainValue(24), 3.0f);
    EXPECT_FLOAT_EQ(rig.processor.plainValue(25), 1000.0f);
    EXPECT_EQ(rig.processor.lastPresetRecorded, "f-bright");

    // A preset without a stored value leaves that parameter alone; an out-of-range value is clamped.
    rig.processor.setPlain(11, -2.0f);
    EXPECT_TRUE(c.SelectPresetAt(2, Broadcast::Broadcast, true));
    // The open:1 event comes before start and so lies outside the undo bracket.
    EXPECT_EQ(rig.log.take(), "open:1 start:f-bright clean name:Wide uuid:f-wide select:2 end:f-wide");
    EXPECT_FLOAT_EQ(rig.processor.plainValue(11), -2.0f);
    EXPECT_FLOAT_EQ(rig.processor.plainValue(13), 200.0f);
    EXPECT_FLOAT_EQ(rig.processor.plainValue(1), -50.0f);
    // "Wide" stores nothing for parameter 11, so the -2 left there has nothing to differ from.
    EXPECT_FALSE(c.IsValueDirty(11, rig.processor.getParameters()[11]->getValue()));

    // Quiet selection without values: no bracket, no value change, the dirty flag untouched.
    c.mIsDirty = true;
    EXPECT_TRUE(c.SelectPresetAt(0, Broadcast::NoBroadcast, false));
    EXPECT_EQ(rig.log.take(), "name:Default uuid:" + defaultUuid + " select:0");
    EXPECT_TRUE(c.mIsDirty);
    EXPECT_FLOAT_EQ(rig.processor.plainValue(13), 200.0f);
}

// Reselecting is how a user goes back to the stored values, so it must work once something has
// changed. Otherwise it returns false and logs nothing, which avoids an empty undo step.
TEST(KivPresetControllerSelection, ChoosingTheCurrentPresetAgainActsOnlyWhenDirty)
{
    PresetControllerRig rig(factoryText());
    auto& c = *rig.controller;
    c.SelectPresetAt(1, Broadcast::Broadcast, true);
    rig.log.take();

    EXPECT_FALSE(c.SelectPresetAt(1, Broadcast::Broadcast, true));
    EXPECT_EQ(rig.log.take(), "");

    rig.processor.setPlain(11, 0.0f);
    c.PossibleDirtyChange(11u, rig.processor.getParameters()[11]->getValue());
    EXPECT_EQ(rig.log.take(), "dirty");
    EXPECT_TRUE(c.SelectPresetAt(1, Broadcast::Broadcast, true));
    // Both ends of the bracket name the same preset, since only the values change.
    EXPECT_EQ(rig.log.take(), "start:f-bright clean name:Bright uuid:f-bright select:1 end:f-bright");
    EXPECT_FLOAT_EQ(rig.processor.plainValue(11), 6.0f);
}

// Selecting clears the flag without comparing values, so a locked parameter that was skipped goes
// unnoticed until the next check.
TEST(KivPresetControllerSelection, LockedParametersKeepTheirValuesAndThenCountAsDirty)
{
    PresetControllerRig rig(factoryText());
    auto& c = *rig.controller;
    rig.processor.locks[11] = true;
    rig.processor.setPlain(11, -9.0f);
    c.SelectPresetAt(1, Broadcast::Broadcast, true);
    EXPECT_FLOAT_EQ(rig.processor.plainValue(11), -9.0f);
    EXPECT_FLOAT_EQ(rig.processor.plainValue(24), 3.0f);
    EXPECT_FALSE(c.mIsDirty);
    // Empty arguments ask for a rescan of the host's values. Parameter 11 is still at -9 where
    // "Bright" stores 6, so the preset now counts as dirty.
    c.PossibleDirtyChange({}, {});
    EXPECT_TRUE(c.mIsDirty);
}

TEST(KivPresetControllerSelection, DirtyFlagFollowsStepsAndIgnoresTheMasterSwitch)
{
    PresetControllerRig rig(factoryText());
    auto& c = *rig.controller;
    c.SelectPresetAt(1, Broadcast::Broadcast, true);
    rig.log.take();

    struct Case
    {
        std::uint32_t id;
        float plain;
        bool dirty;
    };
    // "Bright" stores 6 for parameter 11 and 1000 for parameter 25. A value of 6.04 is 0.04 away
    // and stays clean, while 6.1 is a full step away and counts as dirty.
    const Case cases[] = {
        {11, 6.0f, false},   // equal
        {11, 6.04f, false},  // less than the 0.1 dB step
        {11, 6.1f, true},    // one step
        {25, 1000.4f, false},
        {25, 1010.0f, true},
        {0, 0.0f, false},    // master on/off never counts
        {1, 30.0f, false},   // no value stored for Drive
    };
    for (const auto& k : cases)
        EXPECT_EQ(c.IsValueDirty(k.id, PresetTestProcessor::normalised(k.id, k.plain)), k.dirty)
            << "id " << k.id << " value " << k.plain;
    // A comparison with NaN is false, so a plain test for a difference of at least one step would
    // call it clean. It has to count as dirty wherever a value is stored.
    EXPECT_TRUE(c.IsValueDirty(11, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(c.IsValueDirty(25, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(c.IsValueDirty(1, std::numeric_limits<float>::quiet_NaN())); // nothing stored

    rig.processor.setPlain(0, 0.0f);
    c.PossibleDirtyChange(0u, 0.0f);
    EXPECT_FALSE(c.mIsDirty);
    rig.processor.setPlain(24, -1.0f);
    c.PossibleDirtyChange(24u, rig.processor.getParameters()[24]->getValue());
    EXPECT_TRUE(c.mIsDirty);
    // Repeats the report while the flag is already set. The log below holds a single dirty event,
    // so listeners hear about changes of the flag and not about each check.
    c.PossibleDirtyChange(24u, rig.processor.getParameters()[24]->getValue());
    rig.processor.setPlain(24, 3.0f);
    c.PossibleDirtyChange(24u, rig.processor.getParameters()[24]->getValue());
    EXPECT_FALSE(c.mIsDirty);
    EXPECT_EQ(rig.log.take(), "dirty clean");
}

// An answer remembered for a parameter and value would be wrong as soon as the stored value or the
// selection changed, so the same question is asked again after each of these changes.
TEST(KivPresetControllerSelection, ARepeatedCheckFollowsTheStoredValueAndTheSelection)
{
    PresetControllerRig rig(factoryText());
    auto& c = *rig.controller;
    c.SelectPresetAt(1, Broadcast::Broadcast, true);
    const float oneStepUp = PresetTestProcessor::normalised(11, 6.1f);
    ASSERT_TRUE(c.IsValueDirty(11, oneStepUp));

    // The same value asked about again, each time against something else stored.
    c.mPresets[1].values[11] = oneStepUp;
    EXPECT_FALSE(c.IsValueDirty(11, oneStepUp)) << "the stored value changed";
    c.mPresets[1].values[11] = PresetTestProcessor::normalised(11, 6.0f);
    EXPECT_TRUE(c.IsValueDirty(11, oneStepUp));
    // A default-made ZYLChecked holds no index, which means that no preset is selected and there
    // is nothing to compare with.
    c.mCurrentSelection = ZYLChecked<std::uint32_t>();
    EXPECT_FALSE(c.IsValueDirty(11, oneStepUp)) << "no selection";
    c.mCurrentSelection = 1u;

    // The rescan of the host's values gives the same answers.
    rig.processor.setPlain(11, 6.1f);
    c.PossibleDirtyChange({}, {});
    EXPECT_TRUE(c.mIsDirty);
    c.mPresets[1].values[11] = oneStepUp;
    // The host still holds 6.1. Only the stored value has moved to meet it, and the rescan has to
    // notice that and clear the flag.
    c.PossibleDirtyChange({}, {});
    EXPECT_FALSE(c.mIsDirty);
}

// The factory text gives four presets, indices 0 to 3. From 3, the call without wrapping returns
// false and stays, and the one with wrapping goes to 0.
TEST(KivPresetControllerSelection, NextPresetWrapsOnlyWhenAsked)
{
    PresetControllerRig rig(factoryText());
    auto& c = *rig.controller;
    EXPECT_TRUE(c.SelectNextPreset(false));
    EXPECT_EQ(c.mCurrentSelection.get(), 1u);
    c.SelectPresetAt(3, Broadcast::Broadcast, true);
    EXPECT_FALSE(c.SelectNextPreset(false));
    EXPECT_EQ(c.mCurrentSelection.get(), 3u);
    EXPECT_TRUE(c.SelectNextPreset(true));
    EXPECT_EQ(c.mCurrentSelection.get(), 0u);

    // The same selection can be made by uuid, which does not depend on the preset's place in the
    // list.
    EXPECT_TRUE(c.SetCurrentSelection(std::string("f-wide")));
    EXPECT_EQ(c.mCurrentSelection.get(), 2u);
}

TEST(KivPresetControllerSelection, FavouriteIsWrittenToTheUserFile)
{
    PresetControllerRig rig(factoryText());
    auto& c = *rig.controller;
    rig.writeUserFile(userText());
    c.ReparseCurrentFiles();
    rig.log.take();

    // The index is looked up by name because the user's presets come first and shift the factory
    // ones.
    ASSERT_TRUE(c.SetFavoritePreset(*rig.indexOf("Bright")).wasOk());
    EXPECT_EQ(c.mFavoriteIndex, *rig.indexOf("Bright"));
    auto doc = json::parse(PresetTestFolder::read(rig.userFile()));
    EXPECT_EQ(doc["QDB1"]["favorite"], "f-bright");
    EXPECT_EQ(doc["OTHER"]["keep"], 1);
    EXPECT_TRUE(rig.log.take().endsWith("reloaded favorite"));

    // The current favourite again: nothing is written.
    const auto before = PresetTestFolder::read(rig.userFile());
    // With the file gone, a write would create it again, so its absence afterwards proves that
    // nothing was written. The saved text is then put back for the steps below.
    rig.userFile().deleteFile();
    EXPECT_TRUE(c.SetFavoritePreset(*rig.indexOf("Bright")).wasOk());
    EXPECT_FALSE(rig.userFile().exists());
    PresetTestFolder::write(rig.userFile(), before);

    // Taking the mark away moves it to the first factory preset.
    ASSERT_TRUE(c.SetFavoritePreset("f-bright", false).wasOk());
    // The default's uuid is written out explicitly; the key is not removed.
    EXPECT_EQ(json::parse(PresetTestFolder::read(rig.userFile()))["QDB1"]["favorite"], defaultUuid.toStdString());
    EXPECT_EQ(c.mPresets[c.mFavoriteIndex].name, "Default");

    // A user preset as favourite, by uuid.
    ASSERT_TRUE(c.SetFavoritePreset("u-mine", true).wasOk());
    EXPECT_EQ(c.mPresets[c.mFavoriteIndex].name, "Mine");
    EXPECT_TRUE(c.SetFavoritePreset("f-wide", false).wasOk()); // not the favourite: nothing happens
    EXPECT_EQ(c.mPresets[c.mFavoriteIndex].name, "Mine");
}

TEST(KivPresetControllerSelection, FavouriteIntoAMissingUserFileCreatesIt)
{
    PresetControllerRig rig(factoryText());
    ASSERT_TRUE(rig.controller->SetFavoritePreset(2).wasOk());
    // Compares the whole text, which fixes the CRLF line ends, the indent of four spaces and the
    // missing final line break. No empty sections array is added for a file that holds only a
    // favourite.
    EXPECT_EQ(PresetTestFolder::read(rig.userFile()), "{\r\n    \"QDB1\": {\r\n        \"favorite\": \"f-wide\"\r\n    }\r\n}");
    EXPECT_EQ(rig.controller->mFavoriteIndex, 2u);
}

// The favourite in memory must not run ahead of the file: if the write fails, the index stays at 0
// and no event is sent.
TEST(KivPresetControllerSelection, FailedFavouriteWriteKeepsTheFavouriteAndTheFile)
{
    // The first text is cut off in the middle of a value. The second is valid JSON but has a
    // number where the object belongs, so parsing alone would not reject it.
    for (const char* damaged : {"{\"QDB1\": {\"favorite\": ", "{\"QDB1\": 3}"})
    {
        PresetControllerRig rig(factoryText());
        rig.writeUserFile(damaged);
        rig.controller->ReparseCurrentFiles();
        rig.log.take();
        const auto result = rig.controller->SetFavoritePreset(2);
        EXPECT_TRUE(result.failed()) << damaged;
        EXPECT_FALSE(result.getErrorMessage().isEmpty());
        EXPECT_EQ(rig.controller->mFavoriteIndex, 0u) << damaged;
        EXPECT_EQ(PresetTestFolder::read(rig.userFile()), damaged);
        EXPECT_EQ(rig.log.take(), "") << damaged;
    }
}
