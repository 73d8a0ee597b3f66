// Regular files only: the checked open, whole-file reading and atomic replacement.
#include "platform/files/RegularFile.h"

#include "platform/NeverDestroyed.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace files
{

FileHandle::~FileHandle()
{
    if (mFd >= 0)
        ::close(mFd);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other)
    {
        if (mFd >= 0)
            ::close(mFd);
        mFd = other.release();
    }
    return *this;
}

int FileHandle::release() noexcept
{
    const int fd = mFd;
    mFd = -1;
    return fd;
}

namespace
{

std::string kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "something else";
}

std::string notRegularClause(const std::string& path, mode_t mode)
{
    return path + " is " + kindOf(mode) + ", not a regular file";
}

std::string errorText(int error)
{
    return std::strerror(error);
}

OpenResult refused(const std::string& path, mode_t mode)
{
    OpenResult result;
    result.notRegular = true;
    result.message = notRegularClause(path, mode);
    return result;
}

OpenResult failedToOpen(const std::string& path, int error)
{
    OpenResult result;
    if (error == ENOENT || error == ENOTDIR)
        result.missing = true;
    else
        result.message = path + " cannot be opened: " + errorText(error);
    return result;
}

WriteResult writeFailure(const std::string& message)
{
    return {false, message};
}

bool writeFully(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

/** Flushes a folder's entries, so that a rename inside it survives a power loss. */
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

/** Where a linked file really lies (one level of link, taken beside the link when relative), so that
    replacing it keeps the link a link; any other path as it is. */
std::string linkedTarget(const std::string& path)
{
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    std::string target(std::size_t(PATH_MAX), '\0');
    const auto n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || std::size_t(n) >= target.size())
        return path;
    target.resize(std::size_t(n));
    if (target.front() == '/')
        return target;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
}

// The tests' hook between the look at a file's place and its replacement. Never destroyed: a file may
// still be saved while the exit handlers run.
struct PlaceLookedAtHook
{
    std::atomic<bool> set{false};
    std::mutex mutex;
    std::function<void(const std::string&)> hook;
};
PlaceLookedAtHook& placeLookedAtHook()
{
    static NeverDestroyed<PlaceLookedAtHook> hook;
    return hook.get();
}

void runPlaceLookedAtHook(const std::string& path)
{
    auto& h = placeLookedAtHook();
    if (!h.set.load())
        return;
    const std::lock_guard<std::mutex> lock(h.mutex);
    if (h.hook)
        h.hook(path);
}

// Whether a file already looked at (info) is read-only: no write permission bit, or not writable by
// this process. followLinks false: the place is asked as it stands, never through a link, so that a
// link made there since the look is not resolved (a link itself is writable; the rename replaces it).
bool isReadOnly(const std::string& path, const struct stat& info, bool followLinks = true)
{
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
           ::faccessat(AT_FDCWD, path.c_str(), W_OK, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0;
}

std::string parentOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

OpenResult openRegularFile(const std::string& path, int accessFlags, mode_t createMode)
{
    // The look before the open: some devices act on being opened (a watchdog starts, a tape
    // rewinds, a terminal hangs up), so anything but a regular file is refused unopened.
    struct stat info{};
    const bool found = ::stat(path.c_str(), &info) == 0;
    const int statError = errno;
    if (found && !S_ISREG(info.st_mode))
        return refused(path, info.st_mode);
    // A link that is not to be followed is refused whether or not it leads anywhere.
    if ((accessFlags & O_NOFOLLOW) != 0 && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
    {
        OpenResult result;
        result.notRegular = true;
        result.message = path + " is a symbolic link, not a regular file";
        return result;
    }
    if (!found && (statError != ENOENT || (accessFlags & O_CREAT) == 0))
        return failedToOpen(path, statError);

    const int fd = ::open(path.c_str(), accessFlags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, createMode);
    if (fd < 0)
        return failedToOpen(path, errno);
    FileHandle handle(fd);
    if (::fstat(fd, &info) != 0)
        return failedToOpen(path, errno);
    if (!S_ISREG(info.st_mode))
        return refused(path, info.st_mode);
    // A regular file is read and written as usual from here on.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return failedToOpen(path, errno);
    OpenResult result;
    result.handle = std::move(handle);
    return result;
}

bool isRegularFile(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

ReadResult readWholeFile(const std::string& path, std::size_t maxBytes, Links links)
{
    ReadResult result;
    auto opened = openRegularFile(path, O_RDONLY | (links == Links::refuse ? O_NOFOLLOW : 0));
    if (!opened.handle.isOpen())
    {
        result.status = opened.missing ? ReadStatus::missing : ReadStatus::unreadable;
        result.message = std::move(opened.message);
        return result;
    }
    const int fd = opened.handle.get();
    struct stat info{};
    if (::fstat(fd, &info) != 0)
    {
        result.status = ReadStatus::unreadable;
        result.message = path + " cannot be read: " + errorText(errno);
        return result;
    }
    if (std::uintmax_t(info.st_size) > maxBytes)
    {
        result.status = ReadStatus::tooLarge;
        result.message = path + " is larger than " + std::to_string(maxBytes) + " bytes";
        return result;
    }
    // One read of the size the file has, and one more byte to see whether it grew meanwhile. Files
    // of the system's own (/proc, /sys) give a size of 0 or a page whatever they hold: the buffer
    // grows as they are read.
    const auto limit = std::min<std::uintmax_t>(maxBytes, std::numeric_limits<std::size_t>::max() - 1);
    result.bytes.resize(std::size_t(std::min<std::uintmax_t>(std::uintmax_t(info.st_size) + 1, limit + 1)));
    std::size_t done = 0;
    int error = 0;
    for (;;)
    {
        const auto n = ::read(fd, result.bytes.data() + done, result.bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            error = n < 0 ? errno : 0;
            break;
        }
        done += std::size_t(n);
        if (done > limit)
            break;
        if (done == result.bytes.size())
            result.bytes.resize(std::size_t(std::min<std::uintmax_t>(std::max<std::size_t>(done * 2, 4096), limit + 1)));
    }
    result.status = error != 0 ? ReadStatus::unreadable : done > limit ? ReadStatus::tooLarge : ReadStatus::read;
    if (result.status == ReadStatus::read)
        result.bytes.resize(done);
    else
    {
        result.bytes.clear();
        result.message = error != 0 ? path + " cannot be read: " + errorText(error)
                                    : path + " is larger than " + std::to_string(maxBytes) + " bytes";
    }
    return result;
}

bool isReadOnly(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && isReadOnly(path, info);
}

void setPlaceLookedAtHookForTests(std::function<void(const std::string&)> hook)
{
    auto& h = placeLookedAtHook();
    const std::lock_guard<std::mutex> lock(h.mutex);
    h.set = bool(hook);
    h.hook = std::move(hook);
}

std::string temporaryNamePrefix(const std::string& fileName)
{
    return "." + fileName + ".";
}

WriteResult makeFolders(const std::string& folder)
{
    // Each level is made on its own and one that already exists is taken as made, so that another
    // process making the same levels in between is no failure (a recursive make fails when a level
    // appears between its check and its mkdir).
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::error_code ignored;
    if (error && !std::filesystem::is_directory(folder, ignored))
        return writeFailure("Cannot create the folder " + folder + ": " + error.message());
    return {true, {}};
}

WriteResult writeWholeFileAtomically(const std::string& target, const std::string& bytes, Creation creation)
{
    // Where links are refused, the file's place is looked at once, without following anything, and
    // the new file is renamed into that same place, which is never resolved: rename replaces whatever
    // stands there by then, a link made since among them, without following it, so that nothing
    // outside the path's own folder is written. Elsewhere a linked file is replaced where it really
    // lies, so the link stays a link.
    const bool inItsFolder = creation == Creation::fileInItsFolder;
    struct stat info{};
    std::string path = target;
    bool exists = false;
    if (inItsFolder)
    {
        exists = ::lstat(target.c_str(), &info) == 0;
        if (exists && S_ISLNK(info.st_mode))
            return writeFailure("The file " + target + " is a symbolic link, not a regular file");
    }
    else
    {
        path = linkedTarget(target);
        exists = ::stat(path.c_str(), &info) == 0;
    }
    runPlaceLookedAtHook(target);
    // The rename would put the new file in the place of a pipe or a device as readily as in that of
    // a file; anything but a regular file stays as it is.
    if (exists && !S_ISREG(info.st_mode))
        return writeFailure("The file " + notRegularClause(path, info.st_mode));
    if (exists && isReadOnly(path, info, !inItsFolder))
        return writeFailure("The file " + path + " is read-only");
    const auto folder = parentOf(path);
    if (inItsFolder)
    {
        struct stat folderInfo{};
        if (::stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode))
            return writeFailure("Cannot write " + path + ": its folder does not exist");
    }
    else if (auto made = makeFolders(folder); !made.ok)
        return made;

    // The temporary file lies beside the target, so the rename stays on one file system. mkostemp
    // makes a new file of its own (O_EXCL), so nothing that stands in the folder can hold it.
    const auto slash = path.rfind('/');
    const auto fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    auto pattern = folder + "/" + temporaryNamePrefix(fileName) + "XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return writeFailure("Cannot write beside " + path + ": " + errorText(errno));

    bool ok = writeFully(fd, bytes);
    int error = ok ? 0 : errno;
    if (ok && ::fsync(fd) != 0)
    {
        ok = false;
        error = errno;
    }
    // A new file gets the usual permissions instead of mkstemp's owner-only ones; an existing
    // file keeps its own.
    const mode_t mode = exists ? (info.st_mode & 07777) : mode_t(0644);
    if (ok && ::fchmod(fd, mode) != 0)
    {
        ok = false;
        error = errno;
    }
    if (::close(fd) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(pattern.c_str(), path.c_str()) != 0)
    {
        ok = false;
        error = errno;
    }
    if (!ok)
    {
        ::unlink(pattern.c_str());
        return writeFailure("Cannot write " + path + ": " + errorText(error));
    }
    syncFolder(folder);
    return {true, {}};
}

} // namespace files
