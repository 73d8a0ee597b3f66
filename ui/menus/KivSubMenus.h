// The Preferences and Language sub-menus: one entry per user preference and per supported interface
// language, each item carrying the id of its command and value, ticked where the store's value is.
#pragma once

#include "ui/menus/KivDiagnosticInfo.h"
#include "ui/menus/KivPopupMenu.h"
#include "ui/menus/KivUserPrefs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace juce
{

/** What the Preferences menu reads besides the preferences. The editor fills it from its own state
    (the GPU mode it opened with, its copy of GPUIsOkForZYL()); tests give any system type. */
struct KivPrefMenuContext
{
    /** The GPU acceleration mode the editor was opened with; fixed for the editor's life. */
    KivUserPrefs::GPUAcceleration openedGPUMode = KivUserPrefs::GPUAcceleration::Enabled;
    /** Whether the GPU may be used at all; "Enabled" is greyed out when not. */
    bool gpuIsOk = true;
    SystemStats::OperatingSystemType osType = SystemStats::getOperatingSystemType();
};

class KivSubMenus
{
  public:
    /** The Preferences menu, its top level sorted (KivHelpers::sortPopupMenu). The dark-mode entry is
        a sub-menu "Off" / "On" / "Auto" on systems with an appearance setting (macOS 10.14 on, Windows
        10 on, Linux, an unrecognised system) and the single item "Enable Dark Mode" elsewhere. */
    static KivPopupMenu buildPrefSubMenu(const KivUserPrefs& prefs, const KivPrefMenuContext& context);

    /** The Language menu: one item per language of `supported` in table order, in its own script,
        the current language ticked (English when the current one is not supported). */
    static KivPopupMenu buildLangSubMenu(KivLanguage::Language current,
                                      const std::vector<KivLanguage::Language>& supported);

    /** The Diagnostics menu of an editor: the live panel (KivDiagnostic::getPopupMenu) of the
        short-form report gathered from the sources. A click copies the full report; it reaches the
        editor's sources through a weak reference, so a click after the editor has gone (a menu may
        outlive it) does nothing. */
    static KivPopupMenu buildDiagSubMenu(Component& editor, const KivDiagnosticSources& sources,
                                      std::shared_ptr<KivCPUUsage> usage);

    /** A language's name in its own script ("日本語"); the empty text for a value outside the list. */
    static String languageName(KivLanguage::Language language);

    /** Whether the dark-mode entry is the three-choice sub-menu on this system type. */
    static bool hasDarkModeChoices(SystemStats::OperatingSystemType type) noexcept;

    /** The text of the inert item shown for a window size that is none of the offered ones. */
    static String customSizeText(int percent);
};

} // namespace juce
