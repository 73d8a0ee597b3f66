// Whole-file reading and atomic replacement.
#include "platform/files/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files
{

ReadResult readAll(const juce::File& file, std::size_t maxBytes)
{
    ReadResult result;
    const auto path = file.getFullPathName().toStdString();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        result.status = errno == ENOENT || errno == ENOTDIR ? ReadStatus::missing : ReadStatus::unreadable;
        return result;
    }
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        result.status = ReadStatus::unreadable;
        return result;
    }
    if (std::uintmax_t(info.st_size) > maxBytes)
    {
        ::close(fd);
        result.status = ReadStatus::tooLarge;
        return result;
    }
    // One read of the size the file has, and one more byte to see whether it grew meanwhile.
    const auto limit = std::min<std::uintmax_t>(maxBytes, std::numeric_limits<std::size_t>::max() - 1);
    result.bytes.resize(std::size_t(info.st_size) + 1);
    std::size_t done = 0;
    bool failed = false;
    for (;;)
    {
        const auto n = ::read(fd, result.bytes.data() + done, result.bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            failed = n < 0;
            break;
        }
        done += std::size_t(n);
        if (done > limit)
            break;
        if (done == result.bytes.size())
            result.bytes.resize(std::size_t(std::min<std::uintmax_t>(done * 2, limit + 1)));
    }
    ::close(fd);
    result.status = failed ? ReadStatus::unreadable : done > limit ? ReadStatus::tooLarge : ReadStatus::read;
    if (result.status == ReadStatus::read)
        result.bytes.resize(done);
    else
        result.bytes.clear();
    return result;
}

bool isReadOnly(const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

namespace
{
juce::Result failure(const juce::String& what, const juce::File& file, int error)
{
    return juce::Result::fail(what + " " + file.getFullPathName() + ": " +
                              juce::String(std::strerror(error)));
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
void syncFolder(const juce::File& folder)
{
    const int fd = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}
} // namespace

std::string temporaryNamePrefix(const std::string& fileName)
{
    return "." + fileName + ".";
}

juce::Result makeFolders(const juce::File& folder)
{
    // Each level is made on its own and one that already exists is taken as made, so that another
    // process making the same levels in between is no failure (a recursive make fails when a level
    // appears between its check and its mkdir).
    std::error_code error;
    std::filesystem::create_directories(folder.getFullPathName().toStdString(), error);
    if (error && !folder.isDirectory())
        return juce::Result::fail("Cannot create the folder " + folder.getFullPathName() + ": " +
                                  juce::String(error.message()));
    return juce::Result::ok();
}

juce::Result replaceAtomically(const juce::File& target, const std::string& bytes)
{
    // A linked file is replaced where it really lies, so the link stays a link.
    const auto file = target.isSymbolicLink() ? target.getLinkedTarget() : target;
    if (isReadOnly(file))
        return juce::Result::fail("The file " + file.getFullPathName() + " is read-only");
    const auto folder = file.getParentDirectory();
    if (const auto made = makeFolders(folder); made.failed())
        return made;

    // The temporary file lies beside the target, so the rename stays on one file system.
    auto pattern = (folder.getFullPathName() + "/").toStdString() +
                   temporaryNamePrefix(file.getFileName().toStdString()) + "XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return failure("Cannot write beside", file, errno);

    bool ok = writeFully(fd, bytes);
    int error = ok ? 0 : errno;
    if (ok && ::fsync(fd) != 0)
    {
        ok = false;
        error = errno;
    }
    // A new file gets the usual permissions instead of mkstemp's owner-only ones; an existing
    // file keeps its own.
    struct stat info
    {
    };
    const auto path = file.getFullPathName().toStdString();
    const mode_t mode = ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : mode_t(0644);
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
        return failure("Cannot write", file, error);
    }
    syncFolder(folder);
    return juce::Result::ok();
}

} // namespace files
