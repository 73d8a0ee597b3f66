// Whole-file access for the preset files: reading, the written text form and atomic replacement.
#include "ui/presets/KivPresetFileIO.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

KivPresetFileIO::ReadResult KivPresetFileIO::readAll(const juce::File& file)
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
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maximumFileBytes)
    {
        ::close(fd);
        result.status = ReadStatus::unreadable;
        return result;
    }
    // One read of the size the file has; a file that grew past the limit meanwhile is refused too.
    result.bytes.resize(size_t(info.st_size) + 1);
    size_t done = 0;
    bool failed = false;
    while (done < result.bytes.size())
    {
        const auto n = ::read(fd, result.bytes.data() + done, result.bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failed = true;
        if (n <= 0)
            break;
        done += size_t(n);
        if (done == result.bytes.size() && done <= size_t(maximumFileBytes))
            result.bytes.resize(std::min(done * 2, size_t(maximumFileBytes) + 1));
    }
    ::close(fd);
    if (failed || done > size_t(maximumFileBytes))
    {
        result.bytes.clear();
        result.status = ReadStatus::unreadable;
        return result;
    }
    result.bytes.resize(done);
    result.status = ReadStatus::read;
    return result;
}

bool KivPresetFileIO::isReadOnly(const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    // The permission bits say what the user wants even where the process could write anyway (root).
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

std::string KivPresetFileIO::toText(const nlohmann::json& document)
{
    const auto text = document.dump(4, ' ', false, nlohmann::json::error_handler_t::strict);
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text)
    {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

namespace
{
juce::Result failure(const juce::String& what, const juce::File& file, int error)
{
    return juce::Result::fail(what + " " + file.getFullPathName() + ": " + juce::String(std::strerror(error)));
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
} // namespace

juce::Result KivPresetFileIO::replaceAtomically(const juce::File& target, const std::string& bytes)
{
    // A linked file is replaced where it really lies, so the link stays a link.
    const auto file = target.isSymbolicLink() ? target.getLinkedTarget() : target;
    // Renaming over a file ignores the file's own permissions: a file made read-only stays as it is.
    if (isReadOnly(file))
        return juce::Result::fail("The file " + file.getFullPathName() + " is read-only");
    const auto folder = file.getParentDirectory();
    if (!folder.isDirectory())
    {
        const auto created = folder.createDirectory();
        if (created.failed())
            return juce::Result::fail("Cannot create the folder " + folder.getFullPathName() + ": " +
                                      created.getErrorMessage());
    }

    // The temporary file lies beside the target, so the rename stays on one file system.
    auto pattern = (folder.getFullPathName() + "/." + file.getFileName() + ".XXXXXX").toStdString();
    const int fd = ::mkstemp(pattern.data());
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
    struct stat info{};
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
    return juce::Result::ok();
}
