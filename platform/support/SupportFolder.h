// Where the maker's optional support files live (fonts, fill pictures, translation files): the first
// existing of $XDG_DATA_HOME/Vantrelle/ (only an absolute XDG_DATA_HOME counts, else
// ~/.local/share/Vantrelle/), /usr/local/share/Vantrelle/ and /usr/share/Vantrelle/.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace support
{

/** The maker's folder name, below the user's and the system's data and configuration folders. */
inline constexpr const char* makerFolderName = "Vantrelle";

/** The user's home folder: HOME when it is an absolute path, else the password database's entry;
    empty when neither gives one. */
std::string homeFolder();

/** The folders looked at, in order, whether or not they exist. */
std::vector<std::filesystem::path> supportFolderCandidates();

/** The first candidate that is an existing folder; empty when there is none. Looked up on every
    call, so a folder installed while the plug-in runs is found. */
std::optional<std::filesystem::path> supportFolder();

/** A file below the support folder ("v3.9.4/0717_i18n.gz", ".assets/pattern.jpg"); empty when there
    is no support folder. Whether the file exists is left to the caller. */
std::optional<std::filesystem::path> supportFile(const std::filesystem::path& relative);

/** For tests: while one lives, the candidates are exactly the given folders (none hides them all).
    Overrides nest; the innermost holds. Not for concurrent use with lookups on other threads. */
class ScopedSupportFolders
{
  public:
    explicit ScopedSupportFolders(std::vector<std::filesystem::path> folders);
    ~ScopedSupportFolders();
    ScopedSupportFolders(const ScopedSupportFolders&) = delete;
    ScopedSupportFolders& operator=(const ScopedSupportFolders&) = delete;

  private:
    std::optional<std::vector<std::filesystem::path>> mPrevious;
};

} // namespace support
