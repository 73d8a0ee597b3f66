// The exclusive lock that serialises the writers of a small data file across processes: an advisory
// lock on "<file>.lock" beside it, given up when one holder keeps it too long instead of hanging the
// caller.
#pragma once

#include <chrono>
#include <string>

namespace files
{

/** How long a writer waits for another process to finish its change of the same file. Changes that
    other writers make one after the other while it waits each get this time anew. */
inline constexpr std::chrono::milliseconds lockTimeout{2000};

/** The lock file that guards a data file: its path with ".lock" appended. */
std::string lockPathFor(const std::string& path);

/** Holds an exclusive advisory lock (flock) on a data file's lock file for its lifetime. The lock
    belongs to the open lock file, so it also keeps out other threads of this process, which open
    the file themselves, and the system drops it when a holder dies, even by SIGKILL. The lock file
    is created when missing and left in place afterwards; the data file's folder must exist. Anything
    but a regular file in the lock file's place (a named pipe, a device, a folder, a symbolic link,
    which is never followed) is refused unopened or unused, and the lock is not held.

    Writers follow one pattern: take the lock, re-read the file, apply their one change to what they
    read, replace the file atomically (replaceAtomically), let the lock go. Readers take no lock,
    because a replacement is a single rename. A writer that takes the lock sets the lock file's
    times, which tells the writers still waiting that the lock changed hands. */
class ExclusiveFileLock
{
public:
    /** Takes the lock of the data file at `path`, waiting while other writers hold it, and gives up
        when one of them has kept it for `timeout` (zero: one attempt). */
    explicit ExclusiveFileLock(const std::string& path, std::chrono::milliseconds timeout = lockTimeout);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    bool locked() const noexcept { return mFd >= 0; }

    /** Why the lock is not held, a sentence that names the file (empty while it is): the lock file
        cannot be opened, the file system refuses locks, or another process kept it for the whole
        timeout. */
    const std::string& message() const noexcept { return mMessage; }

private:
    int mFd = -1;
    std::string mMessage;
};

/** Removes the temporary files that a writer killed before its rename left beside `fileName` in
    the folder. Only a writer holding the file's lock makes such files, so under the lock every one
    of them is stale. */
void removeStaleTemporaries(const std::string& folderPath, const std::string& fileName);

} // namespace files
