// The cross-process writer lock of a data file, and the clean-up of killed writers' temporaries.
#include "platform/files/FileLock.h"

#include "platform/files/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace files
{
namespace
{

std::string lockFailure(const std::string& lockPath, int error)
{
    return "Cannot lock " + lockPath + ": " + std::strerror(error);
}

/** Takes the lock of an open lock file. flock has no timed form, so the wait retries without
    blocking; between attempts it sleeps until a holder closes the lock file (inotify), so that a
    waiter tries again the moment a writer finishes. The sleep is cut short every few milliseconds for
    file systems where closes in other processes are not seen.
    flock hands the lock to no waiter in particular: whoever asks first after a release gets it, so on
    a busy machine a waiter can lose it again and again to writers that change the file one after the
    other. Such a waiter waits on: the wait gives up only when one holder has kept the lock for
    `timeout`, counted from the last time it changed hands (every writer sets the lock file's times on
    taking it, which the watch sees), or from the start of the wait when no change of hands is seen.
    Returns 0 once locked, timedOut when a holder kept it for `timeout`, else the error of the failed
    attempt. */
constexpr int timedOut = -1;

/** Reads every event the watch of the lock file holds; true when one says a writer took the lock. */
bool lockChangedHands(int notify)
{
    alignas(inotify_event) char buffer[4096];
    bool changedHands = false;
    for (ssize_t n; (n = ::read(notify, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            changedHands = changedHands || (event->mask & IN_ATTRIB) != 0;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    return changedHands;
}

int waitForLock(int fd, const std::string& lockPath, std::chrono::milliseconds timeout)
{
    int notify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (notify >= 0 &&
        ::inotify_add_watch(notify, lockPath.c_str(), IN_ATTRIB | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0)
    {
        ::close(notify);
        notify = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int result = timedOut;
    for (;;)
    {
        // The first attempt after the watch is set catches a release that came before it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        {
            result = 0;
            break;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
        {
            result = errno;
            break;
        }
        // The changes of hands since the last look count before the deadline does: a waiter that the
        // machine kept from running for a while finds the ones that came meanwhile.
        if (notify >= 0 && lockChangedHands(notify))
            deadline = std::chrono::steady_clock::now() + timeout;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        const auto pause = std::min(left, std::chrono::milliseconds(notify >= 0 ? 5 : 1));
        if (notify < 0)
        {
            std::this_thread::sleep_for(pause);
            continue;
        }
        pollfd events{notify, POLLIN, 0};
        (void)::poll(&events, 1, int(pause.count()));
    }
    if (notify >= 0)
        ::close(notify);
    return result;
}

/** Tells the writers waiting for the lock that it changed hands (see waitForLock): the lock file's
    times are set to now, which leaves what it holds as it is. */
void announceNewHolder(int fd)
{
    (void)::futimens(fd, nullptr);
}

} // namespace

std::string lockPathFor(const std::string& path)
{
    return path + ".lock";
}

ExclusiveFileLock::ExclusiveFileLock(const std::string& path, std::chrono::milliseconds timeout)
{
    const auto lockPath = lockPathFor(path);
    // A lock taken on a named pipe or a device would keep out no other writer, and opening one could
    // wait or act on the device: only a regular lock file is used. A link in its place is never
    // followed, so that taking the lock makes no file wherever the link leads.
    auto opened = openRegularFile(lockPath, O_RDWR | O_CREAT | O_NOFOLLOW, 0644);
    if (!opened.handle.isOpen())
    {
        const auto why = opened.missing ? "the folder of " + lockPath + " does not exist" : opened.message;
        mMessage = "Cannot use the lock file: " + why + "; nothing was changed";
        return;
    }
    const int fd = opened.handle.release();
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
    {
        announceNewHolder(fd);
        mFd = fd;
        return;
    }
    const int error = errno != EWOULDBLOCK && errno != EINTR ? errno : waitForLock(fd, lockPath, timeout);
    if (error == 0)
    {
        announceNewHolder(fd);
        mFd = fd;
        return;
    }
    ::close(fd);
    if (error != timedOut)
    {
        mMessage = lockFailure(lockPath, error);
        return;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", double(timeout.count()) / 1000.0);
    mMessage = "Another program is changing " + path + " and has kept it locked for " + seconds +
               " s; nothing was changed";
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    if (mFd >= 0)
        ::close(mFd);
}

void removeStaleTemporaries(const std::string& folderPath, const std::string& fileName)
{
    const auto prefix = temporaryNamePrefix(fileName);
    constexpr std::size_t uniqueChars = 6;
    DIR* dir = ::opendir(folderPath.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name.size() == prefix.size() + uniqueChars && name.compare(0, prefix.size(), prefix) == 0)
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
    }
    ::closedir(dir);
}

} // namespace files
