#include "platform/files/FileLock.h"

#include "support/NonRegularFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace
{
struct ScratchFolder
{
    ScratchFolder()
        : path(std::filesystem::temp_directory_path() / ("quandrel-lock-test-" + juce::Uuid().toString().toStdString()))
    {
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};
} // namespace

TEST(FileLock, OneHolderAtATimeAndFreeAgainWhenItGoes)
{
    ScratchFolder scratch;
    const auto data = (scratch.path / "data.json").string();
    EXPECT_EQ(files::lockPathFor(data), data + ".lock");
    {
        const files::ExclusiveFileLock first(data);
        ASSERT_TRUE(first.locked()) << first.result().getErrorMessage();
        EXPECT_TRUE(std::filesystem::exists(data + ".lock"));
        // A second open of the lock file, in this process as in any other, is kept out.
        const files::ExclusiveFileLock second(data, std::chrono::milliseconds(0));
        EXPECT_FALSE(second.locked());
        EXPECT_TRUE(second.result().getErrorMessage().contains("locked"));
        // A lock of another file is unaffected.
        EXPECT_TRUE(files::ExclusiveFileLock((scratch.path / "other.json").string()).locked());
    }
    EXPECT_TRUE(files::ExclusiveFileLock(data, std::chrono::milliseconds(0)).locked());
    EXPECT_FALSE(std::filesystem::exists(data)) << "taking the lock creates only the lock file";
}

TEST(FileLock, LockFileThatCannotBeOpenedIsAFailureNamingIt)
{
    ScratchFolder scratch;
    const auto data = (scratch.path / "missing" / "data.json").string();
    const files::ExclusiveFileLock lock(data);
    EXPECT_FALSE(lock.locked());
    EXPECT_TRUE(lock.result().getErrorMessage().contains(files::lockPathFor(data)));
}

TEST(FileLock, OnlyTheTemporariesOfTheFileAreRemoved)
{
    ScratchFolder scratch;
    struct Case
    {
        const char* name;
        bool stale;
    };
    const Case cases[] = {
        {".data.json.Ab12Zq", true},  {".data.json.Ab12Z", false}, {".data.json.Ab12Zq7", false},
        {".other.json.Ab12Zq", false}, {"data.json", false},        {"data.json.lock", false},
    };
    for (const auto& c : cases)
        std::ofstream(scratch.path / c.name) << "x";
    files::removeStaleTemporaries(scratch.path.string(), "data.json");
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(scratch.path / c.name), !c.stale) << c.name;
}

TEST(FileLockNonRegularFiles, ALockFileThatIsNoRegularFileIsRefusedAtOnce)
{
    for (const auto& c : nonregular::cases)
    {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const auto data = (scratch.path / "data.json").string();
        const std::filesystem::path lockFile = files::lockPathFor(data);
        nonregular::plant(lockFile, c.kind);
        std::optional<files::ExclusiveFileLock> lock;
        nonregular::returnsWithin([&] { lock.emplace(data); }, {lockFile});
        EXPECT_FALSE(lock->locked());
        EXPECT_EQ(lock->result().getErrorMessage().toStdString(), "Cannot use the lock file: " + lockFile.string() +
                                                                      " is " + c.kindText +
                                                                      ", not a regular file; nothing was changed");
        EXPECT_TRUE(nonregular::intact(lockFile, c.kind));
        EXPECT_FALSE(std::filesystem::exists(data));
    }
}
