// The ways a preferences domain can refuse a write, made in a scratch folder for tests that check the
// failure is reported and nothing changes: a named pipe or a folder in place of the domain file, the
// maker's folder read-only, and the domain's lock held by another writer for the whole wait.
#pragma once

#include "platform/files/FileLock.h"
#include "platform/prefs/PrefsDomainFile.h"
#include "platform/prefs/PrefsTestFolder.h"
#include "support/NonRegularFiles.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace prefsfailure
{

enum class Kind
{
    namedPipe,
    folder,
    readOnlyFolder,
    lockHeld,
};

struct Case
{
    Kind kind;
    const char* name;
    /** What the report says of the cause. */
    const char* cause;
};

inline const Case cases[] = {
    {Kind::namedPipe, "named pipe", "is a named pipe, not a regular file"},
    {Kind::folder, "folder", "is a folder, not a regular file"},
    {Kind::readOnlyFolder, "read-only folder", "Permission denied"},
    {Kind::lockHeld, "lock held", "has kept it locked"},
};

/** Permissions bind root only without the capability that overrides them: while one lives, the
    calling thread (the one that writes the preferences) goes without it. Capabilities belong to a
    thread, so the test's other threads keep theirs. */
class ScopedPermissionsBind
{
  public:
    ScopedPermissionsBind()
    {
        if (::geteuid() != 0)
        {
            mBinding = true;
            return;
        }
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &header, mSaved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {mSaved[0], mSaved[1]};
        lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        mBinding = ::syscall(SYS_capset, &header, lowered) == 0;
        mLowered = mBinding;
    }
    ~ScopedPermissionsBind()
    {
        if (!mLowered)
            return;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        ::syscall(SYS_capset, &header, mSaved);
    }
    ScopedPermissionsBind(const ScopedPermissionsBind&) = delete;
    ScopedPermissionsBind& operator=(const ScopedPermissionsBind&) = delete;

    /** Whether write permissions now bind this thread. */
    bool binding() const { return mBinding; }

  private:
    __user_cap_data_struct mSaved[2]{};
    bool mBinding = false;
    bool mLowered = false;
};

/** Makes the domain refuse writes for the object's life, and undoes it when it goes (a pipe or folder
    planted stays: the scratch folder removes it). */
class ScopedStoreFailure
{
  public:
    ScopedStoreFailure(const PrefsTestFolder& scratch, Kind kind, const std::string& applicationId)
        : mFolder(scratch.folder()), mFile(scratch.file(applicationId))
    {
        switch (kind)
        {
        case Kind::namedPipe:
            nonregular::plant(mFile, nonregular::Kind::namedPipe);
            break;
        case Kind::folder:
            nonregular::plant(mFile, nonregular::Kind::folder);
            break;
        case Kind::readOnlyFolder:
            ::chmod(mFolder.c_str(), 0500);
            mReadOnly = true;
            mPermissions.emplace();
            break;
        case Kind::lockHeld:
            mHolder = std::make_unique<files::ExclusiveFileLock>(mFile.string());
            break;
        }
    }
    ~ScopedStoreFailure()
    {
        mHolder.reset();
        mPermissions.reset();
        if (mReadOnly)
            ::chmod(mFolder.c_str(), 0700);
    }
    ScopedStoreFailure(const ScopedStoreFailure&) = delete;
    ScopedStoreFailure& operator=(const ScopedStoreFailure&) = delete;

    /** Whether writes of the domain are refused now; false only where the test cannot make the case
        (root without the means to drop its override of permissions). */
    bool made() const
    {
        if (mPermissions)
            return mPermissions->binding();
        return mHolder == nullptr || mHolder->locked();
    }
    /** Lets the lock go early (the lock-held case): later writes go through again. */
    void releaseLock() { mHolder.reset(); }

    const std::filesystem::path& file() const { return mFile; }

  private:
    std::filesystem::path mFolder;
    std::filesystem::path mFile;
    bool mReadOnly = false;
    std::optional<ScopedPermissionsBind> mPermissions;
    std::unique_ptr<files::ExclusiveFileLock> mHolder;
};

/** The names in the maker's folder but the lock files, which a writer makes empty and leaves: the
    files a write could have added. */
inline std::vector<std::string> dataNames(const PrefsTestFolder& scratch)
{
    auto names = scratch.names();
    std::erase_if(names, [](const std::string& name) { return name.ends_with(".lock"); });
    return names;
}

/** What lies at a path now, to compare before and after: the bytes of a regular file, else its kind. */
inline std::string snapshot(const std::filesystem::path& path)
{
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (error || status.type() == std::filesystem::file_type::not_found)
        return "(missing)";
    if (status.type() == std::filesystem::file_type::regular)
        return PrefsTestFolder::readBytes(path);
    if (status.type() == std::filesystem::file_type::directory)
        return std::filesystem::is_empty(path, error) ? "(empty folder)" : "(folder with entries)";
    if (status.type() == std::filesystem::file_type::fifo)
        return "(named pipe)";
    return "(other)";
}

} // namespace prefsfailure
