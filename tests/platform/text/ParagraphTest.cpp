// The paragraph engine: lines break at Unicode line-break opportunities (ICU's own iterator
// asked apart), inside a word only when the word alone is wider than the line, and fit their width
// unless one cluster alone is wider; no character is lost, n lines of
// one style are n line heights (FreeType's ascender, descender and line gap) high; ellipsis,
// alignment and the position queries.
#include "platform/text/ParagraphBuilder.h"

#include "TextTestSupport.h"

#include <unicode/ubrk.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Each call builds a new collection, so a test can add its own asset manager without affecting the
// others.
std::shared_ptr<gfx::FontCollection> systemFonts()
{
    auto fonts = std::make_shared<gfx::FontCollection>();
    fonts->setDefaultFontManager(gfx::FontManager::refDefault());
    return fonts;
}

gfx::TextStyle sans(float size, gfx::Color color = 0xFF000000)
{
    gfx::TextStyle style;
    style.fontFamilies = {"DejaVu Sans"};
    style.fontSize = size;
    style.color = color;
    return style;
}

// Returns a paragraph that is already laid out, so callers can query lines and boxes at once. The
// byte length is passed along with the text, and the style is pushed first because it applies to
// the text added after it.
std::unique_ptr<gfx::Paragraph> make(const std::string& text, float size, float width,
                                     gfx::ParagraphStyle paragraphStyle = {},
                                     std::shared_ptr<gfx::FontCollection> fonts = systemFonts())
{
    auto builder = gfx::ParagraphBuilder::make(paragraphStyle, std::move(fonts));
    builder->pushStyle(sans(size));
    builder->addText(text.data(), text.size());
    auto paragraph = builder->Build();
    paragraph->layout(width);
    return paragraph;
}

/** ICU's line-break opportunities of the text, as code point positions. */
std::vector<bool> icuBreaks(const std::string& text)
{
    const auto decoded = gfx::utf8::decode(text.data(), text.size());
    std::vector<UChar> units;
    std::vector<std::size_t> codePointOf;
    for (std::size_t i = 0; i < decoded.size(); ++i)
    {
        const char32_t c = decoded.codePoints[i];
        // ICU works on UTF-16, so a code point above U+FFFF becomes two units. U+1F600, for
        // example, leaves 0xF600 after the subtraction, which gives 0xD800 + 0x3D = 0xD83D and
        // 0xDC00 + 0x200 = 0xDE00. Both units map back to the same code point, so later positions
        // do not shift.
        if (c >= 0x10000)
        {
            units.push_back(UChar(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(UChar(0xDC00 + ((c - 0x10000) & 0x3FF)));
            codePointOf.insert(codePointOf.end(), {i, i});
        }
        else
        {
            units.push_back(UChar(c));
            codePointOf.push_back(i);
        }
    }
    // ICU also reports the end of the text as a boundary, at an index one past the last unit, so
    // the map needs an entry for it.
    codePointOf.push_back(decoded.size());
    UErrorCode status = U_ZERO_ERROR;
    // The iterator reads from this buffer without copying it, so units must stay unchanged until
    // ubrk_close.
    UBreakIterator* it = ubrk_open(UBRK_LINE, "en", units.data(), std::int32_t(units.size()), &status);
    // One entry more than there are code points, because a break position lies between characters
    // and the end counts as well. For "a b" the positions run from 0 to 3.
    std::vector<bool> allowed(decoded.size() + 1, false);
    for (std::int32_t at = ubrk_first(it); at != UBRK_DONE; at = ubrk_next(it))
        allowed[codePointOf[std::size_t(at)]] = true;
    ubrk_close(it);
    return allowed;
}

// Covers just the two kinds of white space that the wrapping cases contain; a tab or a no-break
// space in a new case would count as visible.
bool isSpace(char32_t c)
{
    return c == ' ' || c == '\n';
}
} // namespace

// Walks the lines of each case in order and checks that they join up, start where a break is
// allowed, and stay within the width. The allowed positions come from a separate ICU run and the
// line height from a separate FreeType face, so the engine is not compared with itself.
TEST(Paragraph, WrappedLinesFitBreakAtOpportunitiesAndLoseNothing)
{
    struct Case
    {
        const char* name;
        std::string text;
        float width;
    };
    // The widths are chosen to force different paths: 3 pixels is less than a single letter, so
    // even one character overflows, while 400 leaves only the newlines to end lines. The empty
    // line between two newlines must still count as a line.
    const std::vector<Case> cases = {
        {"sentence, wide", "Tube Mode: 6L6 Power Amp drives the stage harder with every step up.", 300.0f},
        {"sentence, narrow", "Tube Mode: 6L6 Power Amp drives the stage harder with every step up.", 90.0f},
        {"one word wider than the line", "Supercalifragilisticexpialidocious is long", 60.0f},
        {"narrower than any letter", "Wow and tremolo", 3.0f},
        {"hard breaks", "first line\nsecond\n\nfourth after an empty one", 400.0f},
        {"hyphens and slashes", "low-pass/high-pass filter-slope settings", 70.0f},
        {"mixed directions", "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 123 def ghi", 50.0f},
    };
    const float size = 14.0f;
    const texttest::FreeTypeFace reference(texttest::dejaVuSans());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto paragraph = make(c.text, size, c.width);
        const auto decoded = gfx::utf8::decode(c.text.data(), c.text.size());
        const auto opportunities = icuBreaks(c.text);
        ASSERT_GT(paragraph->lineNumber(), 0u);
        std::size_t expectedStart = 0;
        for (std::size_t i = 0; i < paragraph->lineNumber(); ++i)
        {
            const gfx::TextRange range = paragraph->lineRange(i);
            // Each line must start exactly where the one before ended. Together with the check
            // after the loop that the last end is the text's length, this proves that no character
            // is dropped or repeated, the spaces at a wrap included.
            EXPECT_EQ(range.start, expectedStart) << "line " << i;
            if (i > 0 && !opportunities[range.start])
            {
                // Only a word too wide for a line of its own is broken inside.
                const gfx::TextRange previous = paragraph->lineRange(i - 1);
                // The search starts one past the line's start, since that position may itself be
                // an opportunity. Any opportunity further in would mean that the engine could have
                // wrapped there and not split the word.
                for (std::size_t p = previous.start + 1; p < previous.end; ++p)
                    EXPECT_FALSE(opportunities[p])
                        << "line " << i << " starts inside a word at " << range.start;
            }
            expectedStart = range.end;
            // White space at the end of a line is left out of the count, so a line holding one
            // letter and a space still counts as one visible character.
            std::size_t visible = range.end;
            while (visible > range.start && isSpace(decoded.codePoints[visible - 1]))
                --visible;
            // A line may be wider than asked only when it holds a single visible code point. That
            // stands for one cluster here because the texts have no combining marks; a case with
            // such marks would need a count by cluster.
            if (paragraph->lineWidth(i) > c.width)
            {
                EXPECT_EQ(visible - range.start, 1u) << "line " << i << " is too wide";
            }
        }
        EXPECT_EQ(expectedStart, decoded.size());
        EXPECT_NEAR(paragraph->getHeight(), double(paragraph->lineNumber()) * reference.lineHeight(size),
                    1e-3);
        // Written as i + 1 < count and not i < count - 1, because the count is unsigned.
        for (std::size_t i = 0; i + 1 < paragraph->lineNumber(); ++i)
            EXPECT_LT(paragraph->lineBaseline(i), paragraph->lineBaseline(i + 1));
    }
}

TEST(Paragraph, LinesTakeAsMuchAsFits)
{
    // Each line but the last, with the next word added, would not fit.
    const std::string text = "Tube Mode: 6L6 Power Amp drives the stage harder with every step up.";
    const float width = 120.0f;
    const auto paragraph = make(text, 14.0f, width);
    const auto decoded = gfx::utf8::decode(text.data(), text.size());
    const auto opportunities = icuBreaks(text);
    ASSERT_GT(paragraph->lineNumber(), 2u);
    for (std::size_t i = 0; i + 1 < paragraph->lineNumber(); ++i)
    {
        const gfx::TextRange line = paragraph->lineRange(i);
        // The line's end is itself an opportunity, so the search begins one past it to take in a
        // whole further word. It always stops, because icuBreaks marks the end of the text as
        // allowed.
        std::size_t next = line.end + 1;
        while (!opportunities[next])
            ++next;
        // Line ranges count code points while substr counts bytes, so both ends go through
        // byteOffsets.
        const std::string longer = text.substr(decoded.byteOffsets[line.start],
                                               decoded.byteOffsets[next] - decoded.byteOffsets[line.start]);
        // The large width keeps the longer text on one line, so its longest line is its natural
        // width. If that fitted in 120, the line was broken too early.
        EXPECT_GT(make(longer, 14.0f, 10000.0f)->getLongestLine(), width) << longer;
    }
}

TEST(Paragraph, AnEllipsisEndsTheOnlyLineWhereTheTextDoesNotFit)
{
    gfx::ParagraphStyle style;
    // Setting an ellipsis is enough to keep the text on one line; the style sets no line limit,
    // and the cut text still reports that it exceeded its lines.
    style.ellipsis = "\xE2\x80\xA6";
    const std::string text = "Tube Mode: 6L6 Power Amp";
    // The limits below are derived from the measured natural width, so the test does not depend on
    // exact font metrics.
    const float full = make(text, 14.0f, 10000.0f)->getLongestLine();

    const auto cut = make(text, 14.0f, full * 0.6f, style);
    EXPECT_EQ(cut->lineNumber(), 1u);
    EXPECT_TRUE(cut->lineEllipsized(0));
    EXPECT_TRUE(cut->didExceedMaxLines());
    EXPECT_LE(cut->getLongestLine(), full * 0.6f);
    // The line's range covers only the source text that was kept, so it must end before the text
    // does.
    EXPECT_LT(cut->lineRange(0).end, gfx::utf8::countCodePoints(text.data(), text.size()));

    // The extra pixel keeps rounding from causing a cut when the width equals the text's own.
    const auto fits = make(text, 14.0f, full + 1.0f, style);
    EXPECT_EQ(fits->lineNumber(), 1u);
    EXPECT_FALSE(fits->lineEllipsized(0));
    EXPECT_FLOAT_EQ(fits->getLongestLine(), full);
}

TEST(Paragraph, AlignmentPlacesEachLineInTheWidth)
{
    const std::string text = "Mix";
    for (const auto align : {gfx::TextAlign::left, gfx::TextAlign::center, gfx::TextAlign::right})
    {
        gfx::ParagraphStyle style;
        style.textAlign = align;
        const auto paragraph = make(text, 20.0f, 200.0f, style);
        auto surface = gfx::Surface::makeRaster(200, 40);
        paragraph->paint(surface->getCanvas(), 0.0f, 0.0f);
        const auto ink = texttest::inkOf(*surface);
        // The centre of the text lies half its length from the edge it is aligned to. A text 40
        // wide in 200 would have its centre at 20, 100 or 180. The tolerance of 3 allows for side
        // bearings, as the ink is not exactly as wide as the advance.
        const double expected = align == gfx::TextAlign::left    ? paragraph->getLongestLine() * 0.5
                                : align == gfx::TextAlign::right ? 200.0 - paragraph->getLongestLine() * 0.5
                                                                 : 100.0;
        EXPECT_NEAR(ink.centreX, expected, 3.0);
    }
    // Changing the alignment after layout moves the lines without laying out again.
    const auto paragraph = make(text, 20.0f, 200.0f);
    // There is no second layout() call, so the box must come from the lines already laid out,
    // moved to end at the full width of 200.
    paragraph->updateTextAlign(gfx::TextAlign::right);
    const auto boxes =
        paragraph->getRectsForRange(0, 3, gfx::RectHeightStyle::tight, gfx::RectWidthStyle::tight);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FLOAT_EQ(boxes[0].rect.right, 200.0f);
}

TEST(Paragraph, BoxesPositionsAndWordsCountCodePoints)
{
    const std::string text = "h\xC3\xA9llo w\xC3\xB6rld"; // two 2-byte characters
    const auto paragraph = make(text, 16.0f, 1000.0f);
    // The text has 13 bytes but 11 code points, so a position counted in bytes would fail from the
    // second character on.
    ASSERT_EQ(paragraph->codePointCount(), 11u);
    // The word laid out alone gives the expected right edge of the first five characters.
    const float hello = make("h\xC3\xA9llo", 16.0f, 1000.0f)->getLongestLine();

    const auto boxes =
        paragraph->getRectsForRange(0, 5, gfx::RectHeightStyle::tight, gfx::RectWidthStyle::tight);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FLOAT_EQ(boxes[0].rect.left, 0.0f);
    EXPECT_NEAR(boxes[0].rect.right, hello, 1e-3);
    EXPECT_LT(boxes[0].rect.top, paragraph->lineBaseline(0));
    EXPECT_GT(boxes[0].rect.bottom, paragraph->lineBaseline(0));

    // Every character's box maps back: its left quarter to its start, its right quarter to its end.
    for (std::size_t i = 0; i < 11; ++i)
    {
        const auto box =
            paragraph->getRectsForRange(i, i + 1, gfx::RectHeightStyle::tight, gfx::RectWidthStyle::tight)[0]
                .rect;
        const float y = box.centerY();
        // Quarter points keep clear of the edges and of the middle, where the nearer side changes.
        // For the character at 3, the left point gives 3 downstream and the right one 4 upstream.
        // The left quarter of the next character also gives 4, but downstream, so the affinity
        // tells which side of the boundary was hit.
        const auto left = paragraph->getGlyphPositionAtCoordinate(box.left + box.width() * 0.25f, y);
        const auto right = paragraph->getGlyphPositionAtCoordinate(box.right - box.width() * 0.25f, y);
        EXPECT_EQ(left.position, i);
        EXPECT_EQ(left.affinity, gfx::Affinity::downstream);
        EXPECT_EQ(right.position, i + 1);
        EXPECT_EQ(right.affinity, gfx::Affinity::upstream);
    }
    // Points outside the text are clamped to its start or end and do not fail.
    EXPECT_EQ(paragraph->getGlyphPositionAtCoordinate(-50.0f, 5.0f).position, 0u);
    EXPECT_EQ(paragraph->getGlyphPositionAtCoordinate(900.0f, 500.0f).position, 11u);

    // A space is a word of its own, here from 5 to 6, and the position at the end of the text
    // gives an empty range.
    EXPECT_EQ(paragraph->getWordBoundary(1), (gfx::TextRange{0, 5}));
    EXPECT_EQ(paragraph->getWordBoundary(5), (gfx::TextRange{5, 6}));
    EXPECT_EQ(paragraph->getWordBoundary(8), (gfx::TextRange{6, 11}));
    EXPECT_EQ(paragraph->getWordBoundary(11), (gfx::TextRange{11, 11}));
}

TEST(Paragraph, ARangeOverAWrapGivesABoxOnEachLine)
{
    const auto paragraph = make("alpha beta gamma", 16.0f, 75.0f);
    ASSERT_EQ(paragraph->lineNumber(), 3u);
    // The wraps fall after "alpha " and "beta ", so the range from 3 to 8 takes the end of the
    // first line and the first two letters of the second. The maximum height style makes each box
    // as tall as its line, so the two must touch.
    const auto boxes =
        paragraph->getRectsForRange(3, 8, gfx::RectHeightStyle::max, gfx::RectWidthStyle::tight);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_FLOAT_EQ(boxes[0].rect.top, 0.0f);
    EXPECT_FLOAT_EQ(boxes[1].rect.top, boxes[0].rect.bottom);
    EXPECT_FLOAT_EQ(boxes[1].rect.left, 0.0f);
}

TEST(Paragraph, RightToLeftCharactersMapMirrored)
{
    const std::string word = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"; // four Hebrew letters
    const auto paragraph = make(word, 16.0f, 1000.0f);
    const auto first =
        paragraph->getRectsForRange(0, 1, gfx::RectHeightStyle::tight, gfx::RectWidthStyle::tight);
    const auto last =
        paragraph->getRectsForRange(3, 4, gfx::RectHeightStyle::tight, gfx::RectWidthStyle::tight);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(first[0].direction, gfx::TextDirection::rtl);
    EXPECT_GT(first[0].rect.left, last[0].rect.left); // the first letter is the rightmost
    // One pixel inside the right edge of the first letter is its leading side in right-to-left
    // text, so the position is 0 and not 1.
    const auto start = paragraph->getGlyphPositionAtCoordinate(first[0].rect.right - 1.0f, 5.0f);
    EXPECT_EQ(start.position, 0u);
}

TEST(Paragraph, TextIsCutAtANulAndEmptyTextIsOneLine)
{
    auto builder = gfx::ParagraphBuilder::make({}, systemFonts());
    builder->pushStyle(sans(12.0f));
    // No length is passed, so the text ends at the NUL and two of the five characters remain.
    // make() passes a size instead and would not show this.
    builder->addText("ab\0cd");
    const auto cut = builder->Build();
    cut->layout(100.0f);
    EXPECT_EQ(cut->text(), "ab");

    const texttest::FreeTypeFace reference(texttest::dejaVuSans());
    // Empty text still takes one full line height, with a width of zero.
    const auto empty = make("", 12.0f, 100.0f);
    EXPECT_EQ(empty->lineNumber(), 1u);
    EXPECT_NEAR(empty->getHeight(), reference.lineHeight(12.0), 1e-3);
    EXPECT_EQ(empty->getLongestLine(), 0.0f);
}

TEST(Paragraph, AFamilyWithoutFaceLaysOutInTheDefaultFace)
{
    auto provider = std::make_shared<gfx::TypefaceFontProvider>();
    provider->registerTypeface(nullptr, "Missing");
    auto fonts = systemFonts();
    fonts->setAssetFontManager(provider);
    // Checks the precondition first: the family is registered but gives no face, so the layout
    // below has only the collection's default to use.
    EXPECT_TRUE(fonts->findTypefaces({"Missing"}, {}).empty());

    auto builder = gfx::ParagraphBuilder::make({}, fonts);
    gfx::TextStyle style = sans(15.0f);
    style.fontFamilies = {"Missing"};
    builder->pushStyle(style);
    builder->addText("Fallback");
    const auto paragraph = builder->Build();
    paragraph->layout(500.0f);
    // The comparison text is set in DejaVu Sans, so this holds where the system's default face has
    // the same widths as that font.
    EXPECT_FLOAT_EQ(paragraph->getLongestLine(), make("Fallback", 15.0f, 500.0f)->getLongestLine());
}

TEST(Paragraph, EachRunPaintsInItsOwnColour)
{
    auto builder = gfx::ParagraphBuilder::make({}, systemFonts());
    builder->pushStyle(sans(30.0f, 0xFFFF0000));
    // U+2588, the full block, fills its cell, so a pixel sampled inside it has the pure text
    // colour without blended edges.
    builder->addText("\xE2\x96\x88");
    // Ends the first style before the next is pushed, so the two runs are siblings and not nested.
    builder->pop();
    builder->pushStyle(sans(30.0f, 0xFF0000FF));
    builder->addText("\xE2\x96\x88");
    const auto paragraph = builder->Build();
    paragraph->layout(200.0f);
    auto surface = gfx::Surface::makeRaster(100, 50);
    paragraph->paint(surface->getCanvas(), 0.0f, 0.0f);
    const auto boxes =
        paragraph->getRectsForRange(0, 2, gfx::RectHeightStyle::tight, gfx::RectWidthStyle::tight);
    // Eight pixels above the baseline lies well inside a block of this size.
    const float y = paragraph->lineBaseline(0) - 8.0f;
    const float half = paragraph->getLongestLine() * 0.5f;
    EXPECT_EQ(surface->pixelAt(int(half * 0.5f), int(y)), 0xFFFF0000u);
    EXPECT_EQ(surface->pixelAt(int(half * 1.5f), int(y)), 0xFF0000FFu);
    EXPECT_FALSE(boxes.empty());
}
