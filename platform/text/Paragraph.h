// A paragraph of styled text laid out in lines for a width: shaped once (bidi levels, scripts,
// fonts with fallback), broken at Unicode line-break opportunities, aligned, optionally ended by an
// ellipsis; painted on a canvas and asked for its measures, for the boxes of a range of text, the
// position under a point and the word around a position. Positions count code points.
#pragma once

#include "platform/canvas/Canvas.h"
#include "platform/text/FontCollection.h"
#include "platform/text/HarfBuzzShape.h"
#include "platform/text/ParagraphStyle.h"
#include "platform/text/TextBlob.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace gfx
{

/** Made by ParagraphBuilder. layout() and updateTextAlign() change it; everything const may be
    called from several threads at once between changes. */
class Paragraph
{
  public:
    /** A style over the bytes [begin, end) of the text. */
    struct StyleRun
    {
        std::size_t begin = 0;
        std::size_t end = 0;
        TextStyle style;
    };

    /** Breaks the text into lines no wider than width where the text allows (a cluster wider than
        the width gets a line of its own). Shapes on the first call only. */
    void layout(float width);
    void updateTextAlign(TextAlign align) noexcept { mStyle.textAlign = align; }

    /** Draws the lines with the paragraph's top left corner at (x, y). */
    void paint(Canvas* canvas, float x, float y) const;

    float getMaxWidth() const noexcept { return mWidth; }
    float getHeight() const noexcept { return mHeight; }
    /** The widest line, without its trailing spaces. */
    float getLongestLine() const noexcept { return mLongestLine; }
    /** The width of the widest line the text would take without wrapping. */
    float getMaxIntrinsicWidth() const noexcept { return mMaxIntrinsicWidth; }
    /** The width of the widest piece the text cannot be broken inside. */
    float getMinIntrinsicWidth() const noexcept { return mMinIntrinsicWidth; }
    std::size_t lineNumber() const noexcept { return mLines.size(); }
    /** Whether text was left out for the line limit (and the ellipsis shown). */
    bool didExceedMaxLines() const noexcept { return mExceededMaxLines; }
    /** The baseline of line i from the paragraph's top. */
    float lineBaseline(std::size_t i) const { return i < mLines.size() ? mLines[i].baseline : 0.0f; }
    /** The code points [start, end) that line i shows (with its trailing spaces). */
    TextRange lineRange(std::size_t i) const;
    /** Whether line i ends in the ellipsis. */
    bool lineEllipsized(std::size_t i) const { return i < mLines.size() && mLines[i].ellipsized; }
    /** The line's width without trailing spaces. */
    float lineWidth(std::size_t i) const { return i < mLines.size() ? mLines[i].width : 0.0f; }
    /** The text as given, and its length in code points. */
    const std::string& text() const noexcept { return mText; }
    std::size_t codePointCount() const noexcept { return mDecoded.size(); }

    /** Boxes covering the code points [start, end), line by line, each piece of one direction and
        font one box: tight boxes span the font's ascent and descent, max boxes the whole line. */
    std::vector<TextBox> getRectsForRange(std::size_t start, std::size_t end, RectHeightStyle heightStyle,
                                          RectWidthStyle widthStyle) const;
    /** The position between characters nearest the point (paragraph coordinates): on the line
        under (or nearest) dy, the edge of the character half under dx. */
    PositionWithAffinity getGlyphPositionAtCoordinate(float dx, float dy) const;
    /** The word, or run of spaces or punctuation, holding the character at offset. */
    TextRange getWordBoundary(std::size_t offset) const;

  private:
    friend class ParagraphBuilder;
    Paragraph(std::string text, std::vector<StyleRun> styles, const ParagraphStyle& style,
              std::shared_ptr<FontCollection> fonts);

    /** Glyphs of one run that belong to the same characters. */
    struct Cluster
    {
        std::size_t run = 0;
        std::size_t glyphBegin = 0; // in the run's (visual) glyph order
        std::size_t glyphEnd = 0;
        std::size_t textBegin = 0; // code points
        std::size_t textEnd = 0;
        float width = 0.0f;
        bool whitespace = false;
        bool lineSeparator = false;
    };
    /** Consecutive clusters of one run on one line, drawn as one blob. */
    struct Piece
    {
        std::size_t run = 0;          // shaped run, or the line's ellipsis when ellipsis is set
        std::size_t clusterBegin = 0; // logical order
        std::size_t clusterEnd = 0;
        float x = 0.0f; // from the line's left edge
        float width = 0.0f;
        float ascent = 0.0f; // positive
        float descent = 0.0f;
        bool ellipsis = false;
        Color color = 0;
        std::shared_ptr<const TextBlob> blob;
    };
    struct Line
    {
        std::size_t clusterBegin = 0;
        std::size_t clusterEnd = 0;
        std::size_t textBegin = 0;
        std::size_t textEnd = 0;
        float width = 0.0f; // without trailing spaces
        float top = 0.0f;
        float baseline = 0.0f;
        float height = 0.0f;
        bool ellipsized = false;
        std::vector<Piece> pieces; // visual order
    };

    void shape();
    Font fontFor(const TextStyle& style) const;
    void buildClusters();
    void breakLines(float width, std::vector<std::pair<std::size_t, std::size_t>>& ranges) const;
    Line makeLine(std::size_t clusterBegin, std::size_t clusterEnd, std::size_t textEnd, bool ellipsize,
                  float width);
    Piece makePiece(std::size_t run, std::size_t clusterBegin, std::size_t clusterEnd) const;
    void placeLines();
    float contentWidth(std::size_t clusterBegin, std::size_t clusterEnd) const;
    float alignmentOffset(const Line& line) const;
    const TextStyle& styleAt(std::size_t codePoint) const;

    std::string mText;
    utf8::Decoded mDecoded;
    std::vector<StyleRun> mStyles;
    std::vector<std::size_t> mStyleOfCodePoint;
    ParagraphStyle mStyle;
    std::shared_ptr<FontCollection> mFonts;

    bool mShaped = false;
    std::vector<shaping::ShapedRun> mRuns; // logical order
    std::vector<std::size_t> mRunStyle;    // style index of each run
    std::vector<Cluster> mClusters;        // logical order
    std::vector<bool> mBreakAllowed;       // per code point position
    std::vector<bool> mBreakForced;

    std::vector<Line> mLines;
    std::vector<shaping::ShapedRun> mEllipses; // one per ellipsised line
    float mWidth = 0.0f;
    float mHeight = 0.0f;
    float mLongestLine = 0.0f;
    float mMaxIntrinsicWidth = 0.0f;
    float mMinIntrinsicWidth = 0.0f;
    bool mExceededMaxLines = false;
};

} // namespace gfx
