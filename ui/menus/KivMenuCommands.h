// The commands of the editor's menus and the item ids that carry them: every menu item's id packs a
// command and its value by the Cantor pairing, so the one result handler can decode any choice.
#pragma once

#include <cstdint>

/** What a menu item asks the editor to do; each takes a non-negative value (zero unless noted). */
enum class MenuCommand : std::int32_t
{
    None = 0, ///< no command: the menu was dismissed, or the id names none
    CopySettingsURL = 1,
    PasteSettingsURL = 2,
    ResetToFactoryDefaults = 3,
    ResetToPreset = 4,
    CreatePreset = 5,
    UpdatePreset = 6,
    ResetParameter = 7,
    ShowInManual = 8,
    ToggleAlwaysOpenAdvPane = 10,
    SetDoubleClickKeyEntry = 11, ///< 0 single click, 1 double click
    ToggleMetering = 12,
    ToggleScrolling = 13,
    ToggleTooltips = 14,
    SetGranularity = 15, ///< 0 standard, 1 coarse
    ToggleHoverMarkers = 16,
    SetSizeSmall = 17,
    SetSizeStandard = 18,
    SetSizeLarge = 19,
    SetSizeExtraLarge = 20,
    SetSizeXXL = 21,
    SetLanguage = 22, ///< a KivLanguage::Language
    ToggleLock = 23,
    SetDarkMode = 24, ///< 0 off, 1 on, 2 follow the system
    DiagnosticsItem = 25,
    ReadManual = 26,
    SetGPUAcceleration = 27, ///< 0 reduced, 1 enabled
};

namespace KivMenuItemIds
{

/** The highest command number. */
inline constexpr std::int32_t lastCommand = 27;

/** The id of the inert item that is shown but never offered (the custom window size). */
inline constexpr std::int32_t inertId = -1;

/** The item id of a command with a value: (c + v)(c + v + 1)/2 + v. */
constexpr std::int32_t idFor(MenuCommand command, std::int32_t value) noexcept
{
    const auto sum = std::int32_t(command) + value;
    return sum * (sum + 1) / 2 + value;
}

/** A decoded item id. */
struct Decoded
{
    MenuCommand command = MenuCommand::None;
    std::int32_t value = 0;
};

/** The command and value an item id carries, inverting the pairing with a single-precision square
    root. Id 0 (a dismissed menu), negative ids and ids whose command is above lastCommand decode
    to no command; so do ids too large for the pairing's arithmetic in 32 bits. */
Decoded decode(std::int32_t id) noexcept;

} // namespace KivMenuItemIds
