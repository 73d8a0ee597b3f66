// KivParagraph over the paragraph engine: starting with and without ellipsis, appending in text
// styles, laying out only when text or width changed, alignment from the last run, the family of
// kind 10, NUL characters, and the default face where the text font is missing.
#include "ui/graphics/KivParagraph.h"

#include "TypefaceTestSupport.h"

#include <gtest/gtest.h>

using namespace juce;

namespace
{
// Measures text as it comes out unwrapped: the layout width of 10000 is far wider than the short
// strings passed in, so the longest line is the whole text. It builds a paragraph of its own on
// each call, so callers put their ScopedFonts in place first.
float longestLine(const std::string& text, KivTypeface kind, float size = 14.0f)
{
    KivParagraph graf;
    graf.reset(false);
    graf.append(text, {kind, size, 0xFF000000, KivAlign::Left});
    graf.layout(10000.0f);
    return graf.paragraph->getLongestLine();
}
} // namespace

TEST(KivParagraph, MadeAndStarted)
{
    KivParagraph graf;
    EXPECT_EQ(graf.paragraph, nullptr);
    EXPECT_EQ(graf.builder, nullptr);
    EXPECT_EQ(graf.width, 0.0f);
    EXPECT_FALSE(graf.laidOut);
    EXPECT_EQ(graf.align, KivAlign::Centre);
    EXPECT_TRUE(graf.empty);
    EXPECT_EQ(graf.offsetX, 0.0f);
    EXPECT_EQ(graf.offsetY, 0.0f);

    // No builder exists before reset, so this run is dropped and empty stays true.
    graf.append("ignored", {});
    EXPECT_TRUE(graf.empty);
    graf.reset(false);
    ASSERT_NE(graf.builder, nullptr);
    graf.layout(100.0f); // right after a start: nothing to lay out
    EXPECT_EQ(graf.paragraph, nullptr);
    EXPECT_FALSE(graf.laidOut);
}

TEST(KivParagraph, LaysOutOnlyWhenTextOrWidthChanged)
{
    typefacetest::ScopedFonts fonts(true, "graf-builds");
    KivParagraph graf;
    graf.reset(false);
    graf.append("Output Gain", {});
    graf.layout(100.0f);
    // Same text and same width, so the paragraph already built is kept and the count stays at 1.
    graf.layout(100.0f);
    EXPECT_EQ(graf.builder->buildCount(), 1);
    ASSERT_NE(graf.paragraph, nullptr);
    // Appending after a layout adds to the earlier text instead of starting over; the next layout
    // builds again although the width is unchanged.
    graf.append(" +3 dB", {});
    graf.layout(100.0f);
    EXPECT_EQ(graf.builder->buildCount(), 2);
    EXPECT_EQ(graf.paragraph->text(), "Output Gain +3 dB");
    // A new width alone is enough for another build, the third.
    graf.layout(120.0f);
    EXPECT_EQ(graf.builder->buildCount(), 3);
    EXPECT_EQ(graf.width, 120.0f);

    graf.reset(false);
    EXPECT_EQ(graf.paragraph, nullptr);
    EXPECT_TRUE(graf.empty);
}

TEST(KivParagraph, AnEllipsisKeepsOneLineWithinTheWidth)
{
    typefacetest::ScopedFonts fonts(true, "graf-ellipsis");
    const std::string text = "Tube Mode: 6L6 Power Amp";
    const float full = longestLine(text, KivTypeface::TextRegular);
    // The first two widths are too narrow and force an ellipsis; the third leaves two units to
    // spare, so the text must stay whole.
    for (const float width : {full * 0.5f, full * 0.8f, full + 2.0f})
    {
        KivParagraph graf;
        graf.reset(true);
        graf.append(text, {KivTypeface::TextRegular, 14.0f, 0xFF000000, KivAlign::Left});
        graf.layout(width);
        ASSERT_EQ(graf.paragraph->lineNumber(), 1u);
        EXPECT_LE(graf.paragraph->getLongestLine(), width);
        EXPECT_EQ(graf.paragraph->lineEllipsized(0), width < full) << width;
    }
}

TEST(KivParagraph, TheLastRunsAlignmentHolds)
{
    typefacetest::ScopedFonts fonts(true, "graf-align");
    KivParagraph graf;
    graf.reset(false);
    graf.append("left ", {KivTypeface::TextRegular, 14.0f, 0xFF000000, KivAlign::Left});
    graf.append("right", {KivTypeface::TextRegular, 14.0f, 0xFF000000, KivAlign::Right});
    EXPECT_EQ(graf.align, KivAlign::Right);
    graf.layout(300.0f);
    // The range 0 to 10 covers both runs, five characters each. With the last run's right
    // alignment applied to the whole line, the final box ends at the layout width of 300.
    const auto boxes =
        graf.paragraph->getRectsForRange(0, 10, gfx::RectHeightStyle::tight, gfx::RectWidthStyle::tight);
    ASSERT_FALSE(boxes.empty());
    EXPECT_NEAR(boxes.back().rect.right, 300.0f, 1e-3);
}

TEST(KivParagraph, KindTenIsSetInTheRegularFamily)
{
    typefacetest::ScopedFonts fonts(true, "graf-ten");
    const float regular = longestLine("Table 1234", KivTypeface::TextRegular);
    EXPECT_EQ(longestLine("Table 1234", KivTypeface::TextTableNumbers), regular);
    EXPECT_EQ(longestLine("Table 1234", KivTypeface(42)), regular);
    // Bold must measure differently; otherwise the equal widths above would prove nothing, as they
    // would also hold if every kind used one face.
    EXPECT_NE(longestLine("Table 1234", KivTypeface::TextBold), regular);
}

TEST(KivParagraph, TextIsCutAtANul)
{
    typefacetest::ScopedFonts fonts(true, "graf-nul");
    KivParagraph graf;
    graf.reset(false);
    // The explicit length of 5 puts the NUL and the letters after it into the string. Built from
    // the literal alone, it would already end at "ab" and the test would pass without any cutting.
    graf.append(std::string("ab\0cd", 5), {});
    graf.layout(100.0f);
    EXPECT_EQ(graf.paragraph->text(), "ab");
}

TEST(KivParagraph, WithoutTheTextFontParagraphsUseTheDefaultFace)
{
    typefacetest::ScopedFonts fonts(false, "graf-default");
    KivParagraph sansGraf;
    sansGraf.reset(false);
    sansGraf.append("Fallback text", {KivTypeface::TextBold, 14.0f, 0xFF000000, KivAlign::Left});
    sansGraf.layout(500.0f);
    // The reference goes to the paragraph engine directly, with the default face's family name and
    // the same text, size and width. Exact equality of the longest lines then shows that the bold
    // kind fell back to that face.
    const auto sans = gfx::FontManager::refDefault()->defaultTypeface();
    gfx::TextStyle style;
    style.fontFamilies = {sans->familyName()};
    style.fontSize = 14.0f;
    auto builder = gfx::ParagraphBuilder::make({}, GlobalFontCollection());
    builder->pushStyle(style);
    builder->addText("Fallback text");
    const auto reference = builder->Build();
    reference->layout(500.0f);
    EXPECT_EQ(sansGraf.paragraph->getLongestLine(), reference->getLongestLine());
    const texttest::FreeTypeFace freeType(texttest::dejaVuSans());
    // The line height is checked against FreeType's own reading of the font at size 14, a source
    // independent of the paragraph engine.
    EXPECT_NEAR(sansGraf.paragraph->getHeight(), freeType.lineHeight(14.0), 1e-3);
    // The numbers face still sets its own family.
    EXPECT_NE(longestLine("1234", KivTypeface::Numbers), longestLine("1234", KivTypeface::TextRegular));
}
