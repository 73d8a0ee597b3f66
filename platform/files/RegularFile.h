// Opening, reading and replacing the plug-in's own files (presets, preferences and their lock files,
// the FFT plan cache, fonts, support files, the system facts of the diagnostics report) only as regular
// files. A named pipe in a file's place would hold open() until some writer came, a device would give
// endless bytes or act on the open itself, a folder none: each is refused at once with a message that
// names it, nothing is read from it and nothing is written in its place. No framework here, so the
// vector library and the text layer use it as well as the rest.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <string>

namespace files
{

/** An open file descriptor, closed when the object goes. */
class FileHandle
{
public:
    FileHandle() = default;
    explicit FileHandle(int fd) noexcept : mFd(fd) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept : mFd(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int get() const noexcept { return mFd; }
    bool isOpen() const noexcept { return mFd >= 0; }
    /** Hands the descriptor over to the caller, who closes it. */
    int release() noexcept;

private:
    int mFd = -1;
};

struct OpenResult
{
    /** Open on a regular file, else closed. */
    FileHandle handle;
    /** Nothing lies at the path (or a folder on the way to it is missing). */
    bool missing = false;
    /** Something other than a regular file lies at the path: a named pipe, a device, a folder, a
        socket. It was refused without being read or written. */
    bool notRegular = false;
    /** Why the file is not open, as a clause that starts with the path ("/x/y.json is a named pipe,
        not a regular file"); empty when it is open or simply missing. */
    std::string message;
};

/** Opens the file at `path` (following links, unless `accessFlags` holds O_NOFOLLOW: then a link in
    its place is refused) only when it is a regular file. `accessFlags` is O_RDONLY, O_WRONLY or
    O_RDWR, with O_CREAT to create a missing file with `createMode`. The path
    is looked at first, so that a device that acts on being opened is never opened; the open itself
    never waits (O_NONBLOCK: a named pipe swapped in after the look cannot hold it); the kind is then
    checked again on the open descriptor, so what is used is what was checked. Reads and writes of
    the handle returned block as usual. */
OpenResult openRegularFile(const std::string& path, int accessFlags, mode_t createMode = 0644);

/** Whether a regular file lies at the path (following links). */
bool isRegularFile(const std::string& path);

enum class ReadStatus
{
    missing,    ///< no file at the path
    read,       ///< bytes holds the whole file
    unreadable, ///< the path holds something else than a regular file (a named pipe, a device, a
                ///< folder), or the file could not be read (no permission, an I/O error)
    tooLarge,   ///< a regular file larger than the limit given; nothing was read
};

struct ReadResult
{
    ReadStatus status = ReadStatus::missing;
    std::string bytes;
    /** Why the file was not read, as a clause that starts with the path; empty when it was read or
        is missing. */
    std::string message;
};

/** Whether a symbolic link in a file's place is followed to the file it leads to, or refused as
    something else than a regular file. */
enum class Links
{
    follow,
    refuse
};

/** Reads the whole regular file at `path` as bytes in one go, without any text conversion. A file
    of more than maxBytes bytes is not read. */
ReadResult readWholeFile(const std::string& path, std::size_t maxBytes = std::numeric_limits<std::size_t>::max(),
                         Links links = Links::follow);

struct WriteResult
{
    bool ok = false;
    /** Why the write failed, a sentence that names the file; empty when it succeeded. */
    std::string message;
};

/** What writeWholeFileAtomically may make besides replacing an existing file. */
enum class Creation
{
    /** A missing file, and its missing parent folders, wherever the path leads: a link that leads to
        a missing file makes that file. */
    fileAndFolders,
    /** The file at the path itself only, in a folder that exists: no folder is made, and a link in
        the file's place is left as it is and refused, so that nothing outside the path's own folder
        is written. The place is never resolved: a link made there after the call has looked at it
        is replaced by the new file, not followed. */
    fileInItsFolder
};

/** Replaces the file at `path` with the bytes as a whole: writes a temporary file beside it (named by
    temporaryNamePrefix and six more characters), flushes it to the disk, renames it over the target
    and flushes the folder, so that a reader sees either the old or the new file, a failed write
    leaves the old one, and the new file is on the disk when the call returns. A linked file is
    replaced where it really lies; what else may be made is `creation`'s. The target must be missing
    or a regular file: anything else in its place (a named pipe, a device, a folder) is left as it is
    and the call fails before it writes anything, as it does for a read-only file. */
WriteResult writeWholeFileAtomically(const std::string& path, const std::string& bytes,
                                     Creation creation = Creation::fileAndFolders);

/** For tests: called by writeWholeFileAtomically with the path it was given right after its one look
    at what lies in the file's place, before anything else it checks, resolves or writes, so that a
    test can put something else in that place meanwhile, as another process might. Empty: none. The
    hook must not replace files itself. */
void setPlaceLookedAtHookForTests(std::function<void(const std::string& path)> hook);

/** Whether an existing file is read-only: no write permission bit set, or not writable by this
    process. A missing file is not. The bits count even where the process could write anyway (as
    root), and a rename over the file would ignore them. */
bool isReadOnly(const std::string& path);

/** Makes a folder and every missing folder above it. Other processes making the same folders at the
    same moment are no failure: a folder that exists when this returns serves as well. */
WriteResult makeFolders(const std::string& folder);

/** The start of the names of the temporary files that writeWholeFileAtomically makes for a file name. */
std::string temporaryNamePrefix(const std::string& fileName);

} // namespace files
