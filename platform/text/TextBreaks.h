// Line-break opportunities (Unicode line breaking, UAX #14) and word boundaries from ICU's break
// iterators, counted in code points.
#pragma once

#include "platform/text/ParagraphStyle.h"
#include "platform/text/Utf8.h"

#include <cstddef>
#include <vector>

namespace gfx::breaks
{

/** Per code point position 0..n: whether a line may break there (before that character), and
    whether it must (after a line or paragraph separator). Position 0 never breaks; n always may. */
struct LineBreaks
{
    std::vector<bool> allowed;
    std::vector<bool> forced;
};

LineBreaks lineBreaks(const utf8::Decoded& text);

/** The word (or run of spaces or punctuation) that holds the character at position: [start, end).
    At or past the end of the text: {n, n}. */
TextRange wordBoundary(const utf8::Decoded& text, std::size_t position);

} // namespace gfx::breaks
