// What the line shaper and the paragraph engine share: shaping a piece of decoded text with HarfBuzz,
// the HarfBuzz fonts kept for that, and the visual order of runs by their bidi levels.
#pragma once

#include "platform/canvas/Geometry.h"
#include "platform/text/Font.h"
#include "platform/text/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gfx::shaping
{

/** An OpenType feature over the bytes [start, end) of the text. */
struct ByteRangeFeature
{
    std::uint32_t tag = 0;
    std::uint32_t value = 0;
    std::size_t start = 0;
    std::size_t end = 0;
};

/** One piece of text shaped in one font, direction, script and language. Glyphs are in visual
    order; distances are pixels, y down. */
struct ShapedRun
{
    Font font;
    std::uint8_t level = 0;
    std::size_t begin = 0; // code point indexes [begin, end) in the decoded text
    std::size_t end = 0;
    std::vector<GlyphID> glyphs;
    std::vector<Point> advances;
    std::vector<Point> offsets;
    std::vector<std::uint32_t> clusters; // code point index of each glyph's cluster
    Point advance;                       // sum of the advances

    bool rightToLeft() const noexcept { return (level & 1) != 0; }
};

/** Shapes the code points [begin, end) of text with the rest of the text as context. script is an
    ISO 15924 tag; language a BCP 47 tag (may be empty). A font without any face gives no glyphs. */
ShapedRun shapeRun(const utf8::Decoded& text, std::size_t begin, std::size_t end, const Font& font,
                   std::uint8_t level, std::uint32_t script, const char* language,
                   const ByteRangeFeature* features, std::size_t featureCount);

/** Drops the HarfBuzz fonts kept for shaping. Safe while other threads shape: a font in use lives
    until its shaping ends. */
void purgeShapingFonts();

/** Bidi levels meaning: the direction of the first strong character, else left to right (or right
    to left). */
inline constexpr std::uint8_t autoLeftToRight = 0xFE;
inline constexpr std::uint8_t autoRightToLeft = 0xFF;

/** fribidi's resolved level of every code point (trailing white space back at the paragraph level)
    for a paragraph at level: even or odd for a fixed direction, or one of the automatic levels. */
std::vector<std::uint8_t> bidiLevels(const utf8::Decoded& text, std::uint8_t level);

/** The font with another face, the size and settings kept. */
Font withTypeface(const Font& font, std::shared_ptr<const Typeface> face);

/** The visual order of runs with the given bidi levels (rule L2: from the highest level down to the
    lowest odd one, every sequence at that level or above is reversed): order[i] is the logical
    index of the run shown i-th from the left. */
std::vector<std::size_t> visualOrder(const std::vector<std::uint8_t>& levels);

} // namespace gfx::shaping
