// The rows of the interface definition tables.
#include "core/tables/KiInterfaceTables.h"

#include "platform/NeverDestroyed.h"

// The tables the editor and the processor read are never destroyed: the host's audio thread and the
// editor may still read them while the exit handlers run.
namespace
{
// Defines the tables that the header only declares, so the editor and the host-facing code share
// one copy of each. Heap-backed tables sit in a file-local NeverDestroyed holder and are reached
// through a constant reference; arrays of plain values need no holder, since they have no
// destructor to run at exit. Button rows give bounds, symbol size and section, with bounds in
// whole-window units rather than relative to the bar: Presets starts at 85 and is 230 wide, so
// NextPreset starts at 315.
const NeverDestroyed<std::map<KiTaskButtonId, KiTaskButton>> taskButtons{{
    {AdvancedControls, {{415, 284, 40, 40}, 26, TaskButtons}},
    {ShowPluginOptions, {{408, 366, 54, 38}, 46, TaskButtons}},
    {GetCurrentSettings, {{404, 0, 62, 62}, 62, TaskButtons}},
    {Undo, {{5, 376, 25, 30}, 13, MainToolbar}},
    {Redo, {{30, 376, 25, 30}, 13, MainToolbar}},
    {PrevPreset, {{60, 376, 25, 30}, 15, MainToolbar}},
    {Presets, {{85, 376, 230, 30}, 13, MainToolbar}},
    {NextPreset, {{315, 376, 25, 30}, 15, MainToolbar}},
    {ToggleA, {{344, 379, 21, 24}, 15, MainToolbar}},
    {CopyAB, {{365, 379, 14, 24}, 15, MainToolbar}},
    {ToggleB, {{379, 379, 21, 24}, 15, MainToolbar}},
    {Preferences, {{86, 406, 19, 22}, 14, LeftBanner}},
    {Diagnostics, {{105, 406, 19, 22}, 14, LeftBanner}},
    {Manual, {{128, 406, 19, 22}, 14, LeftBanner}},
    {SettingsURL, {{147, 406, 19, 22}, 14, LeftBanner}},
    {EnlargeInterface, {{802, 406, 20, 22}, 14, RightBanner}},
    {ShrinkInterface, {{782, 406, 20, 22}, 14, RightBanner}},
}};
} // namespace

// constinit makes the compiler reject a binding that needs run-time code, so start-up code in
// another source file can't find the reference unbound. It promises nothing about when the map's
// rows are built.
constinit const std::map<KiTaskButtonId, KiTaskButton>& Ki_TaskButtons = taskButtons.get();

// Works from the id alone and never looks in the button map, so a new button needs both a row
// there and a case here. The result is a string literal: never null, and not to be freed.
const char* Ki_TaskButtonLabel(KiTaskButtonId id) noexcept
{
    switch (id)
    {
    case AdvancedControls:
        return "Advanced Controls";
    case ShowPluginOptions:
        return "Show Plugin Options";
    case GetCurrentSettings:
        return "Get Current Settings";
    case Undo:
        return "Undo";
    case Redo:
        return "Redo";
    case PrevPreset:
        return "Prev Preset";
    case Presets:
        return "Presets";
    case NextPreset:
        return "Next Preset";
    // Both sides share one text, so a label can't serve as a unique key for a button.
    case ToggleA:
    case ToggleB:
        return "Toggle A/B";
    case Preferences:
        return "Preferences";
    case Diagnostics:
        return "Diagnostics";
    case Manual:
        return "Manual";
    // Has a text although the button map holds no row for this id.
    case Language:
        return "Language";
    case SettingsURL:
        return "Settings URL";
    case EnlargeInterface:
        return "Enlarge Interface";
    case ShrinkInterface:
        return "Shrink Interface";
    case CopyAB:
    // Also catches values outside the enumeration, such as the unused 1. Because of it, compilers
    // don't normally warn about a new id that lacks a case; its label is just empty.
    default:
        return "";
    }
}

// A permutation of 0 to 56: parameter 0 comes at position 24, and 43 and 44 come last. Too few
// entries would still compile, the rest becoming 0 and repeating parameter 0.
const std::array<std::uint32_t, ZYL0717ParameterCount> Ki_TabIndexToPid{
    1,  2,  7,  3,  6,  8,  4,  5,  9,  10, 54, 45, 11, 12, 13, 14, 15, 16, 17,
    18, 19, 20, 21, 22, 0,  23, 24, 27, 25, 26, 28, 29, 30, 31, 32, 33, 34, 37,
    35, 36, 38, 39, 40, 41, 42, 55, 56, 46, 47, 48, 49, 50, 51, 52, 53, 43, 44};

namespace
{
const NeverDestroyed<std::vector<KivLanguage::Language>> languageSupport{{KivLanguage::English}};
} // namespace

constinit const std::vector<KivLanguage::Language>& Ki_LanguageSupport = languageSupport.get();

// Wider than the list of offered languages, with None after all the real ones.
const std::array<KivLanguage::Language, 13> OrderedAvailableLanguages{KivLanguage::English,
                                                                      KivLanguage::Spanish,
                                                                      KivLanguage::Portuguese,
                                                                      KivLanguage::French,
                                                                      KivLanguage::Italian,
                                                                      KivLanguage::Korean,
                                                                      KivLanguage::Japanese,
                                                                      KivLanguage::Arabic,
                                                                      KivLanguage::Hebrew,
                                                                      KivLanguage::ChineseSimplified,
                                                                      KivLanguage::ChineseTraditional,
                                                                      KivLanguage::Asemic,
                                                                      KivLanguage::None};

namespace
{
// Kind 2 marks compressor or limiter gain reduction.
const NeverDestroyed<std::vector<KiHostMeteringData>> hostMeters{{{"Gain Reduction", 2}}};
} // namespace

constinit const std::vector<KiHostMeteringData>& Ki_HostMeters = hostMeters.get();

// Order matters to a front-to-back search: with room for 8 characters, the first fit is "QdrB1 3",
// which has 7.
const std::array<const char*, 10> Ki_PluginSortedNames{"Zyl Quandrel 3 B1",
                                                       "Quandrel 3",
                                                       "QuandrB1 3",
                                                       "QundrB1 3",
                                                       "QdrB1 3",
                                                       "QDB1 3",
                                                       "QD 3",
                                                       "QD3",
                                                       "QD",
                                                       "Q"};

// An ordinary object, destroyed at exit unlike the held tables above.
const std::vector<std::vector<std::vector<float>>> Ki_ColorMaps{};
// Being const, it has no operator[]; lookups need find or at.
const std::map<std::string, std::map<std::string, std::string>> Ki_RuntimeI18NStrings{};
