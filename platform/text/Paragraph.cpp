/*
 * Shapes styled text once, then breaks, places and paints it for a given width. shape() cuts the
 * text into runs of one level, script, face and style, and buildClusters() turns their glyphs into
 * clusters in logical order, the unit in which lines are then cut. layout() calls shape() on first
 * use, has breakLines() divide the clusters into ranges and makeLine() turn a range into pieces in
 * visual order, and ends with placeLines() stacking the lines. Runs and clusters outlive a layout;
 * lines and ellipses are rebuilt by each one.
 */
#include "platform/text/Paragraph.h"

#include "platform/text/Shaper.h"
#include "platform/text/TextBreaks.h"
#include "platform/text/TextDraw.h"

#include <hb.h>

#include <algorithm>
#include <cmath>

namespace gfx
{

namespace
{
bool isLineSeparator(char32_t c)
{
    return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhitespace(char32_t c)
{
    // Unicode does not put tab and these separators in the space separator category, so they are
    // tested apart.
    if (c == '\t' || isLineSeparator(c))
        return true;
    return hb_unicode_general_category(hb_unicode_funcs_get_default(), hb_codepoint_t(c)) ==
           HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR;
}

bool isMark(char32_t c)
{
    const auto category = hb_unicode_general_category(hb_unicode_funcs_get_default(), hb_codepoint_t(c));
    return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

/** Whether text of this width overflows a line of the given width (with room for rounding). */
bool overflows(float textWidth, float width)
{
    // The slack is a ten-thousandth of the width, at least 0.0001: 0.05 at width 500. An infinite
    // width never overflows, which layout() uses to switch wrapping off.
    return textWidth > width + 1e-4f * std::max(1.0f, std::fabs(width));
}
} // namespace

Paragraph::Paragraph(std::string text, std::vector<StyleRun> styles, const ParagraphStyle& style,
                     std::shared_ptr<FontCollection> fonts)
    : mText(std::move(text)), mStyles(std::move(styles)), mStyle(style), mFonts(std::move(fonts))
{
    mDecoded = utf8::decode(mText.data(), mText.size());
    mStyleOfCodePoint.resize(mDecoded.size(), 0);
    std::size_t s = 0;
    for (std::size_t i = 0; i < mDecoded.size(); ++i)
    {
        // Styles must come in text order, as s only moves forward. An end is exclusive: with ends
        // at bytes 3 and 8, the character at byte 3 takes style 1. Text past the last end keeps
        // the last style.
        while (s + 1 < mStyles.size() && mStyles[s].end <= mDecoded.byteOffsets[i])
            ++s;
        mStyleOfCodePoint[i] = s;
    }
    if (mFonts == nullptr)
    {
        mFonts = std::make_shared<FontCollection>();
        mFonts->setDefaultFontManager(FontManager::refDefault());
    }
}

const TextStyle& Paragraph::styleAt(std::size_t codePoint) const
{
    if (mStyles.empty())
        return mStyle.textStyle;
    if (codePoint < mStyleOfCodePoint.size())
        return mStyles[mStyleOfCodePoint[codePoint]].style;
    return mStyles.back().style;
}

Font Paragraph::fontFor(const TextStyle& style) const
{
    const auto faces = mFonts->findTypefaces(style.fontFamilies, style.fontStyle);
    Font font(faces.empty() ? mFonts->defaultFallback() : faces.front(), style.fontSize);
    font.setEdging(Font::Edging::antiAlias);
    font.setHinting(Font::Hinting::none);
    font.setSubpixel(true);
    return font;
}

void Paragraph::shape()
{
    // Runs and clusters are appended without clearing, so a second pass would add the text again;
    // the flag makes layout() call this once.
    mShaped = true;
    const std::size_t n = mDecoded.size();
    const auto levels = shaping::bidiLevels(mDecoded, 0);
    auto scripts = Shaper::makeScriptRunIterator(mText.data(), mText.size(), fourCharTag("Zyyy"));

    // The face of every character: its style's face where that maps it, a fallback face where not.
    std::vector<Font> styleFonts;
    for (const StyleRun& run : mStyles)
        styleFonts.push_back(fontFor(run.style));
    std::vector<std::shared_ptr<const Typeface>> faces(n);
    std::vector<std::uint32_t> scriptOf(n, fourCharTag("Zyyy"));
    for (std::size_t i = 0; i < n; ++i)
    {
        // Script runs end at byte offsets, so the iterator moves on until its run reaches past
        // this character's first byte.
        while (scripts != nullptr && scripts->endOfCurrentRun() <= mDecoded.byteOffsets[i] &&
               !scripts->atEnd())
            scripts->consume();
        if (scripts != nullptr)
            scriptOf[i] = scripts->currentScript();
        const char32_t c = mDecoded.codePoints[i];
        const auto primary = styleFonts.empty() ? nullptr : styleFonts[mStyleOfCodePoint[i]].getTypeface();
        const bool sameStyle = i > 0 && mStyleOfCodePoint[i] == mStyleOfCodePoint[i - 1];
        // The neighbour's face counts only within one style; at a style change the choice starts
        // from the new style's own face.
        const auto& previous = sameStyle ? faces[i - 1] : primary;
        // A mark stays in the face of the character before it when that maps it, even if the
        // style's face does too; otherwise base and mark would be shaped in separate runs and
        // could not be positioned together. Separators are not drawn, so they start no fallback
        // search.
        if (primary == nullptr || isLineSeparator(c) || primary->glyphForCodePoint(c) != 0)
            faces[i] = (isMark(c) && previous != nullptr && previous->glyphForCodePoint(c) != 0) ? previous
                                                                                                 : primary;
        else if (previous != nullptr && previous->glyphForCodePoint(c) != 0)
            faces[i] = previous;
        else if (auto found = mFonts->defaultFallback(c, styleAt(i).fontStyle, processLanguage()))
            faces[i] = std::move(found);
        else
            faces[i] = primary;
    }

    for (std::size_t i = 0; i < n;)
    {
        std::size_t j = i + 1;
        // A style change ends a run even where the face stays the same, since size and colour are
        // taken per run through mRunStyle.
        while (j < n && levels[j] == levels[i] && scriptOf[j] == scriptOf[i] && faces[j] == faces[i] &&
               mStyleOfCodePoint[j] == mStyleOfCodePoint[i])
            ++j;
        const Font font = shaping::withTypeface(styleFonts[mStyleOfCodePoint[i]], faces[i]);
        // Shaped against the whole text, so cluster values index mDecoded directly;
        // buildClusters() relies on this.
        mRuns.push_back(shaping::shapeRun(mDecoded, i, j, font, levels[i], scriptOf[i],
                                          processLanguage().c_str(), nullptr, 0));
        mRunStyle.push_back(mStyleOfCodePoint[i]);
        i = j;
    }
    buildClusters();
    const auto breaks = breaks::lineBreaks(mDecoded);
    mBreakAllowed = breaks.allowed;
    mBreakForced = breaks.forced;

    // Intrinsic widths: the widest stretch between forced breaks, and between any two breaks.
    float line = 0.0f, word = 0.0f;
    // With letters 10 wide and a space of 5, ab cd takes line through 10, 20, 25, 35, 45 and word
    // to 20 twice: maximum 45, minimum 20. A space enters line at once but counts only when
    // something visible follows.
    for (std::size_t c = 0; c < mClusters.size(); ++c)
    {
        const Cluster& cluster = mClusters[c];
        if (c > 0 && mBreakAllowed[cluster.textBegin])
            word = 0.0f;
        if (!cluster.whitespace)
        {
            word += cluster.width;
            mMinIntrinsicWidth = std::max(mMinIntrinsicWidth, word);
        }
        line += cluster.width;
        if (!cluster.whitespace)
            mMaxIntrinsicWidth = std::max(mMaxIntrinsicWidth, line);
        if (cluster.lineSeparator)
            line = 0.0f;
    }
}

void Paragraph::buildClusters()
{
    for (std::size_t r = 0; r < mRuns.size(); ++r)
    {
        const shaping::ShapedRun& run = mRuns[r];
        std::vector<Cluster> clusters;
        const std::size_t count = run.glyphs.size();
        for (std::size_t g = 0; g < count;)
        {
            std::size_t h = g + 1;
            // Glyphs of the same characters stand side by side with one cluster value, such as a
            // letter and its separate mark.
            while (h < count && run.clusters[h] == run.clusters[g])
                ++h;
            Cluster c;
            c.run = r;
            c.glyphBegin = g;
            c.glyphEnd = h;
            c.textBegin = run.clusters[g];
            for (std::size_t k = g; k < h; ++k)
                c.width += run.advances[k].x;
            clusters.push_back(c);
            g = h;
        }
        // Right-to-left glyphs come with descending cluster values, such as 6, 5, 4 for text [4,
        // 7). Reversing gives logical order, while glyphBegin and glyphEnd still refer to the
        // visual glyph order.
        if (run.rightToLeft())
            std::reverse(clusters.begin(), clusters.end());
        if (clusters.empty())
        {
            Cluster c; // a run without glyphs still holds its text
            c.run = r;
            c.textBegin = run.begin;
            clusters.push_back(c);
        }
        clusters.front().textBegin = run.begin;
        // A cluster's text reaches to the start of the next one, which needs the logical order
        // made above. In run [0, 4) with cluster values 0 and 3, a three-letter ligature gets [0,
        // 3) and the last letter [3, 4).
        for (std::size_t k = 0; k < clusters.size(); ++k)
            clusters[k].textEnd = k + 1 < clusters.size() ? clusters[k + 1].textBegin : run.end;
        for (Cluster& c : clusters)
        {
            c.whitespace = true;
            for (std::size_t t = c.textBegin; t < c.textEnd; ++t)
            {
                const char32_t ch = mDecoded.codePoints[t];
                c.whitespace = c.whitespace && isWhitespace(ch);
                c.lineSeparator = c.lineSeparator || isLineSeparator(ch);
            }
            // The separator may have a glyph with an advance, which must add nothing to the widths
            // of lines.
            if (c.lineSeparator)
                c.width = 0.0f;
            mClusters.push_back(c);
        }
    }
}

float Paragraph::contentWidth(std::size_t clusterBegin, std::size_t clusterEnd) const
{
    while (clusterEnd > clusterBegin && mClusters[clusterEnd - 1].whitespace)
        --clusterEnd;
    float width = 0.0f;
    for (std::size_t c = clusterBegin; c < clusterEnd; ++c)
        width += mClusters[c].width;
    return width;
}

void Paragraph::breakLines(float width, std::vector<std::pair<std::size_t, std::size_t>>& ranges) const
{
    const std::size_t n = mClusters.size();
    for (std::size_t i = 0; i < n;)
    {
        const std::size_t start = i;
        std::size_t end = n;
        std::size_t lastBreak = start;
        float advance = 0.0f;
        for (std::size_t j = start; j < n; ++j)
        {
            const Cluster& c = mClusters[j];
            // Noted before the overflow test, so a break right before the cluster that does not
            // fit can be used.
            if (j > start && mBreakAllowed[c.textBegin])
                lastBreak = j;
            if (c.lineSeparator)
            {
                end = j + 1;
                break;
            }
            // Whitespace does not end a line but hangs past its edge, and j > start keeps at least
            // one cluster per line so the outer loop moves on. With letters of 10 and spaces of 5
            // at width 50, aa bb cc reaches 50 after the second space; the next c overflows and
            // starts line two.
            if (j > start && !c.whitespace && overflows(advance + c.width, width))
            {
                // With no break opportunity inside the line, the word is cut at the cluster that
                // did not fit.
                end = lastBreak > start ? lastBreak : j;
                break;
            }
            advance += c.width;
        }
        ranges.emplace_back(start, end);
        i = end;
    }
    if (n == 0 || mClusters.back().lineSeparator)
        ranges.emplace_back(n, n); // the empty line after a final separator, or of an empty text
}

Paragraph::Piece Paragraph::makePiece(std::size_t run, std::size_t clusterBegin, std::size_t clusterEnd) const
{
    Piece piece;
    piece.run = run;
    piece.clusterBegin = clusterBegin;
    piece.clusterEnd = clusterEnd;
    const shaping::ShapedRun& shaped = mRuns[run];
    // Starts as an empty range, so a piece without drawable glyphs gets no blob and paint() skips
    // it.
    std::size_t glyphBegin = shaped.glyphs.size(), glyphEnd = 0;
    for (std::size_t c = clusterBegin; c < clusterEnd; ++c)
    {
        piece.width += mClusters[c].width;
        if (!mClusters[c].lineSeparator && mClusters[c].glyphEnd > mClusters[c].glyphBegin)
        {
            // In a right-to-left run later clusters have earlier glyphs, hence min and max:
            // clusters with glyphs [1, 2) and [0, 1) give [0, 2).
            glyphBegin = std::min(glyphBegin, mClusters[c].glyphBegin);
            glyphEnd = std::max(glyphEnd, mClusters[c].glyphEnd);
        }
    }
    const FontMetrics metrics = shaped.font.getMetrics();
    piece.ascent = -metrics.ascent;
    piece.descent = metrics.descent;
    piece.color = mStyles.empty() ? mStyle.textStyle.color : mStyles[mRunStyle[run]].style.color;
    if (glyphEnd > glyphBegin)
    {
        TextBlobBuilder builder;
        const auto buffer = builder.allocRunTextPos(shaped.font, int(glyphEnd - glyphBegin), 0);
        float x = 0.0f;
        for (std::size_t g = glyphBegin; g < glyphEnd; ++g)
        {
            buffer.glyphs[g - glyphBegin] = shaped.glyphs[g];
            // Positions start at 0 for the piece; paint() adds piece.x, the alignment and the
            // baseline.
            buffer.positions[g - glyphBegin] = {x + shaped.offsets[g].x, shaped.offsets[g].y};
            x += shaped.advances[g].x;
        }
        piece.blob = builder.make();
    }
    return piece;
}

Paragraph::Line Paragraph::makeLine(std::size_t clusterBegin, std::size_t clusterEnd, std::size_t textEnd,
                                    bool ellipsize, float width)
{
    Line line;
    line.clusterBegin = clusterBegin;
    line.textBegin = clusterBegin < mClusters.size() ? mClusters[clusterBegin].textBegin : mDecoded.size();
    line.textEnd = textEnd;
    // A separator is left out of the drawn clusters but stays within textEnd.
    std::size_t drawnEnd = clusterEnd;
    if (drawnEnd > clusterBegin && mClusters[drawnEnd - 1].lineSeparator)
        --drawnEnd;

    shaping::ShapedRun ellipsis;
    bool withEllipsis = false;
    if (ellipsize)
    {
        // The ellipsis in the font where the text is cut; as many clusters as fit before it.
        const std::size_t at = std::min(drawnEnd, mClusters.size() - 1);
        const auto text = utf8::decode(mStyle.ellipsis.data(), mStyle.ellipsis.size());
        // Chosen before any trimming: the font of the first cluster after the drawn ones, or of
        // the last cluster at the end of the text.
        Font font = mRuns.empty() ? fontFor(mStyle.textStyle) : mRuns[mClusters[at].run].font;
        if (const auto face = font.typefaceOrDefault();
            face != nullptr && text.size() > 0 && face->glyphForCodePoint(text.codePoints[0]) == 0)
            if (auto found = mFonts->defaultFallback(text.codePoints[0], {}, processLanguage()))
                font = shaping::withTypeface(font, std::move(found));
        ellipsis = shaping::shapeRun(text, 0, text.size(), font, 0, fourCharTag("Zyyy"),
                                     processLanguage().c_str(), nullptr, 0);
        // Drops clusters from the end until both fit: clusters of 10 with an ellipsis of 15 at
        // width 50 leave three, 45 wide. It may drop them all, and the ellipsis stays even where
        // it alone is too wide.
        while (drawnEnd > clusterBegin &&
               overflows(contentWidth(clusterBegin, drawnEnd) + ellipsis.advance.x, width))
            --drawnEnd;
        // contentWidth() ignores trailing spaces, so they must leave the range too, or the
        // ellipsis placed at line.width would lie over them.
        while (drawnEnd > clusterBegin && mClusters[drawnEnd - 1].whitespace)
            --drawnEnd;
        withEllipsis = true;
    }
    line.clusterEnd = drawnEnd;
    line.width = contentWidth(clusterBegin, drawnEnd);
    if (withEllipsis)
    {
        line.ellipsized = true;
        line.textEnd = drawnEnd > clusterBegin ? mClusters[drawnEnd - 1].textEnd : line.textBegin;
    }

    std::vector<Piece> pieces;
    std::vector<std::uint8_t> levels;
    for (std::size_t c = clusterBegin; c < drawnEnd;)
    {
        std::size_t d = c + 1;
        while (d < drawnEnd && mClusters[d].run == mClusters[c].run)
            ++d;
        pieces.push_back(makePiece(mClusters[c].run, c, d));
        levels.push_back(mRuns[mClusters[c].run].level);
        c = d;
    }
    float x = 0.0f;
    for (std::size_t index : shaping::visualOrder(levels))
    {
        // index is logical while the loop goes left to right, so x grows in visual order. Each
        // index comes once, which lets the piece be moved out.
        pieces[index].x = x;
        x += pieces[index].width;
        line.pieces.push_back(std::move(pieces[index]));
    }
    if (withEllipsis)
    {
        mEllipses.push_back(std::move(ellipsis));
        const shaping::ShapedRun& shaped = mEllipses.back();
        Piece piece;
        // Here run indexes mEllipses, not mRuns, so code reading it must look at piece.ellipsis
        // first.
        piece.run = mEllipses.size() - 1;
        piece.ellipsis = true;
        piece.x = line.width;
        piece.width = shaped.advance.x;
        const FontMetrics metrics = shaped.font.getMetrics();
        piece.ascent = -metrics.ascent;
        piece.descent = metrics.descent;
        // The colour is that of the last drawn cluster, or of the line's first one when all were
        // dropped.
        const std::size_t at = drawnEnd > clusterBegin ? drawnEnd - 1 : clusterBegin;
        piece.color = styleAt(at < mClusters.size() ? mClusters[at].textBegin : 0).color;
        TextBlobBuilder builder;
        const auto buffer = builder.allocRunTextPos(shaped.font, int(shaped.glyphs.size()), 0);
        float pen = 0.0f;
        for (std::size_t g = 0; g < shaped.glyphs.size(); ++g)
        {
            buffer.glyphs[g] = shaped.glyphs[g];
            buffer.positions[g] = {pen + shaped.offsets[g].x, shaped.offsets[g].y};
            pen += shaped.advances[g].x;
        }
        piece.blob = builder.make();
        line.width += piece.width;
        line.pieces.push_back(std::move(piece));
    }
    return line;
}

void Paragraph::layout(float width)
{
    if (!mShaped)
        shape();
    mWidth = width;
    mLines.clear();
    // Ellipsis pieces refer to mEllipses by index, so it is emptied together with the lines.
    mEllipses.clear();
    mExceededMaxLines = false;

    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    const bool ellipsis = !mStyle.ellipsis.empty();
    // With an ellipsis and no line limit the text is one line, cut where it does not fit.
    const std::size_t maxLines =
        ellipsis && mStyle.unlimitedLines() ? 1 : std::max<std::size_t>(mStyle.maxLines, 1);
    // An infinite width leaves only separators to break at. For ab, a newline and cd, this gives
    // two ranges; the second is dropped below and the first line ends in the ellipsis.
    breakLines(ellipsis && mStyle.unlimitedLines() ? std::numeric_limits<float>::infinity() : width, ranges);
    if (ranges.size() > maxLines)
    {
        ranges.resize(maxLines);
        mExceededMaxLines = true;
    }
    for (std::size_t i = 0; i < ranges.size(); ++i)
    {
        const auto [begin, end] = ranges[i];
        const bool last = i + 1 == ranges.size();
        const std::size_t textEnd = end > begin                ? mClusters[end - 1].textEnd
                                    : begin < mClusters.size() ? mClusters[begin].textBegin
                                                               : mDecoded.size();
        // Only the last kept line can be cut, either because lines after it were dropped or
        // because it is too wide itself.
        const bool cut =
            ellipsis && last && (mExceededMaxLines || overflows(contentWidth(begin, end), width));
        mLines.push_back(makeLine(begin, end, textEnd, cut, width));
        if (cut && !mExceededMaxLines && mLines.back().clusterEnd < end)
            mExceededMaxLines = true;
    }
    placeLines();
}

void Paragraph::placeLines()
{
    mHeight = 0.0f;
    mLongestLine = 0.0f;
    for (Line& line : mLines)
    {
        float ascent = 0.0f, descent = 0.0f, leading = 0.0f;
        if (line.pieces.empty())
        {
            // An empty line is as high as a line of its style's font.
            const std::size_t at = std::min(line.textBegin, mDecoded.size() > 0 ? mDecoded.size() - 1 : 0);
            // The clamp gives the empty line after a final separator the style of that separator.
            const FontMetrics m = fontFor(styleAt(at)).getMetrics();
            ascent = -m.ascent;
            descent = m.descent;
            leading = m.leading;
        }
        for (const Piece& piece : line.pieces)
        {
            const Font& font = piece.ellipsis ? mEllipses[piece.run].font : mRuns[piece.run].font;
            const FontMetrics m = font.getMetrics();
            ascent = std::max(ascent, -m.ascent);
            descent = std::max(descent, m.descent);
            leading = std::max(leading, m.leading);
        }
        line.top = mHeight;
        // Half the leading goes above the text and half below: ascent 15, descent 5 and leading 4
        // give height 24 and a baseline 17 under the top.
        line.baseline = mHeight + leading * 0.5f + ascent;
        line.height = ascent + descent + leading;
        mHeight += line.height;
        mLongestLine = std::max(mLongestLine, line.width);
    }
}

// Worked out at paint time, so updateTextAlign() takes effect without a new layout(). A line of 60
// in a width of 100 moves by 40 for right and 20 for center; a line wider than the paragraph gets
// a negative offset and sticks out on the left.
float Paragraph::alignmentOffset(const Line& line) const
{
    switch (mStyle.textAlign)
    {
    case TextAlign::right:
        return mWidth - line.width;
    case TextAlign::center:
        return (mWidth - line.width) * 0.5f;
    case TextAlign::left:
        break;
    }
    return 0.0f;
}

void Paragraph::paint(Canvas* canvas, float x, float y) const
{
    if (canvas == nullptr)
        return;
    Paint paint;
    paint.antiAlias = true;
    for (const Line& line : mLines)
    {
        const float left = x + alignmentOffset(line);
        for (const Piece& piece : line.pieces)
            if (piece.blob != nullptr)
            {
                paint.color = piece.color;
                drawTextBlob(*canvas, *piece.blob, left + piece.x, y + line.baseline, paint);
            }
    }
}

} // namespace gfx
