// The sketch table (where each animated display sits, its colours, pane, page, bound parameters and, for
// the lettering, its glyph outlines), the heads-up display table and the filter-group maps.
#pragma once

#include "core/parameters/KiParameter.h"
#include "core/parameters/ZYLRGBColor.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/** One sketch: a visual layer drawn into its rectangle. */
struct KiSketch
{
    std::int32_t id = 0;
    /** The bound parameter (0 while hasParameter is false): its range is the sketch's value range. */
    std::int32_t parameterId = 0;
    bool hasParameter = false;
    /** Heading of the sketch's context menu. */
    const char* displayName = "";
    const char* name = "";
    /** Section anchor in the product manual; empty when there is none. */
    const char* manualAnchor = "";
    KiRect bounds;
    /** Non-zero: shows metered audio and is drawn only while metering is enabled. */
    std::int32_t needsMetering = 0;
    ZYLRGBColor color;
    ZYLRGBColor darkColor;
    /** Non-zero: belongs to the advanced pane. */
    std::int32_t advancedOnly = 0;
    /** 0 main pane, 1 sidebar, 4 advanced pane. */
    std::int32_t pane = 0;
    /** The lettering's outlines as JSON (sketch 3 only). */
    std::string glyphData;
    /** The parameters the sketch edits (context-menu lock and reset act on each). */
    std::vector<std::uint32_t> parameterIds;
    /** 0 filter, 1 emphasis, 2 tape wow and ripple; -1 outside the advanced pane. */
    std::int32_t advancedPage = -1;
    std::map<const char*, std::vector<ZYLRGBColor>> colorLists;
};

/** Panes a sketch can lie on. */
inline constexpr std::int32_t Ki_SketchPaneMain = 0;
inline constexpr std::int32_t Ki_SketchPaneSidebar = 1;
inline constexpr std::int32_t Ki_SketchPaneAdvanced = 4;

/** Sketches by id (0..13); a missing id is an error for its reader (std::map::at). */
extern const std::map<std::int32_t, KiSketch>& Ki_Sketches;

/** One cell of the heads-up display: a button whose states set parameterId to each entry's value. */
struct KiHudCell
{
    /** The cell keeps the parameter's last ordinary value, so that stepping back from entry 1
        restores it. */
    bool remember = false;
    std::uint32_t parameterId = 0;
    /** Where the cell's button sits, in editor coordinates. */
    KiRect bounds;
    struct Entry
    {
        float value = 0.0f;   ///< parameter units
        const char* text = ""; ///< Latin-1; may be null
    };
    std::vector<Entry> entries;
};

struct KiHud
{
    KiRect bounds;
    std::vector<KiHudCell> cells;
};

/** Empty in this product: no cells and a zero-size area. */
extern const KiHud& Ki_HUD;

namespace ZYL0717Sketch
{
/** The control groups of a filter or emphasis display. */
enum Primary : std::int32_t
{
    LowBand = 0,
    HighBand = 1,
    Tilt = 2,
    Trim = 3,
    Scale = 4,
    /** The link bar between the two band handles (pseudo ids 58 and 59). */
    ExtraControl = 5,
    /** What a search that finds no group answers. */
    NoGroup = 6
};

/** Parameter ids of each group; ids above the last parameter name none and are skipped by readers. */
extern const std::map<Primary, std::vector<std::uint32_t>>& filterPids;
extern const std::map<Primary, std::vector<std::uint32_t>>& emphasisPids;
} // namespace ZYL0717Sketch
