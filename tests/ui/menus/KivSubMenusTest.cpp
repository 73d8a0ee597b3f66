/*
 * Renders the built menus as lines of text and compares them with the expected items, ids, ticks
 * and disabled marks. The preference tests plant stored values in a scratch folder, construct the
 * preferences from it, and pass them with a context holding the system type, the GPU mode at
 * opening and the GPU check. The remaining tests cover the sorting helper and the language menu.
 * An item's id encodes the value a choice sets, so the expected lines pin both the look and the
 * effect of an entry.
 */
#include "ui/menus/KivSubMenus.h"

#include "core/tables/KiInterfaceTables.h"
#include "platform/prefs/PrefsTestFolder.h"
#include "ui/menus/KivSortPopupMenu.h"

#include <gtest/gtest.h>

using juce::KivPrefMenuContext;
using juce::KivSubMenus;
using juce::KivUserPrefs;
using OS = juce::SystemStats;

namespace
{
/** One line per item, sub-menus entered and their items indented: the text, " #" and the id, then
    " [x]" when ticked and " (disabled)" when not enabled; separators as "---". */
void walk(const juce::PopupMenu& menu, juce::StringArray& out, const juce::String& indent = {})
{
    // The iterator is told not to enter sub-menus; the recursion below does that, so that nested
    // items get their indent.
    for (juce::PopupMenu::MenuItemIterator it(menu, false); it.next();)
    {
        const auto& item = it.getItem();
        // Separators are written without an id or tick and must be skipped before the text is
        // used, which is empty for them.
        if (item.isSeparator)
        {
            out.add(indent + "---");
            continue;
        }
        juce::String line = indent + item.text;
        if (item.subMenu != nullptr)
            line << " >";
        else
            line << " #" << item.itemID;
        if (item.isTicked)
            line << " [x]";
        if (!item.isEnabled)
            line << " (disabled)";
        out.add(line);
        if (item.subMenu != nullptr)
            walk(*item.subMenu, out, indent + "  ");
    }
}

juce::StringArray walked(const juce::PopupMenu& menu)
{
    juce::StringArray out;
    walk(menu, out);
    return out;
}

// Baseline context in which the opened GPU mode equals the default stored one and the GPU is
// usable; tests change single fields of it.
KivPrefMenuContext linux()
{
    KivPrefMenuContext context;
    context.osType = OS::Linux;
    context.openedGPUMode = KivUserPrefs::GPUAcceleration::Enabled;
    context.gpuIsOk = true;
    return context;
}

/** The lines of the sub-menu under a top-level title. */
juce::StringArray subMenuOf(const juce::StringArray& lines, const juce::String& title)
{
    juce::StringArray out;
    const int start = lines.indexOf(title + " >");
    // Ends at the first line without an indent, the next top-level item. A missing title gives
    // `start` = -1 and so an empty list. Only one indent level is cut off.
    for (int i = start + 1; start >= 0 && i < lines.size() && lines[i].startsWith("  "); ++i)
        out.add(lines[i].substring(2));
    return out;
}
} // namespace

// Nothing is planted, so every tick shows a default. The top-level entries come in alphabetical
// order while the choices inside a sub-menu keep their own, as in Off, On, Auto. Ids follow the
// command pairing: Coarse is command 15 with value 1, so 16 * 17 / 2 + 1 = 137.
TEST(KivSubMenus, PreferencesMenuOfADefaultStore)
{
    PrefsTestFolder scratch;
    const KivUserPrefs prefs;
    const juce::StringArray expected{
        "Always Open Advanced Pane #55",
        "Control Granularity >",
        "  Standard #120 [x]",
        "  Coarse #137",
        "Dark Mode >",
        "  Off #300",
        "  On #326",
        "  Auto #353 [x]",
        "Enable Hover Markers #136 [x]",
        "Enable Metering #78 [x]",
        "Enable Scroll Input #91 [x]",
        "Enable Tooltips #105 [x]",
        "GPU Acceleration >",
        "  Enabled #407 [x]",
        "  Reduced #378",
        "Keyboard Focus >",
        "  Single-Click #66 [x]",
        "  Double-Click #79",
        "Window Size >",
        "  Small (80%) #153",
        "  Standard (100%) #171 [x]",
        "  Large (120%) #190",
        "  Extra Large (140%) #210",
        "  XXL (200%) #231",
    };
    // Joined into one string, so a failure shows the whole menu and a changed order counts as a
    // failure too.
    EXPECT_EQ(walked(KivSubMenus::buildPrefSubMenu(prefs, linux())).joinIntoString("\n"),
              expected.joinIntoString("\n"));
}

TEST(KivSubMenus, TicksFollowTheStoredValues)
{
    PrefsTestFolder scratch;
    // Planted before `prefs` is constructed, as nothing later in the test reloads it. The values
    // differ from the defaults except for `Tooltips` and `Language`.
    scratch.plant("com.vantrelle", {{"DarkMode", 1},
                                    {"Metering", 0},
                                    {"DoubleClickKeyEntry", 1},
                                    {"Scrolling", 0},
                                    {"Tooltips", 1},
                                    {"Language", "English"},
                                    {"HoverMarkers", 0},
                                    {"Granularity", 1},
                                    {"GPUAcceleration", 0}});
    // The pane and window size settings live in a second store, apart from the other preferences.
    scratch.plant("com.vantrelle.0717", {{"AlwaysOpenAdvPane", 1}, {"UIScale", 140}});
    const KivUserPrefs prefs;
    auto context = linux();
    // Equal to the planted mode 0, so the GPU items are expected with their plain texts and no
    // reopen notice.
    context.openedGPUMode = KivUserPrefs::GPUAcceleration::Reduced;
    const auto lines = walked(KivSubMenus::buildPrefSubMenu(prefs, context));
    EXPECT_TRUE(lines.contains("Always Open Advanced Pane #55 [x]"));
    EXPECT_EQ(subMenuOf(lines, "Control Granularity").joinIntoString("|"), "Standard #120|Coarse #137 [x]");
    EXPECT_EQ(subMenuOf(lines, "Dark Mode").joinIntoString("|"), "Off #300|On #326 [x]|Auto #353");
    EXPECT_TRUE(lines.contains("Enable Hover Markers #136"));
    EXPECT_TRUE(lines.contains("Enable Metering #78"));
    EXPECT_TRUE(lines.contains("Enable Scroll Input #91"));
    EXPECT_TRUE(lines.contains("Enable Tooltips #105 [x]"));
    EXPECT_EQ(subMenuOf(lines, "GPU Acceleration").joinIntoString("|"), "Enabled #407|Reduced #378 [x]");
    EXPECT_EQ(subMenuOf(lines, "Keyboard Focus").joinIntoString("|"), "Single-Click #66|Double-Click #79 [x]");
    EXPECT_TRUE(subMenuOf(lines, "Window Size").contains("Extra Large (140%) #210 [x]"));
}

TEST(KivSubMenus, WindowSizesOutsideTheOfferedOnesShowAsTheInertCustomItem)
{
    struct Case
    {
        int percent;
        const char* custom;
    };
    // None of these is an offered size (80, 100, 120, 140, 200). Zero and negative values are
    // shown as stored, not clamped to the nearest choice.
    for (const auto& c : {Case{160, "Custom (160%) #-1 [x] (disabled)"}, Case{-20, "Custom (-20%) #-1 [x] (disabled)"},
                          Case{0, "Custom (0%) #-1 [x] (disabled)"}})
    {
        // A new folder for each case keeps the previous scale from leaking into the next one.
        PrefsTestFolder scratch;
        scratch.plant("com.vantrelle.0717", {{"AlwaysOpenAdvPane", 0}, {"UIScale", c.percent}});
        const KivUserPrefs prefs;
        const auto sizes = subMenuOf(walked(KivSubMenus::buildPrefSubMenu(prefs, linux())), "Window Size");
        // No offered size may be ticked here. The extra item carries the inert id -1, which
        // decodes to no command, and it is disabled as well.
        EXPECT_EQ(sizes.joinIntoString("|"), "Small (80%) #153|Standard (100%) #171|Large (120%) #190|"
                                             "Extra Large (140%) #210|XXL (200%) #231|---|" +
                                                 juce::String(c.custom))
            << c.percent;
    }
}

TEST(KivSubMenus, GPUItemsFollowTheOpenedModeAndTheMachine)
{
    PrefsTestFolder scratch;
    const KivUserPrefs prefs; // GPU acceleration defaults to enabled on this machine
    // The expected items below all have Enabled ticked, so the test stops here if the default is
    // something else.
    ASSERT_EQ(prefs.mGPUAcceleration.value(), KivUserPrefs::GPUAcceleration::Enabled);
    struct Case
    {
        KivUserPrefs::GPUAcceleration opened;
        bool gpuIsOk;
        const char* items;
    };
    // The tick follows the stored mode, not the opened one: stored Enabled with opened Reduced
    // stays ticked and gains the reopen notice. An unusable GPU disables Enabled but leaves its
    // tick, and Reduced stays available.
    const Case cases[] = {
        {KivUserPrefs::GPUAcceleration::Enabled, true, "Enabled #407 [x]|Reduced #378"},
        {KivUserPrefs::GPUAcceleration::Reduced, true, "Enabled (Reopen to Update) #407 [x]|Reduced #378"},
        {KivUserPrefs::GPUAcceleration::Enabled, false, "Enabled #407 [x] (disabled)|Reduced #378"},
    };
    for (const auto& c : cases)
    {
        auto context = linux();
        context.openedGPUMode = c.opened;
        context.gpuIsOk = c.gpuIsOk;
        EXPECT_EQ(subMenuOf(walked(KivSubMenus::buildPrefSubMenu(prefs, context)), "GPU Acceleration")
                      .joinIntoString("|"),
                  c.items);
    }
}

TEST(KivSubMenus, DarkModeEntryBySystemType)
{
    struct Case
    {
        OS::OperatingSystemType type;
        int storedDarkMode;
        const char* entry; ///< the single item, or "" for the three-choice sub-menu
    };
    // The three-choice sub-menu appears from macOS 10.14 and on Windows 10, Linux and unknown
    // systems. The single item is a toggle whose id holds the value to set next: with 1 stored it
    // is ticked and carries 300, which is dark mode 0; with 0 or 2 stored it is unticked and
    // carries 326, which is dark mode 1.
    const Case cases[] = {
        {OS::Linux, 1, ""},
        {OS::UnknownOS, 1, ""},
        {OS::MacOSX_10_14, 1, ""},
        {OS::MacOS_13, 0, ""},
        {OS::Windows10, 1, ""},
        {OS::MacOSX_10_13, 1, "Enable Dark Mode #300 [x]"},
        {OS::MacOSX_10_13, 0, "Enable Dark Mode #326"},
        {OS::MacOSX_10_13, 2, "Enable Dark Mode #326"},
        {OS::Windows8_1, 1, "Enable Dark Mode #300 [x]"},
        {OS::Android, 2, "Enable Dark Mode #326"},
    };
    for (const auto& c : cases)
    {
        PrefsTestFolder scratch;
        scratch.plant("com.vantrelle", {{"DarkMode", c.storedDarkMode}});
        const KivUserPrefs prefs;
        auto context = linux();
        context.osType = c.type;
        const auto lines = walked(KivSubMenus::buildPrefSubMenu(prefs, context));
        if (juce::String(c.entry).isEmpty())
        {
            EXPECT_TRUE(lines.contains("Dark Mode >")) << int(c.type);
            continue;
        }
        // The single item sorts directly after "Control Granularity" and its two entries.
        const int after = lines.indexOf("Control Granularity >");
        // Guards the index arithmetic: with -1 the lines read next would belong to other entries.
        ASSERT_GE(after, 0);
        EXPECT_EQ(lines[after + 3], c.entry) << int(c.type);
        EXPECT_EQ(lines[after + 4], "Enable Hover Markers #136 [x]") << int(c.type);
        EXPECT_FALSE(lines.contains("Dark Mode >"));
    }
}

// Numbers compare by value, so "Item 2" comes before "item 10" although it was added later. Ids,
// ticks and disabled states must move with their items, and a section header is sorted by its text
// like the others.
TEST(KivSubMenus, SortIsNaturalAndCaseInsensitiveWithSeparatorsAndHeadersAlong)
{
    juce::PopupMenu menu;
    menu.addItem(1, "item 10");
    menu.addSeparator();
    menu.addItem(2, "Item 2", true, true);
    juce::PopupMenu sub;
    sub.addItem(5, "z");
    sub.addItem(6, "a");
    menu.addSubMenu("beta", sub);
    menu.addSectionHeader("Alpha");
    menu.addItem(3, "ITEM 1", false);
    juce::KivHelpers::sortPopupMenu(menu);
    // The separator's text is empty, so it sorts first; the sub-menu keeps its own order.
    EXPECT_EQ(walked(menu).joinIntoString("|"),
              "---|Alpha #0|beta >|  z #5|  a #6|ITEM 1 #3 (disabled)|Item 2 #2 [x]|item 10 #1");
}

TEST(KivSubMenus, LanguageMenu)
{
    using L = KivLanguage;
    // The built-in list of supported languages yields a single entry.
    EXPECT_EQ(walked(KivSubMenus::buildLangSubMenu(L::English, Ki_LanguageSupport)).joinIntoString("|"),
              "English #253 [x]");
    const std::vector<L::Language> two{L::English, L::Japanese};
    // The current language is not among those offered, so nothing is ticked and no entry is added
    // for it. Japanese is value 2 of command 22: 24 * 25 / 2 + 2 = 302.
    EXPECT_EQ(walked(KivSubMenus::buildLangSubMenu(L::Korean, two)).joinIntoString("|"),
              juce::String::fromUTF8("English #253 [x]|日本語 #302"));
    EXPECT_EQ(walked(KivSubMenus::buildLangSubMenu(L::Japanese, two)).joinIntoString("|"),
              juce::String::fromUTF8("English #253|日本語 #302 [x]"));
    // An empty list gives an empty menu, even though a current language is set.
    EXPECT_TRUE(walked(KivSubMenus::buildLangSubMenu(L::English, {})).isEmpty());

    const char* names[] = {"English", "한국어", "日本語", "Português", "Français", "Italiano", "Español",
                           "العَرَبِيَّة", "简体中文", "繁體中文", "Asemic", "עִבְרִית", "None"};
    // The names are indexed by the enum's number, so inserting or reordering a language breaks
    // this table.
    for (std::uint32_t language = 0; language < 13; ++language)
        EXPECT_EQ(KivSubMenus::languageName(L::Language(language)), juce::String::fromUTF8(names[language]))
            << language;
    // The first number past the last language gives an empty name instead of reading beyond the
    // table.
    EXPECT_EQ(KivSubMenus::languageName(L::Language(13)), "");
    const std::vector<L::Language> all{L::English, L::None};
    // `None` is number 12 and is listed and ticked like any other language when it is offered.
    EXPECT_EQ(walked(KivSubMenus::buildLangSubMenu(L::None, all)).joinIntoString("|"), "English #253|None #607 [x]");
}
