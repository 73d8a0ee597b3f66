/*
 * Checks how the preset controller joins the user and factory JSON into one flat preset list with
 * sections, and how it settles the favourite and the current selection. Each test builds a rig,
 * whose construction already performs the first read, and then looks at the controller's fields,
 * its lookups and the rig's log of notifications. A changed user file or recorded preset takes
 * effect when ReparseCurrentFiles runs. Selection, favourite and GetPreset work with positions in
 * mPresets, where user presets come before factory ones, so adding a user file shifts the factory
 * positions.
 */
#include "PresetControllerFixture.h"
#include "PresetControllerTestData.h"

#include "support/NonRegularFiles.h"

using json = nlohmann::json;
using namespace PresetTestData;

TEST(KivPresetController, ListsFactoryPresetsAndSelectsTheFavourite)
{
    PresetControllerRig rig(factoryText());
    auto& c = *rig.controller;
    EXPECT_EQ(rig.names().joinIntoString(","), "Default,Bright,Wide,Stereo Only");
    ASSERT_EQ(c.mSections.size(), 2u);
    EXPECT_EQ(c.mSections[1].name, "Factory B");
    // A section covers a half-open range: "Wide" at 2 and "Stereo Only" at 3 give first 2 and end
    // 4.
    EXPECT_EQ(c.mSections[1].firstPreset, 2u);
    EXPECT_EQ(c.mSections[1].endPreset, 4u);
    EXPECT_EQ(c.mPresets[3].section, 1u);
    EXPECT_EQ(c.mFavoriteIndex, 0u);
    ASSERT_TRUE(c.mCurrentSelection.isValid());
    EXPECT_EQ(c.mCurrentSelection.get(), 0u);
    EXPECT_TRUE(c.mSections[0].isOpen);
    EXPECT_FALSE(c.mSections[1].isOpen);
    EXPECT_FALSE(c.mIsDirty);
    // The log is compared as one string, so the order counts too: the reload notice comes last,
    // once name, uuid and selection have gone out.
    EXPECT_EQ(rig.log.take(), "open:0 name:Default uuid:" + defaultUuid + " select:0 reloaded");
    EXPECT_EQ(c.GetCurrentPresetUUID(), defaultUuid);

    // Stored values are normalised; a missing key gives no stored value.
    const auto bright = c.GetPreset(1).get();
    EXPECT_FLOAT_EQ(bright.values[11].get(), 30.0f / 48.0f);
    EXPECT_FALSE(bright.values[1].isValid());
    // Four presets take positions 0 to 3, so 4 is the first one past the end.
    EXPECT_FALSE(c.GetPreset(4).isValid());
    EXPECT_EQ(c.GetPresetNameForUUID("f-wide").get(), "Wide");
    // The two lookups differ for an unknown uuid: the name comes back as the text "None", the note
    // as an invalid result.
    EXPECT_EQ(c.GetPresetNameForUUID("nothing").get(), "None");
    EXPECT_EQ(c.GetPresetNoteForUUID("f-bright").get(), "shiny");
    EXPECT_FALSE(c.GetPresetNoteForUUID("nothing").isValid());
}

TEST(KivPresetController, ChannelLayoutFiltersFactoryPresets)
{
    // With 1 and 2 here, against 2 and 2 for the full list, "Stereo Only" drops out and the others
    // keep their order.
    PresetControllerRig mono(factoryText(), 1, 2);
    EXPECT_EQ(mono.names().joinIntoString(","), "Default,Bright,Wide");
}

TEST(KivPresetController, FirstReadBeforeTheParametersExistLeavesTheFlagClear)
{
    // The last argument leaves the parameters out of the first read, so there is nothing to
    // compare stored values with; the count of 57 shows that they were added afterwards.
    PresetControllerRig rig(factoryText(), 2, 2, false);
    EXPECT_FALSE(rig.controller->mIsDirty);
    EXPECT_EQ(rig.processor.getParameters().size(), 57);
}

TEST(KivPresetController, FavouriteResolution)
{
    struct Case
    {
        const char* what;
        std::string userFavorite;
        std::string factoryFavorite;
        const char* expected;
    };
    // The rows rank the sources: a user preset named by the user file, then the factory file's
    // favourite, then a factory preset named by the user file, then "Default". So "f-bright" from
    // the user file loses to "f-wide" from the factory file, while "u-mine" beats it.
    const Case cases[] = {
        {"none anywhere", "", "", "Default"},
        {"user file names a user preset", "u-mine", "f-wide", "Mine"},
        {"user file names a factory preset", "f-bright", "", "Bright"},
        {"factory file's own favourite wins over a factory preset named by the user", "f-bright", "f-wide", "Wide"},
        {"unknown uuid is ignored", "gone", "", "Default"},
    };
    for (const auto& c : cases)
    {
        auto factory = factoryDocument();
        if (!c.factoryFavorite.empty())
            factory["QDB1"]["favorite"] = c.factoryFavorite;
        PresetControllerRig rig(factory.dump());
        rig.writeUserFile(userText(c.userFavorite));
        // A recorded uuid would be reselected by the re-read, and the selection would then not
        // show which favourite was resolved.
        rig.processor.lastPresetRecorded = {};
        rig.controller->ReparseCurrentFiles();
        ASSERT_EQ(rig.names().joinIntoString(","), "Mine,Default,Bright,Wide,Stereo Only");
        EXPECT_EQ(rig.controller->mPresets[rig.controller->mFavoriteIndex].name, c.expected) << c.what;
        EXPECT_EQ(rig.controller->mPresets[rig.controller->mCurrentSelection.get()].name, c.expected) << c.what;
    }
}

TEST(KivPresetController, EmptyListAndUnknownUuidsNeverThrow)
{
    PresetControllerRig rig("");
    auto& c = *rig.controller;
    EXPECT_TRUE(c.mPresets.empty());
    EXPECT_FALSE(c.mCurrentSelection.isValid());
    EXPECT_EQ(rig.log.take(), "reloaded");
    // With nothing selected the current uuid still reads as the default one, yet selecting that
    // uuid fails because no entry in the list carries it.
    EXPECT_EQ(c.GetCurrentPresetUUID(), defaultUuid);
    EXPECT_FALSE(c.SelectNextPreset(true));
    EXPECT_FALSE(c.SetCurrentSelection(defaultUuid.toStdString()));
    EXPECT_FALSE(c.SelectPresetAt(0, KivPresetController::SelectionBroadcast::Broadcast, true));
    EXPECT_FALSE(c.IsValueDirty(11, 0.3f));
    c.PossibleDirtyChange(11u, 0.3f);
    EXPECT_FALSE(c.mIsDirty);
    // A position without a preset counts as success here and writes nothing, which the check for
    // the user file below confirms.
    EXPECT_TRUE(c.SetFavoritePreset(0).wasOk());
    EXPECT_FALSE(c.GetPreset(0).isValid());
    EXPECT_FALSE(rig.userFile().exists());

    PresetControllerRig listed(factoryText());
    EXPECT_FALSE(listed.controller->SetCurrentSelection(std::string("no such uuid")));
    EXPECT_FALSE(listed.controller->SelectPresetAt(99, KivPresetController::SelectionBroadcast::Broadcast, true));
    EXPECT_EQ(listed.controller->mCurrentSelection.get(), 0u);
}

TEST(KivPresetController, RecordedPresetIsReselectedAndAMissingOneFallsBackToTheFavourite)
{
    PresetControllerRig rig(factoryText());
    rig.processor.lastPresetRecorded = "f-wide";
    rig.controller->ReparseCurrentFiles();
    // "f-wide" sits at position 2, in the second section, which opens to show it.
    EXPECT_EQ(rig.controller->mCurrentSelection.get(), 2u);
    EXPECT_TRUE(rig.controller->mSections[1].isOpen);

    rig.processor.lastPresetRecorded = "deleted-preset";
    rig.controller->ReparseCurrentFiles();
    EXPECT_EQ(rig.controller->mCurrentSelection.get(), 0u);
}

TEST(KivPresetController, OpenSectionsAreKeptByName)
{
    PresetControllerRig rig(factoryText());
    rig.writeUserFile(userText());
    rig.controller->ReparseCurrentFiles();
    // This refers to the controller's own member, so it shows the new sections after the second
    // re-read as well.
    auto& sections = rig.controller->mSections;
    ASSERT_EQ(sections.size(), 3u);
    // The first section loses its open state because its name changes, while the third keeps it
    // through an unchanged name.
    sections[0].isOpen = true;
    sections[2].isOpen = true;
    auto renamed = json::parse(userText());
    renamed["QDB1"]["sections"][0]["section"] = "Renamed";
    rig.writeUserFile(renamed.dump());
    rig.controller->ReparseCurrentFiles();
    EXPECT_EQ(sections[0].name, "Renamed");
    EXPECT_FALSE(sections[0].isOpen);
    EXPECT_TRUE(sections[1].isOpen); // holds the selection
    EXPECT_TRUE(sections[2].isOpen);
}

TEST(KivPresetController, FavouriteGivesTheParametersDefaults)
{
    PresetControllerRig rig(factoryText());
    auto& c = *rig.controller;
    ASSERT_TRUE(c.SetFavoritePreset(2).wasOk()); // "Wide": Drive -50, Opto Amount 300 (beyond its range)
    // The favourite's values come back in plain units and unclamped, so 300 stays 300, and
    // parameter 11 gives the table's default.
    const auto defaults = c.GetFavoriteDefaults();
    EXPECT_FLOAT_EQ(defaults[1], -50.0f);
    EXPECT_FLOAT_EQ(defaults[13], 300.0f);
    EXPECT_FLOAT_EQ(defaults[11], Ki_Parameters[11].defaultValue);

    PresetControllerRig empty("");
    const auto tableDefaults = empty.controller->GetFavoriteDefaults();
    for (std::uint32_t i = 0; i < ZYL0717ParameterCount; ++i)
        EXPECT_EQ(tableDefaults[i], Ki_Parameters[i].defaultValue) << i;
}

TEST(KivPresetController, NumbersBeyondAParametersLawStoreNothing)
{
    auto factory = factoryDocument();
    // The keys are parameter indices written as text. Both 1e300 values are far outside what a
    // float can hold, while 1.5 is an ordinary value that must survive beside them.
    factory["QDB1"]["sections"][0]["presets"][1]["values"] = {{"25", -1e300}, {"11", 1e300}, {"24", 1.5}};
    PresetControllerRig rig(factory.dump());
    const auto bright = rig.controller->GetPreset(1).get();
    EXPECT_FALSE(bright.values[25].isValid());
    EXPECT_FALSE(bright.values[11].isValid());
    ASSERT_TRUE(bright.values[24].isValid());
    rig.controller->SelectPresetAt(1, KivPresetController::Broadcast, true);
    EXPECT_FLOAT_EQ(rig.processor.plainValue(25), 125.0f);
    EXPECT_FLOAT_EQ(rig.processor.plainValue(24), 1.5f);
}

// Loading the plug-in reads the user file: a named pipe there would hold a host's plug-in scan for
// good, a device or a folder give nothing. Each is refused at once and stays as it is.
TEST(KivPresetController, ANonRegularFileInPlaceOfTheUserFileListsTheFactoryPresetsAndStaysAsItIs)
{
    for (const auto& c : nonregular::cases)
    {
        SCOPED_TRACE(c.name);
        PresetTestFolder home;
        const std::filesystem::path userFile =
            home.root().getChildFile("Music/Vantrelle/ZylUserPresets.json").getFullPathName().toStdString();
        // The entry has to be in place before the rig is built, since the constructor does the
        // first read.
        nonregular::plant(userFile, c.kind);
        std::unique_ptr<PresetControllerRig> rig;
        nonregular::returnsWithoutWaitingOnAPipe(
            [&] { rig = std::make_unique<PresetControllerRig>(factoryText(), 2, 2, true, home.root()); }, {userFile});
        EXPECT_EQ(rig->names().joinIntoString(","), "Default,Bright,Wide,Stereo Only");
        nonregular::returnsWithoutWaitingOnAPipe([&] { rig->controller->ReparseCurrentFiles(); }, {userFile});
        EXPECT_EQ(rig->names().size(), 4);
        EXPECT_TRUE(nonregular::intact(userFile, c.kind));
        // A count of one shows that no replacement or temporary file was put beside the planted
        // entry.
        EXPECT_EQ(home.root().getChildFile("Music/Vantrelle").getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
    }
}
