/*
 * Checks the preferences store from the outside, through ZYLPrefs entries and the JSON files they
 * leave on the disk. A test points XDG_CONFIG_HOME at a scratch folder, writes by assigning to a
 * PrefType, then reads back through readInt and readText, which build a fresh entry for each read,
 * or straight from the file's bytes. The variable belongs to the whole process, so the scratch
 * object must exist before an entry touches the disk and outlive the last one. Later tests plant
 * damaged files, things that are not regular files, held locks and killed writers, and compare the
 * folder before and after.
 */
#include "platform/prefs/ZYLPrefs.h"
#include "platform/prefs/PrefsDomainFile.h"
#include "platform/files/FileLock.h"

#include "PrefsStoreFailures.h"
#include "PrefsTestFolder.h"
#include "support/NonRegularFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace
{
using PrefType = ZYLPrefs::PrefType;

/** Restores an environment variable when it goes. */
class SavedVariable
{
  public:
    explicit SavedVariable(const char* name) : mName(name)
    {
        // The value is copied at once, because a later setenv of the same name may invalidate the
        // pointer getenv returned.
        if (const char* value = std::getenv(name))
            mValue = value;
    }
    // A variable that was unset is removed again rather than set to an empty text, so that both
    // states come back exactly.
    ~SavedVariable()
    {
        if (mValue)
            ::setenv(mName, mValue->c_str(), 1);
        else
            ::unsetenv(mName);
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* mName;
    // Empty when the variable was not set, which differs from holding an empty text.
    std::optional<std::string> mValue;
};

// Reads one key as a number through an entry of its own, so the result cannot come from an entry
// the test wrote through.
int readInt(const std::string& suffix, const std::string& key, bool& found)
{
    PrefType entry(key, ZYLPrefs(suffix));
    const int value = entry;
    // Must follow the conversion above: found() tells about the last access and is false before
    // the first.
    found = entry.found();
    return value;
}

// The counterpart of readInt for texts; converting to std::string is what asks the store for a
// text, so a stored number comes back as "" and not found.
std::string readText(const std::string& suffix, const std::string& key, bool& found)
{
    PrefType entry(key, ZYLPrefs(suffix));
    const std::string value = entry;
    found = entry.found();
    return value;
}

/** Waits for a child process and tells whether it ended normally with status 0. */
bool exitedCleanly(pid_t child)
{
    int status = 0;
    // The status is looked at only once waitpid has returned this child. A child ended by a signal
    // fails WIFEXITED, and one that left with _exit(1) fails the last test.
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace

TEST(ZYLPrefs, DomainsAndTheirFolder)
{
    // An empty suffix adds no trailing dot; any other is joined on with one.
    EXPECT_EQ(ZYLPrefs("").applicationId(), "com.vantrelle");
    EXPECT_EQ(ZYLPrefs("0717").applicationId(), "com.vantrelle.0717");

    PrefsTestFolder scratch;
    // Declared after the scratch folder, so destroyed before it: these put back the values the
    // scratch object had set, and then its own destructor restores what was there before the test.
    const SavedVariable savedHome("HOME");
    const SavedVariable savedConfig("XDG_CONFIG_HOME");
    ::setenv("HOME", (scratch.root() / "home").c_str(), 1);
    const auto homeFolder = scratch.root() / "home" / ".config" / "Vantrelle";
    // Kept in a named string because the first case stores only its c_str() pointer.
    const auto absolute = (scratch.root() / "config").string();
    struct Case
    {
        const char* config; // nullptr: unset
        std::filesystem::path folder;
    };
    // Only an absolute XDG_CONFIG_HOME counts. Empty, unset and relative values all fall back to
    // .config under HOME, so "relative/config" must give the same folder as no variable.
    const Case cases[] = {
        {absolute.c_str(), scratch.root() / "config" / "Vantrelle"},
        {"", homeFolder},
        {nullptr, homeFolder},
        {"relative/config", homeFolder},
    };
    for (const auto& c : cases)
    {
        if (c.config == nullptr)
            ::unsetenv("XDG_CONFIG_HOME");
        else
            ::setenv("XDG_CONFIG_HOME", c.config, 1);
        // Also shows that the path follows the environment as it is now: a path remembered from
        // the previous case would fail the next one.
        EXPECT_EQ(PrefsDomainFile::pathFor("com.vantrelle"), (c.folder / "com.vantrelle.json").string())
            << (c.config ? c.config : "(unset)");
    }

    // A write makes the folders it needs, under an absolute XDG_CONFIG_HOME.
    ::setenv("XDG_CONFIG_HOME", (scratch.root() / "fresh").c_str(), 1);
    PrefType("UIScale", ZYLPrefs("0717")) = 120;
    // Compares exact bytes, which pins the layout of the file: an indent of four spaces and a
    // newline at the end.
    EXPECT_EQ(PrefsTestFolder::readBytes(scratch.root() / "fresh" / "Vantrelle" / "com.vantrelle.0717.json"),
              "{\n    \"UIScale\": 120\n}\n");
}

TEST(ZYLPrefs, KindsStayApart)
{
    PrefsTestFolder scratch;
    PrefType("Written", ZYLPrefs("")) = 120;
    auto document = scratch.document("com.vantrelle");
    ASSERT_TRUE(document.is_object());
    // Values another program may have left, in the text form a JSON writer gives them.
    const std::string planted = R"({"Written": 120, "TextOne": "1", "Number": 7, "Fraction": 120.5,
        "Big": 3000000000, "Flag": true, "Null": null, "Array": [1], "WholeFloat": 120.0,
        "Negative": -7, "Lowest": -2147483648, "Highest": 2147483647, "BelowLowest": -2147483649})";
    // Written as raw text, replacing the file the store made, so that forms such as 120.0 and
    // 3000000000 reach the reader exactly as spelled.
    PrefsTestFolder::writeBytes(scratch.file("com.vantrelle"), planted);

    struct IntCase
    {
        const char* key;
        int value;
        bool found;
    };
    // A number that int cannot hold exactly still gives the nearest usable value but counts as not
    // found: 120.5 gives 120, and 3000000000 gives 2147483647. 120.0 loses nothing, so it is
    // found. The lowest int is spelled as a subtraction because 2147483648 alone does not fit an
    // int.
    const IntCase ints[] = {
        {"Written", 120, true},
        {"TextOne", 0, false},
        {"Fraction", 120, false},
        {"Big", 2147483647, false},
        {"Flag", 0, false},
        {"Null", 0, false},
        {"Array", 0, false},
        {"WholeFloat", 120, true},
        {"Negative", -7, true},
        {"Lowest", -2147483647 - 1, true},
        {"Highest", 2147483647, true},
        {"BelowLowest", -2147483647 - 1, false},
        {"Absent", 0, false},
    };
    for (const auto& c : ints)
    {
        bool found = true;
        EXPECT_EQ(readInt("", c.key, found), c.value) << c.key;
        EXPECT_EQ(found, c.found) << c.key;
    }

    struct TextCase
    {
        const char* key;
        const char* value;
        bool found;
    };
    // Numbers and flags are not turned into text: 7 reads as "", not "7".
    const TextCase texts[] = {
        {"TextOne", "1", true}, {"Number", "", false}, {"Flag", "", false}, {"Absent", "", false}};
    for (const auto& c : texts)
    {
        bool found = true;
        EXPECT_EQ(readText("", c.key, found), c.value) << c.key;
        EXPECT_EQ(found, c.found) << c.key;
    }

    // The domains are apart: the product domain holds none of these keys.
    bool found = true;
    EXPECT_EQ(readInt("0717", "Written", found), 0);
    EXPECT_FALSE(found);

    // found starts false and follows the last access.
    PrefType entry("Written", ZYLPrefs(""));
    EXPECT_FALSE(entry.found());
    EXPECT_EQ(int(entry), 120);
    EXPECT_TRUE(entry.found());
    // The key exists, but as a number; asking for a text clears the found state left by the read
    // before.
    EXPECT_EQ(std::string(entry), "");
    EXPECT_FALSE(entry.found());
    // An assignment counts as an access that found its key, and it may change the kind of the
    // value: from here the number is gone and reading an int gives 0.
    entry = std::string("now a text");
    EXPECT_TRUE(entry.found());
    EXPECT_EQ(std::string(entry), "now a text");
    EXPECT_EQ(int(entry), 0);
    EXPECT_FALSE(entry.found());
}

TEST(ZYLPrefs, TextsComeBackWholeAtAnyLength)
{
    PrefsTestFolder scratch;
    // Lengths on both sides of 8192 and far beyond would show a fixed buffer cutting the text. The
    // last text holds quotes, a newline, a tab, a backslash and a control character, which JSON
    // has to escape.
    const std::string texts[] = {
        std::string(8191, 'a'),
        std::string(8192, 'b'),
        std::string(100000, 'c'),
        "English",
        "",
        "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 \"quoted\"\n\ttab \\ \x01",
    };
    for (const auto& text : texts)
    {
        // Each text replaces the one before under the same key, so "English" after 100000 letters
        // would show a leftover tail. The empty text must still be found, unlike an absent key.
        PrefType("Language", ZYLPrefs("")) = text;
        bool found = false;
        EXPECT_EQ(readText("", "Language", found), text) << text.size();
        EXPECT_TRUE(found) << text.size();
    }

    // Bytes that are not UTF-8 are stored as replacement characters, and the file stays readable.
    PrefType("Language", ZYLPrefs("")) = std::string("ab\xff\xfe"
                                                     "cd");
    bool found = false;
    // Each of the two bad bytes becomes one replacement character of three bytes. The literals are
    // split before "cd" because c and d are hex digits and would be read as part of the escape.
    EXPECT_EQ(readText("", "Language", found), "ab\xef\xbf\xbd\xef\xbf\xbd"
                                               "cd");
    EXPECT_TRUE(found);
    EXPECT_TRUE(scratch.document("com.vantrelle").is_object());
}

TEST(ZYLPrefs, EveryWriteKeepsTheOtherKeysAndLeavesOnlyTheFileAndItsLock)
{
    PrefsTestFolder scratch;
    PrefType("DarkMode", ZYLPrefs("")) = 1;
    PrefType("Language", ZYLPrefs("")) = std::string("Korean");
    PrefType("DarkMode", ZYLPrefs("")) = 0;
    PrefType("UIScale", ZYLPrefs("0717")) = 150;
    EXPECT_EQ(scratch.document("com.vantrelle"), (nlohmann::json{{"DarkMode", 0}, {"Language", "Korean"}}));
    EXPECT_EQ(scratch.document("com.vantrelle.0717"), (nlohmann::json{{"UIScale", 150}}));
    // The names come sorted. A temporary file left behind would show here as an extra name
    // starting with a dot.
    EXPECT_EQ(scratch.names(),
              (std::vector<std::string>{"com.vantrelle.0717.json", "com.vantrelle.0717.json.lock",
                                        "com.vantrelle.json", "com.vantrelle.json.lock"}));
}

TEST(ZYLPrefs, DamagedFileIsSetAsideAndItsBytesSurvive)
{
    // An object of exactly the size limit is still read; one byte more is damaged.
    const auto objectOfSize = [](std::size_t size)
    {
        std::string text = "{\"DarkMode\": 1, \"Pad\": \"\"}";
        // Fills the empty "Pad" text, whose closing quote and brace are the last two characters.
        // The frame is 26 characters long, so a size of 100 puts 74 letters in at offset 24. The
        // size must be at least 26, or the unsigned subtraction wraps.
        text.insert(text.size() - 2, size - text.size(), 'x');
        return text;
    };
    struct Case
    {
        const char* what;
        std::string bytes;
        bool damaged;
    };
    // The binary case gives its length because the text starts with a zero byte; without it the
    // string would be empty and repeat the case above. The top-level array is valid JSON, yet
    // damaged here, since a domain has to be an object.
    const Case cases[] = {
        {"truncated", "{\"DarkMode\": 1, \"Lang", true},
        {"empty", "", true},
        {"binary", std::string("\x00\x01\x02\xff\xfe{}", 7), true},
        {"invalid UTF-8", "{\"DarkMode\": 1, \"Language\": \"\xc3\x28\"}", true},
        {"top-level array", "[{\"DarkMode\": 1}]", true},
        {"nested past the limit", "{\"DarkMode\": 1, \"x\": " + std::string(65, '[') + std::string(65, ']') + "}", true},
        {"larger than the limit", objectOfSize(PrefsDomainFile::maxFileBytes + 1), true},
        {"at the limit", objectOfSize(PrefsDomainFile::maxFileBytes), false},
    };
    for (const auto& c : cases)
    {
        // A new folder for each case, so that a copy set aside by an earlier case cannot satisfy
        // the check.
        PrefsTestFolder scratch;
        PrefsTestFolder::writeBytes(scratch.file("com.vantrelle"), c.bytes);
        bool found = false;
        EXPECT_EQ(readInt("", "DarkMode", found), c.damaged ? 0 : 1) << c.what;
        EXPECT_EQ(found, !c.damaged) << c.what;

        // The damaged copy is looked for only after this write, which then starts a new document
        // holding nothing but its own key.
        PrefType("Tooltips", ZYLPrefs("")) = 0;
        const auto aside = scratch.folder() / "com.vantrelle.json.damaged";
        EXPECT_EQ(std::filesystem::exists(aside), c.damaged) << c.what;
        if (c.damaged)
        {
            EXPECT_EQ(PrefsTestFolder::readBytes(aside), c.bytes) << c.what;
            EXPECT_EQ(scratch.document("com.vantrelle"), (nlohmann::json{{"Tooltips", 0}})) << c.what;
        }
        else
        {
            // Only the old key is checked: a file already at the limit has no room for "Tooltips",
            // so that write cannot be stored.
            EXPECT_EQ(readInt("", "DarkMode", found), 1) << c.what;
        }
    }

    // Later damaged files get numbered names; no earlier copy is overwritten.
    PrefsTestFolder scratch;
    // None of these words is JSON, so each round's write sets one file aside; the file the write
    // makes is then overwritten with the next word.
    for (const char* bytes : {"first", "second", "third"})
    {
        PrefsTestFolder::writeBytes(scratch.file("com.vantrelle"), bytes);
        PrefType("Tooltips", ZYLPrefs("")) = 1;
    }
    EXPECT_EQ(PrefsTestFolder::readBytes(scratch.folder() / "com.vantrelle.json.damaged"), "first");
    EXPECT_EQ(PrefsTestFolder::readBytes(scratch.folder() / "com.vantrelle.json.damaged.1"), "second");
    EXPECT_EQ(PrefsTestFolder::readBytes(scratch.folder() / "com.vantrelle.json.damaged.2"), "third");
    EXPECT_EQ(scratch.document("com.vantrelle"), (nlohmann::json{{"Tooltips", 1}}));
}

TEST(ZYLPrefs, WritesThatCannotBeStoredChangeNothingAndSayWhy)
{
    PrefsTestFolder scratch;
    bool found = true;

    // The domain file is a folder: it cannot be read or replaced, and it is left alone.
    std::filesystem::create_directories(scratch.file("com.vantrelle") / "inside");
    {
        PrefType entry("DarkMode", ZYLPrefs(""));
        // Assignment never reports by throwing; the cause has to be asked from the same entry
        // afterwards.
        EXPECT_NO_THROW(entry = 1);
        EXPECT_EQ(entry.writeFailure(), "The file " + scratch.file("com.vantrelle").string() +
                                            " is a folder, not a regular file");
    }
    EXPECT_EQ(readInt("", "DarkMode", found), 0);
    EXPECT_FALSE(found);
    EXPECT_TRUE(std::filesystem::is_directory(scratch.file("com.vantrelle") / "inside"));

    // A text too large for the file fails and the file keeps its keys.
    {
        PrefType entry("UIScale", ZYLPrefs("0717"));
        entry = 130;
        EXPECT_EQ(entry.writeFailure(), "");
        PrefType big("Big", ZYLPrefs("0717"));
        // The text alone is as long as the whole file may be, so its quotes and key push the
        // document past the limit.
        EXPECT_NO_THROW(big = std::string(PrefsDomainFile::maxFileBytes, 'x'));
        EXPECT_EQ(big.writeFailure(), "The file " + scratch.file("com.vantrelle.0717").string() +
                                          " would grow past 1048576 bytes");
    }
    EXPECT_EQ(scratch.document("com.vantrelle.0717"), (nlohmann::json{{"UIScale", 130}}));

    // The maker's folder cannot be made: a file stands where it belongs.
    const auto blocked = scratch.root() / "blocked";
    std::filesystem::create_directories(blocked);
    // A regular file takes the name of the maker's folder, so creating that folder must fail
    // whatever the user's permissions are.
    PrefsTestFolder::writeBytes(blocked / "Vantrelle", "not a folder");
    ::setenv("XDG_CONFIG_HOME", blocked.c_str(), 1);
    {
        PrefType number("DarkMode", ZYLPrefs(""));
        EXPECT_NO_THROW(number = 1);
        PrefType text("Language", ZYLPrefs(""));
        EXPECT_NO_THROW(text = std::string("English"));
        // Numbers and texts are both checked. Only the start of the message is compared, as the
        // cause follows it.
        for (const auto* entry : {&number, &text})
            EXPECT_TRUE(entry->writeFailure().starts_with("Cannot create the folder " + (blocked / "Vantrelle").string()))
                << entry->writeFailure();
    }
    EXPECT_EQ(readInt("", "DarkMode", found), 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(PrefsTestFolder::readBytes(blocked / "Vantrelle"), "not a folder");

    // A folder without write permission (permissions bind only an unprivileged user).
    if (::geteuid() != 0)
    {
        const auto readOnly = scratch.root() / "readonly";
        std::filesystem::create_directories(readOnly / "Vantrelle");
        ::chmod((readOnly / "Vantrelle").c_str(), 0500);
        ::setenv("XDG_CONFIG_HOME", readOnly.c_str(), 1);
        // Mode 0500 leaves the folder readable but lets no name be added, so neither a lock file
        // nor a temporary file can be made in it.
        EXPECT_NO_THROW(PrefType("DarkMode", ZYLPrefs("")) = 1);
        EXPECT_EQ(readInt("", "DarkMode", found), 0);
        ::chmod((readOnly / "Vantrelle").c_str(), 0700);
    }
}

// Each way a domain can refuse a write, for both domains: the write changes nothing on the disk and
// says which file and why; a later write that goes through says nothing.
TEST(ZYLPrefs, AWriteTheDomainRefusesChangesNothingAndNamesTheFileAndTheCause)
{
    for (const auto& c : prefsfailure::cases)
        for (const std::string suffix : {"", "0717"})
        {
            const auto id = ZYLPrefs(suffix).applicationId();
            SCOPED_TRACE(std::string(c.name) + " / " + id);
            PrefsTestFolder scratch;
            // A first write that succeeds creates the domain file and its lock file, so the list
            // of names taken next already holds both and the refused write has nothing to add.
            PrefType("UIScale", ZYLPrefs(suffix)) = 130;
            const auto names = scratch.names();
            const auto bytes = PrefsTestFolder::readBytes(scratch.file(id));

            // Made outside the failure's scope, so that the same entry can write again once the
            // failure has been lifted.
            PrefType entry("UIScale", ZYLPrefs(suffix));
            {
                prefsfailure::ScopedStoreFailure failure(scratch, c.kind, id);
                if (!failure.made())
                {
                    std::printf("[ SKIPPED  ] %s: permissions cannot be made to bind here\n", c.name);
                    continue;
                }
                // Taken after the failure is in place, since a planted pipe or folder replaces the
                // file; the bytes read earlier serve the two kinds that leave the file alone.
                const auto before = prefsfailure::snapshot(failure.file());
                entry = 150;
                // An entry counts as found after an assignment even when the store refused it, so
                // writeFailure() is the way to learn that nothing was stored.
                EXPECT_TRUE(entry.found());
                EXPECT_NE(entry.writeFailure().find(scratch.file(id).string()), std::string::npos) << entry.writeFailure();
                EXPECT_NE(entry.writeFailure().find(c.cause), std::string::npos) << entry.writeFailure();
                EXPECT_EQ(prefsfailure::snapshot(failure.file()), before);
                EXPECT_EQ(scratch.names(), names);
                EXPECT_EQ(entry.filePath(), scratch.file(id).string());
            }
            // The pipe and folder stay in the file's place; the others let the next write through.
            if (c.kind == prefsfailure::Kind::readOnlyFolder || c.kind == prefsfailure::Kind::lockHeld)
            {
                EXPECT_EQ(PrefsTestFolder::readBytes(scratch.file(id)), bytes);
                entry = 160;
                // The message of the refused write must not linger on the entry after one that
                // succeeds.
                EXPECT_EQ(entry.writeFailure(), "");
                bool found = false;
                EXPECT_EQ(readInt(suffix, "UIScale", found), 160);
            }
        }
}

TEST(ZYLPrefs, TemporaryFileOfAKilledWriterIsNeverReadAndNeverBlocks)
{
    PrefsTestFolder scratch;
    PrefType("UIScale", ZYLPrefs("0717")) = 150;
    // Has the form of the store's own temporary names, with text cut off in the middle and a
    // different value, so reading it by mistake could not give 150.
    const auto stale = scratch.folder() / ".com.vantrelle.0717.json.Zq81xP";
    PrefsTestFolder::writeBytes(stale, "{\"UIScale\": 9");
    bool found = false;
    EXPECT_EQ(readInt("0717", "UIScale", found), 150);
    EXPECT_TRUE(found);
    PrefType("UIScale", ZYLPrefs("0717")) = 160;
    EXPECT_EQ(readInt("0717", "UIScale", found), 160);
    // The write above must have cleared the leftover as well as stored its value.
    EXPECT_FALSE(std::filesystem::exists(stale));
}

TEST(ZYLPrefs, WriteWhileAnotherHolderKeepsTheLockIsDroppedAndChangesNothing)
{
    PrefsTestFolder scratch;
    PrefType("DarkMode", ZYLPrefs("")) = 1;
    const auto path = PrefsDomainFile::pathFor("com.vantrelle");
    const auto before = PrefsTestFolder::readBytes(path);
    {
        // Holds the lock until the end of this block; the same write is repeated after it to show
        // that the lock alone stood in the way.
        const files::ExclusiveFileLock holder(path);
        ASSERT_TRUE(holder.locked());
        EXPECT_NO_THROW(PrefType("DarkMode", ZYLPrefs("")) = 2);
        EXPECT_EQ(PrefsTestFolder::readBytes(path), before);
    }
    PrefType("DarkMode", ZYLPrefs("")) = 2;
    bool found = false;
    EXPECT_EQ(readInt("", "DarkMode", found), 2);
}

TEST(ZYLPrefs, TwoWriterProcessesKeepBothKeys)
{
    PrefsTestFolder scratch;
    constexpr int writes = 500;
    pid_t children[2];
    const char* keys[2] = {"FirstWriter", "SecondWriter"};
    for (int c = 0; c < 2; ++c)
    {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        // The child leaves only through _exit. Returning from the test would run the scratch
        // folder's destructor and delete the folder that the parent and the other child still use.
        if (children[c] == 0)
        {
            // Only this child writes its key, so before each write the key must still hold the
            // last value written: anything else is a write of this child that the other one lost.
            for (int i = 1; i <= writes; ++i)
            {
                PrefType entry(keys[c], ZYLPrefs(""));
                // In the first round the key is absent and reads as 0, which is i - 1, so the
                // check needs no special start.
                if (int(entry) != i - 1)
                    ::_exit(1);
                entry = i;
            }
            ::_exit(0);
        }
    }
    for (const auto child : children)
        EXPECT_TRUE(exitedCleanly(child));
    // Both counters must have reached 500 in one document, although each write replaces the whole
    // file.
    EXPECT_EQ(scratch.document("com.vantrelle"), (nlohmann::json{{keys[0], writes}, {keys[1], writes}}));
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"com.vantrelle.json", "com.vantrelle.json.lock"}));
}

TEST(ZYLPrefs, WriterKilledAtRandomMomentsNeverLeavesABrokenFile)
{
    PrefsTestFolder scratch;
    // The letter changes with the number (27 gives 'b', since 27 % 26 is 1), so a text mixed from
    // two neighbouring writes differs from both.
    const auto textOf = [](int n)
    { return "sequence " + std::to_string(n) + " " + std::string(3000, char('a' + n % 26)) + " end"; };
    // Skips the leading word; atoi then stops at the space after the digits.
    const auto numberIn = [](const std::string& text)
    { return std::atoi(text.c_str() + std::string("sequence ").size()); };

    // Each child tells through a pipe when its first write is done; the kill comes a random time
    // later, so the moments spread over every step of the following writes rather than over the
    // child's start-up, whose first write is slow.
    std::mt19937 random(2718);
    std::uniform_int_distribution<int> momentUs(0, 4000);
    // The number found in the file after the latest kill; the next child carries on from the one
    // after it.
    int last = 0;
    int killsThatLeftATemporary = 0;
    for (int kill = 0; kill < 200; ++kill)
    {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // Has no end: the child goes only by the kill, so it never reaches the parent's code
            // below or the scratch folder's destructor.
            for (int n = last + 1;; ++n)
            {
                PrefType("Sequence", ZYLPrefs("")) = textOf(n);
                if (n == last + 1)
                {
                    const char go = 1;
                    (void)!::write(ready[1], &go, 1);
                }
            }
        }
        char go = 0;
        (void)!::read(ready[0], &go, 1);
        ::close(ready[0]);
        ::close(ready[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(momentUs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        // Reaping the child first makes sure that it no longer writes while the folder is
        // inspected.
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        const auto names = scratch.names();
        // Adds 1 when at least one temporary name is there, which means that this kill fell inside
        // a write.
        killsThatLeftATemporary += std::any_of(names.begin(), names.end(),
                                               [](const std::string& name) { return name.starts_with("."); });
        ASSERT_TRUE(scratch.document("com.vantrelle").is_object()) << "kill " << kill;
        bool found = false;
        const auto text = readText("", "Sequence", found);
        ASSERT_TRUE(found) << "kill " << kill;
        const int n = numberIn(text);
        // Builds the whole text again from the number it carries, so a cut or mixed text fails
        // even when its start is right.
        ASSERT_EQ(text, textOf(n)) << "kill " << kill;
        // The kill comes after the child's first write is done, so the file must have moved on.
        // With last at 10 the child starts at 11; killed while writing 15, it may leave 14 or 15,
        // but not 10.
        ASSERT_GT(n, last) << "kill " << kill;
        last = n;
    }
    // The moments did fall inside writes, and writes did complete between them.
    EXPECT_GT(killsThatLeftATemporary, 0);
    EXPECT_GT(last, 0);

    // Whatever temporary files the killed writers left, the next write goes through and clears them.
    PrefType("Sequence", ZYLPrefs("")) = std::string("done");
    bool found = false;
    EXPECT_EQ(readText("", "Sequence", found), "done");
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"com.vantrelle.json", "com.vantrelle.json.lock"}));
}

// A named pipe in a domain file's place would hold every read and write of the store in open(); a
// device or a folder cannot hold the domain either. Both domains: refused at once, reading as empty,
// writes dropped, the thing in the file's place left as it is and nothing written beside it.
TEST(ZYLPrefs, ANonRegularFileInPlaceOfADomainFileReadsAsEmptyAndTakesNoWrite)
{
    for (const auto& c : nonregular::cases)
        for (const std::string suffix : {"", "0717"})
        {
            SCOPED_TRACE(std::string(c.name) + " / " + ZYLPrefs(suffix).applicationId());
            PrefsTestFolder scratch;
            const auto file = scratch.file(ZYLPrefs(suffix).applicationId());
            // Planted before any write, so the folder holds only this one name when the store
            // first meets it.
            nonregular::plant(file, c.kind);
            bool found = true;
            // Starts at a value the read must not give, as found does, so a read that never ran
            // would fail the checks.
            int value = -1;
            nonregular::returnsWithoutWaitingOnAPipe([&] {
                PrefType("UIScale", ZYLPrefs(suffix)) = 150;
                PrefType("Language", ZYLPrefs(suffix)) = std::string("Korean");
                value = readInt(suffix, "UIScale", found);
            }, {file});
            EXPECT_EQ(value, 0);
            EXPECT_FALSE(found);
            EXPECT_TRUE(nonregular::intact(file, c.kind));
            // The lock file appears even though both writes are refused, because a write takes the
            // lock first.
            const std::vector<std::string> expected = {file.filename().string(), file.filename().string() + ".lock"};
            EXPECT_EQ(scratch.names(), expected);
        }
}

// The lock file beside the domain file, which every write takes first: the write is dropped and the
// domain keeps the values it had.
TEST(ZYLPrefs, ANonRegularFileInPlaceOfTheLockFileDropsTheWriteAndKeepsTheDomain)
{
    for (const auto& c : nonregular::cases)
    {
        SCOPED_TRACE(c.name);
        PrefsTestFolder scratch;
        // Stores a value while the lock still works; the plant below then takes the lock file's
        // place.
        PrefType("UIScale", ZYLPrefs("0717")) = 130;
        const auto before = PrefsTestFolder::readBytes(scratch.file("com.vantrelle.0717"));
        const std::filesystem::path lockFile = files::lockPathFor(scratch.file("com.vantrelle.0717").string());
        nonregular::plant(lockFile, c.kind);
        bool found = false;
        int value = -1;
        nonregular::returnsWithoutWaitingOnAPipe([&] {
            PrefType("UIScale", ZYLPrefs("0717")) = 150;
            // Reading does not depend on the lock: the old value must come back although the lock
            // file cannot be used.
            value = readInt("0717", "UIScale", found);
        }, {lockFile});
        EXPECT_EQ(value, 130);
        EXPECT_TRUE(found);
        EXPECT_EQ(PrefsTestFolder::readBytes(scratch.file("com.vantrelle.0717")), before);
        EXPECT_TRUE(nonregular::intact(lockFile, c.kind));
    }
}
