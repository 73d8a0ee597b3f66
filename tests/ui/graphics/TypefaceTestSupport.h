// Fixtures for the editor's text tests: a fresh typeface store over a scratch support folder that
// holds the generated variable text font, or no font at all.
#pragma once

#include "DrawingTestSupport.h"
#include "platform/text/TextTestSupport.h"
#include "ui/graphics/KivTypeface.h"

#include <optional>
#include <string>

namespace typefacetest
{

/** While alive, KivTypefaceFind and GlobalFontCollection use a new store whose support folder holds
    the variable text font (installed) or not. */
class ScopedFonts
{
  public:
    explicit ScopedFonts(bool installVariableFont, const std::string& name,
                         std::function<juce::SystemStats::OperatingSystemType()> system = {})
        : mFolder("fonts-" + name)
    {
        if (installVariableFont)
            mFolder.write(juce::KivTypefaceStore::variableFontFile,
                          texttest::fileBytes(texttest::testFont("TextVariable.ttf")));
        mStore.emplace(std::move(system));
    }

    const drawingtest::ScratchSupportFolder& folder() const { return mFolder; }

  private:
    drawingtest::ScratchSupportFolder mFolder;
    std::optional<juce::KivTypefaceStore::ScopedStore> mStore;
};

} // namespace typefacetest
