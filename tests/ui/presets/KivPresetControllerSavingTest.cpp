/*
 * Checks how saving, replacing and updating presets changes the user's JSON file, the controller's
 * list, its selection and its dirty flag. Each test builds its own rig from the factory text;
 * where user presets must already exist, it writes the file and calls ReparseCurrentFiles so that
 * the controller knows them. It then calls the controller with the processor's current plain
 * values and compares the file read back from disk with the controller's members. The rig's log
 * lists events in order and is emptied by take(), so a test takes it just before the step it
 * watches. The failure tests expect file, list, flag and log to stay as they were.
 */
#include "PresetControllerFixture.h"
#include "PresetControllerTestData.h"

using json = nlohmann::json;
using namespace PresetTestData;
using Broadcast = KivPresetController::SelectionBroadcast;

namespace
{
// Reads from disk on each call, so a test sees what was really written and not what the controller
// remembers. Parsing throws on malformed text, which also fails the test.
json readUser(const PresetControllerRig& rig)
{
    return json::parse(PresetTestFolder::read(rig.userFile()));
}

// Gives "name=uuid" strings in file order, so one comparison covers names, uuids, order and count.
// The section and its keys must exist, since indexing a const json does not add a missing key.
std::vector<std::string> userEntries(const json& doc, std::size_t section = 0)
{
    std::vector<std::string> out;
    for (const auto& p : doc["QDB1"]["sections"][section]["presets"])
        out.push_back(p["name"].get<std::string>() + "=" + p["uuid"].get<std::string>());
    return out;
}
} // namespace

TEST(KivPresetControllerSaving, SaveIntoAMissingFileCreatesItAndSelectsTheNewPreset)
{
    PresetControllerRig rig(factoryText());
    auto& c = *rig.controller;
    c.SelectPresetAt(1, Broadcast::Broadcast, true);
    // "Bright" stores 6 for parameter 11, so 4.5 is many steps away and makes the preset dirty.
    // The save must then clear the flag.
    rig.processor.setPlain(11, 4.5f);
    c.PossibleDirtyChange(11u, rig.processor.getParameters()[11]->getValue());
    ASSERT_TRUE(c.mIsDirty);
    rig.log.take();

    const auto saved = c.SaveCurrent("Fresh", "a note", "https://example/url", rig.currentPlainValues());
    ASSERT_TRUE(saved.wasOk()) << saved.result.getErrorMessage();
    // The usual written form of a uuid: 32 hex digits and 4 hyphens.
    EXPECT_EQ(saved.uuid.length(), 36);

    const auto doc = readUser(rig);
    const auto& section = doc["QDB1"]["sections"][0];
    EXPECT_EQ(section["section"], "User");
    EXPECT_EQ(section["about"], "User presets. Hooray!\n");
    EXPECT_EQ(userEntries(doc), std::vector<std::string>{"Fresh=" + saved.uuid.toStdString()});
    // The file holds plain values under the parameter's number as a string key, not the normalised
    // values that the processor's parameters return.
    EXPECT_EQ(section["presets"][0]["values"]["11"], 4.5);
    EXPECT_EQ(section["presets"][0]["url"], "https://example/url");

    // User presets are listed ahead of the factory ones, so the new preset takes index 0 and the
    // others move up by one.
    EXPECT_EQ(rig.names().joinIntoString(","), "Fresh,Default,Bright,Wide,Stereo Only");
    EXPECT_EQ(c.mCurrentSelection.get(), 0u);
    EXPECT_FALSE(c.mIsDirty);
    EXPECT_EQ(rig.processor.lastPresetRecorded, saved.uuid);
    // The re-read finds "Bright" (still recorded) at its new place; the selection of the saved
    // preset is then one undoable change from it.
    const auto events = rig.log.take();
    // Here "Bright" goes from index 1 to 2 when "Fresh" is inserted before it, which gives the
    // select:2. The bracket that follows starts at f-bright and ends at the new uuid, so undo
    // leads back to "Bright".
    EXPECT_TRUE(events.contains("select:2 reloaded open:0 start:f-bright clean name:Fresh uuid:" + saved.uuid +
                                " select:0 end:" + saved.uuid + " clean"))
        << events;
    EXPECT_TRUE(events.endsWith("end:" + saved.uuid + " clean")) << events;
}

TEST(KivPresetControllerSaving, SameNameReplacesTheEntryInPlaceWithTheNewUuid)
{
    PresetControllerRig rig(factoryText());
    auto& c = *rig.controller;
    rig.writeUserFile(userText());
    c.ReparseCurrentFiles();
    // A second entry is added first, so that the next save can show that "Mine" keeps its place at
    // index 0 and is not moved to the end.
    ASSERT_TRUE(c.SaveCurrent("Second", "", "", rig.currentPlainValues()).wasOk());
    const auto again = c.SaveCurrent("Mine", "new note", "", rig.currentPlainValues());
    ASSERT_TRUE(again.wasOk());

    const auto doc = readUser(rig);
    const auto entries = userEntries(doc);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], "Mine=" + again.uuid.toStdString());
    EXPECT_EQ(doc["QDB1"]["sections"][0]["presets"][0]["note"], "new note");
    // Content under another top-level key has to survive the rewriting of the file.
    EXPECT_EQ(doc["OTHER"]["keep"], 1);
    // The replaced entry's old uuid no longer names a preset, so the lookup falls back to "None".
    EXPECT_EQ(c.GetPresetNameForUUID("u-mine").get(), "None");
}

// A factory uuid must stay unique in the list. If the user's copy took it over, a favourite or
// saved state naming f-bright could mean either of two presets.
TEST(KivPresetControllerSaving, SavingUnderAFactoryNameNeverCopiesTheFactoryUuid)
{
    PresetControllerRig rig(factoryText());
    auto& c = *rig.controller;
    // The Save dialog finds the factory preset "Bright" by name and offers to replace it.
    const auto replaced = c.ReplacePreset("f-bright", "Bright", "mine now", "", rig.currentPlainValues());
    ASSERT_TRUE(replaced.wasOk());
    EXPECT_NE(replaced.uuid, "f-bright");

    EXPECT_EQ(userEntries(readUser(rig)), std::vector<std::string>{"Bright=" + replaced.uuid.toStdString()});
    // Both presets called "Bright" are now in the list, so they are counted by uuid: the factory
    // one must still be there, and alone.
    int withFactoryUuid = 0;
    for (const auto& p : c.mPresets)
        withFactoryUuid += p.uuid == "f-bright" ? 1 : 0;
    EXPECT_EQ(withFactoryUuid, 1);
    EXPECT_EQ(c.mPresets[c.mCurrentSelection.get()].source, PresetSource::User);
    EXPECT_EQ(c.mPresets[c.mCurrentSelection.get()].uuid, replaced.uuid);

    // Replacing a user preset of that name keeps its uuid.
    const auto own = c.ReplacePreset(replaced.uuid, "Bright", "again", "", rig.currentPlainValues());
    EXPECT_EQ(own.uuid, replaced.uuid);
    EXPECT_EQ(userEntries(readUser(rig)), std::vector<std::string>{"Bright=" + replaced.uuid.toStdString()});
}

// The search for an entry of the same name covers the first section only. "Later" exists in the
// second one, so the save adds an entry beside "Mine", giving two there, and leaves u-later alone.
TEST(KivPresetControllerSaving, SameNameInALaterSectionIsNotReplaced)
{
    PresetControllerRig rig(factoryText());
    auto& c = *rig.controller;
    auto doc = json::parse(userText());
    doc["QDB1"]["sections"].push_back({{"section", "More"}, {"presets", json::array({{{"name", "Later"}, {"uuid", "u-later"}}})}});
    rig.writeUserFile(doc.dump());
    c.ReparseCurrentFiles();

    ASSERT_TRUE(c.SaveCurrent("Later", "", "", rig.currentPlainValues()).wasOk());
    const auto after = readUser(rig);
    EXPECT_EQ(userEntries(after).size(), 2u);
    EXPECT_EQ(userEntries(after, 1), std::vector<std::string>{"Later=u-later"});
}

// An update finds its preset by uuid, in whichever section it is. Name, note and position stay as
// they were.
TEST(KivPresetControllerSaving, UpdateChangesOnlyValuesAndUrlOfAUserPreset)
{
    PresetControllerRig rig(factoryText());
    auto& c = *rig.controller;
    auto doc = json::parse(userText());
    doc["QDB1"]["sections"][0]["presets"].push_back({{"name", "Other"}, {"uuid", "u-other"}});
    doc["QDB1"]["sections"].push_back({{"section", "More"}, {"presets", json::array({{{"name", "Deep"}, {"uuid", "u-deep"}, {"note", "d"}}})}});
    rig.writeUserFile(doc.dump());
    c.ReparseCurrentFiles();

    rig.processor.setPlain(11, 7.5f);
    auto values = rig.currentPlainValues();
    const auto updated = c.UpdatePresetSettings("u-mine", "new-url", values);
    ASSERT_TRUE(updated.wasOk());
    auto after = readUser(rig);
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(userEntries(after), (std::vector<std::string>{"Mine=u-mine", "Other=u-other"}));
    const auto& entry = after["QDB1"]["sections"][0]["presets"][0];
    EXPECT_EQ(entry["note"], "my note");
    EXPECT_EQ(entry["url"], "new-url");
    EXPECT_EQ(entry["values"]["11"], 7.5);
    // The updated preset also becomes the selected one, and it is clean because its stored values
    // now equal the current ones.
    EXPECT_EQ(c.mPresets[c.mCurrentSelection.get()].uuid, "u-mine");
    EXPECT_FALSE(c.mIsDirty);

    // A preset outside the first section is updated where it is, not copied.
    ASSERT_TRUE(c.UpdatePresetSettings("u-deep", "deep-url", values).wasOk());
    after = readUser(rig);
    EXPECT_EQ(userEntries(after).size(), 2u);
    EXPECT_EQ(userEntries(after, 1), std::vector<std::string>{"Deep=u-deep"});
    EXPECT_EQ(after["QDB1"]["sections"][1]["presets"][0]["url"], "deep-url");
    EXPECT_EQ(after["QDB1"]["sections"][1]["presets"][0]["note"], "d");

    // Factory presets and unknown uuids: nothing is written.
    const auto text = PresetTestFolder::read(rig.userFile());
    EXPECT_TRUE(c.UpdatePresetSettings("f-bright", "x", values).wasOk());
    EXPECT_TRUE(c.UpdatePresetSettings("unknown", "x", values).wasOk());
    EXPECT_EQ(PresetTestFolder::read(rig.userFile()), text);
}

TEST(KivPresetControllerSaving, FailedSaveKeepsTheFileTheListAndTheDirtyFlag)
{
    // Three kinds of damage: text cut off inside an array, valid JSON with a number where the
    // presets array belongs, and valid JSON whose root is an array instead of an object.
    const char* const damaged[] = {
        "{\"QDB1\": {\"sections\": [",
        R"({"QDB1": {"sections": [{"section": "S", "presets": 3}]}})",
        "[]",
    };
    for (const char* text : damaged)
    {
        PresetControllerRig rig(factoryText());
        auto& c = *rig.controller;
        rig.writeUserFile(text);
        c.ReparseCurrentFiles();
        rig.processor.setPlain(11, 4.5f);
        c.PossibleDirtyChange(11u, rig.processor.getParameters()[11]->getValue());
        ASSERT_TRUE(c.mIsDirty);
        // Taken after the damaged file has been read, so the comparison below shows the effect of
        // the save alone.
        const auto names = rig.names();
        rig.log.take();

        const auto saved = c.SaveCurrent("New", "", "", rig.currentPlainValues());
        EXPECT_FALSE(saved.wasOk()) << text;
        EXPECT_FALSE(saved.result.getErrorMessage().isEmpty());
        // The damaged text must stay as it is, because overwriting it would destroy presets the
        // user might still recover by hand.
        EXPECT_EQ(PresetTestFolder::read(rig.userFile()), text);
        EXPECT_EQ(rig.names(), names);
        EXPECT_TRUE(c.mIsDirty) << text;
        EXPECT_EQ(rig.log.take(), "") << text;
    }
}

TEST(KivPresetControllerSaving, SaveThatCannotBeWrittenIsAFailure)
{
    PresetControllerRig rig(factoryText());
    auto& c = *rig.controller;
    // A file where the Vantrelle folder should be: no folder and no file can be made.
    PresetTestFolder::write(rig.userFile().getParentDirectory(), "in the way");
    // Sets the flag directly, as this test is only about whether a failed save leaves it set.
    c.mIsDirty = true;
    rig.log.take();
    const auto saved = c.SaveCurrent("New", "", "", rig.currentPlainValues());
    EXPECT_FALSE(saved.wasOk());
    EXPECT_TRUE(c.mIsDirty);
    EXPECT_EQ(rig.log.take(), "");
    EXPECT_EQ(c.mFavoriteIndex, 0u);
    // Setting a favourite writes the same file, so it fails for the same reason and the index in
    // memory must stay at 0.
    EXPECT_TRUE(c.SetFavoritePreset(2).failed());
    EXPECT_EQ(c.mFavoriteIndex, 0u);
}
