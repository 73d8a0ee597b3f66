// KiParameter: the record that describes one parameter towards the host, the editor and the controls.
#pragma once

#include "core/parameters/ZYLChecked.h"
#include "core/parameters/ZYLRGBColor.h"

#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

/** Four floats: x, y, width, height, in unscaled editor units (or control-local units). */
struct KiRect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr bool operator==(const KiRect&) const = default;
};

/** A clickable scale label of a slider: a press strictly between from and to (along the slider's
    axis, control-local units) sets the parameter to value. */
struct KiValueMark
{
    float value = 0.0f;
    float from = 0.0f;
    float to = 0.0f;

    constexpr bool operator==(const KiValueMark&) const = default;
};

/** A text that replaces the number at a given value. */
struct KiSpecialValueText
{
    float value = 0.0f;
    const char* text = nullptr;
};

/** Leaves a parameter out of the setting URL while another parameter is above 0. */
struct KiUrlCondition
{
    bool set = false;
    std::uint32_t parameter = 0;
};

/** Unit kinds (`unitKind`): they choose the suffix and the special texts of the value text. */
namespace KiUnitKind
{
constexpr std::uint32_t none = 0; // choices
constexpr std::uint32_t percent = 1;
constexpr std::uint32_t onOff = 2;
constexpr std::uint32_t degrees = 3;
constexpr std::uint32_t decibels = 4;
constexpr std::uint32_t hertz = 5;
constexpr std::uint32_t number = 9;
} // namespace KiUnitKind

/** Value kinds (`valueKind`). */
namespace KiValueKind
{
constexpr std::uint32_t continuous = 0;
constexpr std::uint32_t discrete = 1;
constexpr std::uint32_t viewSetting = 2; // not automatable
} // namespace KiValueKind

/** Panes (`pane`) where a control lives. */
namespace KiPane
{
constexpr std::uint32_t main = 0;
constexpr std::uint32_t sideBar = 1;
constexpr std::uint32_t advancedBottomBar = 3;
constexpr std::uint32_t advanced = 4;
} // namespace KiPane

/** Describes one parameter: names, default and range, value texts and tooltips, unit and number
    format, the control that shows it with its colours and geometry, slider marks and snap values,
    the parameters it dims, shows, hides or holds in relation, and flags read by the host parameter,
    the editor and the block routine. A plain aggregate with value semantics; strings are borrowed
    pointers to text that lives as long as the plug-in is loaded. Members keep their declared order. */
struct KiParameter
{
    std::uint32_t index = 0;
    float defaultValue = 0.0f;
    float minValue = 0.0f;
    float maxValue = 0.0f;
    bool horizontal = false;
    const char* name = nullptr;
    const char* hostName = nullptr;
    std::vector<std::int32_t> exclusiveParameters;
    std::vector<std::int32_t> metaTargets;
    ZYLRGBColor color;
    ZYLRGBColor darkColor;
    ZYLChecked<ZYLRGBColor> secondaryColor;
    ZYLChecked<ZYLRGBColor> darkSecondaryColor;
    KiRect bounds;
    KiRect activeArea;
    float cornerRadius = 0.0f;
    std::vector<const char*> shortIds;
    std::int32_t keptAboveParameter = -1;
    std::int32_t keptBelowParameter = -1;
    float relationFactor = -1.0f;
    std::uint32_t unitKind = KiUnitKind::none;
    std::uint32_t controlKind = 0;
    std::uint32_t controlStyle = 0;
    std::uint32_t sendsPreviousValue = 0;
    std::uint32_t valueKind = KiValueKind::continuous;
    std::uint32_t frequencyScale = 0;
    std::uint32_t pane = KiPane::main;
    float tapTempoScale = 0.0f;
    bool oneDecimalBelowTen = false;
    std::uint32_t thumbLength = 0;
    std::vector<KiRect> valueRects;
    std::vector<const char*> valueStrings;
    std::map<std::string, std::vector<std::string>> translatedValueStrings;
    std::vector<const char*> valueTooltips;
    const char* unitSuffix = nullptr;
    const char* numberFormat = "%1.0f";
    std::vector<KiSpecialValueText> specialValueTexts;
    std::vector<std::vector<std::uint32_t>> shownByValue;
    std::vector<std::vector<std::uint32_t>> hiddenByValue;
    std::map<float, std::vector<std::uint32_t>> dimsByValue;
    std::vector<std::uint32_t> dimmedParameters;
    std::uint32_t dimRule = 0;
    std::map<std::uint32_t, std::vector<std::uint32_t>> metaTargetsByValue;
    ZYLChecked<std::uint32_t> metaPartner;
    std::vector<std::uint32_t> metaPartnerTargets;
    KiUrlCondition urlCondition;
    std::map<std::uint32_t, std::map<std::uint32_t, float>> valueByChannelLayout;
    std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>> valueMapsByChannelLayout;
    std::vector<float> snapValues;
    std::vector<KiValueMark> valueMarks;
    std::uint32_t choiceFont = 0;
    float stepCount = 1.0f;
    std::vector<float> textInputValues;
    std::vector<std::regex> textInputPatterns;
    bool inverted = false;
    std::vector<bool> excludedValues;
    bool tintChoiceDrawings = false;
    /** 1: the value springs back to the default when a press ends (no parameter of this product). */
    std::uint32_t momentary = 0;

    /** The control's colour for a mode and role (0 primary, 1 secondary): a secondary colour that is
        not set falls back to the primary colour of the same mode. */
    ZYLRGBColor colorFor(bool darkMode, int role) const
    {
        if (darkMode)
            return role == 1 && darkSecondaryColor.isValid() ? darkSecondaryColor.get() : darkColor;
        return role == 1 && secondaryColor.isValid() ? secondaryColor.get() : color;
    }

    /** Whether a press at a position along the slider's axis selects a mark, and which value it sets:
        the first mark in list order whose from and to enclose the position strictly. */
    ZYLChecked<float> markValueAt(float position) const
    {
        for (const auto& mark : valueMarks)
            if (position > mark.from && position < mark.to)
                return mark.value;
        return {};
    }
};
