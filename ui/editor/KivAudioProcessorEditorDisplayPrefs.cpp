// KivAudioProcessorEditor: the dark mode choice applied to every drawing part of the window, and the
// display preferences (language, resolved dark mode, hover markers) handed to the controls.
#include "ui/editor/KivAudioProcessorEditor.h"

#include "core/tables/KiInterfaceTables.h"

#include <algorithm>

namespace juce
{

namespace
{
/** 0 or 1: the choice itself, or the system's appearance when the choice is Auto. */
KivUserPrefs::DarkMode resolved(KivUserPrefs::DarkMode choice, bool systemDark) noexcept
{
    if (choice == KivUserPrefs::DarkMode::Auto)
        return systemDark ? KivUserPrefs::DarkMode::On : KivUserPrefs::DarkMode::Off;
    return choice == KivUserPrefs::DarkMode::On ? KivUserPrefs::DarkMode::On : KivUserPrefs::DarkMode::Off;
}
} // namespace

void KivAudioProcessorEditor::setDarkMode(KivUserPrefs::DarkMode mode)
{
    userPrefs.mDarkMode.set(mode);
    const auto dark = resolved(mode, systemDarkMode);

    // The render thread hands the value to the sketch set on its next frame.
    KivSketchPublic::publish(sketchHost.darkState, sketchHost.darkStateChanged, std::int32_t(dark));

    // Both layout components repaint themselves whole.
    mainLayout.setDarkMode(int(dark));
    advancedLayout.setDarkMode(int(dark));

    lookAndFeel->lookAndFeel.setDarkMode(dark);
    sendLookAndFeelChange();

    updateControlDisplayPrefs();

    layoutImagesDirty.store(true);
    // Once the framework paints the window, nothing else repaints the artwork.
    if (glDetached || glStatus.load() == glFailed)
        repaint();
}

void KivAudioProcessorEditor::updateControlDisplayPrefs()
{
    KivControl::DisplayPrefs prefs;
    const auto language = userPrefs.mLanguage.value();
    // A language another product of the maker stored, which this one cannot show, shows as English.
    const bool supported =
        std::find(Ki_LanguageSupport.begin(), Ki_LanguageSupport.end(), language) != Ki_LanguageSupport.end();
    prefs.language = supported ? language : KivLanguage::English;
    prefs.darkMode = resolved(userPrefs.mDarkMode.value(), systemDarkMode);
    prefs.hoverMarkers = userPrefs.mHoverMarkers.value() == KivUserPrefs::HoverMarkers::On;
    for (const auto& entry : controls)
    {
        const std::shared_ptr<KivControl> control = entry;
        if (control != nullptr)
            control->setDisplayPrefs(prefs);
    }
}

} // namespace juce
