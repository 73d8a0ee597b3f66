// Fixtures for the drawing-document tests: gzip bytes, a small embedded document given to the holder
// through its seam, and a scratch support folder for translation files and pattern pictures.
#pragma once

#include "platform/support/SupportFolder.h"
#include "ui/graphics/KiDrawingJSON.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace drawingtest
{

/** The text compressed as one gzip member. */
inline std::vector<char> gzipped(const std::string& text)
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream gzip(out, 9, 15 + 16); // 16 + window bits: gzip framing
        gzip.write(text.data(), text.size());
    }
    const auto* bytes = static_cast<const char*>(out.getData());
    return {bytes, bytes + out.getDataSize()};
}

/** While alive, new holders parse the given document text instead of the embedded resource, and
    parses() counts how many holders did. */
class ScopedEmbeddedDocument
{
  public:
    explicit ScopedEmbeddedDocument(const std::string& text) : mBytes(gzipped(text))
    {
        KiDrawingJSON::embeddedSource() = [this]
        {
            ++mParses;
            return QuandrelResources::Blob{reinterpret_cast<const unsigned char*>(mBytes.data()),
                                           mBytes.size()};
        };
    }
    ~ScopedEmbeddedDocument() { KiDrawingJSON::embeddedSource() = nullptr; }

    int parses() const { return mParses.load(); }

  private:
    std::vector<char> mBytes;
    std::atomic<int> mParses{0};
};

/** A scratch support folder, the only one looked at while alive. */
class ScratchSupportFolder
{
  public:
    explicit ScratchSupportFolder(const std::string& name)
        : mFolder(std::filesystem::temp_directory_path() /
                  ("quandrel-drawing-" + std::to_string(getpid()) + "-" + name) / "Vantrelle"),
          mOverride({mFolder})
    {
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder);
    }
    ~ScratchSupportFolder() { std::filesystem::remove_all(mFolder.parent_path()); }

    /** Writes bytes to a path below the folder, making its folders. */
    void write(const std::filesystem::path& relative, const std::vector<char>& bytes) const
    {
        const auto file = mFolder / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    /** Writes the translation file (gzip of the text, unless raw). */
    void writeTranslation(const std::string& text, bool raw = false) const
    {
        write(std::filesystem::path("v3.9.4") / "0717_i18n.gz",
              raw ? std::vector<char>(text.begin(), text.end()) : gzipped(text));
    }

    const std::filesystem::path& folder() const { return mFolder; }

  private:
    std::filesystem::path mFolder;
    support::ScopedSupportFolders mOverride;
};

} // namespace drawingtest
