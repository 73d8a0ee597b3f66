// Glyph drawing: masks at quarter-pixel positions against FreeType's own rendering of the same glyphs
// at the same fractional positions, device sizes under a scaled canvas, outlines under rotation,
// colours, clips, aliased edging, and sizes that must draw nothing without harming the canvas.
#include "platform/text/TextDraw.h"

#include "TextTestSupport.h"
#include "platform/text/FontManager.h"
#include "platform/text/GlyphCache.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using texttest::alphaPlane;

// One glyph for largestDifference, given before the canvas scale is applied: at scale 2, a
// position of 5.25 lands on device pixel 10.5.
struct Placement
{
    // Cast directly to a code point, so only ASCII characters make sense here.
    char character;
    gfx::Point position; // on the canvas, baseline origin
};

/** Draws the glyphs on a transparent canvas (scaled by scale) and renders them with FreeType at the
    device size and positions; returns the largest alpha difference. */
double largestDifference(const std::vector<Placement>& glyphs, float size, float scale)
{
    const auto face = gfx::Typeface::makeFromFile(texttest::dejaVuSans());
    gfx::Font font(face, size);
    // Needed for the quarter-pixel cases, whose reference is rendered at the fractional position.
    font.setSubpixel(true);
    const int width = 160, height = 80;
    auto surface = gfx::Surface::makeRaster(width, height);
    surface->getCanvas()->scale(scale, scale);
    std::vector<gfx::GlyphID> ids;
    std::vector<gfx::Point> positions;
    for (const Placement& p : glyphs)
    {
        ids.push_back(face->glyphForCodePoint(char32_t(p.character)));
        positions.push_back(p.position);
    }
    // Opaque black makes each pixel's alpha equal to the glyph coverage, which is what FreeType
    // reports.
    gfx::Paint black(0xFF000000);
    gfx::drawGlyphs(*surface->getCanvas(), font, ids.data(), positions.data(), ids.size(), {0.0f, 0.0f},
                    black);

    // A separate FreeType library and face, so sizes set by the drawing code can't affect the
    // reference.
    const texttest::FreeTypeFace reference(texttest::dejaVuSans());
    std::vector<double> expected(std::size_t(width) * height, 0.0);
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        // Device position split into a whole pixel and a fraction: 25.5 at scale 2 is pixel 51 and
        // fraction 0, 20.25 is pixel 40 and fraction 0.5. floor keeps the fraction within 0 to 1
        // for negative positions as well.
        const double x = positions[i].x * scale, y = positions[i].y * scale;
        reference.renderInto(expected, width, height, ids[i], size * scale, int(std::floor(x)),
                             int(std::floor(y)), float(x - std::floor(x)), float(y - std::floor(y)));
    }
    const auto actual = alphaPlane(*surface);
    double worst = 0.0;
    // Compares the entire canvas, so ink where FreeType puts none counts as a difference too.
    for (std::size_t i = 0; i < actual.size(); ++i)
        worst = std::max(worst, std::fabs(actual[i] - expected[i]));
    return worst;
}
} // namespace

TEST(TextDraw, GlyphsMatchFreeTypesRenderingAtQuarterPixelPositions)
{
    struct Case
    {
        const char* name;
        std::vector<Placement> glyphs;
        float size;
        float scale;
    };
    // The fractions are multiples of a quarter in device pixels, also after the scale of 2. The
    // overlapping pair checks that coverage is blended and not replaced where two glyphs meet.
    const std::vector<Case> cases = {
        {"whole pixels", {{'A', {10.0f, 30.0f}}, {'g', {30.0f, 30.0f}}}, 17.0f, 1.0f},
        {"quarter phases across",
         {{'l', {10.0f, 30.0f}}, {'l', {20.25f, 30.0f}}, {'l', {30.5f, 30.0f}}, {'l', {40.75f, 30.0f}}},
         15.0f,
         1.0f},
        {"quarter phases down",
         {{'o', {10.0f, 30.25f}}, {'o', {30.0f, 30.5f}}, {'o', {50.0f, 30.75f}}},
         13.0f,
         1.0f},
        {"overlapping glyphs", {{'W', {10.0f, 40.0f}}, {'A', {20.5f, 40.0f}}}, 30.0f, 1.0f},
        {"at twice the scale", {{'%', {5.25f, 20.0f}}, {'&', {25.5f, 20.25f}}}, 12.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Two steps out of 255 leave room for rounding: the canvas stores whole alpha values,
        // while the reference blends in doubles.
        EXPECT_LE(largestDifference(c.glyphs, c.size, c.scale), 2.0);
    }
}

TEST(TextDraw, FractionsOfAPixelMoveTheInk)
{
    const auto face = gfx::Typeface::makeFromFile(texttest::dejaVuSans());
    gfx::Font font(face, 20.0f);
    font.setSubpixel(true);
    // Marks the first round, which has nothing to compare with; a real centre of ink is never
    // negative.
    double previous = -1.0;
    for (const float x : {10.0f, 10.25f, 10.5f, 10.75f})
    {
        auto surface = gfx::Surface::makeRaster(60, 40);
        // The number after the text is its length in bytes.
        gfx::drawSimpleText(*surface->getCanvas(), "I", 1, x, 30.0f, font, gfx::Paint(0xFF000000));
        const auto ink = texttest::inkOf(*surface);
        if (previous >= 0.0)
        {
            // Each step moves the pen by a quarter pixel, and the centre weighted by alpha must
            // follow. Snapping to whole pixels would give steps of 0 and 1.
            EXPECT_NEAR(ink.centreX - previous, 0.25, 0.05) << x;
        }
        previous = ink.centreX;
    }
}

TEST(TextDraw, PaintColourAndAlphaAndTheClipApply)
{
    const auto face = gfx::Typeface::makeFromFile(texttest::dejaVuSans());
    gfx::Font font(face, 60.0f);
    auto surface = gfx::Surface::makeRaster(100, 80);
    gfx::Canvas& canvas = *surface->getCanvas();
    canvas.save();
    // The block starts near x = 5 and at this size reaches beyond 30, so the clip cuts through it.
    canvas.clipRect(gfx::Rect::makeLTRB(0, 0, 30, 80));
    // U+2588 takes three bytes in UTF-8, hence the length of 3 for one character.
    gfx::drawSimpleText(canvas, "\xE2\x96\x88", 3, 5.0f, 60.0f, font, gfx::Paint(0x80FF0000)); // a full block
    canvas.restore();
    const auto inside = surface->pixelAt(20, 40);
    // Fully covered pixel, so its alpha is the paint's own 0x80, or 128.
    EXPECT_NEAR(double(inside >> 24), 128.0, 1.0);
    // Pixels are premultiplied: full red at alpha 128 is stored as 128, not 255.
    EXPECT_NEAR(double((inside >> 16) & 0xFF), 128.0, 1.0);
    EXPECT_EQ(inside & 0xFFFF, 0u);
    EXPECT_EQ(surface->pixelAt(35, 40), 0u); // the block goes on past the clip
}

TEST(TextDraw, AliasedEdgingDrawsWholePixelsOnly)
{
    gfx::Font font(gfx::Typeface::makeFromFile(texttest::dejaVuSans()), 23.0f);
    font.setEdging(gfx::Font::Edging::alias);
    auto surface = gfx::Surface::makeRaster(120, 40);
    // Starts at a fractional x, where smooth edging would leave partly covered pixels.
    gfx::drawSimpleText(*surface->getCanvas(), "Sage", 4, 4.3f, 30.0f, font, gfx::Paint(0xFF000000));
    int inked = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
        {
            const unsigned a = surface->pixelAt(x, y) >> 24;
            EXPECT_TRUE(a == 0 || a == 255);
            inked += a == 255;
        }
    // Without this, a canvas left blank would pass the loop above.
    EXPECT_GT(inked, 100);
}

TEST(TextDraw, RotatedTextIsFilledFromItsOutlines)
{
    gfx::Font font(gfx::Typeface::makeFromFile(texttest::dejaVuSans()), 20.0f);
    auto upright = gfx::Surface::makeRaster(100, 100);
    gfx::drawSimpleText(*upright->getCanvas(), "Text", 4, 20.0f, 50.0f, font, gfx::Paint(0xFF000000));
    auto turned = gfx::Surface::makeRaster(100, 100);
    gfx::Canvas& canvas = *turned->getCanvas();
    // The three calls turn the text around (50, 50). Its origin (20, 50) lies 30 to the left of
    // that point and ends up 30 above it, at (50, 20).
    canvas.translate(50.0f, 50.0f);
    canvas.concat(gfx::Matrix::makeAll(0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f)); // a quarter turn
    canvas.translate(-50.0f, -50.0f);
    gfx::drawSimpleText(canvas, "Text", 4, 20.0f, 50.0f, font, gfx::Paint(0xFF000000));
    const auto a = texttest::inkOf(*upright), b = texttest::inkOf(*turned);
    // Upright and turned glyphs are rasterised on different pixel edges, so the ink can only agree
    // closely, here within 3 percent.
    EXPECT_NEAR(b.total, a.total, a.total * 0.03);
    EXPECT_NEAR(b.right - b.left, a.bottom - a.top, 2); // the text now runs down the canvas
    EXPECT_NEAR(b.bottom - b.top, a.right - a.left, 2);
}

TEST(TextDraw, SizesThatDrawNothingLeaveTheCanvasUsable)
{
    const auto face = gfx::Typeface::makeFromFile(texttest::dejaVuSans());
    auto surface = gfx::Surface::makeRaster(40, 40);
    gfx::Canvas& canvas = *surface->getCanvas();
    // Zero, negative, not a number and infinite: each must draw nothing and measure as zero.
    for (const float size : {0.0f, -1.0f, -24.0f, std::nanf(""), INFINITY})
    {
        const gfx::Font font(face, size);
        gfx::drawSimpleText(canvas, "Hg", 2, 5.0f, 30.0f, font, gfx::Paint(0xFF000000));
        EXPECT_EQ(font.measureText("Hg", 2), 0.0f);
    }
    canvas.scale(0.0f, 0.0f); // a transform that cannot be inverted
    gfx::drawSimpleText(canvas, "Hg", 2, 5.0f, 30.0f, gfx::Font(face, 12.0f), gfx::Paint(0xFF000000));
    // The zero scale has to go before the rectangle is drawn, or it would shrink to nothing as
    // well.
    canvas.resetMatrix();
    // One check covers every draw so far, since they all went to the same surface.
    EXPECT_EQ(texttest::inkOf(*surface).total, 0.0);
    // Shows that the canvas still draws after the refused sizes and the flat transform.
    canvas.drawRect(gfx::Rect::makeXYWH(10, 10, 5, 5), gfx::Paint(0xFF0000FF));
    EXPECT_EQ(surface->pixelAt(12, 12), 0xFF0000FFu);
}

TEST(TextDraw, AFontWithoutFaceDrawsInTheDefaultSansFace)
{
    const gfx::Font plain(nullptr, 18.0f);
    const gfx::Font sans(gfx::FontManager::refDefault()->defaultTypeface(), 18.0f);
    // If the default face were missing, both fonts would be without a face and the comparison
    // below would prove nothing.
    ASSERT_NE(sans.getTypeface(), nullptr);
    auto a = gfx::Surface::makeRaster(100, 30), b = gfx::Surface::makeRaster(100, 30);
    gfx::drawSimpleText(*a->getCanvas(), "Quiet", 5, 3.0f, 22.0f, plain, gfx::Paint(0xFF000000));
    gfx::drawSimpleText(*b->getCanvas(), "Quiet", 5, 3.0f, 22.0f, sans, gfx::Paint(0xFF000000));
    // Two blank canvases would also be equal, so ink is checked first.
    EXPECT_GT(texttest::inkOf(*a).total, 0.0);
    EXPECT_EQ(alphaPlane(*a), alphaPlane(*b));
    EXPECT_EQ(plain.measureText("Quiet", 5), sans.measureText("Quiet", 5));
}

TEST(TextDraw, PurgingTheCacheKeepsDrawingTheSame)
{
    gfx::Font font(gfx::Typeface::makeFromFile(texttest::dejaVuSans()), 14.0f);
    font.setSubpixel(true);
    auto a = gfx::Surface::makeRaster(80, 30), b = gfx::Surface::makeRaster(80, 30);
    gfx::drawSimpleText(*a->getCanvas(), "cache", 5, 2.5f, 20.0f, font, gfx::Paint(0xFF000000));
    // Makes sure the first draw filled the cache; otherwise the purge would have nothing to
    // remove.
    EXPECT_GT(gfx::glyphcache::entryCount(), 0u);
    gfx::glyphcache::purge();
    EXPECT_EQ(gfx::glyphcache::entryCount(), 0u);
    // Has to build its masks anew, and they must match the first drawing pixel for pixel.
    gfx::drawSimpleText(*b->getCanvas(), "cache", 5, 2.5f, 20.0f, font, gfx::Paint(0xFF000000));
    EXPECT_EQ(alphaPlane(*a), alphaPlane(*b));
}

TEST(TextDraw, TextInsideALayerLandsWhereItWouldWithout)
{
    gfx::Font font(gfx::Typeface::makeFromFile(texttest::dejaVuSans()), 16.0f);
    font.setSubpixel(true);
    auto direct = gfx::Surface::makeRaster(120, 40), layered = gfx::Surface::makeRaster(120, 40);
    // Together with the text's x of 10.25 this puts the pen at 13.75, so both the translation and
    // the text contribute to the subpixel phase.
    direct->getCanvas()->translate(3.5f, 0.0f);
    gfx::drawSimpleText(*direct->getCanvas(), "Layer", 5, 10.25f, 25.0f, font, gfx::Paint(0xFF000000));
    gfx::Canvas& canvas = *layered->getCanvas();
    canvas.translate(3.5f, 0.0f);
    canvas.clipRect(gfx::Rect::makeLTRB(5, 5, 110, 38));
    // Given in the translated coordinates, so the layer's left edge falls at 11.5 on the device.
    // That half pixel must not shift the text's phase.
    const gfx::Rect bounds = gfx::Rect::makeLTRB(8, 2, 100, 39);
    canvas.saveLayer(&bounds, nullptr);
    gfx::drawSimpleText(canvas, "Layer", 5, 10.25f, 25.0f, font, gfx::Paint(0xFF000000));
    // Composites the layer onto the surface; the text isn't in its pixels before this.
    canvas.restore();
    EXPECT_GT(texttest::inkOf(*direct).total, 0.0);
    // Exact equality also means that neither the clip nor the layer bounds cut any ink away.
    EXPECT_EQ(texttest::alphaPlane(*layered), texttest::alphaPlane(*direct));
}
