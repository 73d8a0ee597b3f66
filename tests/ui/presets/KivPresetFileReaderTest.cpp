/*
 * Checks how a preset document becomes the sections and presets listed for one channel layout.
 * Most tests build JSON in memory with preset and fileWith, hand it to readDocument, and compare
 * the outcome in the short form that titles makes. Sections are read in order, and a malformed
 * part stops the reading: finished sections stay and complete turns false. The later tests start
 * from files, which adds parsing and the step from the old root key "0717" to "QDB1"; that step
 * reaches the disk only for a writable user file.
 */
#include "ui/presets/KivPresetFileReader.h"
#include "ui/presets/KivPresetLocations.h"

#include "PresetTestFolder.h"

#include <gtest/gtest.h>

using json = nlohmann::json;

namespace
{
const KivChannelLayout stereo{2, 2};

// The uuid follows from the name, so differently named presets stay distinct. There is no
// "channels" entry, which means the channel filter lets the preset through until a test adds one.
json preset(const std::string& name)
{
    return {{"name", name}, {"uuid", "u-" + name}, {"values", {{"11", -3.5}}}};
}

// Puts the sections under the current root key without checking them, so a test can pass malformed
// ones as well.
json fileWith(json sections)
{
    return {{"QDB1", {{"sections", std::move(sections)}}}};
}

// Gives one string per section, the title before the colon and a comma after each preset name:
// section A with One and Two becomes "A:One,Two,". Missing, extra or reordered entries all show in
// a single comparison.
std::vector<std::string> titles(const KivPresetFileContents& contents)
{
    std::vector<std::string> out;
    for (const auto& s : contents.sections)
    {
        out.push_back(s.title.toStdString() + ":");
        for (const auto& p : s.presets)
            out.back() += p.name.toStdString() + ",";
    }
    return out;
}
} // namespace

TEST(KivPresetFileReader, ReadsSectionsPresetsAndStoredValues)
{
    // nlohmann makes a brace list an object when its elements are all pairs that start with a
    // string, and an array otherwise. json::array states the choice where a list is meant.
    json doc = fileWith(json::array(
        {{{"section", "A"},
          {"about", "ignored"},
          {"presets",
           json::array({{{"name", "One"},
                         {"note", "n"},
                         {"uuid", "u1"},
                         {"url", "ignored"},
                         {"values", {{"0", 1}, {"11", -6.5}, {"25", 20000u}, {"3", "x"}, {"57", 1.0}}}},
                        {{"name", "Two"}, {"note", nullptr}}})}},
         {{"section", "Empty"}, {"presets", json::array()}},
         {{"section", "NoPresets"}}}));
    doc["QDB1"]["favorite"] = "u1";
    doc["other"] = {{"kept", true}};

    const auto contents = KivPresetFileReader::readDocument(doc, stereo);
    EXPECT_TRUE(contents.complete);
    // Empty and NoPresets are gone from the list: a section needs at least one listed preset, yet
    // lacking "presets" altogether is no error and complete stays true.
    EXPECT_EQ(titles(contents), std::vector<std::string>{"A:One,Two,"});
    ASSERT_TRUE(contents.favorite.has_value());
    EXPECT_EQ(*contents.favorite, "u1");

    const auto& one = contents.sections[0].presets[0];
    EXPECT_EQ(one.note, "n");
    EXPECT_EQ(one.uuid, "u1");
    // Each key in "values" is the decimal index of a slot, and signed, unsigned and floating
    // numbers all end up as float.
    EXPECT_EQ(one.values[0], 1.0f);
    EXPECT_EQ(one.values[11], -6.5f);
    EXPECT_EQ(one.values[25], 20000.0f);
    // Text under "3" leaves that slot empty, just like the absent key "1", and does not stop the
    // reading.
    EXPECT_FALSE(one.values[3].has_value());
    EXPECT_FALSE(one.values[1].has_value());

    const auto& two = contents.sections[0].presets[1];
    // A null note reads as an empty one. A null uuid is treated differently and ends the file, as
    // the malformed cases show.
    EXPECT_EQ(two.note, "");
    EXPECT_EQ(two.uuid, "");
    for (const auto& v : two.values)
        EXPECT_FALSE(v.has_value());
}

TEST(KivPresetFileReader, AStringValueStoresNothing)
{
    // Even text that looks like a number is not converted: "6" leaves slot 11 empty while the
    // preset itself is still listed.
    const auto contents = KivPresetFileReader::readDocument(
        fileWith(json::array({{{"section", "S"}, {"presets", json::array({{{"name", "P"}, {"values", {{"11", "6"}}}}})}}})),
        stereo);
    ASSERT_EQ(contents.sections.size(), 1u);
    for (const auto& v : contents.sections[0].presets[0].values)
        EXPECT_FALSE(v.has_value());
}

TEST(KivPresetFileReader, FavoriteThatIsEmptyCountsAsAbsent)
{
    // These are the values for which nlohmann's empty() is true. They neither set a favorite nor
    // stop the reading, unlike the number 12 in the next test.
    for (const json& favorite : {json(nullptr), json::object(), json::array()})
    {
        json doc = fileWith(json::array({{{"section", "S"}, {"presets", json::array({preset("P")})}}}));
        doc["QDB1"]["favorite"] = favorite;
        const auto contents = KivPresetFileReader::readDocument(doc, stereo);
        EXPECT_TRUE(contents.complete) << favorite.dump();
        EXPECT_FALSE(contents.favorite.has_value()) << favorite.dump();
        EXPECT_EQ(contents.sections.size(), 1u) << favorite.dump();
    }
}

TEST(KivPresetFileReader, MalformedPartsEndTheFileAndKeepCompletedSections)
{
    struct Case
    {
        const char* what;
        json badSection;
    };
    // In "preset without name" a good preset X comes before the bad one, so that case shows that
    // presets already gathered are lost along with their section.
    const Case cases[] = {
        {"section without title", {{"presets", json::array({preset("X")})}}},
        {"title not a string", {{"section", 5}, {"presets", json::array({preset("X")})}}},
        {"section not an object", "just text"},
        {"preset without name", {{"section", "B"}, {"presets", json::array({preset("X"), {{"uuid", "u"}}})}}},
        {"name not a string", {{"section", "B"}, {"presets", json::array({{{"name", 1}}})}}},
        {"note of another type", {{"section", "B"}, {"presets", json::array({{{"name", "X"}, {"note", 3}}})}}},
        {"uuid null", {{"section", "B"}, {"presets", json::array({{{"name", "X"}, {"uuid", nullptr}}})}}},
        {"channel count text", {{"section", "B"}, {"presets", json::array({{{"name", "X"}, {"channels", json::array({json::array({"2", 2})})}}})}}},
        {"channel pair object", {{"section", "B"}, {"presets", json::array({{{"name", "X"}, {"channels", {{{"a", 1}, {"b", 2}}}}}})}}},
    };
    for (const auto& c : cases)
    {
        // The bad section stands between two good ones. A was finished before the failure and
        // stays; C is well formed but comes after it, so it must not appear.
        json doc = fileWith(json::array({{{"section", "A"}, {"presets", json::array({preset("One")})}},
                                         c.badSection,
                                         {{"section", "C"}, {"presets", json::array({preset("Three")})}}}));
        const auto contents = KivPresetFileReader::readDocument(doc, stereo);
        EXPECT_FALSE(contents.complete) << c.what;
        // The section being read when the failure happened is dropped along with its presets.
        EXPECT_EQ(titles(contents), std::vector<std::string>{"A:One,"}) << c.what;
    }

    // A favorite of the wrong type costs the whole list, even the valid section A, so it has to be
    // checked before sections are taken over.
    json badFavorite = fileWith(json::array({{{"section", "A"}, {"presets", json::array({preset("One")})}}}));
    badFavorite["QDB1"]["favorite"] = 12;
    const auto contents = KivPresetFileReader::readDocument(badFavorite, stereo);
    EXPECT_FALSE(contents.complete);
    EXPECT_TRUE(contents.sections.empty());
}

TEST(KivPresetFileReader, DocumentsWithoutProductDataContributeNothing)
{
    for (const json& doc : {json(nullptr), json::array({1}), json{{"other", {{"sections", 1}}}}, json{{"QDB1", "text"}},
                            json{{"QDB1", {{"favorite", "u"}}}}})
    {
        // Only the empty list is demanded here. The test leaves open whether complete is true for
        // such documents, so do not rely on it either way.
        const auto contents = KivPresetFileReader::readDocument(doc, stereo);
        EXPECT_TRUE(contents.sections.empty()) << doc.dump();
    }
}

TEST(KivPresetFileReader, ChannelFilterListsPresetsForTheirLayouts)
{
    struct Case
    {
        json channels;
        KivChannelLayout layout;
        bool listed;
    };
    // Numbers and booleans are converted before comparing, so {true, 2.0} matches {1, 2} and
    // {false, 2} matches {0, 2}. Entries that are not arrays of two are skipped, and if no pair
    // remains the preset is listed everywhere. One usable pair is enough to make the filter count:
    // "2x2" beside {2, 2} hides the preset in {1, 1}. A count such as 1e20 or -1 still forms a
    // pair, only one that matches none of these layouts.
    const Case cases[] = {
        {json::array({{2, 2}}), {2, 2}, true},
        {json::array({{2, 2}}), {1, 2}, false},
        {json::array({{1, 1}, {1, 2}}), {1, 2}, true},
        {json::array(), {1, 2}, true},
        {nullptr, {1, 2}, true},
        {json::array({{true, 2.0}}), {1, 2}, true},
        {json::array({{false, 2}}), {0, 2}, true},
        {json::array({"2x2", {1, 2, 3}, {1}}), {1, 1}, true}, // no pair gathered
        {json::array({"2x2", {2, 2}}), {1, 1}, false},
        {json::array({{1e20, 2}}), {1, 2}, false},
        {json::array({{-1, 2}, {1, 2}}), {1, 2}, true},
    };
    for (const auto& c : cases)
    {
        json p = preset("P");
        p["channels"] = c.channels;
        const auto contents = KivPresetFileReader::readDocument(
            fileWith(json::array({{{"section", "S"}, {"presets", json::array({p})}}})), c.layout);
        EXPECT_TRUE(contents.complete) << c.channels.dump();
        // The document holds a single preset, and a section without listed presets is dropped, so
        // an empty section list means that the filter hid it.
        EXPECT_EQ(!contents.sections.empty(), c.listed)
            << c.channels.dump() << " in " << c.layout.inputs << "x" << c.layout.outputs;
    }
}

TEST(KivPresetFileReader, SectionWhosePresetsAreAllFilteredIsNotListed)
{
    json stereoOnly = preset("S");
    stereoOnly["channels"] = json::array({{2, 2}});
    // Filtering comes before a section is judged empty: A loses its only preset in {1, 2} and goes
    // with it, and the reading carries on with B.
    const auto contents = KivPresetFileReader::readDocument(
        fileWith(json::array({{{"section", "A"}, {"presets", json::array({stereoOnly})}},
                              {{"section", "B"}, {"presets", json::array({preset("M")})}}})),
        {1, 2});
    EXPECT_EQ(titles(contents), std::vector<std::string>{"B:M,"});
}

TEST(KivPresetFileReader, OldRootKeyIsMigratedOnce)
{
    PresetTestFolder folder;
    const auto file = folder.file("old.json");
    const json old = {{"0717", {{"sections", json::array({{{"section", "Old"}, {"presets", json::array({preset("P")})}}})}}},
                      {"zother", 1}};
    // dump() without arguments writes compact text, which differs from the indented form of
    // toText, so a rewrite is visible in the bytes.
    PresetTestFolder::write(file, old.dump());

    const auto contents = KivPresetFileReader::readFile(file, stereo);
    EXPECT_EQ(titles(contents), std::vector<std::string>{"Old:P,"});
    const auto rewritten = PresetTestFolder::read(file);
    const auto doc = json::parse(rewritten);
    EXPECT_EQ(doc["QDB1"], old["0717"]);
    // The data is copied to the new key, not moved: the old key and unrelated keys survive. From
    // then on the file holds both keys, which is the state that is not migrated again.
    EXPECT_EQ(doc["0717"], old["0717"]);
    EXPECT_EQ(doc["zother"], 1);
    EXPECT_EQ(rewritten, KivPresetFileIO::toText(doc));

    // A file holding both keys is read from the current key and left as it is.
    json both = old;
    // The two keys hold different sections, so the title in the result tells which one was read.
    both["QDB1"] = {{"sections", json::array({{{"section", "New"}, {"presets", json::array({preset("Q")})}}})}};
    const auto bothText = both.dump();
    PresetTestFolder::write(file, bothText);
    EXPECT_EQ(titles(KivPresetFileReader::readFile(file, stereo)), std::vector<std::string>{"New:Q,"});
    // The text is compact here too, so even a rewrite with equal content would change the bytes
    // and fail this check.
    EXPECT_EQ(PresetTestFolder::read(file), bothText);
}

TEST(KivPresetFileReader, MissingEmptyAndBrokenFilesContributeNothing)
{
    PresetTestFolder folder;
    EXPECT_TRUE(KivPresetFileReader::readFile(folder.file("none.json"), stereo).sections.empty());
    PresetTestFolder::write(folder.file("empty.json"), "");
    // A file of zero bytes counts as having no presets, not as broken JSON, so complete is true.
    EXPECT_TRUE(KivPresetFileReader::readFile(folder.file("empty.json"), stereo).complete);
    // A comment, a cut-off document and a bare word: comments are not tolerated, although the rest
    // of the first text is valid JSON.
    for (const char* text : {"{\"QDB1\": {} // comment\n}", "{\"QDB1\": ", "nonsense"})
    {
        PresetTestFolder::write(folder.file("bad.json"), text);
        const auto contents = KivPresetFileReader::readFile(folder.file("bad.json"), stereo);
        EXPECT_FALSE(contents.complete) << text;
        EXPECT_TRUE(contents.sections.empty()) << text;
        // What cannot be parsed must stay on disk as it was; a rewrite would destroy what the user
        // could still repair by hand.
        EXPECT_EQ(PresetTestFolder::read(folder.file("bad.json")), text);
    }
}

TEST(KivPresetFileReader, ReadOnlyAndFactoryFilesInTheOldFormatAreMigratedInMemoryOnly)
{
    PresetTestFolder folder;
    const json old = {{"0717", {{"sections", json::array({{{"section", "Old"}, {"presets", json::array({preset("P")})}}})}}}};
    const auto text = old.dump();

    // A user file the user made read-only: read through the migrated copy, the file stays unchanged.
    const auto readOnly = folder.file("user.json");
    PresetTestFolder::write(readOnly, text);
    ASSERT_TRUE(readOnly.setReadOnly(true));
    // The presets must appear although nothing can be saved, so the result may not depend on the
    // write succeeding.
    EXPECT_EQ(titles(KivPresetFileReader::readFile(readOnly, stereo)), std::vector<std::string>{"Old:P,"});
    EXPECT_EQ(PresetTestFolder::read(readOnly), text);

    // The factory file inside a bundle is never written, whatever its permissions.
    KivPresetLocations locations;
    locations.bundleFolder = folder.file("Quandrel.vst3");
    const auto factory = locations.bundleFolder.getChildFile(KivPresetLocations::factoryFilePath);
    PresetTestFolder::write(factory, text);
    // This file was left writable, so the unchanged bytes below come from readFactory not writing,
    // not from a refused write.
    EXPECT_EQ(titles(locations.readFactory(KivPresetLocations::factoryFilePath, stereo)),
              std::vector<std::string>{"Old:P,"});
    EXPECT_EQ(PresetTestFolder::read(factory), text);
}
