// KivLayoutComponent: the window's fixed artwork (background panels and section labels from the
// drawing document), painted through the framework painting bridge. The editor owns one for the
// main window and one for the strip of advanced pages.
#pragma once

#include "core/parameters/KivLanguage.h"
#include "ui/editor/KivSkiaJuceComponent.h"
#include "ui/graphics/KiDrawingData.h"
#include "ui/graphics/KivDrawable.h"
#include "ui/graphics/ZYLDataMover.h"
#include "ui/menus/KivUserPrefs.h"

namespace juce
{

class KivLayoutComponent : public KivTempJuceSkiaComponent
{
  public:
    /** What the artwork is drawn for. */
    struct Data
    {
        KivLanguage::Language language = KivLanguage::English;
        int darkMode = 0; ///< 1 the dark style, anything else the default one

        bool operator==(const Data&) const = default;
    };

    /** darkMode is the resolved state (0 or 1); advanced selects the "-adv" items. The component
        takes no clicks and no keyboard focus. */
    KivLayoutComponent(KivLanguage::Language language, KivUserPrefs::DarkMode darkMode, bool advanced);

    /** Message thread: publishes new paint data and repaints. */
    void setLanguage(KivLanguage::Language language);
    void setDarkMode(int darkMode);

    /** Draws the background, then the labels, rebuilding either when its inputs changed. On the
        thread that paints the editor's images. */
    void skiaPaint(gfx::Canvas* canvas) override;

    /** The language code of the labels' item lists ("en", ..., "none"; empty for an unknown value). */
    static const char* languageCode(KivLanguage::Language language) noexcept;

    const bool advanced;
    ZYLDataMover<Data> dataMover;
    Data paintedData;
    KivDrawableComposite background;
    KivDrawableComposite labels;
    SharedResourcePointer<KiDrawingData> drawingData;

    /** How many times each composite was built (tests read them). */
    int backgroundBuilds = 0;
    int labelBuilds = 0;
};

} // namespace juce
