// Something other than a regular file in the place of one of the plug-in's files (a named pipe, a
// folder, a link to the zero device), for the tests that such a thing is refused at once and left as
// it is; and a watchdog that fails a call which waits on a named pipe, told so by the kernel. A reader
// held in open() or read() on a named pipe is freed by the watchdog (it opens the pipe's other end and
// closes it again), so a test of code that waits on the pipe fails instead of hanging the suite.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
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

/** Where a thread of this process sleeps on a named pipe, from the kernel's word on it: the function
    it waits in (/proc/self/task/<tid>/wchan) is the open of a named pipe, which waits for the other
    end, or a read or write of a pipe whose descriptor (the first argument of the system call it is
    in, /proc/self/task/<tid>/syscall) leads to a named pipe rather than an anonymous one. Empty when
    it is not held on one. */
inline std::string heldOnANamedPipe(pid_t thread)
{
    const auto task = "/proc/self/task/" + std::to_string(thread);
    std::string where(128, '\0');
    {
        const int fd = ::open((task + "/wchan").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return {};
        const auto n = ::read(fd, where.data(), where.size());
        ::close(fd);
        where.resize(n > 0 ? std::size_t(n) : 0);
    }
    if (where == "wait_for_partner")
        return "opening a named pipe (" + where + ")";
    if (where.find("pipe") == std::string::npos)
        return {};
    long number = -1;
    unsigned long long descriptor = 0;
    if (FILE* call = std::fopen((task + "/syscall").c_str(), "re"))
    {
        if (std::fscanf(call, "%ld %llx", &number, &descriptor) != 2)
            number = -1;
        std::fclose(call);
    }
    // Older kernels wait for the other end of a named pipe in pipe_wait, called from open.
    if (number == SYS_open || number == SYS_openat || number == SYS_openat2)
        return "opening a named pipe (" + where + ")";
    std::error_code error;
    const auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error);
    if (number < 0 || error || target.string().rfind("pipe:", 0) == 0)
        return {};
    return "in " + where + " on " + target.string();
}

/** Runs work on this thread, which must never wait on a named pipe: true when it returned without
    doing so. A watchdog asks the kernel where each other thread of the process sleeps, and the test
    fails the moment one is held on a named pipe (heldOnANamedPipe); from then on the named pipes
    among `pipes` are opened at both ends and closed again every 20 ms, which lets a call held in
    open() or read() on one of them go on, until work returns. Work may take as long as a busy
    machine makes it (measuring FFT plans, loading fonts): only a wait on a pipe fails. A call that
    never returns without waiting on a pipe (endless reading from a device) is ended by the time limit
    that ctest sets for the tests of non-regular files (tests/CMakeLists.txt). */
inline bool returnsWithoutWaitingOnAPipe(const std::function<void()>& work,
                                         const std::vector<std::filesystem::path>& pipes = {})
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::string held;
    std::thread watchdog([&] {
        const pid_t self = ::gettid();
        std::unique_lock lock(mutex);
        while (!finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; }))
        {
            if (held.empty())
            {
                std::error_code error;
                for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
                {
                    const pid_t thread = pid_t(std::atoi(entry.path().filename().c_str()));
                    if (thread != self && held.empty())
                        held = heldOnANamedPipe(thread);
                }
                if (held.empty())
                    continue;
            }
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
        }
    });
    work();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    EXPECT_EQ(held, "") << "the call waited on a named pipe";
    return held.empty();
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
