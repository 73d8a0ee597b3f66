// KivLayoutComponent: builds the artwork's composites from the drawing document and draws them.
#include "ui/editor/KivLayoutComponent.h"

namespace juce
{

// Draws fixed artwork from two cached composites, background and labels. The setters stage a
// value, publish it through dataMover and ask for a repaint; skiaPaint takes the published data,
// compares it with paintedData and rebuilds only what differs. Since paintedData starts out equal
// to the first published data, the first build is triggered by the empty paths.
KivLayoutComponent::KivLayoutComponent(KivLanguage::Language language, KivUserPrefs::DarkMode darkMode,
                                       bool advancedIn)
    : advanced(advancedIn)
{
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(false);
    paintedData = {language, int(darkMode)};
    dataMover.getStaged() = paintedData;
    dataMover.performUpdate();
}

void KivLayoutComponent::setLanguage(KivLanguage::Language language)
{
    dataMover.getStaged().language = language;
    dataMover.performUpdate();
    repaint();
}

void KivLayoutComponent::setDarkMode(int darkMode)
{
    dataMover.getStaged().darkMode = darkMode;
    dataMover.performUpdate();
    repaint();
}

const char* KivLayoutComponent::languageCode(KivLanguage::Language language) noexcept
{
    return KivLanguage::codeOf(language);
}

void KivLayoutComponent::skiaPaint(gfx::Canvas* canvas)
{
    const auto taken = dataMover.take();
    // With nothing newly published, the last painted state is drawn again.
    const Data d = taken.data != nullptr ? *taken.data : paintedData;
    const std::string style = d.darkMode == 1 ? "dark" : "default";
    auto& document = *drawingData->mDrawingJSON;

    // Labels depend on language and style, the background on style alone: going from English to
    // another language in dark mode rebuilds only the labels.
    if (d.darkMode != paintedData.darkMode || d.language != paintedData.language || labels.paths.empty())
    {
        if (d.language != KivLanguage::English)
            document.parseOnLangChange(d.language);
        // Kept in a local because items may refer into it.
        const auto json = document.load();
        const auto& items =
            KiDrawingJSON::lookup(*json, {advanced ? "clump-labels-adv" : "clump-labels", languageCode(d.language)});
        labels = KiDrawingData::getDrawableComposite(items, style);
        ++labelBuilds;
    }
    if (d.darkMode != paintedData.darkMode || background.paths.empty())
    {
        const auto json = document.load();
        background = KiDrawingData::getDrawableComposite(KiDrawingJSON::childOf(*json, advanced ? "bg-adv" : "bg"),
                                                         style);
        ++backgroundBuilds;
    }
    background.skiaDraw(canvas);
    labels.skiaDraw(canvas);
    // Set last, as both comparisons above need the previous paint's values.
    paintedData = d;
}

} // namespace juce
