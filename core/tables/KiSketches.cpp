// The rows of the sketch, heads-up display and filter-group tables.
#include "core/tables/KiSketches.h"

#include "platform/NeverDestroyed.h"

namespace
{
// Builds the constant sketch, display and group tables once, during static initialisation. Each
// sketch goes through row(), which fills a KiSketch from positional arguments, and sketches()
// collects the results in a map keyed by id. Holders that are never destroyed own the tables, and
// the public names are only references to what the holders contain, so readers share one read-only
// copy. The two group maps are written as literals and published the same way.
constexpr ZYLRGBColor rgb(int r, int g, int b) noexcept
{
    return ZYLRGBColor::fromBytes(r, g, b);
}

// The lettering's glyph document, written by tools/make-lettering.py from the variable text font.
std::string lettering()
{
    // The included text lands between return and the semicolon, so it must form one expression
    // that converts to std::string.
    return
#include "core/tables/KiLetteringGlyphs.inc"
        ;
}

// Neighbouring arguments share types (three texts, then pane and page), so a swapped pair still
// compiles.
KiSketch row(std::int32_t id, const char* displayName, const char* name, const char* anchor, bool bound,
             std::int32_t parameterId, KiRect bounds, bool metering, ZYLRGBColor color, ZYLRGBColor dark,
             std::int32_t pane, std::int32_t page, std::vector<std::uint32_t> parameterIds = {})
{
    KiSketch s;
    s.id = id;
    s.parameterId = bound ? parameterId : 0;
    s.hasParameter = bound;
    s.displayName = displayName;
    s.name = name;
    s.manualAnchor = anchor;
    s.bounds = bounds;
    s.needsMetering = metering ? 1 : 0;
    s.color = color;
    s.darkColor = dark;
    // Derived from the pane so that the two cannot disagree: pane 4 gives 1, panes 0 and 1 give 0.
    s.advancedOnly = pane == Ki_SketchPaneAdvanced ? 1 : 0;
    s.pane = pane;
    s.parameterIds = std::move(parameterIds);
    s.advancedPage = page;
    return s;
}

std::map<std::int32_t, KiSketch> sketches()
{
    const auto theme = rgb(210, 45, 114);
    const auto filter = rgb(172, 57, 106);
    const auto emphasis = rgb(92, 104, 214);
    const auto main = Ki_SketchPaneMain;
    const auto adv = Ki_SketchPaneAdvanced;
    std::map<std::int32_t, KiSketch> t;
    // emplace keeps the first row of an id and silently drops a later duplicate, so every id must
    // be new.
    auto add = [&t](KiSketch s) { t.emplace(s.id, std::move(s)); };
    // Rectangles are x, y, width, height: the output meter's 341 + 63 gives 404, the full width of
    // sketch 3.
    add(row(0, "InputMeter", "InputMeter", "", true, 1, {0, 0, 63, 284}, true, theme, theme, main, -1));
    add(row(1, "OutputMeter", "OutputMeter", "", true, 11, {341, 0, 63, 284}, true, theme, theme, main, -1));
    add(row(2, "OptoGainReduction", "OptoGainReduction", "", true, 13, {90, 284, 224, 42}, true,
            rgb(128, 64, 191), rgb(128, 64, 191), main, -1));
    // Held in a variable because row() takes no glyph data; it has to be set before the row is
    // moved into the map.
    auto varfont = row(3, "VarfontSketch", "VarfontSketch", "", false, 0, {0, 0, 404, 376}, false,
                       rgb(228, 130, 103), rgb(116, 74, 62), main, -1);
    varfont.glyphData = lettering();
    add(std::move(varfont));
    add(row(4, "Sidebar", "Sidebar", "", false, 0, {411, 68, 48, 38}, true, rgb(255, 255, 255),
            rgb(255, 255, 255), Ki_SketchPaneSidebar, -1));
    add(row(5, "Filter Trim Line", "FilterTrimLine", "", false, 0, {466, 62, 360, 272}, false, filter, filter,
            adv, 0));
    // No single parameter is bound, so the ids are listed instead. They are the LowBand, HighBand
    // and Scale ids of filterTable, so a change to either list needs checking against the other.
    add(row(6, "Ladder Filter", "LadderFilter", "section-LadderFilter", false, 0, {466, 62, 318, 272}, true,
            filter, filter, adv, 0, {27, 25, 26, 28, 29, 30, 31}));
    // Starts where the ladder filter ends (466 + 318 = 784) and ends with the trim line (784 + 42
    // = 466 + 360 = 826).
    add(row(7, "FilterTrimSketch", "FilterTrimSketch", "", true, 32, {784, 34, 42, 300}, false, filter,
            filter, adv, 0));
    add(row(8, "CalibrationMeter", "CalibrationMeter", "", true, 33, {466, 334, 360, 40}, true,
            rgb(64, 191, 191), rgb(64, 191, 191), adv, 0));
    // The emphasis displays repeat the filter layout 364 units to the right: 466 becomes 830 and
    // 784 becomes 1148.
    add(row(9, "Emphasis Trim Line", "EmphasisTrimLine", "", false, 0, {830, 62, 360, 272}, false, emphasis,
            emphasis, adv, 1));
    add(row(10, "Emphasis Filter", "EmphasisFilter", "section-EmphasisFilter", false, 0, {830, 62, 318, 272},
            true, emphasis, emphasis, adv, 1, {37, 35, 36, 38, 39, 40, 41}));
    add(row(11, "EmphasisTrimSketch", "EmphasisTrimSketch", "", true, 42, {1148, 34, 42, 300}, false,
            emphasis, emphasis, adv, 1));
    add(row(12, "TubeRippleOsc", "TubeRippleOsc", "", false, 0, {1434, 34, 120, 66}, false, theme, theme, adv,
            2));
    add(row(13, "TapeWowOsc", "TapeWowOsc", "", false, 0, {1194, 134, 180, 200}, true, theme, theme, adv, 2));
    return t;
}

// The tables are never destroyed: the editor may still read them while the exit handlers run.
const NeverDestroyed<std::map<std::int32_t, KiSketch>> sketchTable{sketches()};
const NeverDestroyed<KiHud> hud{};
} // namespace

// constinit fixes only the reference early. The rows exist once this file's own initialisers have
// run, so static initialisers elsewhere must not read them.
constinit const std::map<std::int32_t, KiSketch>& Ki_Sketches = sketchTable.get();

constinit const KiHud& Ki_HUD = hud.get();

namespace ZYL0717Sketch
{
namespace
{
using Groups = std::map<Primary, std::vector<std::uint32_t>>;
// NoGroup has no entry, so at(NoGroup) throws std::out_of_range.
const NeverDestroyed<Groups> filterTable{{{LowBand, {25, 26, 27}},
                                          {HighBand, {28, 29, 30}},
                                          {Tilt, {24}},
                                          {Trim, {32}},
                                          {Scale, {31}},
                                          {ExtraControl, {58}}}};
// Same keys as filterTable with ids ten higher (24 becomes 34, 32 becomes 42), except
// ExtraControl, which goes from 58 to 59.
const NeverDestroyed<Groups> emphasisTable{{{LowBand, {35, 36, 37}},
                                            {HighBand, {38, 39, 40}},
                                            {Tilt, {34}},
                                            {Trim, {42}},
                                            {Scale, {41}},
                                            {ExtraControl, {59}}}};
} // namespace

constinit const std::map<Primary, std::vector<std::uint32_t>>& filterPids = filterTable.get();
constinit const std::map<Primary, std::vector<std::uint32_t>>& emphasisPids = emphasisTable.get();
} // namespace ZYL0717Sketch
