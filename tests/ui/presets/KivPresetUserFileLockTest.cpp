// Several processes writing one user preset file: saves, deletes and re-orders lose nothing (a change
// locked out by a process that kept the file for the whole timeout says so and changes nothing), a
// killed writer leaves a whole file and a free lock, and a lock that stays taken fails the write
// visibly.
#include "ui/presets/KivPresetFileReader.h"
#include "ui/presets/KivPresetUserFile.h"

#include "platform/files/FileLock.h"

#include "PresetControllerFixture.h"
#include "PresetControllerTestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using json = nlohmann::json;
using namespace PresetTestData;

namespace
{
constexpr int childFailed = 3;

bool exitedCleanly(pid_t child)
{
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

KivPresetController::Values someValues()
{
    KivPresetController::Values values{};
    for (std::uint32_t i = 0; i < ZYL0717ParameterCount; ++i)
        values[i] = Ki_Parameters[i].defaultValue;
    return values;
}

juce::Result save(const juce::File& file, const std::string& name)
{
    return KivPresetUserFile::modify(file, KivPresetUserFile::WhenMissing::create, [&](json& document) {
        KivPresetUserFile::ensureUserSection(document);
        KivPresetUserFile::putPresetByName(
            document, KivPresetUserFile::makePresetEntry(name, "", "", "uuid-" + name, someValues()));
    });
}

/** Removes the entry with the name wherever it lies; throws (so the write fails) when none has it. */
juce::Result remove(const juce::File& file, const std::string& name)
{
    return KivPresetUserFile::modify(file, KivPresetUserFile::WhenMissing::fail, [&](json& document) {
        for (auto& section : document["QDB1"]["sections"])
        {
            auto& presets = section["presets"];
            for (auto it = presets.begin(); it != presets.end(); ++it)
                if ((*it)["name"] == name)
                {
                    presets.erase(it);
                    return;
                }
        }
        throw std::runtime_error("no preset " + name);
    });
}

/** Moves the last entry of the first section to its front, as a drag to the top does. */
juce::Result moveLastToFront(const juce::File& file)
{
    return KivPresetUserFile::modify(file, KivPresetUserFile::WhenMissing::fail, [](json& document) {
        auto& presets = document["QDB1"]["sections"][0]["presets"];
        if (presets.size() < 2)
            return;
        auto last = presets.back();
        presets.erase(presets.size() - 1);
        presets.insert(presets.begin(), std::move(last));
    });
}

std::vector<std::string> sortedNames(const juce::File& file)
{
    const auto document = json::parse(PresetTestFolder::read(file));
    std::vector<std::string> names;
    for (const auto& section : document["QDB1"]["sections"])
        for (const auto& preset : section["presets"])
            names.push_back(preset["name"].get<std::string>());
    std::sort(names.begin(), names.end());
    return names;
}

/** Whether a change failed only because another process kept the file locked for the whole timeout,
    which a writer starved of the processor on a busy machine can do (it parses and writes the whole
    file under the lock); such a change says so and changes nothing. */
bool lockedOut(const juce::Result& result)
{
    const auto message = result.getErrorMessage();
    return message.startsWith("Another program is changing ") && message.contains(" and has kept it locked for ") &&
           message.endsWith("; nothing was changed");
}

/** What a writer process tells the parent of each step, through a pipe: the step's number when its
    change was made, minus one less the number when it was locked out. */
void tell(int fd, int step, bool made)
{
    const int word = made ? step : -1 - step;
    (void)!::write(fd, &word, sizeof word);
}

/** The steps a writer process told, read until it closed the pipe. */
struct Told
{
    std::vector<int> made, lockedOut;
};

Told readTold(int fd)
{
    Told told;
    int word = 0;
    while (::read(fd, &word, sizeof word) == ssize_t(sizeof word))
        (word >= 0 ? told.made : told.lockedOut).push_back(word >= 0 ? word : -1 - word);
    ::close(fd);
    return told;
}

std::string nameOf(int process, int n)
{
    // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) about "p" + std::to_string(...).
    std::string name = "p";
    name += std::to_string(process);
    name += '-';
    name += std::to_string(n);
    return name;
}
} // namespace

// Each save either is in the file at the end or said that another process kept the file locked for the
// whole timeout and changed nothing; no save is lost to another's.
TEST(KivPresetUserFileLock, ThreeProcessesSavingAHundredPresetsEachLoseNoSave)
{
    PresetTestFolder shared;
    const auto home = shared.file("home");
    constexpr int processes = 3, saves = 100;
    std::vector<pid_t> children;
    std::vector<int> reports;
    for (int p = 0; p < processes; ++p)
    {
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // Each process is an instance with its own controller, saving through the controller
            // as the save dialog does; a save that fails otherwise than locked out fails the child.
            ::close(report[0]);
            PresetControllerRig rig(factoryText(), 2, 2, true, home);
            for (int n = 0; n < saves; ++n)
            {
                const auto saved = rig.controller->SaveCurrent(nameOf(p, n), "", "", someValues());
                if (!saved.wasOk() && !lockedOut(saved.result))
                {
                    std::fprintf(stderr, "process %d, save %d: %s\n", p, n, saved.result.getErrorMessage().toRawUTF8());
                    ::_exit(childFailed);
                }
                tell(report[1], n, saved.wasOk());
            }
            ::_exit(0);
        }
        ::close(report[1]);
        children.push_back(child);
        reports.push_back(report[0]);
    }
    std::vector<std::string> expected;
    std::size_t lockedOutSaves = 0;
    for (int p = 0; p < processes; ++p)
    {
        EXPECT_TRUE(exitedCleanly(children[std::size_t(p)]));
        const auto told = readTold(reports[std::size_t(p)]);
        EXPECT_EQ(told.made.size() + told.lockedOut.size(), std::size_t(saves)) << "process " << p;
        for (const int n : told.made)
            expected.push_back(nameOf(p, n));
        lockedOutSaves += told.lockedOut.size();
    }
    if (lockedOutSaves > 0)
        std::printf("%zu of %d saves were locked out by a process that kept the file for the whole timeout\n",
                    lockedOutSaves, processes * saves);
    std::sort(expected.begin(), expected.end());
    PresetControllerRig reader(factoryText(), 2, 2, true, home);
    EXPECT_EQ(sortedNames(reader.userFile()), expected);
    EXPECT_EQ(reader.controller->mPresets.size(), expected.size() + 4);
}

TEST(KivPresetUserFileLock, SavesDeletesAndReordersOfThreeProcessesMixedLoseNothing)
{
    PresetTestFolder folder;
    const auto file = folder.file("Vantrelle/ZylUserPresets.json");
    ASSERT_TRUE(save(file, "seed").wasOk());
    // Each process cycles through: save n, save n + 1, delete its save n - 2 (two steps back), move
    // the last entry to the front. What stays is the seed and every save that was made and not
    // deleted: of step 4k + 1 always, of step 4k when its delete was locked out. A write that put
    // back an older list would bring a deleted entry back or drop a saved one. A step locked out by
    // a process that kept the file for the whole timeout changes nothing, and the delete of a save
    // that was locked out is not tried.
    constexpr int processes = 3, steps = 100;
    std::vector<pid_t> children;
    std::vector<int> reports;
    for (int p = 0; p < processes; ++p)
    {
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::close(report[0]);
            std::vector<bool> saved(steps, false);
            for (int n = 0; n < steps; ++n)
            {
                juce::Result result = juce::Result::ok();
                switch (n % 4)
                {
                case 0:
                case 1: result = save(file, nameOf(p, n)); saved[std::size_t(n)] = result.wasOk(); break;
                case 2:
                    if (!saved[std::size_t(n - 2)])
                        continue;
                    result = remove(file, nameOf(p, n - 2));
                    break;
                default: result = moveLastToFront(file); break;
                }
                if (result.failed() && !lockedOut(result))
                {
                    std::fprintf(stderr, "process %d, step %d: %s\n", p, n, result.getErrorMessage().toRawUTF8());
                    ::_exit(childFailed);
                }
                tell(report[1], n, result.wasOk());
            }
            ::_exit(0);
        }
        ::close(report[1]);
        children.push_back(child);
        reports.push_back(report[0]);
    }

    std::vector<std::string> expected{"seed"};
    for (int p = 0; p < processes; ++p)
    {
        EXPECT_TRUE(exitedCleanly(children[std::size_t(p)]));
        const auto told = readTold(reports[std::size_t(p)]);
        std::vector<bool> made(steps, false);
        for (const int n : told.made)
            made[std::size_t(n)] = true;
        for (int n = 0; n < steps; ++n)
            if (n % 4 < 2 && made[std::size_t(n)] && !(n % 4 == 0 && n + 2 < steps && made[std::size_t(n + 2)]))
                expected.push_back(nameOf(p, n));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sortedNames(file), expected);
}

TEST(KivPresetUserFileLock, WriterKilledAtRandomMomentsLeavesAWholeFileAndAFreeLock)
{
    PresetTestFolder folder;
    const auto file = folder.file("Vantrelle/ZylUserPresets.json");
    const auto path = file.getFullPathName().toStdString();
    std::vector<std::string> acknowledged;
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> momentUs(0, 3000);
    int killsThatLeftATemporary = 0;
    for (int kill = 0; kill < 40; ++kill)
    {
        int acks[2];
        ASSERT_EQ(::pipe(acks), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::close(acks[0]);
            // A save counts once the call reported success: the child tells the number then.
            for (int n = 0;; ++n)
            {
                if (save(file, nameOf(kill, n)).failed())
                    ::_exit(childFailed);
                (void)!::write(acks[1], &n, sizeof n);
            }
        }
        ::close(acks[1]);
        int n = 0;
        ASSERT_EQ(::read(acks[0], &n, sizeof n), ssize_t(sizeof n));
        acknowledged.push_back(nameOf(kill, n));
        std::this_thread::sleep_for(std::chrono::microseconds(momentUs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "kill " << kill;
        while (::read(acks[0], &n, sizeof n) == ssize_t(sizeof n))
            acknowledged.push_back(nameOf(kill, n));
        ::close(acks[0]);

        killsThatLeftATemporary += int(file.getParentDirectory().getNumberOfChildFiles(
                                           juce::File::findFiles | juce::File::ignoreHiddenFiles, "*") !=
                                       file.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles, "*"));
        ASSERT_TRUE(json::accept(PresetTestFolder::read(file))) << "kill " << kill;
        // The dead writer's lock went with it.
        ASSERT_TRUE(files::ExclusiveFileLock(path, std::chrono::milliseconds(0)).locked()) << "kill " << kill;
        const auto names = sortedNames(file);
        for (const auto& name : acknowledged)
            ASSERT_TRUE(std::binary_search(names.begin(), names.end(), name)) << name << ", kill " << kill;
    }
    EXPECT_GT(killsThatLeftATemporary, 0) << "no kill fell inside a write";

    // The next writer takes the lock, clears the dead writers' temporaries and keeps every preset.
    ASSERT_TRUE(save(file, "after").wasOk());
    EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles, "*"), 2);
    auto expected = acknowledged;
    expected.push_back("after");
    std::sort(expected.begin(), expected.end());
    auto names = sortedNames(file);
    std::vector<std::string> missing;
    std::set_difference(expected.begin(), expected.end(), names.begin(), names.end(), std::back_inserter(missing));
    EXPECT_TRUE(missing.empty()) << missing.size() << " acknowledged saves missing";
}

TEST(KivPresetUserFileLock, LockHeldElsewhereFailsTheSaveWithAMessageAndChangesNothing)
{
    PresetControllerRig rig(factoryText());
    auto& c = *rig.controller;
    ASSERT_TRUE(c.SaveCurrent("Kept", "", "", someValues()).wasOk());
    const auto before = PresetTestFolder::read(rig.userFile());
    const auto names = rig.names();
    c.mIsDirty = true;
    rig.log.take();
    {
        // A separate open of the lock file, as another process (a stuck host) holds it.
        const files::ExclusiveFileLock holder(rig.userFile().getFullPathName().toStdString());
        ASSERT_TRUE(holder.locked());
        const auto start = std::chrono::steady_clock::now();
        const auto saved = c.SaveCurrent("Blocked", "", "", someValues());
        EXPECT_GE(std::chrono::steady_clock::now() - start, files::lockTimeout);
        EXPECT_FALSE(saved.wasOk());
        EXPECT_TRUE(saved.result.getErrorMessage().contains("locked")) << saved.result.getErrorMessage();
        EXPECT_TRUE(saved.result.getErrorMessage().contains(rig.userFile().getFullPathName()));
        EXPECT_EQ(PresetTestFolder::read(rig.userFile()), before);
        EXPECT_EQ(rig.names(), names);
        EXPECT_TRUE(c.mIsDirty);
        EXPECT_EQ(rig.log.take(), "");
    }
    EXPECT_TRUE(c.SaveCurrent("Blocked", "", "", someValues()).wasOk());
}

TEST(KivPresetUserFileLock, SaveAppliesItsChangeToTheFileAsAnotherProcessLeftIt)
{
    PresetControllerRig rig(factoryText());
    auto& c = *rig.controller;
    ASSERT_TRUE(c.SaveCurrent("First", "", "", someValues()).wasOk());
    // Another instance adds a preset and deletes this instance's, behind this instance's list.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(save(rig.userFile(), "Second").wasOk() && remove(rig.userFile(), "First").wasOk() ? 0 : childFailed);
    ASSERT_TRUE(exitedCleanly(child));
    ASSERT_TRUE(rig.indexOf("First").has_value());
    ASSERT_FALSE(rig.indexOf("Second").has_value());

    ASSERT_TRUE(c.SaveCurrent("Third", "", "", someValues()).wasOk());
    EXPECT_EQ(sortedNames(rig.userFile()), (std::vector<std::string>{"Second", "Third"}));
    EXPECT_EQ(rig.names().joinIntoString(","), "Second,Third,Default,Bright,Wide,Stereo Only");
}

TEST(KivPresetUserFileLock, OldFormatIsRewrittenOnlyUnderTheLock)
{
    PresetTestFolder folder;
    const auto file = folder.file("Vantrelle/ZylUserPresets.json");
    const std::string oldFormat =
        R"({"0717": {"sections": [{"section": "User", "presets": [{"name": "Old", "uuid": "u-old"}]}]}})";
    PresetTestFolder::write(file, oldFormat);
    {
        const files::ExclusiveFileLock holder(file.getFullPathName().toStdString());
        ASSERT_TRUE(holder.locked());
        const auto contents = KivPresetFileReader::readFile(file, {2, 2});
        ASSERT_EQ(contents.sections.size(), 1u);
        ASSERT_EQ(contents.sections[0].presets.size(), 1u);
        EXPECT_EQ(contents.sections[0].presets[0].name, "Old");
        EXPECT_EQ(PresetTestFolder::read(file), oldFormat);
    }
    (void)KivPresetFileReader::readFile(file, {2, 2});
    const auto document = json::parse(PresetTestFolder::read(file));
    EXPECT_TRUE(document.contains("QDB1"));
    EXPECT_TRUE(document.contains("0717"));
}
