// KivParagraph: one paragraph of the paragraph engine, started (optionally ending in an ellipsis),
// given runs of text in text styles, and laid out for a width; painters paint it or read its
// measures.
#pragma once

#include "platform/text/Paragraph.h"
#include "platform/text/ParagraphBuilder.h"
#include "ui/graphics/KivTypeface.h"

#include <cstddef>
#include <limits>
#include <memory>
#include <string>

namespace juce
{

/** Not thread-safe: built, laid out and read by one thread at a time; a laid-out paragraph that is
    no longer changed may be painted and read from several. Test empty before reading paragraph. */
class KivParagraph
{
  public:
    std::unique_ptr<gfx::Paragraph> paragraph;      // empty until the first layout after a start
    std::unique_ptr<gfx::ParagraphBuilder> builder; // empty until the first reset
    float width = 0.0f;                             // of the last layout
    bool laidOut = false;                           // paragraph is current for width
    KivAlign align = KivAlign::Centre;              // from the last appended run
    bool empty = true;                              // nothing appended since the last start
    float offsetX = 0.0f;                           // added by painters that centre the paragraph
    float offsetY = 0.0f;

    /** Starts a new, empty paragraph over the shared font collection; with ellipsis the text becomes
        one line ended by "…" where it does not fit, or, given a line limit, at most maxLines lines,
        the last ended by "…" where text was left out. */
    void reset(bool ellipsis, std::size_t maxLines = std::numeric_limits<std::size_t>::max());
    /** Adds a run of text (up to its first NUL) in the style's family, size and colour; the style's
        alignment becomes the paragraph's. Nothing before the first reset. */
    void append(std::string text, KivTextStyle style);
    /** Lays the paragraph out for width, building it anew from every run appended since the start,
        unless it is already laid out for exactly that width. Nothing while empty. */
    void layout(float newWidth);
};

} // namespace juce
