// The text benchmarks' fonts: the generated variable text font installed in a scratch support folder
// for the whole run, so that the text kinds measure the same faces on every machine.
#pragma once

#include "platform/support/SupportFolder.h"
#include "ui/graphics/KivTypeface.h"

#include <filesystem>
#include <memory>
#include <unistd.h>

namespace textbench
{

class InstalledFonts
{
  public:
    InstalledFonts()
        : mFolder(std::filesystem::temp_directory_path() /
                  ("quandrel-text-bench-" + std::to_string(getpid())))
    {
        const auto exe = std::filesystem::read_symlink("/proc/self/exe");
        std::filesystem::create_directories(mFolder / "Vantrelle" / ".assets");
        std::filesystem::copy_file(exe.parent_path() / "fonts" / "TextVariable.ttf",
                                   mFolder / "Vantrelle" / ".assets" / ".textv.1",
                                   std::filesystem::copy_options::overwrite_existing);
        mOverride = std::make_unique<support::ScopedSupportFolders>(
            std::vector<std::filesystem::path>{mFolder / "Vantrelle"});
        mStore = std::make_unique<juce::KivTypefaceStore::ScopedStore>();
    }
    ~InstalledFonts()
    {
        mStore.reset();
        mOverride.reset();
        std::filesystem::remove_all(mFolder);
    }

  private:
    std::filesystem::path mFolder;
    std::unique_ptr<support::ScopedSupportFolders> mOverride;
    std::unique_ptr<juce::KivTypefaceStore::ScopedStore> mStore;
};

/** Installs the fonts on first use; they stay for the rest of the run. */
inline void installFonts()
{
    static InstalledFonts fonts;
}

} // namespace textbench
