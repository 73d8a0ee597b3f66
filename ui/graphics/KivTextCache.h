// KivTextCache: a framework attributed string shaped once into a row of lines on one baseline, drawn
// scaled and justified into rectangles by painters; and three drawing functions for short strings,
// symbols and numerals.
#pragma once

#include "ui/graphics/KivDrawable.h"
#include "ui/graphics/KivShapedText.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace juce
{

/** Built on the message thread (setCacheInternal), drawn on the render thread: a cache is either
    complete (ready) or skipped. */
class KivTextCache
{
  public:
    /** Horizontal placement in drawTextInRect: Left and Right put that edge of the text on that edge
        of the rectangle; every other value (the controls pass 0, and 2 for private-use symbols)
        centres it. */
    enum class Justification : std::int32_t
    {
        Centre = 0,
        Symbol = 2,
        Left = 3,
        Right = 4
    };

    KivTextCache() = default;
    KivTextCache(const KivTextCache&) = delete;
    KivTextCache& operator=(const KivTextCache&) = delete;

    std::atomic<bool> ready{false};
    float opacity = 1.0f; // of the whole text, 0..1
    std::vector<KivShapedText> runs;
    KivDropShadow shadow{0x2B000000, 0.0f, 0.0f, 1.0f};
    bool hasShadow = false;
    float textHeight = 12.0f; // kept for the control code
    bool controlFlag = false; // kept for the control code
    Justification justification = Justification::Centre;
    std::int32_t cacheRole = 0; // kept for the control code

    /** Shapes one line per attribute of the string, each in the kind its font's typeface name selects
        (kindForFont) at the font's height less 3, in the attribute's colour, the lines following each
        other on the baseline y = 0. The flag and the number change nothing. */
    void setCacheInternal(const AttributedString& text, Justification newJustification, bool, int);

    /** The union of the lines' bounds; {0, 0, 0, 0} without lines. */
    Rectangle<float> getBounds() const;

    /** Scale by scale, then the translation that centres the cap-height box vertically in target and
        places it horizontally by the justification. The text is not fitted to the target. */
    AffineTransform getTransformForRect(Rectangle<float> target, float scale) const;

    /** Draws the lines with that transform; with an opacity below 1 or a shadow, inside one layer
        (the standard text shadow: black at alpha 0x2B, radius 1). Nothing while not ready. */
    void drawTextInRect(gfx::Canvas* canvas, Rectangle<float> target, float scale) const;

    /** The kind a framework font selects by its typeface name (whole, case-sensitive). An unknown name
        prints "defaulting:" and the name and gives TextItalic. */
    static KivTypeface kindForFont(const Font& font);
};

/** Shapes and draws text once in the style: horizontally by the style's alignment, vertically
    centring the cap-height box, or with the baseline on the bottom edge for vertical Right. */
void KivDrawSimpleString(gfx::Canvas* canvas, gfx::Rect target, const char* text, KivTextStyle style,
                         KivAlign vertical);

/** Draws text (UTF-8) in the Symbols kind without shaping, centred in target whatever the alignment. */
void KivDrawSymbol(gfx::Canvas* canvas, gfx::Rect target, const char* text, float size, std::uint32_t color,
                   KivAlign align);

/** Draws numerals (UTF-8) in the Numbers kind without shaping, centred in target whatever the
    alignment. */
void KivDrawMonospaceText(gfx::Canvas* canvas, gfx::Rect target, const char* text, float size,
                          std::uint32_t color, KivAlign align);

} // namespace juce
