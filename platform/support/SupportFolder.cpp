#include "platform/support/SupportFolder.h"

#include <cstdlib>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace support
{

namespace
{
constexpr const char* makerFolderName = "Vantrelle";

std::optional<std::vector<std::filesystem::path>>& overrideFolders()
{
    static std::optional<std::vector<std::filesystem::path>> folders;
    return folders;
}

std::filesystem::path homeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return {};
}

std::filesystem::path userDataFolder()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return data;
    const std::filesystem::path home = homeFolder();
    return home.empty() ? std::filesystem::path() : home / ".local" / "share";
}
} // namespace

std::vector<std::filesystem::path> supportFolderCandidates()
{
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
