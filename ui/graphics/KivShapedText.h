// KivShapedText: one line of text shaped once (bidi runs, scripts, font fallback, the OpenType
// features of its typeface kind) into glyph runs, drawn aligned in a rectangle or turned into
// outlines; KivSkTextBlobBuilderRunHandler collects the shaper's runs into those glyph runs.
#pragma once

#include "platform/canvas/Drawing2D.h"
#include "platform/text/Shaper.h"
#include "platform/text/TextBlob.h"
#include "ui/graphics/KivTypeface.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace juce
{

/** Receives the shaper's runs of one line and builds the blob: each run starts where the previous
    one's advance ended, and its clusters count bytes from the run's own start. The cap height is the
    largest of the line's fonts. */
class KivSkTextBlobBuilderRunHandler final : public gfx::Shaper::RunHandler
{
  public:
    /** text (may be null) is the whole text being shaped, copied into the runs' text slices. */
    explicit KivSkTextBlobBuilderRunHandler(const char* text) : mText(text) {}

    void beginLine() override;
    void runInfo(const RunInfo& info) override;
    void commitRunInfo() override {}
    Buffer runBuffer(const RunInfo& info) override;
    void commitRunBuffer(const RunInfo& info) override;
    void commitLine() override {}

    /** The runs so far as a blob; null when there are none. */
    std::shared_ptr<const gfx::TextBlob> makeBlob() { return mBuilder.make(); }
    gfx::Point endPoint() const noexcept { return mPen; }
    float capHeight() const noexcept { return mCapHeight; }

  private:
    gfx::Point mPen;
    float mCapHeight = 0.0f;
    gfx::TextBlobBuilder::RunBuffer mLastBuffer;
    gfx::TextBlobBuilder mBuilder;
    const char* mText = nullptr;
    std::uint32_t* mClusters = nullptr;
    std::int32_t mClusterOffset = 0;
    std::int32_t mGlyphCount = 0;
};

/** A value: copies share the blob and the faces. Coordinates are those of the baseline; bounds is
    the cap-height box from the origin given to shape, across the advance. */
class KivShapedText
{
  public:
    std::string text;
    gfx::Font font;
    KivTextStyle style;
    std::shared_ptr<const gfx::TextBlob> blob;
    gfx::Rect bounds;

    /** Shapes text (UTF-8; ill-formed bytes read as U+FFFD) in the style. The origin moves only the
        bounds. When a run iterator cannot be made, prints "no bidi", "no lang", "no script" or
        "no font" and a newline, and the line is empty: no blob, no advance. */
    void shape(std::string newText, KivTextStyle newStyle, gfx::Point origin);

    /** Draws the line and returns the rectangle it occupies. A non-empty target aligns the bounds in
        it first (horizontally by the style's alignment, vertically centred); an empty one draws at
        offset unchanged. */
    gfx::Rect draw(gfx::Canvas* canvas, gfx::Point offset, gfx::Rect target) const;

    /** The outlines of every glyph, moved by origin. */
    gfx::Path asPath(gfx::Point origin) const;

    /** The features a kind is shaped with: stylistic set 1 on the first 100 bytes for NumbersNarrow;
        tabular figures on the first 100 bytes and kerning on the first 1000 for every other kind. */
    static std::vector<gfx::Shaper::Feature> featuresFor(KivTypeface kind);

    /** How shape makes its four run iterators. Tests replace one to see a failing stage. */
    struct RunIteratorMakers
    {
        std::function<std::unique_ptr<gfx::Shaper::BiDiRunIterator>(const char*, std::size_t, std::uint8_t)>
            bidi;
        std::function<std::unique_ptr<gfx::Shaper::LanguageRunIterator>(const char*, std::size_t)> language;
        std::function<std::unique_ptr<gfx::Shaper::ScriptRunIterator>(const char*, std::size_t,
                                                                      std::uint32_t)>
            script;
        std::function<std::unique_ptr<gfx::Shaper::FontRunIterator>(
            const char*, std::size_t, const gfx::Font&, std::shared_ptr<gfx::FontManager>, const char*,
            gfx::FontStyle, const gfx::Shaper::LanguageRunIterator*)>
            font;

        /** The shaper's own iterators. */
        static RunIteratorMakers standard();
    };
    /** The makers in use (the standard ones unless a test replaced them). */
    static RunIteratorMakers& runIteratorMakers();
};

} // namespace juce
