// Shaped lines: the edge cases of bounds and placement, the blob's runs (clusters from each run's own
// start, text slices), features by kind, fallback for characters the numbers face lacks, stages that
// cannot be made (through the run-iterator seam), ill-formed text, and outlines against FreeType.
#include "ui/graphics/KivShapedText.h"

#include "TypefaceTestSupport.h"

#include <hb.h>

#include <gtest/gtest.h>

using namespace juce;

namespace
{
// Shapes short texts and compares glyph runs, bounds, placement and outlines with values worked
// out separately from font metrics, HarfBuzz advances and FreeType outlines. A line is first given
// its text, style and origin through shape, after which its blob and bounds are read, or draw and
// asPath are called on it. Tests that shape through the line object keep a ScopedFonts alive
// throughout. One test swaps the shared run-iterator makers and has to put them back, because
// shape depends on them.
float capHeightOf(KivTypeface kind, float size)
{
    return KivTextStyle{kind, size, 0, KivAlign::Centre}.getFont().getMetrics().capHeight;
}
} // namespace

TEST(KivShapedText, EmptyTextHasNoGlyphsAndBoundsAtTheOrigin)
{
    typefacetest::ScopedFonts fonts(false, "empty");
    KivShapedText line;
    EXPECT_EQ(line.style, KivTextStyle{});
    // With no text the box collapses to a point at the origin: it has no width, and no cap height
    // is added above the baseline either.
    line.shape("", KivTextStyle{}, {7.0f, 9.0f});
    EXPECT_EQ(line.blob, nullptr);
    EXPECT_EQ(line.bounds, gfx::Rect::makeLTRB(7.0f, 9.0f, 7.0f, 9.0f));
}

TEST(KivShapedText, BoundsAreTheCapHeightBoxFromTheOrigin)
{
    typefacetest::ScopedFonts fonts(false, "bounds");
    const KivTextStyle style{KivTypeface::Numbers, 24.0f, 0xFF000000, KivAlign::Centre};
    KivShapedText line;
    line.shape("123", style, {10.0f, 20.0f});
    const float cap = capHeightOf(KivTypeface::Numbers, 24.0f);
    // The box is as wide as the advance, not the ink, and as tall as the cap height whatever the
    // glyphs are. Its bottom edge is the baseline.
    const float advance = style.getFont().measureText("123", 3);
    EXPECT_FLOAT_EQ(line.bounds.left, 10.0f);
    EXPECT_FLOAT_EQ(line.bounds.top, 20.0f - cap);
    EXPECT_FLOAT_EQ(line.bounds.bottom, 20.0f);
    EXPECT_NEAR(line.bounds.right, 10.0f + advance, 1e-4);

    // Drawn without a target, the baseline stays at y = 20: the digits' ink ends on row 19.
    auto surface = gfx::Surface::makeRaster(80, 40);
    const gfx::Rect drawn = line.draw(surface->getCanvas(), {0.0f, 0.0f}, {});
    EXPECT_EQ(drawn, line.bounds);
    const auto ink = texttest::inkOf(*surface, 127); // the round digits' overshoot stays fainter
    // Row 19 covers y from 19 to 20, so ink resting on the baseline at 20 has 19 as its last row.
    EXPECT_EQ(ink.bottom, 19);
    EXPECT_NEAR(ink.top, 20.0f - cap, 1.0);
}

TEST(KivShapedText, ALineIsAlignedInItsTarget)
{
    typefacetest::ScopedFonts fonts(false, "aligned");
    for (const KivAlign align : {KivAlign::Left, KivAlign::Centre, KivAlign::Right})
    {
        KivShapedText line;
        line.shape("4.00", KivTextStyle{KivTypeface::Numbers, 18.0f, 0xFF000000, align}, {3.0f, 5.0f});
        const float w = line.bounds.width();
        // draw returns the placed box even with a null canvas, so placement is tested without a
        // surface. The shaping origin (3, 5) does not appear in the expected values: the target
        // alone decides the position.
        const gfx::Rect placed = line.draw(nullptr, {0.0f, 0.0f}, gfx::Rect::makeLTRB(0, 0, 100, 40));
        const float expected = align == KivAlign::Left    ? 0.0f
                               : align == KivAlign::Right ? 100.0f - w
                                                          : 50.0f - w * 0.5f;
        EXPECT_FLOAT_EQ(placed.left, expected) << int(align);
        // The box is centred vertically for all three alignments: half of the target's height of
        // 40 is 20.
        EXPECT_FLOAT_EQ(placed.centerY(), 20.0f) << int(align);
        if (align == KivAlign::Right)
        {
            EXPECT_FLOAT_EQ(placed.right, 100.0f);
        }
    }
}

TEST(KivShapedText, RunsKeepTheirTextWithClustersFromTheirOwnStart)
{
    typefacetest::ScopedFonts fonts(false, "runs"); // kind 0 is empty: the default sans face shapes
    // Four Latin bytes, four Hebrew letters of two bytes each, a space and three digits make 16
    // bytes.
    const std::string text = "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 123";
    KivShapedText line;
    line.shape(text, KivTextStyle{}, {0.0f, 0.0f});
    ASSERT_NE(line.blob, nullptr);
    const auto& runs = line.blob->runs();
    // Runs come in visual order. In a left-to-right line the digits after Hebrew text stand to its
    // left, so the text's last run is second here. The space between them belongs to the Hebrew
    // run.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, "abc ");
    EXPECT_EQ(runs[0].clusters, (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(runs[1].text, "123");
    // The digits start at byte 13 of the whole text, yet their clusters count from 0, so a cluster
    // indexes the run's own text slice.
    EXPECT_EQ(runs[1].clusters, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(runs[2].text, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ");
    // Right-to-left glyphs are stored from left to right, so clusters fall: the space at byte 8
    // comes first and the first letter, at byte 0, last.
    EXPECT_EQ(runs[2].clusters, (std::vector<std::uint32_t>{8, 6, 4, 2, 0}));
    // Each run starts where the one before it ended.
    EXPECT_FLOAT_EQ(runs[0].positions[0].x, 0.0f);
    EXPECT_GT(runs[1].positions[0].x, runs[0].positions.back().x);
    EXPECT_GT(runs[2].positions[0].x, runs[1].positions.back().x);

    // The bounds are as wide as the advances of the whole text.
    hb_blob_t* blob = hb_blob_create_from_file(texttest::dejaVuSans().c_str());
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.c_str(), int(text.size()), 0, int(text.size()));
    // One guessed direction for the whole mixed text is enough here, because only the sum of the
    // advances is used and glyph order does not change it.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    double units = 0.0;
    for (unsigned i = 0; i < count; ++i)
        units += positions[i].x_advance;
    // A new HarfBuzz font is scaled to the face's units per em, so the sum is in font units and is
    // brought to the default style's size of 24.
    EXPECT_NEAR(line.bounds.width(), units * 24.0 / hb_face_get_upem(face), 1e-3);
    // The positions array belongs to the buffer, so the buffer is released only after the sum has
    // been read.
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}

TEST(KivShapedText, FeaturesFollowTheKind)
{
    const auto tag = [](const gfx::Shaper::Feature& f) { return f.tag; };
    // The sweep begins below zero to show that a kind without a case of its own still gets the
    // common pair of features.
    for (int kind = -1; kind <= 11; ++kind)
    {
        const auto features = KivShapedText::featuresFor(KivTypeface(kind));
        // This kind gets the stylistic set in place of the other two features, not in addition to
        // them.
        if (kind == int(KivTypeface::NumbersNarrow))
        {
            ASSERT_EQ(features.size(), 1u);
            EXPECT_EQ(tag(features[0]), gfx::fourCharTag("ss01"));
            EXPECT_EQ(features[0].end, 100u);
            continue;
        }
        ASSERT_EQ(features.size(), 2u) << kind;
        EXPECT_EQ(tag(features[0]), gfx::fourCharTag("tnum"));
        EXPECT_EQ(features[0].start, 0u);
        EXPECT_EQ(features[0].end, 100u);
        EXPECT_EQ(features[0].value, 1u);
        EXPECT_EQ(tag(features[1]), gfx::fourCharTag("kern"));
        EXPECT_EQ(features[1].end, 1000u);
    }
}

TEST(KivShapedText, TabularFiguresReachTheFirstHundredBytesOnly)
{
    // A text of 150 bytes shaped with the Numbers kind's features, in a face whose tnum matters.
    class Widths final : public gfx::Shaper::RunHandler
    {
      public:
        std::vector<gfx::Point> positions;
        void beginLine() override {}
        void runInfo(const RunInfo&) override {}
        void commitRunInfo() override {}
        Buffer runBuffer(const RunInfo& info) override
        {
            // A second run would overwrite the first, so the handler suits text that shapes as a
            // single run. The check for 150 positions below confirms that it did.
            positions.resize(info.glyphCount);
            // Only positions are wanted, so the other arrays are null, and the zero point makes
            // the run start at x = 0.
            return {nullptr, positions.data(), nullptr, nullptr, {}};
        }
        void commitRunBuffer(const RunInfo&) override {}
        void commitLine() override {}
    } widths;
    // Each character is one byte and yields one glyph, so a glyph's index is also its byte offset,
    // and 150 bytes reach well past the feature's end at 100.
    const std::string text(150, '8');
    const gfx::Font font(gfx::Typeface::makeFromFile(texttest::testFont("TabularFixture.ttf")), 10.0f);
    auto bidi = gfx::Shaper::makeBiDiRunIterator(text.c_str(), 150, gfx::bidiLevelAutoLeftToRight);
    auto language = gfx::Shaper::makeStdLanguageRunIterator(text.c_str(), 150);
    auto script = gfx::Shaper::makeScriptRunIterator(text.c_str(), 150, gfx::fourCharTag("Zyyy"));
    // The font iterator is given a raw pointer to the language iterator, so that one is made first
    // and has to outlive the shaping.
    auto fonts = gfx::Shaper::makeFontRunIterator(text.c_str(), 150, font, gfx::FontManager::refDefault(),
                                                  "Times", gfx::FontStyle::bold(), language.get());
    const auto features = KivShapedText::featuresFor(KivTypeface::Numbers);
    gfx::Shaper::make()->shape(text.c_str(), 150, *fonts, *bidi, *script, *language, features.data(),
                               features.size(), &widths);
    ASSERT_EQ(widths.positions.size(), 150u);
    // At size 10 a tabular digit advances 6.0 and a default one 5.1. The end offset is exclusive:
    // glyph 99 is the last tabular one and glyph 100 is already narrower.
    for (std::size_t g = 0; g + 1 < 150; ++g)
        EXPECT_NEAR(widths.positions[g + 1].x - widths.positions[g].x, g < 100 ? 6.0f : 5.1f, 1e-3) << g;
}

TEST(KivShapedText, NarrowNumbersSetTheStylisticSet)
{
    typefacetest::ScopedFonts fonts(false, "narrow");
    KivShapedText numbers, narrow;
    numbers.shape("1.5", KivTextStyle{KivTypeface::Numbers, 20.0f, 0, KivAlign::Centre}, {});
    narrow.shape("1.5", KivTextStyle{KivTypeface::NumbersNarrow, 20.0f, 0, KivAlign::Centre}, {});
    EXPECT_LT(narrow.bounds.width(), numbers.bounds.width() * 0.9f);
    // Both kinds are one face: only the features differ.
    EXPECT_EQ(numbers.blob->runs()[0].font.getTypeface(), narrow.blob->runs()[0].font.getTypeface());
    KivShapedText ligature;
    ligature.shape("dB", KivTextStyle{KivTypeface::Numbers, 20.0f, 0, KivAlign::Centre}, {});
    // Two letters become one glyph although the kind's features name no ligature, so the glyph
    // count can be lower than the character count.
    EXPECT_EQ(ligature.blob->glyphCount(), 1u);
}

TEST(KivShapedText, LettersTheNumbersFaceLacksComeFromAFallbackFace)
{
    typefacetest::ScopedFonts fonts(false, "fallback");
    KivShapedText line;
    line.shape("4.00 kHz", KivTextStyle{KivTypeface::Numbers, 20.0f, 0, KivAlign::Centre}, {});
    ASSERT_NE(line.blob, nullptr);
    const auto numbers = KivTypefaceFind(KivTypeface::Numbers);
    bool fellBack = false;
    for (const gfx::GlyphRun& run : line.blob->runs())
    {
        // Without this check the test would also pass if the numbers face had the letters itself.
        fellBack = fellBack || run.font.getTypeface() != numbers;
        // Glyph 0 is the missing-glyph shape, so its absence shows that each character found a
        // face that has it.
        for (gfx::GlyphID glyph : run.glyphs)
            EXPECT_NE(glyph, 0) << run.text;
    }
    EXPECT_TRUE(fellBack);
}

TEST(KivShapedText, AStageThatCannotBeMadeGivesAnEmptyLine)
{
    typefacetest::ScopedFonts fonts(false, "stages");
    // This is a reference to the makers that shape uses, so an assignment through it affects lines
    // shaped afterwards.
    auto& makers = KivShapedText::runIteratorMakers();
    const auto standard = KivShapedText::RunIteratorMakers::standard();
    struct Case
    {
        const char* message;
        std::function<void(KivShapedText::RunIteratorMakers&)> breakStage;
    };
    // Each case makes one stage return null and names the exact text that shape then prints.
    const std::vector<Case> cases = {
        {"no bidi\n",
         [](auto& m) { m.bidi = [](const char*, std::size_t, std::uint8_t) { return nullptr; }; }},
        {"no lang\n", [](auto& m) { m.language = [](const char*, std::size_t) { return nullptr; }; }},
        {"no script\n",
         [](auto& m) { m.script = [](const char*, std::size_t, std::uint32_t) { return nullptr; }; }},
        {"no font\n",
         [](auto& m)
         {
             m.font = [](const char*, std::size_t, const gfx::Font&, std::shared_ptr<gfx::FontManager>,
                         const char*, gfx::FontStyle, const gfx::Shaper::LanguageRunIterator*)
             { return nullptr; };
         }},
    };
    for (const Case& c : cases)
    {
        c.breakStage(makers);
        KivShapedText line;
        testing::internal::CaptureStdout();
        line.shape("Drive", KivTextStyle{}, {4.0f, 6.0f});
        const std::string printed = testing::internal::GetCapturedStdout();
        // Restoring at once means the next case breaks only its own stage, and later tests shape
        // with the standard makers.
        makers = standard;
        EXPECT_EQ(printed, c.message);
        // A failed stage leaves the same result as empty text: no blob, and an empty box at the
        // origin.
        EXPECT_EQ(line.blob, nullptr);
        EXPECT_EQ(line.bounds, gfx::Rect::makeLTRB(4.0f, 6.0f, 4.0f, 6.0f));
    }
}

TEST(KivShapedText, IllFormedTextShapesAsReplacementCharacters)
{
    typefacetest::ScopedFonts fonts(false, "latin1");
    KivShapedText line;
    // The last two bytes are Latin-1 letters and not valid UTF-8: 0xFC cannot begin a character,
    // and 0xDF lacks its second byte. Each becomes its own U+FFFD, which gives four glyphs for
    // four bytes.
    line.shape("Gr\xFC\xDF", KivTextStyle{}, {});
    ASSERT_NE(line.blob, nullptr);
    const auto sans = gfx::FontManager::refDefault()->defaultTypeface();
    const auto& glyphs = line.blob->runs()[0].glyphs;
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_EQ(glyphs[2], sans->glyphForCodePoint(0xFFFD));
    EXPECT_EQ(glyphs[3], sans->glyphForCodePoint(0xFFFD));
}

TEST(KivShapedText, OutlinesAreFreeTypesMovedToEachGlyph)
{
    typefacetest::ScopedFonts fonts(false, "outline");
    KivShapedText line;
    line.shape("Ag%", KivTextStyle{KivTypeface::TextRegular, 17.0f, 0, KivAlign::Centre}, {});
    const gfx::Path path = line.asPath({5.0f, 7.0f});
    const texttest::FreeTypeFace reference(texttest::dejaVuSans());
    std::vector<gfx::Point> expected;
    // Only the first run is read. If the text were split into several, the point count below would
    // not match.
    const gfx::GlyphRun& run = line.blob->runs()[0];
    // Points are gathered glyph by glyph, so the path must keep both glyph order and FreeType's
    // point order. Each expected point is the outline point plus the glyph's position plus the
    // offset (5, 7) passed to asPath.
    for (std::size_t g = 0; g < run.glyphs.size(); ++g)
        for (const gfx::Point p : reference.outlinePoints(run.glyphs[g], 17.0f))
            expected.push_back({p.x + run.positions[g].x + 5.0f, p.y + run.positions[g].y + 7.0f});
    // The counts must agree before the loop, which indexes both lists together.
    ASSERT_EQ(path.countPoints(), int(expected.size()));
    for (int i = 0; i < path.countPoints(); ++i)
    {
        EXPECT_NEAR(path.points()[i].x, expected[std::size_t(i)].x, 1e-4);
        EXPECT_NEAR(path.points()[i].y, expected[std::size_t(i)].y, 1e-4);
    }
}
