// The rule that finds the maker's support folder, driven through the environment and scratch folders.
#include "platform/support/SupportFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
/** Sets (or unsets, for null) an environment variable for the life of the object. */
class ScopedEnv
{
  public:
    ScopedEnv(const char* name, const char* value) : mName(name)
    {
        // The old value is copied into a string at once, because the pointer from getenv may stop
        // being valid when the variable is changed below.
        if (const char* old = std::getenv(name))
            mOld = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        // An unset variable and an empty one are different states, so a variable that did not
        // exist before is removed again rather than set to "".
        if (mOld)
            setenv(mName, mOld->c_str(), 1);
        else
            unsetenv(mName);
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* mName;
    std::optional<std::string> mOld;
};

fs::path scratch(const char* name)
{
    // The process id keeps concurrent runs apart, while two calls with one name in the same
    // process give the same folder.
    const fs::path dir = fs::temp_directory_path() / ("quandrel-support-" + std::to_string(getpid())) / name;
    fs::create_directories(dir);
    return dir;
}
} // namespace

TEST(SupportFolderTest, CandidatesFollowXdgDataHomeOnlyWhenItIsAbsolute)
{
    const fs::path data = scratch("data");
    const fs::path home = scratch("home");
    ScopedEnv homeVar("HOME", home.c_str());
    {
        ScopedEnv dataVar("XDG_DATA_HOME", data.c_str());
        const auto candidates = support::supportFolderCandidates();
        ASSERT_EQ(candidates.size(), 3u);
        EXPECT_EQ(candidates[0], data / "Vantrelle");
        EXPECT_EQ(candidates[1], fs::path("/usr/local/share/Vantrelle"));
        EXPECT_EQ(candidates[2], fs::path("/usr/share/Vantrelle"));
    }
    // The cast gives all three elements the type const char*; a bare nullptr would leave the list
    // without a common type to deduce.
    for (const char* value : {"relative/share", "", static_cast<const char*>(nullptr)})
    {
        ScopedEnv dataVar("XDG_DATA_HOME", value);
        EXPECT_EQ(support::supportFolderCandidates()[0], home / ".local" / "share" / "Vantrelle")
            << (value ? value : "(unset)");
    }
}

TEST(SupportFolderTest, TheFirstExistingFolderServesAndOverridesRedirectTests)
{
    // scratch() creates only the parent, so this path itself does not exist.
    const fs::path missing = scratch("none") / "Vantrelle";
    const fs::path second = scratch("second") / "Vantrelle";
    fs::create_directories(second);
    const fs::path notAFolder = scratch("file") / "Vantrelle";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // lookup runs.
    std::ofstream(notAFolder.string()) << "x";
    {
        support::ScopedSupportFolders only({missing, notAFolder, second});
        EXPECT_EQ(support::supportFolder(), second);
        EXPECT_EQ(support::supportFile(".assets/pattern.jpg"), second / ".assets/pattern.jpg");
        {
            // The inner override hides the outer list only until its scope ends, after which the
            // second folder is found again.
            support::ScopedSupportFolders none({});
            EXPECT_EQ(support::supportFolder(), std::nullopt);
            EXPECT_EQ(support::supportFile("v3.9.4/0717_i18n.gz"), std::nullopt);
        }
        EXPECT_EQ(support::supportFolder(), second);
    }
}
