// Building the Preferences and Language sub-menus.
#include "ui/menus/KivSubMenus.h"

#include "ui/menus/KivMenuCommands.h"
#include "ui/menus/KivSortPopupMenu.h"

#include <algorithm>
#include <array>

namespace juce
{
namespace
{
using KivMenuItemIds::idFor;

// One offered window size. The label stops at the opening bracket and the menu adds the
// percentage, so "Small (" and 80 become "Small (80%)". The same table decides whether a stored
// scale counts as custom, so a new row takes part in both.
struct WindowSize
{
    const char* label;
    int percent;
    MenuCommand command;
};

constexpr std::array<WindowSize, 5> windowSizes{{
    {"Small (", 80, MenuCommand::SetSizeSmall},
    {"Standard (", 100, MenuCommand::SetSizeStandard},
    {"Large (", 120, MenuCommand::SetSizeLarge},
    {"Extra Large (", 140, MenuCommand::SetSizeExtraLarge},
    {"XXL (", 200, MenuCommand::SetSizeXXL},
}};

// The preference's display name, or an empty text when the map has no entry or a null one. It uses
// find because the map is const and a lookup must not add an entry.
String nameOf(const KivUserPrefs& prefs, KivUserPrefs::Prefs which)
{
    const auto found = prefs.mPrefMap.find(which);
    return found != prefs.mPrefMap.end() && found->second != nullptr
               ? String::fromUTF8(found->second->getName().c_str())
               : String();
}

String valueTextOf(const KivUserPrefs& prefs, KivUserPrefs::Prefs which, int value)
{
    const auto found = prefs.mPrefMap.find(which);
    return found != prefs.mPrefMap.end() && found->second != nullptr
               ? String::fromUTF8(found->second->getStringForValue(value).c_str())
               : String();
}

/** A sub-menu of a two-valued choice: each value's text, ticked where the preference has it. */
KivPopupMenu choiceMenu(const KivUserPrefs& prefs, KivUserPrefs::Prefs which, MenuCommand command, int current)
{
    // The value travels in the item id: for SetGranularity (15), value 0 gives id 120 and value 1
    // gives 16 * 17 / 2 + 1 = 137, which decode() turns back into the same pair. A current value
    // other than 0 or 1 leaves both items unticked.
    KivPopupMenu menu;
    for (int value = 0; value <= 1; ++value)
        menu.addItem(idFor(command, value), valueTextOf(prefs, which, value), true, current == value);
    return menu;
}
} // namespace

bool KivSubMenus::hasDarkModeChoices(SystemStats::OperatingSystemType type) noexcept
{
    using S = SystemStats;
    if (type == S::UnknownOS || type == S::Linux)
        return true;
    // The family bit is tested before the version, since comparing with >= only means something
    // inside one family. Systems of neither family, such as iOS and Android, fall through to
    // false.
    if ((type & S::MacOSX) != 0)
        return type >= S::MacOSX_10_14;
    if ((type & S::Windows) != 0)
        return type >= S::Windows10;
    return false;
}

String KivSubMenus::customSizeText(int percent)
{
    return "Custom (" + String(percent) + "%)";
}

String KivSubMenus::languageName(KivLanguage::Language language)
{
    // The language's numeric value is the index, so the order here must match the KivLanguage
    // enumeration. Values of 13 and above give the empty text.
    static const std::array<const char*, 13> names{
        "English", "한국어",   "日本語", "Português",        "Français", "Italiano", "Español",
        "العَرَبِيَّة", "简体中文", "繁體中文", "Asemic", "עִבְרִית", "None"};
    return language < names.size() ? String::fromUTF8(names[language]) : String();
}

// Reads the preferences without changing them: a choice only yields an item id for the result
// handler. The order of the blocks below does not matter, because the top level is sorted at the
// end.
KivPopupMenu KivSubMenus::buildPrefSubMenu(const KivUserPrefs& prefs, const KivPrefMenuContext& context)
{
    using P = KivUserPrefs::Prefs;
    KivPopupMenu menu;

    // The id of a toggle carries 0 whatever the present state, so whoever handles it has to work
    // out the new state from the preference.
    menu.addItem(idFor(MenuCommand::ToggleAlwaysOpenAdvPane, 0), nameOf(prefs, P::AlwaysOpenAdvPane), true,
                 prefs.mAlwaysOpenAdvPane.value() != KivUserPrefs::AlwaysOpenAdvPane::Off);
    menu.addSubMenu(nameOf(prefs, P::Granularity),
                    choiceMenu(prefs, P::Granularity, MenuCommand::SetGranularity, int(prefs.mGranularity.value())),
                    true);
    menu.addSubMenu(nameOf(prefs, P::DoubleClickKeyEntry),
                    choiceMenu(prefs, P::DoubleClickKeyEntry, MenuCommand::SetDoubleClickKeyEntry,
                               int(prefs.mDoubleClickKeyEntry.value())),
                    true);

    const auto darkMode = int(prefs.mDarkMode.value());
    if (hasDarkModeChoices(context.osType))
    {
        KivPopupMenu dark;
        const char* texts[] = {"Off", "On", "Auto"};
        for (int value = 0; value <= 2; ++value)
            dark.addItem(idFor(MenuCommand::SetDarkMode, value), texts[value], true, darkMode == value);
        menu.addSubMenu(nameOf(prefs, P::DarkMode), dark, true);
    }
    else
    {
        // One toggle: "follow the system" (2) shows unticked, and choosing it turns dark mode on.
        const bool on = darkMode == 1;
        // Unlike the plain toggles, this id carries the state to switch to: value 0 (id 300) when
        // dark mode is on, value 1 (id 326) otherwise.
        menu.addItem(idFor(MenuCommand::SetDarkMode, on ? 0 : 1), "Enable " + nameOf(prefs, P::DarkMode), true, on);
    }

    menu.addItem(idFor(MenuCommand::ToggleMetering, 0), nameOf(prefs, P::Metering), true,
                 prefs.mMetering.value() != KivUserPrefs::Metering::Off);
    menu.addItem(idFor(MenuCommand::ToggleScrolling, 0), nameOf(prefs, P::Scrolling), true,
                 prefs.mScrolling.value() != KivUserPrefs::Scrolling::Off);
    menu.addItem(idFor(MenuCommand::ToggleTooltips, 0), nameOf(prefs, P::Tooltips), true,
                 prefs.mTooltips.value() != KivUserPrefs::Tooltips::Off);
    menu.addItem(idFor(MenuCommand::ToggleHoverMarkers, 0), nameOf(prefs, P::HoverMarkers), true,
                 prefs.mHoverMarkers.value() != KivUserPrefs::HoverMarkers::Off);

    {
        // A changed mode takes effect when the editor opens again; the ticked item says so.
        const auto gpu = int(prefs.mGPUAcceleration.value());
        // Compares the stored mode with the one this editor opened with. If it opened enabled (1)
        // and 0 is now stored, the ticked item reads "Reduced (Reopen to Update)".
        const String reopen = gpu != int(context.openedGPUMode) ? " (Reopen to Update)" : "";
        KivPopupMenu menuGPU;
        // Without a usable GPU this item is greyed but can still carry the tick; "Reduced" stays
        // available.
        menuGPU.addItem(idFor(MenuCommand::SetGPUAcceleration, 1), "Enabled" + (gpu == 1 ? reopen : String()),
                        context.gpuIsOk, gpu == 1);
        menuGPU.addItem(idFor(MenuCommand::SetGPUAcceleration, 0), "Reduced" + (gpu == 0 ? reopen : String()), true,
                        gpu == 0);
        menu.addSubMenu(nameOf(prefs, P::GPUAcceleration), menuGPU, true);
    }

    {
        const auto scale = prefs.mUIScale.value();
        KivPopupMenu sizes;
        for (const auto& size : windowSizes)
            sizes.addItem(idFor(size.command, 0), String(size.label) + String(size.percent) + "%)", true,
                          scale == size.percent);
        // A scale of 110 matches no row, so a separator and a ticked, disabled "Custom (110%)"
        // follow the offered sizes. Its id of -1 decodes to no command.
        const bool offered = std::any_of(windowSizes.begin(), windowSizes.end(),
                                         [&](const WindowSize& size) { return size.percent == scale; });
        if (!offered)
        {
            sizes.addSeparator();
            sizes.addItem(KivMenuItemIds::inertId, customSizeText(scale), false, true);
        }
        menu.addSubMenu(nameOf(prefs, P::UIScale), sizes, true);
    }

    // Has to come after the last addItem, or later entries would stay unsorted at the bottom. The
    // sub-menus keep the order they were built in, so the sizes still run from small to large.
    KivHelpers::sortPopupMenu(menu);
    return menu;
}

KivPopupMenu KivSubMenus::buildLangSubMenu(KivLanguage::Language current,
                                         const std::vector<KivLanguage::Language>& supported)
{
    // The fallback changes only the tick, not the stored language. If the list lacks English as
    // well, no item is ticked.
    const bool listed = std::find(supported.begin(), supported.end(), current) != supported.end();
    const auto ticked = listed ? current : KivLanguage::English;
    KivPopupMenu menu;
    for (const auto language : supported)
        menu.addItem(idFor(MenuCommand::SetLanguage, std::int32_t(language)), languageName(language), true,
                     language == ticked);
    return menu;
}

KivPopupMenu KivSubMenus::buildDiagSubMenu(Component& editor, const KivDiagnosticSources& sources,
                                         std::shared_ptr<KivCPUUsage> usage)
{
    auto info = KivDiagnosticInfo::gather(sources, true);
    const Component::SafePointer<Component> weakEditor(&editor);
    // Made before the call below, where usage is moved from. The order in which arguments are
    // evaluated is not fixed, so the callback must not capture usage itself. Being weak, it also
    // does not prolong the record's life.
    std::weak_ptr<KivCPUUsage> weakUsage = usage;
    KivPopupMenu menu;
    // getPopupMenu returns the framework's type, so the result is assigned to the base part.
    // KivPopupMenu adds no data members, so nothing is left unset.
    static_cast<PopupMenu&>(menu) =
        KivDiagnostic::getPopupMenu(std::move(info), std::move(usage), [weakEditor, sources, weakUsage] {
            // The safe pointer turns null when the editor is deleted, and it is tested before the
            // sources are used. The report is made from the sources at the click, not from the
            // info gathered above for the panel.
            if (weakEditor != nullptr)
                KivDiagnosticInfo::copyToClipboard(sources, weakUsage.lock());
        });
    return menu;
}

} // namespace juce
