// Damaged text through the whole text path: random bytes (ill-formed UTF-8, control characters, marks,
// mixed directions, line separators) shaped into lines and laid out as wrapped and ellipsised
// paragraphs at odd widths, then drawn and asked about. The AddressSanitizer build runs it too, so
// that a read outside the text or outside the glyph and cluster arrays fails the run.
#include "platform/text/ParagraphBuilder.h"
#include "platform/text/Shaper.h"
#include "platform/text/TextDraw.h"

#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace
{
/** Bytes that make trouble, strung together at random. */
std::string damagedText(std::mt19937& random)
{
    // Broken pieces can join into valid characters: C3 followed by 80 is one letter, and F0 9F 98
    // followed by 80 is an emoji. Others stay ill-formed, so decoding has to recover at any byte.
    static const std::vector<std::string> pieces = {"a",
                                                    "Wow ",
                                                    " ",
                                                    "\n",
                                                    "\r\n",
                                                    "\t",
                                                    "\xE9",
                                                    "\x80",
                                                    "\xC3",
                                                    "\xE2\x80",
                                                    "\xF0\x9F\x98",
                                                    "\xCC\x81",
                                                    "\xD7\xA9",
                                                    "\xD8\xB3\xD9\x84",
                                                    "1.5",
                                                    "\xE2\x80\xA6",
                                                    "\xEF\xBF\xBD",
                                                    "\xE2\x80\xAE",
                                                    "(",
                                                    ")",
                                                    "\xF0\x9F\x98\x80",
                                                    "-",
                                                    "/",
                                                    "\x01",
                                                    "\xE2\x80\xA8",
                                                    "fi"};
    // Both ends of the distribution are included, hence the - 1.
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    // Zero pieces is allowed, so empty texts turn up as well.
    std::uniform_int_distribution<int> count(0, 40);
    std::string text;
    // Counts down so that the length is drawn only once, not again on every pass.
    for (int i = count(random); i > 0; --i)
        text += pieces[pick(random)];
    return text;
}

// Checks byte ranges and clusters as runs arrive and reuses the same arrays for each run, so after
// shaping they hold only the last one.
class Nothing final : public gfx::Shaper::RunHandler
{
  public:
    std::vector<gfx::GlyphID> glyphs;
    std::vector<gfx::Point> positions;
    std::vector<std::uint32_t> clusters;
    // Length of the text; must be set before shaping, as every check compares against it.
    std::size_t bytes = 0;
    void beginLine() override {}
    void runInfo(const RunInfo& info) override
    {
        EXPECT_LE(info.utf8Range.begin + info.utf8Range.size, bytes);
    }
    void commitRunInfo() override {}
    Buffer runBuffer(const RunInfo& info) override
    {
        glyphs.resize(info.glyphCount);
        positions.resize(info.glyphCount);
        clusters.resize(info.glyphCount);
        // Null in place of the offsets: this handler does without them, unlike the recorder in the
        // shaper tests, and so takes the other path.
        return {glyphs.data(), positions.data(), nullptr, clusters.data(), {}};
    }
    void commitRunBuffer(const RunInfo&) override
    {
        // Strictly below the length: a cluster names the byte where a character starts, so the end
        // of the text is not a valid value.
        for (std::uint32_t c : clusters)
            EXPECT_LT(c, bytes);
    }
    void commitLine() override {}
};
} // namespace

TEST(TextMutation, DamagedTextShapesLaysOutAndDrawsWithinItsArrays)
{
    // A fixed seed repeats the same texts on each run, so a failing round can be reproduced.
    std::mt19937 random(20240717);
    const auto face = gfx::Typeface::makeFromFile(texttest::dejaVuSans());
    auto fonts = std::make_shared<gfx::FontCollection>();
    fonts->setDefaultFontManager(gfx::FontManager::refDefault());
    auto surface = gfx::Surface::makeRaster(120, 120);
    // Includes widths no character fits into, a negative one and an unbounded one. The layout
    // calls below take the index modulo 6, the number of entries.
    const float widths[] = {0.0f, 1.0f, 37.5f, 300.0f, -5.0f, std::numeric_limits<float>::infinity()};
    for (int round = 0; round < 150; ++round)
    {
        const std::string text = damagedText(random);
        // Each text in memory of its own size, so that reading past it is a heap overflow.
        std::vector<char> owned(text.begin(), text.end());
        // An empty vector may return null from data(), so the empty text gets a real pointer
        // instead.
        const char* bytes = owned.empty() ? "" : owned.data();

        // Every seventh round, starting with the first, shapes at size zero.
        const gfx::Font font(face, round % 7 == 0 ? 0.0f : 13.0f);
        auto bidi = gfx::Shaper::makeBiDiRunIterator(bytes, owned.size(), gfx::bidiLevelAutoLeftToRight);
        auto language = gfx::Shaper::makeStdLanguageRunIterator(bytes, owned.size());
        auto script = gfx::Shaper::makeScriptRunIterator(bytes, owned.size(), gfx::fourCharTag("Zyyy"));
        auto runs =
            gfx::Shaper::makeFontRunIterator(bytes, owned.size(), font, gfx::FontManager::refDefault(),
                                             "Times", gfx::FontStyle::bold(), language.get());
        Nothing handler;
        handler.bytes = owned.size();
        // Ranges are not fitted to the text: kern starts at byte 3, which lies past the end of
        // very short texts, and both may end beyond it.
        const gfx::Shaper::Feature features[] = {{gfx::fourCharTag("tnum"), 1, 0, 100},
                                                 {gfx::fourCharTag("kern"), 1, 3, 1000}};
        gfx::Shaper::make()->shape(bytes, owned.size(), *runs, *bidi, *script, *language, features, 2,
                                   &handler);
        // Draws the last run's glyphs with the starting font even if a fallback face supplied
        // them, so the ids may mean nothing in this face. With no runs the count is zero.
        gfx::drawGlyphs(*surface->getCanvas(), font, handler.glyphs.data(), handler.positions.data(),
                        handler.glyphs.size(), {4.0f, 60.0f}, gfx::Paint(0xFF000000));

        gfx::ParagraphStyle style;
        if (round % 3 == 0)
            style.ellipsis = "\xE2\x80\xA6";
        auto builder = gfx::ParagraphBuilder::make(style, fonts);
        gfx::TextStyle textStyle;
        // Zero size for the first half in every eleventh round; the second half is always 17.
        textStyle.fontSize = round % 11 == 0 ? 0.0f : 12.0f;
        builder->pushStyle(textStyle);
        // Splits at half the bytes with no regard for characters, so a sequence may be cut between
        // two styles. Five bytes become 2 and 3.
        builder->addText(bytes, owned.size() / 2);
        textStyle.fontSize = 17.0f;
        builder->pushStyle(textStyle);
        builder->addText(bytes + owned.size() / 2, owned.size() - owned.size() / 2);
        const auto paragraph = builder->Build();
        paragraph->layout(widths[round % 6]);
        // A second layout at another width must replace the first completely: round 5 goes from
        // infinity to 0. Painting and all queries below see this one.
        paragraph->layout(widths[(round + 1) % 6]);
        paragraph->paint(surface->getCanvas(), 0.0f, 0.0f);
        // Line ranges, word boundaries and hit positions are checked against this count of code
        // points, not against bytes.
        const std::size_t n = paragraph->codePointCount();
        std::size_t covered = 0;
        for (std::size_t i = 0; i < paragraph->lineNumber(); ++i)
        {
            const auto range = paragraph->lineRange(i);
            EXPECT_LE(range.start, range.end);
            EXPECT_LE(range.end, n);
            // The furthest line end, compared below with the whole text.
            covered = std::max(covered, range.end);
        }
        // An ellipsis may drop the rest of the text, so only paragraphs without one must reach the
        // last code point.
        if (style.ellipsis.empty())
        {
            EXPECT_EQ(covered, n);
        }
        // Runs up to n + 1, so that queries may also start just past the end; with n = 5 the
        // starts are 0, 3 and 6.
        for (std::size_t p = 0; p <= n + 1; p += 3)
        {
            // The result is ignored: the call only has to get through a range that can reach
            // beyond the text.
            paragraph->getRectsForRange(p, p + 4, gfx::RectHeightStyle::tight, gfx::RectWidthStyle::tight);
            // Points wander off to the right and down, often outside the laid out text, and must
            // still give a position within it.
            EXPECT_LE(paragraph->getGlyphPositionAtCoordinate(float(p) * 3.0f, float(p)).position, n);
            const auto word = paragraph->getWordBoundary(p);
            EXPECT_LE(word.start, word.end);
            EXPECT_LE(word.end, n);
        }
    }
}
