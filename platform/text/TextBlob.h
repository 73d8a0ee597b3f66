// Shaped glyph runs ready to draw: each run a font, its glyphs with their positions relative to the
// blob's origin, and optionally the run's text with each glyph's cluster (byte offset into it).
#pragma once

#include "platform/canvas/Geometry.h"
#include "platform/text/Font.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gfx
{

struct GlyphRun
{
    Font font;
    std::vector<GlyphID> glyphs;
    std::vector<Point> positions; // one per glyph, baseline origin of each glyph
    std::string text;
    std::vector<std::uint32_t> clusters; // one per glyph when the run has text
};

/** Immutable once made; shared by reference and drawn from any thread. */
class TextBlob
{
  public:
    const std::vector<GlyphRun>& runs() const noexcept { return mRuns; }
    /** All glyphs of all runs. */
    std::size_t glyphCount() const noexcept;

  private:
    friend class TextBlobBuilder;
    std::vector<GlyphRun> mRuns;
};

/** Collects runs; make() hands them over as a blob and starts empty again. */
class TextBlobBuilder
{
  public:
    /** Where the caller writes one run: count glyphs and positions, and, when the run was given
        text bytes, the text and count clusters. Valid until the next allocation or make(). */
    struct RunBuffer
    {
        GlyphID* glyphs = nullptr;
        Point* positions = nullptr;
        char* utf8text = nullptr;
        std::uint32_t* clusters = nullptr;
    };

    RunBuffer allocRunTextPos(const Font& font, int count, int textByteCount);
    /** The runs collected so far as a blob; null when there are none (or only empty ones). */
    std::shared_ptr<const TextBlob> make();

  private:
    std::vector<GlyphRun> mRuns;
};

} // namespace gfx
