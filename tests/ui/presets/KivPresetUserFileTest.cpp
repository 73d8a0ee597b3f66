/*
 * Checks how a change to the user's JSON preset file reaches the disk, and when it is refused.
 * Most tests go through save(), which hands a change function to KivPresetUserFile::modify(), and
 * then read the file back to compare its raw text, the parsed document or both. The raw text shows
 * line ends, indentation and number format, which parsing would hide. A refused change has to
 * return a failed result and leave the file as it was. Each test works in a PresetTestFolder of
 * its own, so no file passes from one test to the next.
 */
#include "ui/presets/KivPresetUserFile.h"

#include "PresetTestFolder.h"

#include <gtest/gtest.h>

using json = nlohmann::json;

namespace
{
// Value i is i * 0.5, which a float holds exactly, so tests can compare without a tolerance: index
// 2 is 1.0 and index 56 is 28.0.
std::array<float, ZYL0717ParameterCount> someValues()
{
    std::array<float, ZYL0717ParameterCount> values{};
    for (unsigned i = 0; i < ZYL0717ParameterCount; ++i)
        values[i] = float(i) * 0.5f;
    // Replaces 5.5 with a number no float holds exactly. Widened to double it is written as
    // 0.10000000149011612, the text the first test looks for.
    values[11] = 0.1f;
    return values;
}

// Note and url are the same in every entry; name and uuid vary, so a test can tell a new entry
// from the one it replaced.
juce::Result save(const juce::File& file, const std::string& name, const std::string& uuid)
{
    return KivPresetUserFile::modify(file, KivPresetUserFile::WhenMissing::create, [&](json& doc) {
        // Comes first so that putPresetByName() finds a section to put the entry into, even in a
        // new or favorite-only document.
        KivPresetUserFile::ensureUserSection(doc);
        KivPresetUserFile::putPresetByName(
            doc, KivPresetUserFile::makePresetEntry(name, "note", "url", uuid, someValues()));
    });
}

// Joins each preset to "name=uuid", so that comparing one vector checks order, names and uuids
// together. A preset without a uuid shows as "name=?".
std::vector<std::string> namesAndUuids(const json& presets)
{
    std::vector<std::string> out;
    for (const auto& p : presets)
        out.push_back(p["name"].get<std::string>() + "=" + p.value("uuid", std::string("?")));
    return out;
}
} // namespace

TEST(KivPresetUserFile, SavingIntoAMissingFileCreatesTheUserSection)
{
    PresetTestFolder folder;
    // None of the folders in this path has been made, so the save has to create them too.
    const auto file = folder.file("home/Music/Vantrelle/ZylUserPresets.json");
    ASSERT_TRUE(save(file, "Mine", "u1").wasOk());

    const auto text = PresetTestFolder::read(file);
    // rfind() with position 0 can match only at the very start, so this pins the first bytes: CRLF
    // line ends and an indent of four spaces.
    EXPECT_EQ(text.rfind("{\r\n    \"QDB1\": {\r\n        \"sections\": [\r\n            {\r\n", 0), 0u);
    // The doubled backslash makes this the JSON escape for a line feed inside the text, while the
    // \r\n after it is a real line end of the file.
    EXPECT_NE(text.find("\"about\": \"User presets. Hooray!\\n\",\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"11\": 0.10000000149011612,\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"2\": 1.0,\r\n"), std::string::npos);
    EXPECT_EQ(text.back(), '}');

    const auto doc = json::parse(text);
    const auto& section = doc["QDB1"]["sections"][0];
    EXPECT_EQ(section["section"], "User");
    const auto& entry = section["presets"][0];
    // items() walks a json object in sorted key order, so this checks which members exist, not
    // their order in the file.
    std::vector<std::string> members;
    for (const auto& [key, value] : entry.items())
        members.push_back(key);
    EXPECT_EQ(members, (std::vector<std::string>{"name", "note", "url", "uuid", "values"}));
    EXPECT_EQ(entry["values"].size(), ZYL0717ParameterCount);
    EXPECT_EQ(entry["values"]["56"], 28.0);
}

TEST(KivPresetUserFile, SameNameIsReplacedInPlaceAndOtherDataIsKept)
{
    PresetTestFolder folder;
    const auto file = folder.file("u.json");
    // Written by hand: other key order, two-space indent, plain line feeds.
    PresetTestFolder::write(file, "{\n  \"zz_other\": {\"x\": [1, 2]},\n  \"QDB1\": {\"favorite\": \"f\", \"sections\": [\n"
                                  "    {\"section\": \"Mine\", \"presets\": [\n"
                                  "      {\"uuid\": \"a\", \"name\": \"A\", \"channels\": [[2, 2]]},\n"
                                  "      {\"uuid\": \"b\", \"name\": \"B\"}]},\n"
                                  "    {\"section\": \"More\", \"presets\": [{\"uuid\": \"c\", \"name\": \"C\"}]}]}\n}\n");
    ASSERT_TRUE(save(file, "A", "new-a").wasOk());
    ASSERT_TRUE(save(file, "C", "new-c").wasOk());

    const auto text = PresetTestFolder::read(file);
    // Writing the parsed document again gives the same text, so the whole file took on the
    // writer's format and nothing of the hand-made layout is left.
    EXPECT_EQ(text, KivPresetFileIO::toText(json::parse(text)));
    const auto doc = json::parse(text);
    EXPECT_EQ(doc["zz_other"], json::parse(R"({"x": [1, 2]})"));
    EXPECT_EQ(doc["QDB1"]["favorite"], "f");
    // A is replaced at its old place. C exists only in the second section, which is not searched,
    // so a new C is appended to the first and the old one stays.
    EXPECT_EQ(namesAndUuids(doc["QDB1"]["sections"][0]["presets"]),
              (std::vector<std::string>{"A=new-a", "B=b", "C=new-c"}));
    // The entry is replaced as a whole, not merged, so a member the new one lacks is gone.
    EXPECT_FALSE(doc["QDB1"]["sections"][0]["presets"][0].contains("channels"));
    EXPECT_EQ(namesAndUuids(doc["QDB1"]["sections"][1]["presets"]), (std::vector<std::string>{"C=c"}));
}

TEST(KivPresetUserFile, FavoriteOnlyDataGainsSectionsAndKeepsFavorite)
{
    // Sections that are absent, empty or null must all end up as one User section.
    for (const char* start : {R"({"QDB1": {"favorite": "f"}})", R"({"QDB1": {"favorite": "f", "sections": []}})",
                              R"({"QDB1": {"favorite": "f", "sections": null}})"})
    {
        PresetTestFolder folder;
        const auto file = folder.file("u.json");
        PresetTestFolder::write(file, start);
        ASSERT_TRUE(save(file, "P", "p").wasOk()) << start;
        const auto doc = json::parse(PresetTestFolder::read(file));
        EXPECT_EQ(doc["QDB1"]["favorite"], "f") << start;
        EXPECT_EQ(doc["QDB1"]["sections"][0]["section"], "User") << start;
        EXPECT_EQ(namesAndUuids(doc["QDB1"]["sections"][0]["presets"]), std::vector<std::string>{"P=p"});
    }
}

TEST(KivPresetUserFile, DamagedOrUnsuitableFilesAreNeverOverwritten)
{
    struct Case
    {
        const char* text;
        const char* message; // a part of the failure text
    };
    // Texts that are not valid JSON, among them blanks alone and a byte that is not UTF-8, fail as
    // damaged. The others parse but have a shape the change cannot work on, and the error thrown
    // during the change becomes the failure text.
    const Case cases[] = {
        {"{\"QDB1\": {\"sections\": [", "damaged"},
        {"not json at all", "damaged"},
        {"   ", "damaged"},
        {"[1, 2]", "cannot take the change"},
        {R"({"QDB1": "text"})", "cannot take the change"},
        {R"({"QDB1": {"sections": [{"section": "S", "presets": 3}]}})", "cannot use push_back() with number"},
        {R"({"QDB1": {"sections": [{"section": "S", "presets": {"a": 1}}]}})", "cannot use push_back() with object"},
        {R"({"QDB1": {"sections": {"S": 1}}})", "cannot take the change"},
        {"{\"QDB1\": {\"note\": \"\xff\"}}", "damaged"},
    };
    for (const auto& c : cases)
    {
        PresetTestFolder folder;
        const auto file = folder.file("u.json");
        PresetTestFolder::write(file, c.text);
        const auto result = save(file, "P", "p");
        EXPECT_TRUE(result.failed()) << c.text;
        EXPECT_TRUE(result.getErrorMessage().contains(c.message)) << c.text << " -> " << result.getErrorMessage();
        EXPECT_EQ(PresetTestFolder::read(file), c.text);
    }

    PresetTestFolder folder;
    const auto unreadable = folder.file("u.json");
    // Creating a file below u.json makes u.json itself a folder, which cannot be read as a preset
    // file. The inner file shows afterwards that the folder was not replaced.
    unreadable.getChildFile("inside").create();
    EXPECT_TRUE(save(unreadable, "P", "p").failed());
    EXPECT_TRUE(unreadable.getChildFile("inside").existsAsFile());
}

TEST(KivPresetUserFile, WritersThatOnlyChangeEntriesNeverCreateTheFile)
{
    PresetTestFolder folder;
    const auto file = folder.file("Music/Vantrelle/u.json");
    bool changed = false;
    // With WhenMissing::fail the change function is not even called, and the parent folder is not
    // created as a side effect.
    const auto result = KivPresetUserFile::modify(file, KivPresetUserFile::WhenMissing::fail,
                                                  [&](json&) { changed = true; });
    EXPECT_TRUE(result.failed());
    EXPECT_FALSE(changed);
    EXPECT_FALSE(file.getParentDirectory().exists());
}

TEST(KivPresetUserFile, AReadOnlyUserFileRefusesEveryWriteAndStaysAsItIs)
{
    PresetTestFolder folder;
    const auto file = folder.file("u.json");
    ASSERT_TRUE(save(file, "P", "p").wasOk());
    const auto before = PresetTestFolder::read(file);
    // The refusal has to name the cause. On POSIX systems the flag alone would not stop a new file
    // from being renamed over this one, since that needs write permission on the folder only.
    ASSERT_TRUE(file.setReadOnly(true));
    const auto result = save(file, "Q", "q");
    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains("read-only")) << result.getErrorMessage();
    EXPECT_EQ(PresetTestFolder::read(file), before);
}
