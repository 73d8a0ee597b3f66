/*
 * Checks where preset files are looked for and what new preset ids look like. findBundleFolder
 * gets from a library path to the folder holding the factory file, readFactory reads that file or
 * else the compiled-in text, and resolveUserPath starts from the home folder. The tests set the
 * fields of KivPresetLocations themselves, so temporary folders take the place of an installation;
 * standard() supplies the real compiled-in text for one test. The last test covers KivPresetUuid,
 * first with fixed bytes and then with freshly made ids.
 */
#include "ui/presets/KivPresetLocations.h"
#include "ui/presets/KivPresetUuid.h"

#include "PresetTestFolder.h"

#include "support/NonRegularFiles.h"

#include <gtest/gtest.h>

#include <set>

TEST(KivPresetLocations, FindsTheBundleAroundTheLoadedLibrary)
{
    PresetTestFolder folder;
    const juce::String factory = KivPresetLocations::factoryFilePath;
    struct Case
    {
        const char* library;
        const char* bundle;
    };
    // The bundle may be the library's own folder or lie further up, as with Contents/x86_64-linux.
    // The factory file below it marks the bundle, not a suffix in its name, so plain "Standalone"
    // is found as well.
    const Case cases[] = {
        {"Quandrel.vst3/Contents/x86_64-linux/Quandrel.so", "Quandrel.vst3"},
        {"Quandrel.lv2/Quandrel.so", "Quandrel.lv2"},
        {"Standalone/Quandrel", "Standalone"},
    };
    for (const auto& c : cases)
    {
        const auto bundle = folder.file(c.bundle);
        PresetTestFolder::write(bundle.getChildFile(factory), "{}");
        EXPECT_EQ(KivPresetLocations::findBundleFolder(folder.file(c.library), factory), bundle) << c.library;
    }
    // The bundles made above are still there beside "elsewhere", but the search must not look into
    // neighbouring folders. Finding nothing gives a default juce::File.
    EXPECT_EQ(KivPresetLocations::findBundleFolder(folder.file("elsewhere/lib.so"), factory), juce::File());
    EXPECT_TRUE(KivPresetLocations::loadedLibrary().existsAsFile());
}

TEST(KivPresetLocations, UserPathStartsAtTheGivenHomeFolder)
{
    KivPresetLocations locations;
    locations.homeFolder = juce::File("/tmp/some-home");
    EXPECT_EQ(locations.resolveUserPath(KivPresetLocations::userFilePath).getFullPathName(),
              "/tmp/some-home/Music/Vantrelle/ZylUserPresets.json");
    // An absolute path is taken as it stands, and homeFolder plays no part.
    EXPECT_EQ(locations.resolveUserPath("/abs/file.json").getFullPathName(), "/abs/file.json");
}

TEST(KivPresetLocations, InstalledFactoryFileWinsOverTheCompiledInCopy)
{
    PresetTestFolder folder;
    KivPresetLocations locations;
    locations.builtInFactoryText = R"({"QDB1": {"sections": [{"section": "Built in", "presets": [{"name": "B"}]}]}})";
    const KivChannelLayout stereo{2, 2};
    // The same object is asked three times: without a bundle folder, with one that lacks the file,
    // and with the file in place. Only the last answer changes, so the disk has to be looked at
    // again on each call.
    EXPECT_EQ(locations.readFactory(KivPresetLocations::factoryFilePath, stereo).sections.at(0).title, "Built in");

    locations.bundleFolder = folder.file("Quandrel.vst3");
    EXPECT_EQ(locations.readFactory(KivPresetLocations::factoryFilePath, stereo).sections.at(0).title, "Built in");
    PresetTestFolder::write(locations.bundleFolder.getChildFile(KivPresetLocations::factoryFilePath),
                            R"({"QDB1": {"sections": [{"section": "Installed", "presets": [{"name": "I"}]}]}})");
    EXPECT_EQ(locations.readFactory(KivPresetLocations::factoryFilePath, stereo).sections.at(0).title, "Installed");
}

TEST(KivPresetLocations, ANonRegularFileInPlaceOfTheInstalledFactoryFileLeavesItToTheCompiledInCopy)
{
    for (const auto& c : nonregular::cases)
    {
        SCOPED_TRACE(c.name);
        PresetTestFolder folder;
        KivPresetLocations locations;
        locations.builtInFactoryText = R"({"QDB1": {"sections": [{"section": "Built in", "presets": [{"name": "B"}]}]}})";
        locations.bundleFolder = folder.file("Quandrel.vst3");
        const std::filesystem::path installed =
            locations.bundleFolder.getChildFile(KivPresetLocations::factoryFilePath).getFullPathName().toStdString();
        nonregular::plant(installed, c.kind);
        KivPresetFileContents contents;
        // Opening a named pipe for reading can block until a writer appears, so the file's kind
        // has to be known before it is opened.
        nonregular::returnsWithoutWaitingOnAPipe(
            [&] { contents = locations.readFactory(KivPresetLocations::factoryFilePath, KivChannelLayout{2, 2}); },
            {installed});
        ASSERT_EQ(contents.sections.size(), 1u);
        EXPECT_EQ(contents.sections[0].title, "Built in");
        // Nor is a bundle found by it.
        juce::File bundle;
        nonregular::returnsWithoutWaitingOnAPipe([&] {
            bundle = KivPresetLocations::findBundleFolder(locations.bundleFolder.getChildFile("Contents/x86_64-linux/Quandrel.so"),
                                                          KivPresetLocations::factoryFilePath);
        });
        EXPECT_EQ(bundle, juce::File());
        EXPECT_TRUE(nonregular::intact(installed, c.kind));
    }
}

TEST(KivPresetLocations, CompiledInFactoryFileReadsCompletely)
{
    const auto locations = KivPresetLocations::standard();
    for (const KivChannelLayout layout : {KivChannelLayout{1, 1}, KivChannelLayout{1, 2}, KivChannelLayout{2, 2}})
    {
        const auto contents = KivPresetFileReader::readText(locations.builtInFactoryText, layout);
        EXPECT_TRUE(contents.complete);
        ASSERT_GE(contents.sections.size(), 3u);
        // The same preset must come first in all three layouts, so its channel filter may exclude
        // none of them, and reordering the factory presets breaks this line.
        EXPECT_EQ(contents.sections[0].presets.at(0).uuid, "25e8cf5b-5cb3-40b1-bc75-ab7674308593");
        std::set<juce::String> uuids;
        for (const auto& section : contents.sections)
            for (const auto& preset : section.presets)
            {
                // insert reports false for a repeated uuid. The set spans all sections of a
                // layout, so an id may not recur in another section either.
                EXPECT_TRUE(uuids.insert(preset.uuid).second) << preset.name;
                // A factory preset has to fill every slot, whereas other files may leave slots
                // empty.
                for (const auto& value : preset.values)
                    EXPECT_TRUE(value.has_value()) << preset.name;
            }
    }
}

TEST(KivPresetUuid, MakesVersion4TextsInLowerCase)
{
    const juce::uint8 ones[16] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                  0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    // The version and variant bits replace those given: byte 6 goes from 0xff to 0x4f and byte 8
    // from 0xff to 0xbf. The zero bytes below become 0x40 and 0x80, which shows that bits are both
    // cleared and set.
    EXPECT_EQ(KivPresetUuid::fromBytes(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    const juce::uint8 zeros[16] = {};
    EXPECT_EQ(KivPresetUuid::fromBytes(zeros), "00000000-0000-4000-8000-000000000000");

    std::set<juce::String> seen;
    for (int i = 0; i < 50; ++i)
    {
        const auto uuid = KivPresetUuid::make();
        ASSERT_EQ(uuid.length(), 36);
        // Index 14 starts the third group (8 + 1 + 4 + 1) and index 19 the fourth. The variant
        // fixes the top two bits there, which leaves 8, 9, a or b.
        EXPECT_EQ(uuid[14], '4');
        EXPECT_TRUE(juce::String("89ab").containsChar(uuid[19])) << uuid;
        EXPECT_EQ(uuid, uuid.toLowerCase());
        EXPECT_TRUE(seen.insert(uuid).second);
    }
}
