// The canvas against independent references: covered areas, gradient projections, layer alpha,
// Gaussian blurs and drop shadows computed directly, and Cairo called directly.
#include "platform/canvas/Drawing2D.h"

#include "PixelReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace gfx;
using canvastest::channelDistance;
using canvastest::Rgba;

namespace
{
// The tests draw through a Canvas into a raster Surface, read premultiplied ARGB pixels back with
// pixelAt and compare them with a reference reached another way: a formula, the canvastest helpers
// or direct Cairo calls. Where a shape is painted in opaque black or white, the alpha byte (pixel
// >> 24) is its coverage times 255, which is what the Cairo coverage planes are compared with. A
// shape described twice, once for the canvas and once for Cairo, has to be changed in both places.
// Tolerances are in steps of 1/255.
Paint antiAliased(Color color)
{
    Paint paint(color);
    paint.antiAlias = true;
    return paint;
}

// The premultiplied channels of an unpremultiplied colour with alpha a (0..255, fractional).
Rgba premultiplied(double a, double r, double g, double b)
{
    // Alpha comes first in Rgba. Alpha 191.5 with red 127.5 gives a stored red of 127.5 * 191.5 /
    // 255 = 95.75.
    return {a, r * a / 255.0, g * a / 255.0, b * a / 255.0};
}

// A triangle beside a rectangle: straight and slanted edges for the blur tests.
Path blurShape()
{
    // cairoBlurShape repeats these coordinates, and the blur test is meaningful only while the two
    // agree.
    Path path;
    path.moveTo(6, 5).lineTo(20, 7).lineTo(10, 18).close();
    path.addRect(Rect::makeLTRB(14, 12, 22, 20));
    return path;
}

// Cairo takes a width and a height, so the rectangle from (14, 12) to (22, 20) becomes 14, 12, 8,
// 8. One fill covers both figures, so the small overlap at the rectangle's upper left corner is
// counted once.
void cairoBlurShape(cairo_t* cr)
{
    cairo_move_to(cr, 6, 5);
    cairo_line_to(cr, 20, 7);
    cairo_line_to(cr, 10, 18);
    cairo_close_path(cr);
    cairo_rectangle(cr, 14, 12, 8, 8);
    cairo_fill(cr);
}
} // namespace

TEST(CanvasTest, RectangleEdgePixelsHoldTheirCoveredArea)
{
    // The edges fall at different fractions of a pixel. The last rectangle is half a pixel high
    // and straddles two rows, so it covers a quarter of the height of each.
    const Rect rects[] = {Rect::makeLTRB(2.25f, 3.5f, 7.75f, 9.25f), Rect::makeLTRB(1.5f, 1.5f, 4.5f, 2.5f),
                          Rect::makeLTRB(3.0f, 2.25f, 8.5f, 5.0f), Rect::makeLTRB(0.25f, 0.75f, 9.5f, 1.25f)};
    for (const Rect& rect : rects)
    {
        auto surface = Surface::makeRaster(12, 12);
        surface->getCanvas()->drawRect(rect, antiAliased(0xFFFFFFFF));
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
            {
                // The overlap of the pixel with the rectangle along x, cut to 0 when they do not
                // meet. For the first rectangle, pixel (2, 3) has 0.75 across and 0.5 down, so its
                // expected alpha is 0.375 * 255 = 95.6.
                const double w = std::max(0.0, std::min(x + 1.0, double(rect.right)) -
                                                   std::max(double(x), double(rect.left)));
                const double h = std::max(0.0, std::min(y + 1.0, double(rect.bottom)) -
                                                   std::max(double(y), double(rect.top)));
                const double expected = w * h * 255.0;
                EXPECT_NEAR(double(surface->pixelAt(x, y) >> 24), expected, 1.0)
                    << "rect " << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom
                    << " pixel " << x << "," << y;
            }
    }
}

TEST(CanvasTest, LinearGradientFollowsTheProjectionInUnpremultipliedColourAndClamps)
{
    const Point p0{4.0f, 3.0f}, p1{15.0f, 9.0f};
    // Half-transparent red to opaque blue: since the alphas differ, interpolating premultiplied
    // colours instead would give other values between the ends.
    const Color colors[] = {0x80FF0000, 0xFF0000FF};
    auto shader = Shader::makeLinearGradient(p0, p1, colors, nullptr, 2, TileMode::clamp);
    ASSERT_NE(shader, nullptr);

    for (unsigned paintAlpha : {255u, 128u})
    {
        auto surface = Surface::makeRaster(20, 12);
        Paint paint(colorWithAlpha(0x00123456, paintAlpha)); // the colour itself plays no part
        paint.shader = shader;
        surface->getCanvas()->drawPaint(paint);

        const double dx = p1.x - p0.x, dy = p1.y - p0.y;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x)
            {
                // The pixel's centre is projected onto the line from p0 to p1, as a fraction of
                // its length. Pixel (4, 3) has its centre 0.5 past p0 both ways, so t = (0.5 * 11
                // + 0.5 * 6) / 157 = 0.054. The clamp stands for TileMode::clamp beyond the two
                // ends.
                const double t = std::clamp(
                    ((x + 0.5 - p0.x) * dx + (y + 0.5 - p0.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                // The gradient's alpha is scaled by the paint's: halfway along, 191.5 at paint
                // alpha 128 becomes 96.1. The colour is interpolated on its own and multiplied by
                // this alpha afterwards.
                const double a = (128 + t * (255 - 128)) * paintAlpha / 255.0;
                const Rgba expected = premultiplied(a, 255 * (1 - t), 0, 255 * t);
                EXPECT_LE(channelDistance(surface->pixelAt(x, y), expected), 1.0)
                    << "paint alpha " << paintAlpha << " pixel " << x << "," << y;
            }
    }
}

TEST(CanvasTest, LayerOfAlphaHalfCompositesAt128)
{
    auto surface = Surface::makeRaster(4, 4);
    Canvas& canvas = *surface->getCanvas();
    canvas.drawRect(Rect::makeWH(4, 2), Paint(0xFF0000FF)); // blue over the top half
    const float opacity = 0.5f;
    // Half of 255 is 127.5, which has to round up to 128; the exact pixel value below depends on
    // it.
    canvas.saveLayerAlpha(nullptr, alphaByteRoundHalfUp(opacity));
    canvas.drawRect(Rect::makeWH(4, 4), Paint(0xFFFF0000));
    canvas.restore();

    EXPECT_EQ(surface->pixelAt(1, 3), 0x80800000u); // red at 128 over nothing
    // Source-over on opaque blue: the layer adds red 128 and leaves 255 - 128 = 127 of the blue,
    // while alpha stays at 255.
    const Rgba overBlue{255.0, 128.0, 0.0, 255.0 - 128.0};
    EXPECT_LE(channelDistance(surface->pixelAt(1, 0), overBlue), 1.0);
}

TEST(CanvasTest, BlurMaskMatchesADirectGaussianAndFollowsTheTransform)
{
    struct Case
    {
        float radius;
        float scale;
        float expectedSigma;
    };
    // The drawables blur by the sigma of half the radius.
    const Case cases[] = {
        {4.0f, 1.0f, 1.6547f}, {4.0f, 2.0f, 1.6547f}, {1.0f, 1.0f, 0.7887f}, {1.0f, 2.0f, 0.7887f}};
    for (const Case& c : cases)
    {
        const float sigma = blurRadiusToSigma(c.radius * 0.5f);
        // An assertion, because the same sigma feeds the reference below: a wrong conversion would
        // shift both sides alike and go unnoticed by the pixel comparison.
        ASSERT_NEAR(sigma, c.expectedSigma, 1e-4);
        const int side = int(30 * c.scale);
        auto surface = Surface::makeRaster(side, side);
        Canvas& canvas = *surface->getCanvas();
        canvas.scale(c.scale, c.scale);
        Paint paint = antiAliased(0xFF000000);
        // The filter gets sigma in the path's own units, so the canvas scale has to enlarge the
        // blur with the shape.
        paint.maskFilter = MaskFilter::makeBlur(BlurStyle::normal, sigma);
        canvas.drawPath(blurShape(), paint);

        const auto coverage = canvastest::cairoCoverage(side, side,
                                                        [&](cairo_t* cr)
                                                        {
                                                            cairo_scale(cr, c.scale, c.scale);
                                                            cairoBlurShape(cr);
                                                        });
        // Cairo's coverage is already in pixels, so sigma is scaled here by hand: 1.6547 at scale
        // 2 becomes 3.3094.
        const auto expected = canvastest::gaussian2D(coverage, side, side, double(sigma) * c.scale);
        double worst = 0.0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                worst = std::max(worst, std::fabs(double(surface->pixelAt(x, y) >> 24) -
                                                  expected[std::size_t(y * side + x)]));
        EXPECT_LE(worst, 3.0) << "radius " << c.radius << " scale " << c.scale;
    }
}

TEST(CanvasTest, DropShadowLayerPutsTheBlurredTintedOffsetAlphaUnderTheContent)
{
    const float sigma = blurRadiusToSigma(1.0f); // the full radius: text shadows use radius 1
    ASSERT_NEAR(sigma, 1.0774f, 1e-4);
    const float dx = 3.0f, dy = 2.0f;
    for (float scale : {1.0f, 2.0f})
    {
        const int side = int(24 * scale);
        auto surface = Surface::makeRaster(side, side);
        Canvas& canvas = *surface->getCanvas();
        canvas.scale(scale, scale);
        Paint layerPaint;
        // Offset and sigma are given in unscaled units. At scale 2 the shadow has to lie 6 and 4
        // pixels away, with a sigma of 2.1548 pixels.
        layerPaint.imageFilter = ImageFilter::makeDropShadow(dx, dy, sigma, sigma, 0x80000000);
        canvas.saveLayer(nullptr, &layerPaint);
        canvas.drawRect(Rect::makeLTRB(6.5f, 5.0f, 15.0f, 12.5f), antiAliased(0xFFFF0000));
        canvas.restore();

        const auto content = canvastest::cairoCoverage(side, side,
                                                       [&](cairo_t* cr)
                                                       {
                                                           cairo_scale(cr, scale, scale);
                                                           cairo_rectangle(cr, 6.5, 5.0, 8.5, 7.5);
                                                           cairo_fill(cr);
                                                       });
        // The scaled offsets are whole numbers at both scales, so the reference can move the
        // coverage by whole pixels without resampling.
        const int sx = int(dx * scale), sy = int(dy * scale);
        std::vector<double> moved(content.size(), 0.0);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (x - sx >= 0 && y - sy >= 0)
                    moved[std::size_t(y * side + x)] = content[std::size_t((y - sy) * side + x - sx)];
        const auto shadow = canvastest::gaussian2D(moved, side, side, double(sigma) * scale);
        double worst = 0.0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                const double c = content[std::size_t(y * side + x)];
                const double s = shadow[std::size_t(y * side + x)] * 128.0 / 255.0; // black at alpha 0x80
                // The content is drawn over its shadow. The red is opaque, so its premultiplied
                // value equals the coverage c, and the black shadow adds to alpha alone, where the
                // content leaves room. With c = 127.5 and s = 64, alpha is 127.5 + 32 = 159.5 and
                // red 127.5.
                const Rgba expected{c + s * (1.0 - c / 255.0), c, 0.0, 0.0};
                worst = std::max(worst, channelDistance(surface->pixelAt(x, y), expected));
            }
        EXPECT_LE(worst, 3.0) << "scale " << scale;
    }
}

TEST(CanvasTest, StrokesUseButtCapsMiterJoinsAndAMiterLimitOfFour)
{
    // Two legs meeting at (30, 30) at an angle whose miter is 6 stroke widths long: within Cairo's
    // own limit of 10, beyond the limit of 4 that the drawings assume.
    const double halfAngle = std::asin(1.0 / 6.0);
    // The miter ratio is 1 / sin(half the angle), so a sine of 1/6 gives 6. The legs run 20 pixels
    // down from the apex, ending about 3.3 pixels to either side of it.
    const double legX = 20.0 * std::sin(halfAngle), legY = 20.0 * std::cos(halfAngle);
    const Point apex{30.0f, 10.0f};
    const Point a{float(apex.x - legX), float(apex.y + legY)}, b{float(apex.x + legX), float(apex.y + legY)};
    Paint paint = antiAliased(0xFF000000);
    paint.style = Paint::Style::stroke;
    paint.strokeWidth = 4.0f;
    auto surface = Surface::makeRaster(60, 40);
    // The path stays open, so a and b get caps and only the apex gets a join.
    surface->getCanvas()->drawPath(Path().moveTo(a.x, a.y).lineTo(apex.x, apex.y).lineTo(b.x, b.y), paint);

    auto cairoStroke = [&](double miterLimit)
    {
        return canvastest::cairoCoverage(60, 40,
                                         [&](cairo_t* cr)
                                         {
                                             cairo_move_to(cr, a.x, a.y);
                                             cairo_line_to(cr, apex.x, apex.y);
                                             cairo_line_to(cr, b.x, b.y);
                                             cairo_set_line_width(cr, 4.0);
                                             cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
                                             cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
                                             cairo_set_miter_limit(cr, miterLimit);
                                             cairo_stroke(cr);
                                         });
    };
    const auto limit4 = cairoStroke(4.0), limit10 = cairoStroke(10.0);
    // The miter tip lies 12 pixels above the apex; 6 above it only a miter reaches.
    const int probe = int(apex.y - 6.0f) * 60 + int(apex.x);
    // First shows that a miter would fill the probed pixel; otherwise the zero expected next would
    // prove nothing about the limit.
    ASSERT_GT(limit10[std::size_t(probe)], 200.0);
    EXPECT_EQ(surface->pixelAt(int(apex.x), int(apex.y - 6.0f)) >> 24, 0u);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            EXPECT_NEAR(double(surface->pixelAt(x, y) >> 24), limit4[std::size_t(y * 60 + x)], 1.0)
                << x << "," << y;
    // Butt caps end at the end points: nothing below the legs' ends.
    EXPECT_EQ(surface->pixelAt(int(a.x), int(a.y + 2.0f)) >> 24, 0u);
}

TEST(CanvasTest, RestoreToCountUnwindsTransformsClipsAndLayers)
{
    auto surface = Surface::makeRaster(16, 16);
    Canvas& canvas = *surface->getCanvas();
    EXPECT_EQ(canvas.getSaveCount(), 1);
    // save and saveLayerAlpha return the count from before the call, which is the value to give
    // restoreToCount to undo them.
    EXPECT_EQ(canvas.save(), 1);
    canvas.translate(5, 5);
    canvas.clipRect(Rect::makeWH(2, 2));
    EXPECT_EQ(canvas.saveLayerAlpha(nullptr, 255), 2);
    canvas.scale(2, 2);
    EXPECT_EQ(canvas.save(), 3);
    EXPECT_EQ(canvas.getSaveCount(), 4);
    // The later scale applies inside the earlier translation, so the offset stays 5 and is not
    // doubled.
    EXPECT_EQ(canvas.getTotalMatrix(), Matrix::makeAll(2, 0, 5, 0, 2, 5));

    // Count 2 is the state after the first save: the layer and the scale go, while the translation
    // and the clip set at that level remain.
    canvas.restoreToCount(2);
    EXPECT_EQ(canvas.getSaveCount(), 2);
    EXPECT_EQ(canvas.getTotalMatrix(), Matrix::makeTranslate(5, 5));
    EXPECT_EQ(canvas.getDeviceClipBounds(), Rect::makeLTRB(5, 5, 7, 7));
    // Moved by 5, this rectangle spans the whole surface from 0 to 16, so the clip alone decides
    // what is painted. The clip ends at 7, which makes (7, 7) the first pixel outside it.
    canvas.drawRect(Rect::makeLTRB(-5, -5, 11, 11), Paint(0xFF00FF00));
    EXPECT_EQ(surface->pixelAt(5, 5), 0xFF00FF00u);
    EXPECT_EQ(surface->pixelAt(7, 7), 0u);

    canvas.restoreToCount(0); // never below 1
    EXPECT_EQ(canvas.getSaveCount(), 1);
    canvas.restore(); // nothing to pop
    EXPECT_TRUE(canvas.getTotalMatrix().isIdentity());
    EXPECT_EQ(canvas.getDeviceClipBounds(), Rect::makeWH(16, 16));
}

TEST(CanvasTest, ClearSetsPixelsInSourceModeInsideAnAntiAliasedClip)
{
    auto surface = Surface::makeRaster(8, 2);
    Canvas& canvas = *surface->getCanvas();
    canvas.drawPaint(Paint(0xFF0000FF));
    canvas.clipRect(Rect::makeLTRB(2.5f, 0.0f, 6.0f, 2.0f), true);
    // The colour is given unpremultiplied and stored premultiplied: red 0xFF at alpha 0x40 becomes
    // 0x40.
    canvas.clear(0x40FF0000);
    EXPECT_EQ(surface->pixelAt(1, 0), 0xFF0000FFu);
    EXPECT_EQ(surface->pixelAt(3, 0), 0x40400000u); // replaced, not blended
    EXPECT_EQ(surface->pixelAt(5, 1), 0x40400000u);
    EXPECT_EQ(surface->pixelAt(6, 0), 0xFF0000FFu);
    // The clip starts at 2.5, so column 2 is the mean of new and old: alpha (64 + 255) / 2 =
    // 159.5, red 32 and blue 127.5.
    const Rgba half{(255 + 64) / 2.0, 64 / 2.0, 0.0, 255 / 2.0}; // the half-covered column lerps
    EXPECT_LE(channelDistance(surface->pixelAt(2, 0), half), 1.0);
}

TEST(CanvasTest, PictureShaderRepeatsWithBilinearFilteringAndTakesOnlyThePaintsAlpha)
{
    const std::uint32_t texels[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    auto image = Image::makeFromPixels(2, 2, texels, 8);
    ASSERT_NE(image, nullptr);
    // One texel becomes 4 by 4 pixels, so the 2 by 2 image repeats every 8 pixels and the 20-pixel
    // surface shows the seams as well.
    const Matrix local = Matrix::makeScale(4, 4);
    auto shader = Shader::makeImage(image, TileMode::repeat, TileMode::repeat, FilterMode::linear, &local);

    auto draw = [&](Color color)
    {
        auto surface = Surface::makeRaster(20, 20);
        Paint paint = antiAliased(color);
        paint.shader = shader;
        surface->getCanvas()->drawRect(Rect::makeLTRB(1.5f, 1.0f, 19.0f, 18.5f), paint);
        return surface;
    };
    // Two paints with equal alpha and opposite colours: the results must be identical, as the
    // shader supplies the colour.
    auto green = draw(0x8000FF00);
    auto magenta = draw(0x80FF00FF);

    cairo_surface_t* direct = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20);
    cairo_t* cr = cairo_create(direct);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image->cairoSurface());
    cairo_matrix_t m;
    // A Cairo pattern matrix maps from the drawing to the pattern, the inverse of the local
    // matrix, hence 1/4 where the shader has 4.
    cairo_matrix_init_scale(&m, 0.25, 0.25);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    cairo_rectangle(cr, 1.5, 1.0, 17.5, 17.5);
    // The rectangle becomes a clip because cairo_paint_with_alpha fills the whole clip and is the
    // call that applies the paint's alpha of 128.
    cairo_clip(cr);
    cairo_set_source(cr, pattern);
    cairo_paint_with_alpha(cr, 128 / 255.0);
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    // Cairo asks for a flush before the pixel memory is read directly. The index y * 20 + x below
    // relies on rows without padding, which holds for 4-byte pixels.
    cairo_surface_flush(direct);
    const auto* data = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(direct));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
        {
            EXPECT_EQ(green->pixelAt(x, y), magenta->pixelAt(x, y)) << x << "," << y;
            EXPECT_LE(channelDistance(green->pixelAt(x, y), canvastest::channels(data[y * 20 + x])), 1.0)
                << x << "," << y;
        }
    // Destroyed after the loop, since data points into this surface's own memory.
    cairo_surface_destroy(direct);
}

TEST(CanvasTest, SurfacesDrawIntoCallerMemoryAtAnyAlignment)
{
    const int w = 13, h = 7;
    auto drawScene = [](Canvas& canvas)
    {
        const Color colors[] = {0xFF102030, 0x80F0E0D0};
        Paint gradient = antiAliased(0xFF000000);
        gradient.shader = Shader::makeLinearGradient({0, 0}, {13, 7}, colors, nullptr, 2, TileMode::clamp);
        canvas.drawOval(Rect::makeLTRB(0.5f, 0.5f, 12.5f, 6.5f), gradient);
        Paint stroke = antiAliased(0xC0FF8000);
        stroke.style = Paint::Style::stroke;
        stroke.strokeWidth = 1.5f;
        canvas.drawLine(0, 6, 13, 1, stroke);
    };
    auto reference = Surface::makeRaster(w, h);
    drawScene(*reference->getCanvas());

    for (std::size_t offset : {0u, 1u, 2u, 3u})
    {
        // The 64 spare bytes act as guards: 16 + offset lie before the pixels and the rest after
        // them. At offset 3 that is 19 before and 45 after, and they must all still read 0xAB.
        std::vector<unsigned char> memory(std::size_t(w * h * 4) + 64, 0xAB);
        unsigned char* pixels = memory.data() + 16 + offset;
        std::memset(pixels, 0, std::size_t(w * h * 4));
        auto surface = Surface::makeRasterDirect(w, h, pixels, std::size_t(w) * 4);
        ASSERT_NE(surface, nullptr);
        drawScene(*surface->getCanvas());
        // The surface is released before the bytes are compared, so the check covers what is left
        // in the caller's memory once drawing is over.
        surface.reset();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                std::uint32_t word;
                // At offsets 1 to 3 the pixel is not aligned for a 32-bit read, so its bytes are
                // copied out.
                std::memcpy(&word, pixels + (y * w + x) * 4, 4);
                EXPECT_EQ(word, reference->pixelAt(x, y))
                    << "offset " << offset << " pixel " << x << "," << y;
            }
        for (std::size_t i = 0; i < 16 + offset; ++i)
            EXPECT_EQ(memory[i], 0xAB);
        for (std::size_t i = 16 + offset + std::size_t(w * h * 4); i < memory.size(); ++i)
            EXPECT_EQ(memory[i], 0xAB);
    }

    // Room for 8 rows of 32 bytes, so the refusals below come from the stride or the width and not
    // from a lack of memory.
    std::vector<unsigned char> memory(64 * 4);
    EXPECT_EQ(Surface::makeRasterDirect(8, 8, memory.data(), 30), nullptr); // not a multiple of 4
    EXPECT_EQ(Surface::makeRasterDirect(8, 8, memory.data(), 28), nullptr); // shorter than a row
    EXPECT_EQ(Surface::makeRasterDirect(0, 8, memory.data(), 32), nullptr);
}

TEST(CanvasTest, UnusableTransformsAndOutOfRangeGeometryDrawNothingAndLeaveTheCanvasWorking)
{
    auto surface = Surface::makeRaster(8, 8);
    Canvas& canvas = *surface->getCanvas();
    const Paint red(0xFFFF0000);

    canvas.save();
    canvas.scale(0.0f, 1.0f); // singular: Cairo would refuse it for good
    canvas.drawRect(Rect::makeWH(8, 8), red);
    canvas.restore();
    EXPECT_EQ(surface->pixelAt(3, 3), 0u);

    canvas.drawPath(Path().moveTo(0, 0).lineTo(1e30f, 0).lineTo(0, 8).close(), red);
    canvas.drawPath(Path().moveTo(0, 0).lineTo(NAN, 0).lineTo(0, 8).close(), red);
    // Pixel (0, 1) would lie inside the first triangle if its far corner were merely clamped, so
    // the zero shows that the whole path was dropped.
    EXPECT_EQ(surface->pixelAt(0, 1), 0u);

    canvas.save();
    canvas.clipRect(Rect::makeLTRB(-1e12f, -1e12f, 1e12f, 1e12f)); // beyond Cairo's range: clamped
    canvas.drawRect(Rect::makeLTRB(2, 2, 4, 4), red);
    canvas.restore();
    // The earlier refused drawings and the oversized clip must not stop this one; a Cairo context
    // that had gone into an error state would ignore it.
    EXPECT_EQ(surface->pixelAt(3, 3), 0xFFFF0000u);
}

TEST(CanvasTest, ARoundJoinedStrokeOfTwoAndAHalfPixelsIsWithinTwoStepsOfCairosExactWidth)
{
    // A wavy curve of many short segments, as a response curve is: the layer widens such a pen by
    // 1/256 pixel (Cairo strokes it much faster), and the pixels stay within 2/255 of the exact width.
    Path curve;
    // The two waves add up to at most 28 around 40, so the curve stays between 12 and 68 on a
    // surface 80 units high.
    const auto yAt = [](int i) { return 40.0 + 25.0 * std::sin(i * 0.05) + 3.0 * std::sin(i * 0.7); };
    curve.moveTo(0.0f, float(yAt(0)));
    for (int i = 1; i <= 318; ++i)
        curve.lineTo(float(i), float(yAt(i)));
    for (const float scale : {1.0f, 2.0f})
    {
        const int w = int(320 * scale), h = int(80 * scale);
        auto surface = Surface::makeRaster(w, h);
        Canvas& canvas = *surface->getCanvas();
        canvas.scale(scale, scale);
        Paint paint = antiAliased(0xFF000000);
        paint.style = Paint::Style::stroke;
        // Divided by the scale, so the pen is 2.5 pixels wide on the surface both times, as the
        // Cairo reference does below.
        paint.strokeWidth = 2.5f / scale;
        paint.join = Paint::Join::round;
        canvas.drawPath(curve, paint);
        const auto exact = canvastest::cairoCoverage(w, h,
                                                     [&](cairo_t* cr)
                                                     {
                                                         cairo_scale(cr, scale, scale);
                                                         cairo_move_to(cr, 0.0, yAt(0));
                                                         for (int i = 1; i <= 318; ++i)
                                                             cairo_line_to(cr, i, yAt(i));
                                                         cairo_set_line_width(cr, 2.5 / scale);
                                                         cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                                                         cairo_stroke(cr);
                                                     });
        double worst = 0.0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                worst = std::max(worst, std::fabs(double(surface->pixelAt(x, y) >> 24) - exact[std::size_t(y * w + x)]));
        EXPECT_LE(worst, 2.0) << "scale " << scale;
    }
}
