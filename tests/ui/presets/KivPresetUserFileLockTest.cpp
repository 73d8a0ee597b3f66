// Several processes writing one user preset file: saves, deletes and re-orders lose nothing, a killed
// writer leaves a whole file and a free lock, and a lock that stays taken fails the write visibly.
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

TEST(KivPresetUserFileLock, ThreeProcessesSavingAHundredPresetsEachKeepAllThreeHundred)
{
    PresetTestFolder shared;
    const auto home = shared.file("home");
    constexpr int processes = 3, saves = 100;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // Each process is an instance with its own controller, saving through the controller
            // as the save dialog does; a save that reports a failure fails the child.
            PresetControllerRig rig(factoryText(), 2, 2, true, home);
            for (int n = 0; n < saves; ++n)
                if (const auto saved = rig.controller->SaveCurrent(nameOf(p, n), "", "", someValues());
                    !saved.wasOk())
                {
                    std::fprintf(stderr, "process %d, save %d: %s\n", p, n, saved.result.getErrorMessage().toRawUTF8());
                    ::_exit(childFailed);
                }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (const auto child : children)
        EXPECT_TRUE(exitedCleanly(child));

    std::vector<std::string> expected;
    for (int p = 0; p < processes; ++p)
        for (int n = 0; n < saves; ++n)
            expected.push_back(nameOf(p, n));
    std::sort(expected.begin(), expected.end());
    PresetControllerRig reader(factoryText(), 2, 2, true, home);
    EXPECT_EQ(sortedNames(reader.userFile()), expected);
    EXPECT_EQ(reader.controller->mPresets.size(), std::size_t(processes * saves + 4));
}

TEST(KivPresetUserFileLock, SavesDeletesAndReordersOfThreeProcessesMixedLoseNothing)
{
    PresetTestFolder folder;
    const auto file = folder.file("Vantrelle/ZylUserPresets.json");
    ASSERT_TRUE(save(file, "seed").wasOk());
    // Each process cycles through: save n, save n + 1, delete its save n - 2 (two steps back), move
    // the last entry to the front. What stays is every save of step 4k + 1 and the seed; a write
    // that put back an older list would bring a deleted entry back or drop a saved one.
    constexpr int processes = 3, steps = 100;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            for (int n = 0; n < steps; ++n)
            {
                juce::Result result = juce::Result::ok();
                switch (n % 4)
                {
                case 0:
                case 1: result = save(file, nameOf(p, n)); break;
                case 2: result = remove(file, nameOf(p, n - 2)); break;
                default: result = moveLastToFront(file); break;
                }
                if (result.failed())
                    ::_exit(childFailed);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (const auto child : children)
        EXPECT_TRUE(exitedCleanly(child));

    std::vector<std::string> expected{"seed"};
    for (int p = 0; p < processes; ++p)
        for (int n = 1; n < steps; n += 4)
            expected.push_back(nameOf(p, n));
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
