/*
 * Turns the environment, the password database and two fixed system paths into an ordered list of
 * folders, and answers lookups from the first one that is a directory. A lookup runs down one
 * chain: supportFile asks supportFolder, which walks supportFolderCandidates, which takes the
 * user's entry from XDG_DATA_HOME or from homeFolder. The only shared state is the override, which
 * replaces the whole list while it is set and is accessed without a lock. homeFolder does not
 * consult it.
 */
#include "platform/support/SupportFolder.h"

#include "platform/NeverDestroyed.h"

#include <cstdlib>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace support
{

namespace
{
// Never destroyed: the editor may still look for its files while the exit handlers run.
std::optional<std::vector<std::filesystem::path>>& overrideFolders()
{
    static NeverDestroyed<std::optional<std::vector<std::filesystem::path>>> folders;
    return folders.get();
}

std::filesystem::path userDataFolder()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return data;
    const std::string home = homeFolder();
    return home.empty() ? std::filesystem::path() : std::filesystem::path(home) / ".local" / "share";
}
} // namespace

std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 with found still null means that the user has no entry. pw_dir points into
    // buffer, so the path is copied into the returned string before buffer goes.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

std::vector<std::filesystem::path> supportFolderCandidates()
{
    // Tests whether an override is set, not whether it has folders: an empty list is returned as
    // it is, and supportFolder then finds nothing.
    if (overrideFolders())
        return *overrideFolders();
    std::vector<std::filesystem::path> folders;
    if (const auto data = userDataFolder(); !data.empty())
        folders.push_back(data / makerFolderName);
    folders.push_back(std::filesystem::path("/usr/local/share") / makerFolderName);
    folders.push_back(std::filesystem::path("/usr/share") / makerFolderName);
    return folders;
}

std::optional<std::filesystem::path> supportFolder()
{
    for (const auto& folder : supportFolderCandidates())
    {
        // With the error_code overload, a folder that cannot be examined counts as absent and the
        // search moves on instead of throwing.
        std::error_code error;
        if (std::filesystem::is_directory(folder, error))
            return folder;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> supportFile(const std::filesystem::path& relative)
{
    if (auto folder = supportFolder())
        return *folder / relative;
    return std::nullopt;
}

// Saves the current override before the body replaces it, and the destructor puts it back, so
// nested objects must end in reverse order of their creation.
ScopedSupportFolders::ScopedSupportFolders(std::vector<std::filesystem::path> folders)
    : mPrevious(overrideFolders())
{
    overrideFolders() = std::move(folders);
}

ScopedSupportFolders::~ScopedSupportFolders()
{
    overrideFolders() = std::move(mPrevious);
}

} // namespace support
