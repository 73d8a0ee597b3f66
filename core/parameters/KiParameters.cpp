// The product's parameter table: 57 description records assembled at load from the tables below,
// one table per aspect (identity and text, geometry and colours, discrete values, dimming, slider
// marks), each row keyed by parameter id.
#include "core/parameters/KiParameters.h"

#include "platform/NeverDestroyed.h"

#include <string>

namespace
{
// One parameter's texts, range and formatting. Rows are written as bare brace lists, so a value is
// tied to its member by position alone: reordering members here means reordering every row of
// identityRows(). There is no id member; a row belongs to the parameter whose id equals its place
// in the list.
struct IdentityRow
{
    // May hold more than one id for a parameter, as {"ftl", "tl"} does for parameter 24.
    std::vector<const char*> shortIds;
    const char* name;
    const char* hostName;
    // The order is min, max, default, while KiParameter declares the default first.
    // buildParameters() copies by name, so the two orders need not agree, but a new row must
    // follow this one.
    float minValue;
    float maxValue;
    float defaultValue;
    // Null for parameters without a unit, such as the switches and choices.
    const char* unitSuffix;
    const char* numberFormat;
    std::uint32_t unitKind;
    std::uint32_t controlKind;
    std::uint32_t controlStyle;
    // One of the KiValueKind constants. Three rows use viewSetting (31, 41 and 43), which marks
    // them as not automatable although their values are choices.
    std::uint32_t valueKind;
    std::uint32_t pane;
    // Number of distinct positions with both ends counted, so (max - min) / step + 1. Drive runs
    // from -100 to 100 in steps of 1 and gives 201; Output Gain runs from -24 to 24 in steps of
    // 0.1 and gives 481. Changing a range means recomputing this by hand.
    float stepCount;
    std::uint32_t choiceFont;
};

// One parameter's place, shape and colours. Like IdentityRow it carries no id and is matched by
// position, so both lists must have the same length and the same order.
struct GeometryRow
{
    KiRect bounds;
    // Relative to the top left corner of bounds, not to the editor. Parameter 0 has bounds at
    // (409, 221) and an active area at (3, 3), so its active area starts at (412, 224) in the
    // editor.
    KiRect activeArea;
    float cornerRadius;
    // Rows with control kind 0 give a real thumb size of 14, 40, 45 or 50 units. The other rows
    // repeat the width of their active area.
    std::uint32_t thumbLength;
    // False for parameters 1, 11, 32 and 42, whose marks are therefore measured from the top
    // downwards instead of from the left.
    bool horizontal;
    ZYLRGBColor color;
    ZYLRGBColor darkColor;
    // May be unset. KiParameter::colorFor() then returns the dark primary colour for the secondary
    // role.
    ZYLChecked<ZYLRGBColor> darkSecondaryColor;
};

// Texts, tooltips and rectangles for a parameter with separate values. These rows carry their id,
// so their order is free and parameters without a row keep empty lists.
struct DiscreteRow
{
    std::uint32_t id;
    // One text per value. The parameters listed here all start at 0, so entry i belongs to value i
    // and the list needs max + 1 entries.
    std::vector<const char*> valueStrings;
    // Can be shorter than valueStrings: parameter 3 has 32 texts but 9 tooltips, because the
    // reserved values have none. An index that is valid for the texts must be checked again before
    // it is used here.
    std::vector<const char*> valueTooltips;
    // In editor units, not control-local ones: the origin of bounds is already added to the active
    // area. Moving a control in geometryRows() therefore means moving its rectangles here as well.
    std::vector<KiRect> valueRects;
    // Either empty, as in the on/off rows, or one flag per value, where true marks a value as
    // excluded.
    std::vector<bool> excludedValues;
};

// While the parameter is 0, the listed parameters are dimmed by it.
struct DimRow
{
    std::uint32_t id;
    // An empty list does not mean "dims nothing": buildParameters() expands it to every id except
    // 0. A parameter that dims nothing must have no row at all.
    std::vector<std::uint32_t> dimmedWhileZero;
    // Holds the same ids as dimmedWhileZero in a different sequence; for parameter 0 that is 1 to
    // 56. An id added to one list has to be added to the other.
    std::vector<std::uint32_t> walkOrder;
};

// The clickable scale labels of one slider, keyed by id like the discrete rows.
struct MarkRow
{
    std::uint32_t id;
    // Positions are control-local and follow the slider's axis, so they depend on the active area
    // in geometryRows() but not on where the control stands in the editor.
    std::vector<KiValueMark> marks;
};

// Shortens the colour entries of geometryRows(); the components are byte values from 0 to 255.
constexpr ZYLRGBColor rgb(int r, int g, int b)
{
    return ZYLRGBColor::fromBytes(r, g, b);
}
// The unset colour used in geometryRows(). It is read while the parameter table is being built,
// ahead of this unit's default-priority load-time code, so it must not come to depend on a
// load-time initialiser of its own.
const ZYLChecked<ZYLRGBColor> none{};

// For controls that show every value in the same spot: the value list needs one rectangle per
// value, even though they are equal.
std::vector<KiRect> repeat(std::size_t count, KiRect rect)
{
    return std::vector<KiRect>(count, rect);
}

// count flags, those from firstSet on set.
std::vector<bool> flags(std::size_t count, std::size_t firstSet)
{
    std::vector<bool> result(count, false);
    // When firstSet equals count the loop does not run and every flag stays false, as in flags(3,
    // 3). flags(32, 9) sets entries 9 to 31, which are the 23 reserved modes of parameter 3.
    for (std::size_t i = firstSet; i < count; ++i)
        result[i] = true;
    return result;
}

// The named choices followed by "Reserved 1" .. "Reserved <count>". The parameter table keeps pointers
// into these texts, so they outlive it.
std::vector<const char*> withReserved(std::vector<const char*> named, int count)
{
    // Builds the complete list before any pointer into it is taken. Growing the vector later could
    // move the strings and leave earlier c_str() results dangling.
    const auto reservedTexts = []
    {
        std::vector<std::string> texts;
        // 25 is the largest count requested below, by parameter 8; parameter 3 asks for 23. A
        // choice list that needs more reserved entries must raise this limit first.
        for (int i = 1; i <= 25; ++i)
            texts.push_back("Reserved " + std::to_string(i));
        return texts;
    };
    // Made once, on the first call, and shared by later calls, so parameters 3 and 8 point at the
    // same "Reserved 1" text. Leaving it undestroyed keeps those pointers valid while exit
    // handlers run.
    static const NeverDestroyed<std::vector<std::string>> reserved{reservedTexts()};
    // at() throws when count exceeds the number of prepared texts. Since this runs during load,
    // where nothing here catches it, such a mistake ends the program at start instead of storing a
    // bad pointer.
    for (int i = 0; i < count; ++i)
        named.push_back(reserved->at(std::size_t(i)).c_str());
    return named;
}

// Every table of this unit is built on first use, since the parameter table is built before the
// unit's other load-time code runs.

// clang-format off
// short ids, name, host name, min, max, default, suffix, format, unit kind, control kind, style,
// value kind, pane, step count, choice font
const std::vector<IdentityRow>& identityRows()
{
    // The place in this list is the parameter id; the trailing numbers are only a reading aid.
    // Inserting or removing a row in the middle shifts every later parameter and breaks the ids
    // used in geometryRows(), the keyed tables and the id lists further down. buildParameters()
    // reads the list with unchecked indexing, so it needs at least ZYL0717ParameterCount rows.
    static const std::vector<IdentityRow> rows = {
    {{"power"}, "Master On/Off", "MasterOnOff", 0, 1, 1, nullptr, "%1.0f", 2, 1, 5, 1, 1, 2, 1}, // 0
    {{"drv"}, "Drive", "Drive", -100, 100, 0, "%", "%1.0f", 1, 0, 0, 0, 0, 201, 0}, // 1
    {{"tb"}, "Tube Amount", "TubeAmount", 0, 200, 100, "%", "%1.0f", 1, 0, 10, 0, 0, 201, 0}, // 2
    {{"tbm"}, "Tube Mode", "TubeMode", 0, 31, 0, nullptr, "%1.0f", 0, 13, 1, 1, 0, 32, 1}, // 3
    {{"tbbi"}, "Tube Bias", "TubeBias", 0, 100, 0, "%", "%1.0f", 1, 0, 10, 0, 0, 101, 0}, // 4
    {{"tbn"}, "Tube Noise", "TubeNoise", 0, 100, 0, "%", "%1.0f", 1, 0, 10, 0, 0, 101, 0}, // 5
    {{"tto"}, "Tube/Tape Order", "TubeTapeOrder", 0, 1, 0, nullptr, "%1.0f", 0, 2, 0, 1, 0, 2, 1}, // 6
    {{"tp"}, "Tape Amount", "TapeAmount", 0, 200, 100, "%", "%1.0f", 1, 0, 10, 0, 0, 201, 0}, // 7
    {{"tpm"}, "Tape Mode", "TapeMode", 0, 31, 0, nullptr, "%1.0f", 0, 13, 1, 1, 0, 32, 1}, // 8
    {{"tpbi"}, "Tape Bias", "TapeBias", 0, 100, 0, "%", "%1.0f", 1, 0, 10, 0, 0, 101, 0}, // 9
    {{"tpn"}, "Tape Noise", "TapeNoise", 0, 100, 0, "%", "%1.0f", 1, 0, 10, 0, 0, 101, 0}, // 10
    {{"og"}, "Output Gain", "OutputGain", -24, 24, 0, "dB", "%0.1f", 4, 0, 0, 0, 0, 481, 0}, // 11
    {{"om"}, "Opto Mode", "OptoMode", 0, 1, 0, nullptr, "%1.0f", 0, 2, 0, 1, 0, 2, 1}, // 12
    {{"oa"}, "Opto Amount", "OptoAmount", 0, 200, 0, "%", "%1.0f", 1, 0, 10, 0, 0, 201, 0}, // 13
    {{"op"}, "Opto Position", "OptoPosition", 0, 3, 2, nullptr, "%1.0f", 0, 2, 0, 1, 0, 4, 1}, // 14
    {{"mix"}, "Master Mix", "MasterMix", 0, 100, 100, "%", "%1.0f", 1, 0, 0, 0, 0, 101, 0}, // 15
    {{"tboo"}, "Tube On/Off", "TubeOnOff", 0, 1, 1, nullptr, "%1.0f", 2, 1, 4, 1, 0, 2, 1}, // 16
    {{"tpoo"}, "Tape On/Off", "TapeOnOff", 0, 1, 1, nullptr, "%1.0f", 2, 1, 4, 1, 0, 2, 1}, // 17
    {{"ooo"}, "Opto On/Off", "OptoOnOff", 0, 1, 1, nullptr, "%1.0f", 2, 1, 4, 1, 0, 2, 1}, // 18
    {{"foo"}, "Filter On/Off", "FilterOnOff", 0, 1, 1, nullptr, "%1.0f", 2, 1, 4, 1, 0, 2, 1}, // 19
    {{"eoo"}, "Emphasis On/Off", "EmphasisOnOff", 0, 1, 1, nullptr, "%1.0f", 2, 1, 4, 1, 0, 2, 1}, // 20
    {{"rwoo"}, "Ripple/Wow On/Off", "RippleWowOnOff", 0, 1, 1, nullptr, "%1.0f", 2, 1, 4, 1, 0, 2, 1}, // 21
    {{"vumm"}, "VU Meter Mode", "VUMeterMode", 0, 2, 0, nullptr, "%1.0f", 0, 2, 0, 1, 1, 3, 1}, // 22
    {{"flp"}, "Filter Position", "FilterPosition", 0, 2, 0, nullptr, "%1.0f", 0, 2, 0, 1, 4, 3, 1}, // 23
    {{"ftl", "tl"}, "Filter Tilt", "FilterTilt", -18, 18, 0, "dB", "+%0.1f", 4, 0, 10, 0, 4, 361, 0}, // 24
    {{"ffl", "frl"}, "Filter Freq Low", "FilterFreqLow", 20, 20000, 125, "Hz", "%1.0f", 5, 12, 0, 0, 4, 19981, 0}, // 25
    {{"frsl"}, "Filter Resonance Low", "FilterResonanceLow", -24, 24, 0, "dB", "%0.1f", 4, 12, 0, 0, 4, 481, 0}, // 26
    {{"fsl", "fcl"}, "Filter Slope Low", "FilterSlopeLow", -100, 100, 0, "%", "%1.0f", 1, 12, 0, 0, 4, 201, 0}, // 27
    {{"ffh", "frl"}, "Filter Freq High", "FilterFreqHigh", 20, 20000, 4000, "Hz", "%1.0f", 5, 12, 0, 0, 4, 19981, 0}, // 28
    {{"frsh"}, "Filter Resonance High", "FilterResonanceHigh", -24, 24, 0, "dB", "%0.1f", 4, 12, 0, 0, 4, 481, 0}, // 29
    {{"fsh", "fch"}, "Filter Slope High", "FilterSlopeHigh", -100, 100, 0, "%", "%1.0f", 1, 12, 0, 0, 4, 201, 0}, // 30
    {{"fls"}, "Filter Scale", "FilterScale", 0, 2, 0, nullptr, "%1.0f", 0, 12, 0, 2, 4, 3, 0}, // 31
    {{"ftrm"}, "Filter Trim", "FilterTrim", -18, 18, 0, "dB", "+%0.1f", 4, 0, 10, 0, 4, 361, 0}, // 32
    {{"cal"}, "Calibration Trim", "CalibrationTrim", -18, 18, -6, "dB", "+%0.1f", 4, 0, 10, 0, 4, 361, 0}, // 33
    {{"etl"}, "Emphasis Tilt", "EmphasisTilt", -18, 18, 0, "dB", "+%0.1f", 4, 0, 10, 0, 4, 361, 0}, // 34
    {{"efl"}, "Emphasis Freq Low", "EmphasisFreqLow", 20, 20000, 125, "Hz", "%1.0f", 5, 12, 0, 0, 4, 19981, 0}, // 35
    {{"ersl"}, "Emphasis Resonance Low", "EmphasisResonanceLow", -24, 24, 0, "dB", "%0.1f", 4, 12, 0, 0, 4, 481, 0}, // 36
    {{"esl"}, "Emphasis Slope Low", "EmphasisSlopeLow", -100, 100, 0, "%", "%1.0f", 1, 12, 0, 0, 4, 201, 0}, // 37
    {{"efh"}, "Emphasis Freq High", "EmphasisFreqHigh", 20, 20000, 4000, "Hz", "%1.0f", 5, 12, 0, 0, 4, 19981, 0}, // 38
    {{"ersh"}, "Emphasis Resonance High", "EmphasisResonanceHigh", -24, 24, 0, "dB", "%0.1f", 4, 12, 0, 0, 4, 481, 0}, // 39
    {{"esh"}, "Emphasis Slope High", "EmphasisSlopeHigh", -100, 100, 0, "%", "%1.0f", 1, 12, 0, 0, 4, 201, 0}, // 40
    {{"eps"}, "Emphasis Scale", "EmphasisScale", 0, 2, 0, nullptr, "%1.0f", 0, 12, 0, 2, 4, 3, 0}, // 41
    {{"etrm"}, "Emphasis Trim", "EmphasisTrim", -18, 18, 0, "dB", "+%0.1f", 4, 0, 10, 0, 4, 361, 0}, // 42
    {{"ap"}, "Adv Page", "AdvPage", 0, 2, 0, nullptr, "%1.0f", 0, 7, 1, 2, 3, 3, 1}, // 43
    {{"hq"}, "HQ Mode", "HQMode", 0, 1, 0, nullptr, "%1.0f", 0, 1, 5, 1, 3, 2, 1}, // 44
    {{"twa"}, "Tape Wow Amount", "TapeWowAmount", 0, 100, 0, "%", "%1.0f", 1, 0, 10, 0, 0, 101, 0}, // 45
    {{"twsa"}, "Tape Wow Speed Adjustment", "TapeWowSpeedAdjustment", -1, 1, 0, nullptr, "%0.2f", 9, 0, 10, 0, 4, 201, 0}, // 46
    {{"twsam"}, "Tape Wow Speed Adjustment Mode", "TapeWowSpeedAdjustmentMode", 0, 2, 0, nullptr, "%1.0f", 0, 2, 0, 1, 4, 3, 1}, // 47
    {{"twsp"}, "Tape Wow Stereo Phase", "TapeWowStereoPhase", 0, 360, 180, "°", "%1.0f", 3, 0, 10, 0, 4, 361, 0}, // 48
    {{"twspe"}, "Tape Wow Stereo Phase Enabled", "TapeWowStereoPhaseEnabled", 0, 1, 0, nullptr, "%1.0f", 2, 1, 4, 1, 4, 2, 1}, // 49
    {{"twrnd"}, "Tape Wow Randomization", "TapeWowRandomization", 0, 100, 50, "%", "%1.0f", 1, 0, 10, 0, 4, 101, 0}, // 50
    {{"twrnde"}, "Tape Wow Randomization Enabled", "TapeWowRandomizationEnabled", 0, 1, 0, nullptr, "%1.0f", 2, 1, 4, 1, 4, 2, 1}, // 51
    {{"twwd"}, "Tape Wow Wet/Dry", "TapeWowWetDry", 0, 100, 50, "%", "%1.0f", 1, 0, 10, 0, 4, 101, 0}, // 52
    {{"twwde"}, "Tape Wow Wet/Dry Enabled", "TapeWowWetDryEnabled", 0, 1, 0, nullptr, "%1.0f", 2, 1, 4, 1, 4, 2, 1}, // 53
    {{"trpl"}, "Tube Ripple Amount", "TubeRippleAmount", 0, 100, 0, "%", "%1.0f", 1, 0, 10, 0, 0, 101, 0}, // 54
    {{"trfr"}, "Tube Ripple Frequency", "TubeRippleFrequency", 0, 1, 0, nullptr, "%1.0f", 0, 13, 0, 1, 4, 2, 1}, // 55
    {{"trfl"}, "Tube Ripple Filter", "TubeRippleFilter", 0, 1, 0, nullptr, "%1.0f", 0, 13, 0, 1, 4, 2, 1}, // 56
    };
    return rows;
}

// bounds, active area, corner radius, thumb length, horizontal, colour, dark colour, dark secondary
const std::vector<GeometryRow>& geometryRows()
{
    // Same order and length as identityRows(). Parameters 25 to 31 share one rectangle, and 35 to
    // 41 share another, so seven controls lie on top of each other in each place; moving one of
    // these areas means changing all seven rows together.
    static const std::vector<GeometryRow> rows = {
    {{409, 221, 52, 52}, {3, 3, 46, 46}, 23, 46, true, rgb(255, 255, 255), rgb(255, 255, 255), none}, // 0
    {{0, 0, 63, 284}, {0, 18, 63, 225}, 4, 45, false, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 1
    {{73, 12, 258, 56}, {16, 0, 226, 56}, 7, 14, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 2
    {{75, 157, 113, 30}, {3, 3, 107, 24}, 3, 107, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 3
    {{93, 191, 97, 31}, {16, 0, 65, 31}, 1, 14, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 4
    {{83, 222, 97, 31}, {16, 0, 65, 31}, 1, 14, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 5
    {{189, 158, 26, 28}, {2, 2, 22, 24}, 3, 22, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 6
    {{73, 88, 258, 57}, {16, 0, 226, 57}, 7, 14, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 7
    {{216, 157, 113, 30}, {3, 3, 107, 24}, 3, 107, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 8
    {{214, 191, 97, 31}, {16, 0, 65, 31}, 1, 14, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 9
    {{224, 222, 97, 31}, {16, 0, 65, 31}, 1, 14, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 10
    {{341, 0, 63, 284}, {0, 18, 63, 225}, 4, 50, false, rgb(172, 57, 106), rgb(161, 69, 107), rgb(194, 112, 146)}, // 11
    {{0, 284, 90, 42}, {4, 4, 82, 34}, 0, 82, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 12
    {{90, 284, 224, 42}, {16, 0, 192, 42}, 7, 14, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 13
    {{314, 284, 90, 42}, {4, 4, 82, 34}, 0, 82, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 14
    {{0, 326, 284, 50}, {64, 0, 192, 50}, 4, 40, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 15
    {{284, 326, 40, 25}, {3, 3, 34, 19}, 3, 34, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 16
    {{324, 326, 40, 25}, {3, 3, 34, 19}, 3, 34, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 17
    {{364, 326, 40, 25}, {3, 3, 34, 19}, 3, 34, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 18
    {{284, 351, 40, 25}, {3, 3, 34, 19}, 3, 34, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 19
    {{324, 351, 40, 25}, {3, 3, 34, 19}, 3, 34, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 20
    {{364, 351, 40, 25}, {3, 3, 34, 19}, 3, 34, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 21
    {{413, 106, 44, 22}, {2, 2, 40, 18}, 0, 40, true, rgb(255, 255, 255), rgb(255, 255, 255), none}, // 22
    {{766, 0, 60, 34}, {4, 4, 52, 26}, 0, 52, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 23
    {{466, 34, 318, 28}, {48, 0, 250, 28}, 7, 14, true, rgb(172, 57, 106), rgb(161, 69, 107), rgb(194, 112, 146)}, // 24
    {{466, 62, 318, 272}, {6, 6, 306, 260}, 6, 306, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 25
    {{466, 62, 318, 272}, {6, 6, 306, 260}, 6, 306, true, rgb(122, 31, 69), rgb(214, 92, 143), none}, // 26
    {{466, 62, 318, 272}, {6, 6, 306, 260}, 6, 306, true, rgb(209, 71, 129), rgb(161, 69, 107), none}, // 27
    {{466, 62, 318, 272}, {6, 6, 306, 260}, 6, 306, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 28
    {{466, 62, 318, 272}, {6, 6, 306, 260}, 6, 306, true, rgb(122, 31, 69), rgb(214, 92, 143), none}, // 29
    {{466, 62, 318, 272}, {6, 6, 306, 260}, 6, 306, true, rgb(209, 71, 129), rgb(161, 69, 107), none}, // 30
    {{466, 62, 318, 272}, {6, 6, 306, 260}, 6, 306, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 31
    {{784, 34, 42, 300}, {0, 42, 42, 244}, 7, 14, false, rgb(172, 57, 106), rgb(161, 69, 107), rgb(194, 112, 146)}, // 32
    {{466, 334, 360, 40}, {70, 0, 270, 40}, 7, 14, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 33
    {{830, 34, 318, 28}, {48, 0, 250, 28}, 7, 14, true, rgb(92, 104, 214), rgb(102, 112, 204), rgb(140, 148, 217)}, // 34
    {{830, 62, 318, 272}, {6, 6, 306, 260}, 6, 306, true, rgb(92, 104, 214), rgb(92, 104, 214), none}, // 35
    {{830, 62, 318, 272}, {6, 6, 306, 260}, 6, 306, true, rgb(31, 45, 173), rgb(147, 156, 236), none}, // 36
    {{830, 62, 318, 272}, {6, 6, 306, 260}, 6, 306, true, rgb(125, 136, 232), rgb(102, 112, 204), none}, // 37
    {{830, 62, 318, 272}, {6, 6, 306, 260}, 6, 306, true, rgb(92, 104, 214), rgb(92, 104, 214), none}, // 38
    {{830, 62, 318, 272}, {6, 6, 306, 260}, 6, 306, true, rgb(31, 45, 173), rgb(147, 156, 236), none}, // 39
    {{830, 62, 318, 272}, {6, 6, 306, 260}, 6, 306, true, rgb(125, 136, 232), rgb(102, 112, 204), none}, // 40
    {{830, 62, 318, 272}, {6, 6, 306, 260}, 6, 306, true, rgb(92, 104, 214), rgb(102, 112, 204), rgb(140, 148, 217)}, // 41
    {{1148, 34, 42, 300}, {0, 42, 42, 244}, 7, 14, false, rgb(92, 104, 214), rgb(102, 112, 204), rgb(140, 148, 217)}, // 42
    {{466, 374, 220, 32}, {0, 0, 220, 32}, 1, 220, true, rgb(210, 45, 114), rgb(210, 45, 114), none}, // 43
    {{788, 374, 38, 32}, {3, 3, 32, 26}, 2, 32, true, rgb(210, 45, 114), rgb(210, 45, 114), none}, // 44
    {{214, 253, 127, 31}, {12, 0, 95, 31}, 1, 14, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 45
    {{1374, 134, 140, 50}, {18, 7, 104, 20}, 7, 14, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 46
    {{1514, 134, 40, 50}, {3, 3, 34, 44}, 3, 34, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 47
    {{1374, 184, 140, 50}, {18, 7, 104, 20}, 7, 14, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 48
    {{1516, 186, 36, 46}, {3, 3, 30, 40}, 2, 30, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 49
    {{1374, 234, 140, 50}, {18, 7, 104, 20}, 7, 14, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 50
    {{1516, 236, 36, 46}, {3, 3, 30, 40}, 2, 30, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 51
    {{1374, 284, 140, 50}, {18, 7, 104, 20}, 7, 14, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 52
    {{1516, 286, 36, 46}, {3, 3, 30, 40}, 2, 30, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 53
    {{63, 253, 127, 31}, {20, 0, 95, 31}, 1, 14, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 54
    {{1194, 34, 120, 66}, {4, 8, 112, 30}, 3, 112, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 55
    {{1314, 34, 120, 66}, {4, 8, 112, 30}, 3, 112, true, rgb(210, 45, 114), rgb(185, 70, 118), rgb(206, 126, 159)}, // 56
    };
    return rows;
}

// id, value texts, tooltips, value rectangles, excluded values
const std::vector<DiscreteRow>& discreteRows()
{
    // Most rows repeat a single rectangle, equal to the origin of bounds plus the active area: for
    // parameter 3, (75 + 3, 157 + 3) gives (78, 160) with size 107 by 24. Parameter 43 differs,
    // having three rectangles side by side inside its bounds, one for each page. The text count
    // and the flag count must both match the range in identityRows(): 9 named modes and 23
    // reserved ones make the 32 values of parameter 3.
    static const std::vector<DiscreteRow> rows = {
    {0,
     {"Off", "On"},
     {"Master On/Off: Off", "Master On/Off: On"},
     repeat(2, {412, 224, 46, 46}),
     {}},
    {3,
     withReserved({"5751 Lo", "5751 Med", "5751 Hi", "6L6 Lo", "6L6 Med", "6L6 Hi", "EL34 Lo", "EL34 Hi", "12AX7"}, 23),
     {"Tube Mode: 5751 Line Amp", "Tube Mode: 5751 Line Amp", "Tube Mode: 5751 Line Amp", "Tube Mode: 6L6 Power Amp", "Tube Mode: 6L6 Power Amp", "Tube Mode: 6L6 Power Amp", "Tube Mode: EL34 Power Amp", "Tube Mode: EL34 Power Amp", "Tube Mode: 12AX7 Preamp"},
     repeat(32, {78, 160, 107, 24}),
     flags(32, 9)},
    {6,
     {"Tube -> Tape", "Tape -> Tube"},
     {"Tube/Tape Order: Tube -> Tape", "Tube/Tape Order: Tape -> Tube"},
     repeat(2, {191, 160, 22, 24}),
     flags(2, 2)},
    {8,
     withReserved({"2 Track Hi", "2 Track Lo", "C90 Hi", "C90 Lo", "FE90 Hi", "FE90 Lo", "C90 Toy"}, 25),
     {"Tape Mode: 15 IPS", "Tape Mode: 7.5 IPS", "Tape Mode: 3.75 IPS", "Tape Mode: 1.875 IPS", "Tape Mode: 3.75 IPS", "Tape Mode: 1.875 IPS", "Tape Mode: 1.875 IPS"},
     repeat(32, {219, 160, 107, 24}),
     flags(32, 7)},
    {12,
     {"COMP", "LIMIT"},
     {"Opto Mode: Opto Compressor", "Opto Mode: Opto Limiter"},
     repeat(2, {4, 288, 82, 34}),
     flags(2, 2)},
    {14,
     {"PRE", "BTW", "POST", "SAT"},
     {"Opto Position: PRE", "Opto Position: BTW", "Opto Position: POST", "Opto Position: SAT"},
     repeat(4, {318, 288, 82, 34}),
     flags(4, 4)},
    {16,
     {"Off", "On"},
     {"Tube On/Off: Off", "Tube On/Off: On"},
     repeat(2, {287, 329, 34, 19}),
     {}},
    {17,
     {"Off", "On"},
     {"Tape On/Off: Off", "Tape On/Off: On"},
     repeat(2, {327, 329, 34, 19}),
     {}},
    {18,
     {"Off", "On"},
     {"Opto On/Off: Off", "Opto On/Off: On"},
     repeat(2, {367, 329, 34, 19}),
     {}},
    {19,
     {"Off", "On"},
     {"Filter On/Off: Off", "Filter On/Off: On"},
     repeat(2, {287, 354, 34, 19}),
     {}},
    {20,
     {"Off", "On"},
     {"Emphasis On/Off: Off", "Emphasis On/Off: On"},
     repeat(2, {327, 354, 34, 19}),
     {}},
    {21,
     {"Off", "On"},
     {"Ripple/Wow On/Off: Off", "Ripple/Wow On/Off: On"},
     repeat(2, {367, 354, 34, 19}),
     {}},
    {22,
     {"DRIVE", "GR", "OUT"},
     {"VU Meter Mode: Drive Meter", "VU Meter Mode: Gain Reduction", "VU Meter Mode: Output Meter"},
     repeat(3, {415, 108, 40, 18}),
     flags(3, 3)},
    {23,
     {"PRE", "BTW", "POST"},
     {"Filter Position: PRE", "Filter Position: BTW", "Filter Position: POST"},
     repeat(3, {770, 4, 52, 26}),
     flags(3, 3)},
    {31,
     {"+-30 dB", "+-15 dB", "+-7.5 dB"},
     {"Filter Scale: +-30 dB", "Filter Scale: +-15 dB", "Filter Scale: +-7.5 dB"},
     repeat(3, {472, 68, 306, 260}),
     flags(3, 3)},
    {41,
     {"+-30 dB", "+-15 dB", "+-7.5 dB"},
     {"Emphasis Scale: +-30 dB", "Emphasis Scale: +-15 dB", "Emphasis Scale: +-7.5 dB"},
     repeat(3, {836, 68, 306, 260}),
     flags(3, 3)},
    {43,
     {"FILTER+CAL", "EMPHASIS", "~"},
     {"Adv Page: FILTER+CAL", "Adv Page: EMPHASIS", "Adv Page: ~"},
     {{472, 380, 87, 20}, {562, 380, 65, 20}, {630, 380, 50, 20}},
     flags(3, 3)},
    {44,
     {"Off", "On"},
     {"HQ Mode: Off", "HQ Mode: On"},
     repeat(2, {791, 377, 32, 26}),
     {}},
    {47,
     {"WOW IPS", "WOW Only", "IPS Only"},
     {"Tape Wow Speed Adjustment Mode: Wow + IPS", "Tape Wow Speed Adjustment Mode: Wow Only", "Tape Wow Speed Adjustment Mode: IPS Only"},
     repeat(3, {1517, 137, 34, 44}),
     flags(3, 3)},
    {49,
     {"Off", "On"},
     {"Tape Wow Stereo Phase Enabled: Off", "Tape Wow Stereo Phase Enabled: On"},
     repeat(2, {1519, 189, 30, 40}),
     {}},
    {51,
     {"Off", "On"},
     {"Tape Wow Randomization Enabled: Off", "Tape Wow Randomization Enabled: On"},
     repeat(2, {1519, 239, 30, 40}),
     {}},
    {53,
     {"Off", "On"},
     {"Tape Wow Wet/Dry Enabled: Off", "Tape Wow Wet/Dry Enabled: On"},
     repeat(2, {1519, 289, 30, 40}),
     {}},
    {55,
     {"60 Hz", "50 Hz"},
     {"Tube Ripple Frequency: 60 Hz", "Tube Ripple Frequency: 50 Hz"},
     repeat(2, {1198, 42, 112, 30}),
     flags(2, 2)},
    {56,
     {"I Stage", "II Stage"},
     {"Tube Ripple Filter: I Stage", "Tube Ripple Filter: II Stage"},
     repeat(2, {1318, 42, 112, 30}),
     flags(2, 2)},
    };
    return rows;
}

// id, parameters dimmed while this one is 0 (1..56 in order when empty), the editor's walk order
const std::vector<DimRow>& dimRows()
{
    // Dimming can run both ways: parameter 2 at 0 dims switch 16, and switch 16 at 0 dims
    // parameter 2; 7 with 17 and 13 with 18 are paired alike. One parameter can also be listed by
    // several rows, as 19 is by 24, 26, 27, 29, 30 and 32. For those with a range around zero,
    // such as 24, the value 0 is the middle of the range, not its lower end.
    static const std::vector<DimRow> rows = {
    {0, {}, {43, 33, 1, 38, 35, 20, 39, 36, 41, 40, 37, 34, 42, 28, 25, 19, 23, 29, 26, 31, 30, 27, 24, 32, 44, 15, 13, 12, 18, 14, 11, 21, 7, 9, 8, 10, 17, 45, 50, 51, 46, 47, 48, 49, 52, 53, 2, 4, 3, 5, 16, 54, 56, 55, 6, 22}},
    {2, {16, 6, 3, 4, 5, 54, 55, 56}, {4, 3, 5, 16, 54, 56, 55, 6}},
    {7, {17, 6, 8, 9, 10, 45, 46, 47, 50, 51, 48, 49, 52, 53}, {9, 8, 10, 17, 45, 50, 51, 46, 47, 48, 49, 52, 53, 6}},
    {13, {18}, {18}},
    {16, {6, 3, 4, 5, 54, 55, 56, 2}, {2, 4, 3, 5, 54, 56, 55, 6}},
    {17, {6, 8, 9, 10, 45, 46, 47, 50, 51, 48, 49, 52, 53, 7}, {7, 9, 8, 10, 45, 50, 51, 46, 47, 48, 49, 52, 53, 6}},
    {18, {12, 14, 13}, {13, 12, 14}},
    {19, {23, 24, 32, 31, 25, 28, 27, 30, 26, 29}, {28, 25, 23, 29, 26, 31, 30, 27, 24, 32}},
    {20, {34, 42, 41, 35, 38, 37, 40, 36, 39}, {38, 35, 39, 36, 41, 40, 37, 34, 42}},
    {21, {54, 55, 56, 45, 46, 47, 50, 51, 48, 49, 52, 53}, {45, 50, 51, 46, 47, 48, 49, 52, 53, 54, 56, 55}},
    {24, {19}, {19}},
    {26, {19}, {19}},
    {27, {19}, {19}},
    {29, {19}, {19}},
    {30, {19}, {19}},
    {32, {19}, {19}},
    {34, {20}, {20}},
    {36, {20}, {20}},
    {37, {20}, {20}},
    {39, {20}, {20}},
    {40, {20}, {20}},
    {42, {20}, {20}},
    {45, {21, 50, 51, 48, 49, 52, 53}, {21, 50, 51, 48, 49, 52, 53}},
    {46, {21}, {21}},
    {49, {48}, {48}},
    {51, {50}, {50}},
    {53, {52}, {52}},
    {54, {21, 55, 56}, {21, 56, 55}},
    };
    return rows;
}

// id, marks {value, from, to} in list order
const std::vector<MarkRow>& markRows()
{
    // Each window reaches 8 units to both sides of the point where its value lies on the active
    // area. Parameter 2 has an active area from 16 to 242, so 0 lies at 16 (8 to 24), 100 at 129
    // (121 to 137) and 200 at 242 (234 to 250). Vertical sliders have their maximum at the top:
    // for parameter 1, 100 lies at 18 and -100 at 243. Windows of one slider do not overlap, so
    // the list order does not affect markValueAt(). Changing an active area or a range means
    // recalculating these numbers.
    static const std::vector<MarkRow> rows = {
    {1, {{-100, 235, 251}, {100, 10, 26}, {0, 122.5, 138.5}, {-50, 178.75, 194.75}, {50, 66.25, 82.25}, {-25, 150.625, 166.625}, {25, 94.375, 110.375}, {-75, 206.875, 222.875}, {75, 38.125, 54.125}}},
    {2, {{100, 121, 137}, {0, 8, 24}, {200, 234, 250}}},
    {4, {{50, 40.5, 56.5}, {0, 8, 24}, {100, 73, 89}}},
    {5, {{50, 40.5, 56.5}, {0, 8, 24}, {100, 73, 89}}},
    {7, {{100, 121, 137}, {0, 8, 24}, {200, 234, 250}}},
    {9, {{50, 40.5, 56.5}, {0, 8, 24}, {100, 73, 89}}},
    {10, {{50, 40.5, 56.5}, {0, 8, 24}, {100, 73, 89}}},
    {11, {{-24, 235, 251}, {24, 10, 26}, {0, 122.5, 138.5}, {-12, 178.75, 194.75}, {12, 66.25, 82.25}, {-6, 150.625, 166.625}, {6, 94.375, 110.375}, {-18, 206.875, 222.875}, {18, 38.125, 54.125}}},
    {13, {{0, 8, 24}, {200, 200, 216}, {100, 104, 120}}},
    {15, {{0, 56, 72}, {100, 248, 264}, {50, 152, 168}, {25, 104, 120}, {75, 200, 216}}},
    {24, {{-18, 40, 56}, {18, 290, 306}, {0, 165, 181}}},
    {32, {{0, 156, 172}, {-18, 278, 294}, {18, 34, 50}, {-12, 237.3333, 253.3333}, {12, 74.66666, 90.66666}, {-6, 196.6667, 212.6667}, {6, 115.3333, 131.3333}}},
    {33, {{-18, 62, 78}, {0, 197, 213}, {18, 332, 348}, {-12, 107, 123}, {12, 287, 303}, {-6, 152, 168}, {6, 242, 258}}},
    {34, {{-18, 40, 56}, {18, 290, 306}, {0, 165, 181}}},
    {42, {{0, 156, 172}, {-18, 278, 294}, {18, 34, 50}, {-12, 237.3333, 253.3333}, {12, 74.66666, 90.66666}, {-6, 196.6667, 212.6667}, {6, 115.3333, 131.3333}}},
    {45, {{10, 51.5, 67.5}, {0, 4, 20}, {100, 99, 115}}},
    {46, {{-1, 10, 26}, {1, 114, 130}, {0, 62, 78}}},
    {48, {{0, 10, 26}, {180, 62, 78}, {360, 114, 130}, {90, 36, 52}, {270, 88, 104}}},
    {50, {{50, 62, 78}, {0, 10, 26}, {100, 114, 130}, {25, 36, 52}, {75, 88, 104}}},
    {52, {{50, 62, 78}, {0, 10, 26}, {100, 114, 130}, {25, 36, 52}, {75, 88, 104}}},
    {54, {{10, 59.5, 75.5}, {0, 12, 28}, {100, 107, 123}}},
    };
    return rows;
}
// clang-format on

// The third-octave series shown by the frequency sliders (with 31, not 31.5).
const std::vector<float> frequencySnapValues()
{
    // Ascending, with 31 entries. The ends equal the 20 to 20000 range of the four frequency
    // parameters, and their defaults, 125 and 4000, are members of the series.
    return {20,  25,   31,   40,   50,   63,   80,   100,  125,  160,  200,  250,   315,   400,   500,  630,
            800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
}

// These id lists hold plain integer constants that need no load-time code, so they are ready when
// buildParameters() runs early. They name parameters by their place in identityRows() and must
// follow any renumbering.
const std::uint32_t frequencyIds[] = {25, 28, 35, 38};
// The marks of both sliders put the value 10 halfway along the travel, although the range is 0 to
// 100, so their scale is not linear. For parameter 45 the active area runs from 12 to 107 and the
// mark for 10 is centred on 59.5.
const std::uint32_t amountIds[] = {45, 54};
// These four keep the whole-number format "%1.0f" in identityRows(); the exception for small
// values is carried by the flag alone.
const std::uint32_t oneDecimalBelowTenIds[] = {15, 45, 50, 54};
// Switch 0 is left out although it is an on/off parameter with a dim row too; it keeps dimRule 0.
const std::uint32_t sectionSwitchIds[] = {16, 17, 18, 19, 20, 21};
// Each id here has a row in discreteRows(), but not the reverse: 0, 31, 41, 43, 44, 49, 51 and 53
// have choices and keep the flag off.
const std::uint32_t tintedChoiceIds[] = {3, 6, 8, 12, 14, 16, 17, 18, 19, 20, 21, 22, 23, 47, 55, 56};

// Assembles the records in two stages: the first loop fills every record from the two positional
// tables, then the keyed tables and id lists add to selected ones. The later steps write different
// members or different ids, so their order among themselves is free. Members that no step writes
// keep the defaults declared in KiParameter, for example -1 for keptAboveParameter.
std::array<KiParameter, ZYL0717ParameterCount> buildParameters()
{
    std::array<KiParameter, ZYL0717ParameterCount> table;
    // The count decides how many rows are read. A new parameter needs the count raised together
    // with a row in both positional tables; otherwise operator[] would read past the end of a
    // list.
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
    {
        const IdentityRow& a = identityRows()[id];
        const GeometryRow& b = geometryRows()[id];
        KiParameter& p = table[id];
        // Keeps table[i].index == i, so a record can be traced back to its place when it is
        // handled on its own.
        p.index = id;
        p.defaultValue = a.defaultValue;
        p.minValue = a.minValue;
        p.maxValue = a.maxValue;
        p.horizontal = b.horizontal;
        p.name = a.name;
        p.hostName = a.hostName;
        // secondaryColor is left unset for every parameter, so in light mode colorFor() returns
        // this colour for both roles.
        p.color = b.color;
        p.darkColor = b.darkColor;
        p.darkSecondaryColor = b.darkSecondaryColor;
        p.bounds = b.bounds;
        p.activeArea = b.activeArea;
        p.cornerRadius = b.cornerRadius;
        p.shortIds = a.shortIds;
        p.unitKind = a.unitKind;
        p.controlKind = a.controlKind;
        p.controlStyle = a.controlStyle;
        p.valueKind = a.valueKind;
        p.pane = a.pane;
        p.thumbLength = b.thumbLength;
        p.unitSuffix = a.unitSuffix;
        p.numberFormat = a.numberFormat;
        p.choiceFont = a.choiceFont;
        p.stepCount = a.stepCount;
    }

    // An id is used as an array index without a check, so it must be below ZYL0717ParameterCount.
    // Two rows with the same id would not merge: the later one replaces the lists of the earlier
    // one.
    for (const auto& row : discreteRows())
    {
        KiParameter& p = table[row.id];
        p.valueStrings = row.valueStrings;
        p.valueTooltips = row.valueTooltips;
        p.valueRects = row.valueRects;
        p.excludedValues = row.excludedValues;
    }
    for (const auto& row : dimRows())
    {
        KiParameter& p = table[row.id];
        // A copy, because the row itself is const and the list may have to be filled in below.
        auto dimmed = row.dimmedWhileZero;
        if (dimmed.empty()) // the master switch dims every other parameter
            for (std::uint32_t other = 1; other < ZYL0717ParameterCount; ++other)
                dimmed.push_back(other);
        // The key is the parameter value, and a float key is matched exactly: 0.01 does not find
        // this entry.
        p.dimsByValue[0.0f] = dimmed;
        // Taken from the row as written, without the expansion used above, so the row of parameter
        // 0 has to spell out all 56 ids.
        p.dimmedParameters = row.walkOrder;
    }
    for (const auto& row : markRows())
        table[row.id].valueMarks = row.marks;

    // Snap values are copied into each record, so the four parameters do not share one list.
    for (auto id : frequencyIds)
    {
        table[id].frequencyScale = 1;
        table[id].snapValues = frequencySnapValues();
    }
    // Scale 4 and the mark windows of parameters 45 and 54 belong together: with another scale,
    // the mark for 10 would no longer stand where the slider places that value.
    for (auto id : amountIds)
        table[id].frequencyScale = 4;
    for (auto id : oneDecimalBelowTenIds)
        table[id].oneDecimalBelowTen = true;
    // Parameters outside this list, including others with a dim row, keep rule 0.
    for (auto id : sectionSwitchIds)
        table[id].dimRule = 1;
    for (auto id : tintedChoiceIds)
        table[id].tintChoiceDrawings = true;

    // One input and no output channel: a layout never accepted, so this entry never applies.
    table[48].valueByChannelLayout[1][0] = 0.0f;
    return table;
}

// Built before the default-priority load-time code of every other unit, so that any of it may read
// the table. Never destroyed: the host's audio thread and the editor may still read it while the exit
// handlers run.
__attribute__((init_priority(1000))) const NeverDestroyed<std::array<KiParameter, ZYL0717ParameterCount>>
    parameters{buildParameters()};
} // namespace

// The way into the table for other units, since the object itself is local to this one. constinit
// makes the compiler reject a binding that would need load-time code, so the reference is valid
// from the start; the records behind it are filled in only when the priority 1000 initialiser
// runs. Load-time code with a lower priority number would run earlier and must not read them.
constinit const std::array<KiParameter, ZYL0717ParameterCount>& Ki_Parameters = parameters.get();
