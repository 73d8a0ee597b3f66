/*
 * Measures text and yields glyphs, outlines and line metrics by scaling a typeface's values to the
 * font's size. The methods first resolve the face through typefaceOrDefault, which asks the shared
 * font manager when the font holds none and does not store the answer. Text is walked one code
 * point at a time, without kerning or shaping.
 */
#include "platform/text/Font.h"

#include "platform/text/FontManager.h"
#include "platform/text/Utf8.h"

#include <cmath>

namespace gfx
{

Font::Font(std::shared_ptr<const Typeface> typeface, float size) : mTypeface(std::move(typeface)), mSize(size)
{
}

std::shared_ptr<const Typeface> Font::typefaceOrDefault() const
{
    return mTypeface != nullptr ? mTypeface : FontManager::refDefault()->defaultTypeface();
}

bool Font::hasDrawableSize() const noexcept
{
    // NaN fails the first comparison; isfinite is there for infinity.
    return mSize > 0.0f && std::isfinite(mSize);
}

float Font::measureText(const char* utf8, std::size_t bytes) const
{
    const auto face = typefaceOrDefault();
    if (face == nullptr || !hasDrawableSize() || utf8 == nullptr)
        return 0.0f;
    float ems = 0.0f;
    const char* end = utf8 + bytes;
    for (const char* p = utf8; p < end;)
        ems += face->advanceEm(face->glyphForCodePoint(utf8::next(p, end)));
    return ems * mSize;
}

FontMetrics Font::getMetrics() const
{
    const auto face = typefaceOrDefault();
    if (face == nullptr || !hasDrawableSize())
        return {};
    const FaceMetrics& m = face->metrics();
    // Face metrics are in font units: at size 12 with 1000 units per em, an ascender of 800
    // becomes an ascent of -9.6.
    const float scale = mSize / float(m.unitsPerEm);
    return {-m.ascender * scale, m.descender * scale, m.lineGap * scale, m.capHeight * scale};
}

void Font::textToGlyphs(const char* utf8, std::size_t bytes, std::vector<GlyphID>& glyphs) const
{
    const auto face = typefaceOrDefault();
    if (utf8 == nullptr)
        return;
    const char* end = utf8 + bytes;
    for (const char* p = utf8; p < end;)
    {
        const char32_t c = utf8::next(p, end);
        // Without a face, glyph 0 is still appended, which keeps one glyph per code point.
        glyphs.push_back(face != nullptr ? face->glyphForCodePoint(c) : GlyphID(0));
    }
}

Path Font::getPath(GlyphID glyph) const
{
    const auto face = typefaceOrDefault();
    return face != nullptr && hasDrawableSize() ? face->glyphPath(glyph, mSize) : Path();
}

} // namespace gfx
