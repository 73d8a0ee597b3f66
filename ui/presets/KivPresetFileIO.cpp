// Whole-file access for the preset files: reading, the written text form and atomic replacement.
#include "ui/presets/KivPresetFileIO.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

KivPresetFileIO::ReadResult KivPresetFileIO::readAll(const juce::File& file)
{
    ReadResult result;
    const auto path = file.getFullPathName().toStdString();
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
    {
        result.status = errno == ENOENT || errno == ENOTDIR ? ReadStatus::missing : ReadStatus::unreadable;
        return result;
    }
    if (!S_ISREG(info.st_mode))
    {
        result.status = ReadStatus::unreadable;
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        result.status = ReadStatus::unreadable;
        return result;
    }
    result.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    result.status = in.bad() ? ReadStatus::unreadable : ReadStatus::read;
    if (result.status != ReadStatus::read)
        result.bytes.clear();
    return result;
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
