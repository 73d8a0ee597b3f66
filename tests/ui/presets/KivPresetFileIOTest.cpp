/*
 * Checks the file layer that preset documents pass through: JSON turned into text, whole files
 * read with a status, and files replaced in one step. The tests plant real files inside a
 * PresetTestFolder, call readAll or replaceAtomically, then compare bytes on disk. Several
 * replacement tests also count the folder's entries, so a leftover temporary file fails them just
 * as wrong content does. Reading reports trouble through its status and replacing through a result
 * object, while text that cannot be encoded throws.
 */
#include "ui/presets/KivPresetFileIO.h"

#include "PresetTestFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using json = nlohmann::json;

// The comparison is byte for byte, so key order, four-space indents, CRLF and the absence of a
// line end after the last brace are all part of the format. Keys sort by their bytes: "0717",
// "QDB1", "zz", with the two-byte key after the ASCII ones.
TEST(KivPresetFileIO, TextFormSortsIndentsAndEndsLinesWithCrLf)
{
    json doc;
    doc["zz"]["y"] = double(-6.0f);
    doc["zz"]["x"] = double(100.0f);
    // Widening the float to double keeps its rounding error, so 0.1f prints as
    // 0.10000000149011612, while -6.0f and 100.0f are exact and print with one decimal.
    doc["zz"]["z"] = double(0.1f);
    // JSON has no form for NaN or infinity, so both are written as null and the number is lost.
    doc["zz"]["n"] = double(std::numeric_limits<float>::quiet_NaN());
    doc["zz"]["i"] = double(std::numeric_limits<float>::infinity());
    doc["zz"]["o"] = json::object();
    doc["zz"]["\xc3\xbc"] = "\xc3\xa9";
    doc["QDB1"]["sections"] = json::array({{{"section", "S"}, {"presets", json::array()}, {"about", ""}}});
    doc["QDB1"]["favorite"] = "u1";
    doc["0717"] = json::object();

    const std::string expected = "{\r\n"
                                 "    \"0717\": {},\r\n"
                                 "    \"QDB1\": {\r\n"
                                 "        \"favorite\": \"u1\",\r\n"
                                 "        \"sections\": [\r\n"
                                 "            {\r\n"
                                 "                \"about\": \"\",\r\n"
                                 "                \"presets\": [],\r\n"
                                 "                \"section\": \"S\"\r\n"
                                 "            }\r\n"
                                 "        ]\r\n"
                                 "    },\r\n"
                                 "    \"zz\": {\r\n"
                                 "        \"i\": null,\r\n"
                                 "        \"n\": null,\r\n"
                                 "        \"o\": {},\r\n"
                                 "        \"x\": 100.0,\r\n"
                                 "        \"y\": -6.0,\r\n"
                                 "        \"z\": 0.10000000149011612,\r\n"
                                 "        \"\xc3\xbc\": \"\xc3\xa9\"\r\n"
                                 "    }\r\n"
                                 "}";
    EXPECT_EQ(KivPresetFileIO::toText(doc), expected);
    EXPECT_EQ(KivPresetFileIO::toText(json::object()), "{}");
}

TEST(KivPresetFileIO, TextThatIsNotUtf8CannotBeWritten)
{
    json doc;
    doc["name"] = std::string("bad \xff text");
    // The byte 0xff cannot occur in UTF-8. The exception passes through toText instead of the byte
    // being dropped or replaced, so callers must be ready for it.
    EXPECT_THROW(KivPresetFileIO::toText(doc), json::type_error);
}

TEST(KivPresetFileIO, ReadsMissingUnreadableAndPresentFiles)
{
    PresetTestFolder folder;
    EXPECT_EQ(KivPresetFileIO::readAll(folder.file("none.json")).status, KivPresetFileIO::ReadStatus::missing);
    // A missing parent folder gives the same status as a missing file, not unreadable.
    EXPECT_EQ(KivPresetFileIO::readAll(folder.file("none/deeper.json")).status,
              KivPresetFileIO::ReadStatus::missing);

    // A folder where the file should be cannot be read as one.
    folder.file("folder.json").createDirectory();
    EXPECT_EQ(KivPresetFileIO::readAll(folder.file("folder.json")).status,
              KivPresetFileIO::ReadStatus::unreadable);

    // The explicit length keeps the NUL inside the string: 3 bytes of byte order mark, 8 of JSON,
    // CR, LF, NUL and x make 15. readAll must return them untouched, without stripping the mark or
    // converting line ends.
    const std::string bytes("\xef\xbb\xbf{\"a\": 1}\r\n\0x", 15);
    PresetTestFolder::write(folder.file("p.json"), bytes);
    const auto read = KivPresetFileIO::readAll(folder.file("p.json"));
    EXPECT_EQ(read.status, KivPresetFileIO::ReadStatus::read);
    EXPECT_EQ(read.bytes, bytes);
}

TEST(KivPresetFileIO, ReplaceCreatesFoldersAndLeavesNoTemporaryFile)
{
    PresetTestFolder folder;
    const auto target = folder.file("Music/Vantrelle/ZylUserPresets.json");
    ASSERT_TRUE(KivPresetFileIO::replaceAtomically(target, "first").wasOk());
    // The first call had to create both folders; this one goes over an existing file.
    ASSERT_TRUE(KivPresetFileIO::replaceAtomically(target, "second\r\n").wasOk());
    EXPECT_EQ(PresetTestFolder::read(target), "second\r\n");
    EXPECT_EQ(target.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories |
                                                                juce::File::ignoreHiddenFiles, "*"),
              1);
    // Hidden entries count this time, so a temporary file whose name starts with a dot would show
    // up.
    EXPECT_EQ(target.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
}

TEST(KivPresetFileIO, FailedReplaceIsReportedAndKeepsTheOldFile)
{
    PresetTestFolder folder;
    // The target is a non-empty folder: the rename over it fails after the temporary file was written.
    const auto target = folder.file("taken.json");
    target.getChildFile("inside").create();
    const auto result = KivPresetFileIO::replaceAtomically(target, "new");
    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(target.getChildFile("inside").existsAsFile());
    // Only taken.json itself may remain, so the temporary file has to be removed on the failing
    // path too.
    EXPECT_EQ(folder.root().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);

    // The parent path is a file, so no folder can be made for the target.
    PresetTestFolder::write(folder.file("plain"), "x");
    EXPECT_TRUE(KivPresetFileIO::replaceAtomically(folder.file("plain/sub/p.json"), "new").failed());
    EXPECT_EQ(PresetTestFolder::read(folder.file("plain")), "x");
}

TEST(KivPresetFileIO, ReplacingALinkedFileKeepsTheLink)
{
    PresetTestFolder folder;
    const auto real = folder.file("synced/real.json");
    PresetTestFolder::write(real, "old");
    const auto link = folder.file("Music/Vantrelle/ZylUserPresets.json");
    link.getParentDirectory().createDirectory();
    ASSERT_TRUE(real.createSymbolicLink(link, true));
    // Renaming over the link's own path would turn it into a plain file and leave the real file
    // old. The new bytes must therefore land in the file the link points to.
    ASSERT_TRUE(KivPresetFileIO::replaceAtomically(link, "new").wasOk());
    EXPECT_TRUE(link.isSymbolicLink());
    EXPECT_EQ(PresetTestFolder::read(real), "new");
}

TEST(KivPresetFileIO, FilesBeyondTheSizeLimitAreUnreadableAndUntouched)
{
    PresetTestFolder folder;
    // The limit is inclusive: a file of exactly this size is read in full, and one byte more gives
    // tooLarge with no bytes at all, not a shortened text.
    const auto limit = size_t(KivPresetFileIO::maximumFileBytes);
    const auto atLimit = folder.file("at.json");
    PresetTestFolder::write(atLimit, std::string(limit, ' '));
    const auto read = KivPresetFileIO::readAll(atLimit);
    EXPECT_EQ(read.status, KivPresetFileIO::ReadStatus::read);
    EXPECT_EQ(read.bytes.size(), limit);

    const auto over = folder.file("over.json");
    PresetTestFolder::write(over, std::string(limit + 1, ' '));
    const auto refused = KivPresetFileIO::readAll(over);
    EXPECT_EQ(refused.status, KivPresetFileIO::ReadStatus::tooLarge);
    EXPECT_TRUE(refused.bytes.empty());
    EXPECT_EQ(over.getSize(), juce::int64(limit + 1));
}

TEST(KivPresetFileIO, AReadOnlyFileIsNeverReplaced)
{
    PresetTestFolder folder;
    const auto file = folder.file("ro.json");
    PresetTestFolder::write(file, "old");
    // On POSIX systems a rename needs write access to the folder, not to the file it replaces, so
    // the refusal cannot be left to the rename.
    ASSERT_TRUE(file.setReadOnly(true));
    EXPECT_TRUE(files::isReadOnly(file));
    const auto result = KivPresetFileIO::replaceAtomically(file, "new");
    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains("read-only")) << result.getErrorMessage();
    EXPECT_EQ(PresetTestFolder::read(file), "old");
    EXPECT_EQ(folder.root().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);

    ASSERT_TRUE(file.setReadOnly(false));
    EXPECT_FALSE(files::isReadOnly(file));
    // A path without a file does not count as read-only.
    EXPECT_FALSE(files::isReadOnly(folder.file("missing.json")));
    EXPECT_TRUE(KivPresetFileIO::replaceAtomically(file, "new").wasOk());
    EXPECT_EQ(PresetTestFolder::read(file), "new");
}
