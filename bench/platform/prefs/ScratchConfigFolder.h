// Points XDG_CONFIG_HOME at a fresh folder beside the system's temporary files for the life of the
// object, so that the preferences benchmarks never touch the user's own settings.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

class ScratchConfigFolder
{
  public:
    ScratchConfigFolder()
    {
        auto pattern = (std::filesystem::temp_directory_path() / "quandrel-prefs-bench-XXXXXX").string();
        mRoot = ::mkdtemp(pattern.data());
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            mOld = old;
        ::setenv("XDG_CONFIG_HOME", mRoot.c_str(), 1);
    }
    ~ScratchConfigFolder()
    {
        if (mOld)
            ::setenv("XDG_CONFIG_HOME", mOld->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::error_code error;
        std::filesystem::remove_all(mRoot, error);
    }
    ScratchConfigFolder(const ScratchConfigFolder&) = delete;
    ScratchConfigFolder& operator=(const ScratchConfigFolder&) = delete;

    std::filesystem::path folder() const { return mRoot / "Vantrelle"; }

  private:
    std::filesystem::path mRoot;
    std::optional<std::string> mOld;
};
