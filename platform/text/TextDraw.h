// Drawing glyphs on a canvas: FreeType's masks from the glyph cache at quarter-pixel positions for
// text that is only scaled and moved, the glyphs' outlines for rotated, skewed, blurred or very
// large text.
#pragma once

#include "platform/canvas/Canvas.h"
#include "platform/text/Font.h"
#include "platform/text/TextBlob.h"

#include <cstddef>

namespace gfx
{

/** Past this many device pixels per em glyphs are filled as outlines instead of masks. */
inline constexpr float largestMaskedTextSize = 256.0f;

/** Draws glyphs with their baseline origins at origin + positions[i], in the paint's colour (or
    shader), alpha and blend mode. The font's edging decides grayscale anti-aliasing or none; the
    paint's anti-alias flag and style play no part. Nothing is drawn for a font size that is not above
    0 or a transform that cannot be inverted; the canvas stays usable. */
void drawGlyphs(Canvas& canvas, const Font& font, const GlyphID* glyphs, const Point* positions,
                std::size_t count, Point origin, const Paint& paint);

/** Draws every run of the blob with the blob's origin at (x, y). */
void drawTextBlob(Canvas& canvas, const TextBlob& blob, float x, float y, const Paint& paint);

/** Draws the text's nominal glyphs (no shaping) one after another from the baseline origin (x, y). */
void drawSimpleText(Canvas& canvas, const char* utf8, std::size_t bytes, float x, float y, const Font& font,
                    const Paint& paint);

/** The glyphs' outlines at the font's size, each moved to origin + positions[i], as one path. */
Path glyphsPath(const Font& font, const GlyphID* glyphs, const Point* positions, std::size_t count,
                Point origin);

} // namespace gfx
