#include "platform/files/FileLock.h"

#include "support/NonRegularFiles.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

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
        ASSERT_TRUE(first.locked()) << first.message();
        EXPECT_TRUE(std::filesystem::exists(data + ".lock"));
        // A second open of the lock file, in this process as in any other, is kept out.
        const files::ExclusiveFileLock second(data, std::chrono::milliseconds(0));
        EXPECT_FALSE(second.locked());
        EXPECT_NE(second.message().find("locked"), std::string::npos) << second.message();
        // A lock of another file is unaffected.
        EXPECT_TRUE(files::ExclusiveFileLock((scratch.path / "other.json").string()).locked());
    }
    EXPECT_TRUE(files::ExclusiveFileLock(data, std::chrono::milliseconds(0)).locked());
    EXPECT_FALSE(std::filesystem::exists(data)) << "taking the lock creates only the lock file";
}

// Another writer makes change after change while a writer waits, for longer in all than the waiting
// writer's timeout, keeping the lock for a moment each time and taking it again at once, as a writer
// that other writers keep overtaking sees it. Each change starts by setting the lock file's times,
// as every writer does on taking the lock. Nobody kept the lock for the timeout: the waiting writer
// waits on and takes the lock when the changes are done, instead of failing as if one had.
TEST(FileLock, AWriterWaitsThroughChangesMadeOneAfterTheOtherAndTakesTheLockAfterThem)
{
    ScratchFolder scratch;
    const auto data = (scratch.path / "data.json").string();
    constexpr auto timeout = std::chrono::milliseconds(1000);
    constexpr int changes = 60;
    constexpr auto hold = std::chrono::milliseconds(50);
    std::atomic<int> made{0};
    std::thread other([&] {
        const int fd = ::open(files::lockPathFor(data).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        for (int change = 0; change < changes; ++change)
        {
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
            ASSERT_EQ(::futimens(fd, nullptr), 0);
            ++made;
            std::this_thread::sleep_for(hold);
            ASSERT_EQ(::flock(fd, LOCK_UN), 0);
        }
        ::close(fd);
    });
    while (made.load() == 0)
        std::this_thread::yield();
    {
        const files::ExclusiveFileLock waiting(data, timeout);
        EXPECT_TRUE(waiting.locked()) << waiting.message() << " (after " << made.load() << " of "
                                      << changes << " changes)";
    }
    other.join();
    EXPECT_EQ(made.load(), changes);
}

TEST(FileLock, LockFileThatCannotBeOpenedIsAFailureNamingIt)
{
    ScratchFolder scratch;
    const auto data = (scratch.path / "missing" / "data.json").string();
    const files::ExclusiveFileLock lock(data);
    EXPECT_FALSE(lock.locked());
    EXPECT_NE(lock.message().find(files::lockPathFor(data)), std::string::npos) << lock.message();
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
        nonregular::returnsWithoutWaitingOnAPipe([&] { lock.emplace(data); }, {lockFile});
        EXPECT_FALSE(lock->locked());
        EXPECT_EQ(lock->message(), "Cannot use the lock file: " + lockFile.string() +
                                                                      " is " + c.kindText +
                                                                      ", not a regular file; nothing was changed");
        EXPECT_TRUE(nonregular::intact(lockFile, c.kind));
        EXPECT_FALSE(std::filesystem::exists(data));
    }
}
