// The product's interface definition tables: where the panes, bars and banners of the editor window
// lie, the toolbar and task buttons, the keyboard focus order, the interface languages, the meters
// shown to the host, the product's display names, the theme colours and parameters with special roles.
#pragma once

#include "core/parameters/KiParameter.h"
#include "core/parameters/KivDSPParameter.h"
#include "core/parameters/KivLanguage.h"
#include "core/parameters/ZYLChecked.h"
#include "core/parameters/ZYLRGBColor.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Layout rectangles, in unscaled editor units (the window is 826 x 428 at 100 %).
inline constexpr KiRect Ki_Main{0, 0, 404, 376};
inline constexpr KiRect Ki_Adv{466, 0, 360, 406};
inline constexpr KiRect Ki_Sidebar{404, 0, 62, 406};
inline constexpr KiRect Ki_PresetModal{0, 0, 404, 376};
inline constexpr KiRect Ki_PresetBar{0, 376, 404, 30};
inline constexpr KiRect Ki_MainBanner{0, 406, 466, 22};
inline constexpr KiRect Ki_AdvBanner{466, 406, 360, 22};

/** Advanced-pane pages lie side by side at this stride (the pane's width and a gap of 4). */
inline constexpr float Ki_AdvPageStride = Ki_Adv.width + 4.0f;

/** The bar that builds a button. */
enum KiTaskButtonSection : std::int32_t
{
    TaskButtons = 0, ///< the column in the sidebar
    MainToolbar = 1, ///< the preset bar
    LeftBanner = 2,
    RightBanner = 3
};

/** The toolbar and task buttons, by id. Id 15 (the language button) has no row in this product. */
enum KiTaskButtonId : std::int32_t
{
    AdvancedControls = 0,
    ShowPluginOptions = 2,
    GetCurrentSettings = 3,
    Undo = 4,
    Redo = 5,
    PrevPreset = 6,
    Presets = 7,
    NextPreset = 8,
    ToggleA = 9,
    CopyAB = 10,
    ToggleB = 11,
    Preferences = 12,
    Diagnostics = 13,
    Manual = 14,
    Language = 15,
    SettingsURL = 16,
    EnlargeInterface = 17,
    ShrinkInterface = 18
};

struct KiTaskButton
{
    KiRect bounds;
    /** Point size of the button's symbol in the symbol font. */
    std::int32_t glyphSize = 0;
    KiTaskButtonSection section = TaskButtons;
};

/** Every button, in id order; each bar builds the rows of its own section. */
extern const std::map<KiTaskButtonId, KiTaskButton>& Ki_TaskButtons;

/** The text a bar gives a button (empty for the A/B copy button and for ids without a row). */
const char* Ki_TaskButtonLabel(KiTaskButtonId id) noexcept;

/** Parameter ids in keyboard focus order: entry t is the parameter at tab position t. */
extern const std::array<std::uint32_t, ZYL0717ParameterCount> Ki_TabIndexToPid;

/** The interface languages offered (English only, so the language menu stays hidden). */
extern const std::vector<KivLanguage::Language>& Ki_LanguageSupport;
/** Every language, in the order the language preference tries them when it decodes a stored text. */
extern const std::array<KivLanguage::Language, 13> OrderedAvailableLanguages;

/** A meter shown to the host as an extra parameter. meterKind: 0 input, 1 output, 2 compressor or
    limiter gain reduction, 3 expander or gate gain reduction, 4 analysis, anything else other. */
struct KiHostMeteringData
{
    const char* name = nullptr;
    std::int32_t meterKind = 0;
};
extern const std::vector<KiHostMeteringData>& Ki_HostMeters;

/** The product's display names, longest first; the host picks one that fits. */
extern const std::array<const char*, 10> Ki_PluginSortedNames;

// Theme colours for light and dark mode.
inline constexpr ZYLRGBColor Ki_ThemeColor = ZYLRGBColor::fromBytes(210, 45, 114);
inline constexpr ZYLRGBColor Ki_ModalBackgroundColor = ZYLRGBColor::fromBytes(126, 27, 69);
inline constexpr ZYLRGBColor Ki_WashColor = ZYLRGBColor::fromBytes(247, 247, 247);
inline constexpr ZYLRGBColor Ki_ThemeColor_Dark = ZYLRGBColor::fromBytes(168, 36, 91);
inline constexpr ZYLRGBColor Ki_ModalBackgroundColor_Dark = ZYLRGBColor::fromBytes(84, 18, 46);
inline constexpr ZYLRGBColor Ki_WashColor_Dark = ZYLRGBColor::fromBytes(26, 26, 26);

// Parameters with special roles (absent: none in this product).
inline const ZYLChecked<std::uint32_t> Ki_AdvPaginator{43u};
inline const ZYLChecked<std::uint32_t> Ki_HQModeParam{44u};
inline const ZYLChecked<std::uint32_t> Ki_HostSync_PowerParam{};
inline const ZYLChecked<std::uint32_t> Ki_HostSync_TempoParam{};
inline const ZYLChecked<std::uint32_t> Ki_HostSync_TransportParam{};

/** Colour maps and run-time translations: empty in this product. */
extern const std::vector<std::vector<std::vector<float>>> Ki_ColorMaps;
extern const std::map<std::string, std::map<std::string, std::string>> Ki_RuntimeI18NStrings;
