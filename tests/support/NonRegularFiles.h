// Something other than a regular file in the place of one of the plug-in's files (a named pipe, a
// folder, a link to the zero device), for the tests that such a thing is refused at once and left as
// it is; and a watchdog that fails a call which does not return in time. A reader held in open() or
// read() on a named pipe is freed by the watchdog (it opens the pipe's other end and closes it
// again), so a test of code that waits on the pipe fails instead of hanging the suite.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nonregular
{

enum class Kind
{
    namedPipe,
    folder,
    deviceLink, ///< a symbolic link to the zero device, for files that must lie at a fixed path
};

/** The zero device the links lead to. A writer that wrongly replaced what a link leads to would put a
    file in place of the device; /dev/zero itself is out of an ordinary user's reach, but not of root's
    (tests run as root in the containers), so root gets a node of the same device of its own, in a
    folder of the process's own that goes with the process. */
inline const std::filesystem::path& zeroDevice()
{
    struct PrivateNode
    {
        PrivateNode()
        {
            if (::geteuid() != 0)
                return;
            auto pattern = (std::filesystem::temp_directory_path() / "quandrel-zero-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr)
                return;
            folder = pattern;
            const auto node = folder / "zero";
            if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 5)) == 0)
                path = node;
        }
        ~PrivateNode()
        {
            std::error_code error;
            if (!folder.empty() && ::getpid() == owner)
                std::filesystem::remove_all(folder, error);
        }
        std::filesystem::path folder;
        std::filesystem::path path = "/dev/zero";
        pid_t owner = ::getpid();
    };
    static const PrivateNode node;
    if (::geteuid() == 0 && node.path == "/dev/zero")
    {
        ADD_FAILURE() << "no private zero device could be made: the link case is left out";
        static const std::filesystem::path none;
        return none;
    }
    return node.path;
}

struct Case
{
    Kind kind;
    const char* name;
    /** How the refusal names the kind. */
    const char* kindText;
};

inline const Case cases[] = {
    {Kind::namedPipe, "named pipe", "a named pipe"},
    {Kind::folder, "folder", "a folder"},
    {Kind::deviceLink, "link to the zero device", "a character device"},
};

/** Puts the kind at path, making the folders above it and removing what lay there before. */
inline void plant(const std::filesystem::path& path, Kind kind)
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::filesystem::remove_all(path, error);
    switch (kind)
    {
    case Kind::namedPipe:
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
        break;
    case Kind::folder:
        ASSERT_TRUE(std::filesystem::create_directory(path)) << path;
        break;
    case Kind::deviceLink:
        ASSERT_FALSE(zeroDevice().empty());
        std::filesystem::create_symlink(zeroDevice(), path, error);
        ASSERT_FALSE(error) << path << ": " << error.message();
        break;
    }
}

/** Whether path still holds just what plant put there: the pipe a pipe, the folder an empty folder,
    the link a link to the zero device, which is still that character device. */
inline bool intact(const std::filesystem::path& path, Kind kind)
{
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (error)
        return false;
    switch (kind)
    {
    case Kind::namedPipe:
        return status.type() == std::filesystem::file_type::fifo;
    case Kind::folder:
        return status.type() == std::filesystem::file_type::directory && std::filesystem::is_empty(path, error);
    case Kind::deviceLink:
    {
        struct stat device{};
        return status.type() == std::filesystem::file_type::symlink &&
               std::filesystem::read_symlink(path, error) == zeroDevice() &&
               ::stat(zeroDevice().c_str(), &device) == 0 && S_ISCHR(device.st_mode) &&
               device.st_rdev == ::makedev(1, 5);
    }
    }
    return false;
}

/** How long a call that must not wait may take on a busy machine. */
inline constexpr std::chrono::seconds returnLimit{10};

/** Runs work on this thread; true when it returned within `limit`. Otherwise the test fails, and from
    then on the named pipes among `pipes` are opened at both ends and closed again every 20 ms, which
    lets a call held in open() or read() on one of them go on, until work returns. A call that still
    does not return (endless reading from a device) ends the process after three times the limit. */
inline bool returnsWithin(const std::function<void()>& work, const std::vector<std::filesystem::path>& pipes = {},
                          std::chrono::milliseconds limit = returnLimit)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::atomic<bool> late{false};
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (finished.wait_for(lock, limit, [&] { return done; }))
            return;
        late = true;
        const auto giveUp = std::chrono::steady_clock::now() + 2 * limit;
        while (!finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; }))
        {
            for (const auto& pipe : pipes)
                for (const int flags : {O_WRONLY | O_NONBLOCK, O_RDONLY | O_NONBLOCK})
                {
                    struct stat info{};
                    if (::lstat(pipe.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode))
                        continue;
                    const int fd = ::open(pipe.c_str(), flags);
                    if (fd >= 0)
                        ::close(fd);
                }
            if (std::chrono::steady_clock::now() > giveUp)
            {
                std::fprintf(stderr, "a call held on a non-regular file did not return: ending the test process\n");
                std::_Exit(1);
            }
        }
    });
    work();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    EXPECT_FALSE(late.load()) << "the call did not return within " << limit.count() << " ms";
    return !late.load();
}

/** A fresh scratch folder under the temporary folder, removed with its content when the object goes. */
class ScratchFolder
{
public:
    explicit ScratchFolder(const std::string& name)
    {
        auto pattern = (std::filesystem::temp_directory_path() / ("quandrel-" + name + "-XXXXXX")).string();
        mPath = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(mPath, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return mPath; }

    /** The names in a folder below it (or in it), sorted. */
    std::vector<std::string> names(const std::filesystem::path& folder) const
    {
        std::vector<std::string> out;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::filesystem::path mPath;
};

} // namespace nonregular
