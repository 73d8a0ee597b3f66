// Faces from memory (the caller's bytes, not a copy) and from files, their metrics, character map,
// outlines and variable instances, each against FreeType's own reading of the same font.
#include "platform/text/Typeface.h"

#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using gfx::fourCharTag;
using gfx::Typeface;

// Checks font faces built from caller-owned memory or from a file, mostly by opening the same font
// a second time through FreeType and comparing the two readings. The tests share no state; each
// builds its own faces and uses ASSERT where a later line would dereference or index the result.
// Metrics and outlines are compared in font units or at given sizes. The variable-font tests clone
// a base face at axis coordinates, then look at the resulting position, advances and path bounds.
TEST(Typeface, FromMemoryReadsTheCallersBytes)
{
    const auto bytes = texttest::fileBytes(texttest::dejaVuSans());
    const auto face = Typeface::makeFromData(bytes.data(), bytes.size(), 0);
    ASSERT_NE(face, nullptr);
    // Pointer equality, not equal content: the face refers to this buffer, so the buffer must
    // outlive it. Declaring bytes before face gives that order, since locals are destroyed in
    // reverse.
    EXPECT_EQ(face->data(), bytes.data());
    EXPECT_EQ(face->dataSize(), bytes.size());
    EXPECT_EQ(face->familyName(), "DejaVu Sans");
    EXPECT_NE(face->glyphForCodePoint('A'), 0);
}

TEST(Typeface, WhatIsNotAFontGivesNoFace)
{
    const std::string junk = "not a font at all";
    EXPECT_EQ(Typeface::makeFromData(junk.data(), junk.size(), 0), nullptr);
    // A non-zero size with a null pointer must be refused by the pointer, as the size alone looks
    // plausible.
    EXPECT_EQ(Typeface::makeFromData(nullptr, 10, 0), nullptr);
    EXPECT_EQ(Typeface::makeFromFile("/nonexistent/font.ttf", 0), nullptr);
    EXPECT_EQ(Typeface::makeFromFile(texttest::dejaVuSans(), 7), nullptr); // no face 7 in that file
}

TEST(Typeface, MetricsAndCharacterMapAgreeWithFreeType)
{
    const auto face = Typeface::makeFromFile(texttest::dejaVuSans());
    ASSERT_NE(face, nullptr);
    const texttest::FreeTypeFace reference(texttest::dejaVuSans());
    FT_Face ft = reference.face();
    const gfx::FaceMetrics& m = face->metrics();
    EXPECT_EQ(m.unitsPerEm, ft->units_per_EM);
    EXPECT_EQ(m.ascender, ft->ascender);
    // FreeType gives the descender as negative below the baseline, while FaceMetrics holds it as a
    // positive depth. That is why the next check adds all three parts to reach the line height.
    EXPECT_EQ(m.descender, -ft->descender);
    EXPECT_EQ(m.ascender + m.descender + m.lineGap, ft->height);
    // This face's OS/2 table predates the cap height: it is the top of "H".
    FT_Load_Glyph(ft, FT_Get_Char_Index(ft, 'H'), FT_LOAD_NO_SCALE);
    FT_BBox box;
    FT_Outline_Get_CBox(&ft->glyph->outline, &box);
    EXPECT_EQ(m.capHeight, box.yMax);
    // A character without a glyph must give 0, as FT_Get_Char_Index does. U+10FFFD does not fit in
    // 16 bits, so a truncated code point would show here.
    for (char32_t c : {U'a', U'Z', U'é', U'ש', U'ب', U'…', U'\U0010FFFD'})
        EXPECT_EQ(face->glyphForCodePoint(c), FT_Get_Char_Index(ft, FT_ULong(c))) << std::hex << unsigned(c);
    const unsigned glyph = FT_Get_Char_Index(ft, 'W');
    FT_Load_Glyph(ft, glyph, FT_LOAD_NO_SCALE);
    // With FT_LOAD_NO_SCALE the advance is in font units, so dividing by the em size gives ems:
    // 1024 units of 2048 is 0.5. The cast comes first because integer division would give 0.
    EXPECT_FLOAT_EQ(face->advanceEm(gfx::GlyphID(glyph)),
                    float(ft->glyph->metrics.horiAdvance) / ft->units_per_EM);
}

TEST(Typeface, GlyphOutlinesAreFreeTypesUnhintedOutlines)
{
    const auto face = Typeface::makeFromFile(texttest::dejaVuSans());
    const texttest::FreeTypeFace reference(texttest::dejaVuSans());
    // The fractional size shows up any rounding to whole pixels.
    for (const float size : {9.5f, 13.0f, 24.0f})
        for (const char c : {'g', 'O', '%', '8'})
        {
            const auto glyph = face->glyphForCodePoint(char32_t(c));
            const gfx::Path path = face->glyphPath(glyph, size);
            const auto expected = reference.outlinePoints(glyph, size);
            // Fatal on a mismatch, because the loop below indexes expected by the path's own point
            // count.
            ASSERT_EQ(path.countPoints(), int(expected.size())) << c << " at " << size;
            for (int i = 0; i < path.countPoints(); ++i)
                EXPECT_EQ(path.points()[i], expected[std::size_t(i)]) << c << " point " << i;
        }
    EXPECT_TRUE(face->glyphPath(face->glyphForCodePoint(' '), 12.0f).isEmpty());
    EXPECT_TRUE(face->glyphPath(face->glyphForCodePoint('A'), 0.0f).isEmpty());
    EXPECT_TRUE(face->glyphPath(face->glyphForCodePoint('A'), -3.0f).isEmpty());
}

TEST(Typeface, InstanceValuesGoToTheAxisWithTheirTag)
{
    const auto base = Typeface::makeFromFile(texttest::testFont("TextVariable.ttf"));
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->axes().size(), 3u);
    EXPECT_EQ(base->axes()[0].tag, fourCharTag("wght"));
    EXPECT_EQ(base->axes()[1].tag, fourCharTag("wdth"));
    EXPECT_EQ(base->axes()[2].tag, fourCharTag("slnt"));

    struct Case
    {
        const char* name;
        std::vector<Typeface::Coordinate> given;
        float wght, wdth, slnt; // in the font's axis order
    };
    // In the clamped case wght 2000 becomes 900, slnt 5 becomes 0, and wdth, not given, stays at
    // its default 100. NaN needs its own case because it compares false with both limits of a
    // range.
    const std::vector<Case> cases = {
        {"given in another order",
         {{fourCharTag("slnt"), -10}, {fourCharTag("wdth"), 50}, {fourCharTag("wght"), 800}},
         800,
         50,
         -10},
        {"unnamed axes keep their defaults", {{fourCharTag("wdth"), 80}}, 400, 80, 0},
        {"clamped to the axis range", {{fourCharTag("wght"), 2000}, {fourCharTag("slnt"), 5}}, 900, 100, 0},
        {"unknown tags and NaN ignored",
         {{fourCharTag("ital"), 1}, {fourCharTag("wght"), std::nanf("")}},
         400,
         100,
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto instance = base->makeClone(c.given);
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(instance->position().size(), 3u);
        EXPECT_EQ(instance->position()[0].value, c.wght);
        EXPECT_EQ(instance->position()[1].value, c.wdth);
        EXPECT_EQ(instance->position()[2].value, c.slnt);
        EXPECT_NE(instance->uniqueId(), base->uniqueId());
        // Instances share the base's font bytes, so the differing id above is what tells them
        // apart.
        EXPECT_EQ(instance->data(), base->data());
    }
}

TEST(Typeface, InstancesShapeAndDrawAtTheirPosition)
{
    const auto base = Typeface::makeFromFile(texttest::testFont("TextVariable.ttf"));
    // Half the default width of 100, hence the factor 0.5 expected below.
    const auto narrow = base->makeClone({{fourCharTag("wdth"), 50}});
    const auto heavy = base->makeClone({{fourCharTag("wght"), 900}});
    // The glyph index is looked up once on the base and used for the instances too, as variation
    // changes a glyph's shape and not its index.
    const auto glyph = base->glyphForCodePoint('8');
    // Advances from HarfBuzz and outlines from FreeType both follow the instance.
    EXPECT_NEAR(narrow->advanceEm(glyph), base->advanceEm(glyph) * 0.5f, 0.001f);
    EXPECT_GT(heavy->advanceEm(glyph), base->advanceEm(glyph));
    EXPECT_NEAR(narrow->glyphPath(glyph, 100.0f).getBounds().width(),
                base->glyphPath(glyph, 100.0f).getBounds().width() * 0.5f, 0.5f);
    EXPECT_GT(heavy->glyphPath(glyph, 100.0f).getBounds().width(),
              base->glyphPath(glyph, 100.0f).getBounds().width());
}

TEST(Typeface, AFaceWithoutAxesClonesToAnEqualFace)
{
    const auto face = Typeface::makeFromFile(texttest::dejaVuSans());
    const auto clone = face->makeClone({{fourCharTag("wght"), 700}});
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->position().empty());
    const auto glyph = face->glyphForCodePoint('m');
    EXPECT_EQ(clone->advanceEm(glyph), face->advanceEm(glyph));
}
