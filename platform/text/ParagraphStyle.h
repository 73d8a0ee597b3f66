// The styles of the paragraph engine: a run's families, size and colour; the paragraph's alignment,
// line limit and ellipsis; and the answer types of its queries.
#pragma once

#include "platform/canvas/Color.h"
#include "platform/canvas/Geometry.h"
#include "platform/text/FontManager.h"

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace gfx
{

/** The style of one run of a paragraph. Defaults: no family (the default face), size 14, black. */
struct TextStyle
{
    std::vector<std::string> fontFamilies;
    float fontSize = 14.0f;
    Color color = 0xFF000000;
    FontStyle fontStyle;
};

enum class TextAlign
{
    left,
    right,
    center
};

/** Defaults: left aligned, no line limit, no ellipsis. With an ellipsis and no line limit a
    paragraph is one line, ended by the ellipsis where the text does not fit. */
struct ParagraphStyle
{
    TextAlign textAlign = TextAlign::left;
    std::size_t maxLines = std::numeric_limits<std::size_t>::max();
    std::string ellipsis; // UTF-8
    TextStyle textStyle;  // the style of text added before any push

    bool unlimitedLines() const noexcept { return maxLines == std::numeric_limits<std::size_t>::max(); }
};

enum class RectHeightStyle
{
    tight, // the ascent and descent of the run's font
    max    // the whole line
};

enum class RectWidthStyle
{
    tight
};

enum class TextDirection
{
    ltr,
    rtl
};

struct TextBox
{
    Rect rect;
    TextDirection direction = TextDirection::ltr;
};

enum class Affinity
{
    upstream,  // the position belongs to the character before it
    downstream // ... to the character after it
};

/** A position between characters, counted in code points. */
struct PositionWithAffinity
{
    std::size_t position = 0;
    Affinity affinity = Affinity::downstream;
};

/** Code points [start, end). */
struct TextRange
{
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const TextRange&) const = default;
};

} // namespace gfx
