// A face at a size with its rendering settings: what a line of text is measured and drawn with.
#pragma once

#include "platform/text/Typeface.h"

#include <cstddef>
#include <memory>

namespace gfx
{

/** Line metrics at a size, in pixels, y down: ascent is negative (above the baseline), descent
    positive, leading the gap between lines, capHeight positive. */
struct FontMetrics
{
    float ascent = 0.0f;
    float descent = 0.0f;
    float leading = 0.0f;
    float capHeight = 0.0f;
};

/** A value. A font without a typeface uses the system's default sans face. A size that is not above
    0 (or not finite) measures 0 and draws nothing. */
class Font
{
  public:
    enum class Edging
    {
        alias,
        antiAlias,
        subpixelAntiAlias // drawn as antiAlias: surfaces here carry no pixel geometry
    };
    enum class Hinting
    {
        none,
        slight,
        normal,
        full
    };

    Font() = default;
    Font(std::shared_ptr<const Typeface> typeface, float size);

    const std::shared_ptr<const Typeface>& getTypeface() const noexcept { return mTypeface; }
    /** The typeface, or the default sans face when there is none (null only without any font). */
    std::shared_ptr<const Typeface> typefaceOrDefault() const;
    float getSize() const noexcept { return mSize; }
    void setSize(float size) noexcept { mSize = size; }
    Edging getEdging() const noexcept { return mEdging; }
    void setEdging(Edging edging) noexcept { mEdging = edging; }
    Hinting getHinting() const noexcept { return mHinting; }
    void setHinting(Hinting hinting) noexcept { mHinting = hinting; }
    bool isSubpixel() const noexcept { return mSubpixel; }
    void setSubpixel(bool subpixel) noexcept { mSubpixel = subpixel; }
    /** Whether the size draws anything. */
    bool hasDrawableSize() const noexcept;

    /** The sum of the advances of the text's nominal glyphs (no shaping), in pixels. */
    float measureText(const char* utf8, std::size_t bytes) const;
    FontMetrics getMetrics() const;
    /** The nominal glyph of each code point of the text, appended to glyphs. */
    void textToGlyphs(const char* utf8, std::size_t bytes, std::vector<GlyphID>& glyphs) const;
    /** The glyph's outline at this size, y down, origin at the pen position. */
    Path getPath(GlyphID glyph) const;

  private:
    std::shared_ptr<const Typeface> mTypeface;
    float mSize = 12.0f;
    Edging mEdging = Edging::antiAlias;
    Hinting mHinting = Hinting::normal;
    bool mSubpixel = false;
};

} // namespace gfx
