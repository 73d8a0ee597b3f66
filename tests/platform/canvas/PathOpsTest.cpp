// Conics stored as quadratics within the tolerance of the rational curve, the difference clip, path
// lengths and dashed strokes.
#include "platform/canvas/PathOps.h"
#include "platform/canvas/Surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

float distance(gfx::Point a, gfx::Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Evaluates the quadratic with the weights u², 2ut and t², which add up to 1. At t = 0.5 they are
// 0.25, 0.5 and 0.25; t = 0 gives p0 and t = 1 gives p2.
gfx::Point quadPoint(gfx::Point p0, gfx::Point p1, gfx::Point p2, float t)
{
    const float u = 1.0f - t;
    return {u * u * p0.x + 2.0f * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2.0f * u * t * p1.y + t * t * p2.y};
}

} // namespace

TEST(PathOps, ConicsBecomeQuadraticsWithinATenthOfAPixel)
{
    struct Case
    {
        gfx::Point p0, p1, p2;
        // The weight of the middle point p1. Below 1 the conic is an elliptical arc, at 1 a
        // parabola and above 1 a hyperbola, which is pulled closer to p1.
        float w;
    };
    const std::vector<Case> cases = {
        {{0, 0}, {200, 0}, {200, 200}, 0.5f},         // the tab's corner weight, drawn large
        {{0, 0}, {300, 0}, {300, 300}, 0.70710678f},  // a quarter circle
        {{10, 10}, {400, -50}, {20, 300}, 4.0f},      // sharp
        {{0, 0}, {5, 0}, {5, 5}, 0.5f},               // small: one quadratic is enough
    };
    for (const auto& c : cases)
    {
        gfx::Path path;
        path.moveTo(c.p0.x, c.p0.y);
        gfx::conicTo(path, c.p1.x, c.p1.y, c.p2.x, c.p2.y, c.w);
        // One verb is the move, so at least one quadratic has to follow. Without this check the
        // loop over the verbs could run zero times and measure nothing.
        ASSERT_GT(path.countVerbs(), 1);
        // Dense samples of the rational curve.
        std::vector<gfx::Point> curve;
        // The distance to the nearest sample is at least the distance to the curve itself, so the
        // error is measured slightly too large. The extra 0.01 in the final check leaves room for
        // that and for rounding.
        for (int i = 0; i <= 20000; ++i)
            curve.push_back(gfx::conicPoint(c.p0, c.p1, c.p2, c.w, float(i) / 20000.0f));
        const gfx::Point* p = path.points();
        gfx::Point current = p[0];
        float worst = 0.0f;
        // Starts at 1 because verb 0 is the move, whose single point is already in current.
        for (int v = 1; v < path.countVerbs(); ++v)
        {
            // This has to stop the test, because the reading of p[1] and p[2] and the step of two
            // points are right only for a quadratic.
            ASSERT_EQ(path.verbs()[v], gfx::PathVerb::quad);
            const gfx::Point q1 = p[1], q2 = p[2];
            for (int i = 0; i <= 50; ++i)
            {
                const auto s = quadPoint(current, q1, q2, float(i) / 50.0f);
                float nearest = 1e9f;
                for (const auto& k : curve)
                    nearest = std::min(nearest, distance(s, k));
                worst = std::max(worst, nearest);
            }
            // A quadratic stores just its control point and its end, so its start has to be
            // carried over from the verb before. After the step below, p[0] is that same point
            // again.
            current = q2;
            p += 2;
        }
        EXPECT_LE(worst, gfx::conicTolerance + 0.01f) << "weight " << c.w;
        // Compared exactly: the last quadratic must end on the given point and not on a rounded
        // evaluation of it, so that a following segment joins without a gap.
        EXPECT_EQ(current.x, c.p2.x);
        EXPECT_EQ(current.y, c.p2.y);
    }

    // A verb list holding a conic is still refused.
    const gfx::Point points[] = {{0, 0}, {1, 0}, {1, 1}};
    // Code 0 is a move and 3 a conic. The three points are just enough for both, so the refusal
    // comes from the verb and not from a shortage of points.
    const std::uint8_t verbs[] = {0, 3};
    EXPECT_TRUE(gfx::Path::make(points, 3, verbs, 2).isEmpty());
}

TEST(PathOps, ClipOutPathCutsThePathOutOfTheClip)
{
    auto surface = gfx::Surface::makeRaster(40, 40);
    auto* canvas = surface->getCanvas();
    canvas->save();
    gfx::Path hole;
    // The left edge lies in the middle of pixel column 10. The fill covers that column from 10 to
    // 10.5, so its alpha is about 0.5 * 255 = 127.5, which the check below takes as 128 within 2.
    hole.addRect(gfx::Rect::makeLTRB(10.5f, 10.0f, 30.0f, 30.0f));
    gfx::clipOutPath(*canvas, hole, true);
    canvas->drawColor(0xFF000000u);
    canvas->restore();
    EXPECT_EQ(surface->pixelAt(5, 5), 0xFF000000u);
    // Nothing clears the surface first, so 0 means that the fill never reached this pixel.
    EXPECT_EQ(surface->pixelAt(20, 20), 0u);
    EXPECT_EQ(surface->pixelAt(35, 20), 0xFF000000u);
    EXPECT_NEAR(double(surface->pixelAt(10, 20) >> 24), 128.0, 2.0) << "anti-aliased edge";

    // Under a turn the cut turns with the path; after the restore the clip is whole again.
    auto turned = gfx::Surface::makeRaster(40, 40);
    auto* c2 = turned->getCanvas();
    c2->save();
    c2->translate(20, 20);
    // A turn by 45 degrees. It is applied after the translation, so the square turns about (20,
    // 20) and not about the surface's corner. Its corners lie 8 * 1.4142 = 11.31 from that centre,
    // the top one at y = 8.69.
    c2->concat(gfx::Matrix::makeAll(0.70710678f, -0.70710678f, 0, 0.70710678f, 0.70710678f, 0));
    gfx::Path square;
    square.addRect(gfx::Rect::makeLTRB(-8, -8, 8, 8));
    gfx::clipOutPath(*c2, square, false);
    c2->drawColor(0xFF000000u);
    c2->restore();
    EXPECT_EQ(turned->pixelAt(20, 20), 0u);
    // The pixel's centre is (20.5, 9.5), and 0.5 + 10.5 = 11 is below 11.31, so it lies in the
    // cut. For pixel (11, 11) the sum is 8.5 + 8.5 = 17, so it is painted.
    EXPECT_EQ(turned->pixelAt(20, 9), 0u) << "inside the diamond's top corner";
    EXPECT_EQ(turned->pixelAt(11, 11), 0xFF000000u) << "outside the diamond, inside the unturned square";
    gfx::Paint paint(0xFFFFFFFFu);
    // These are surface coordinates again. The white pixel shows that restore dropped both the
    // clip and the matrix; with the cut still active the centre would stay 0.
    c2->drawRect(gfx::Rect::makeLTRB(18, 18, 22, 22), paint);
    EXPECT_EQ(turned->pixelAt(20, 20), 0xFFFFFFFFu);
}

TEST(PathOps, PathLengthsAddUpEveryContour)
{
    struct Case
    {
        const char* what;
        gfx::Path path;
        // Adds the distance from the last point back to the start of an open contour. The corner
        // below measures 3 + 4 = 7 open and 7 + 5 = 12 closed.
        bool forceClosed;
        float length;
        float tolerance;
    };
    gfx::Path open345;
    open345.moveTo(0, 0).lineTo(3, 4);
    gfx::Path openCorner;
    openCorner.moveTo(0, 0).lineTo(3, 0).lineTo(3, 4);
    gfx::Path twoContours;
    twoContours.addRect(gfx::Rect::makeXYWH(0, 0, 10, 20)).moveTo(100, 0).lineTo(100, 7);
    gfx::Path ring; // a 40 x 20 element grown by 3 with its corner radius 4 grown to 7
    // The straight parts are 2 * (46 - 14) + 2 * (26 - 14) = 88 and the four corners make one
    // circle of radius 7, about 43.98, together 131.98.
    ring.addRoundRect(gfx::Rect::makeXYWH(-3, -3, 46, 26), 7, 7);
    // The expected 62.8407 is a little more than the true circumference 62.8319, because cubics
    // only approximate a circle.
    gfx::Path circle;
    circle.addOval(gfx::Rect::makeXYWH(0, 0, 20, 20));
    gfx::Path quarter; // a quarter circle of radius 30 through the conic of weight sqrt(1/2)
    quarter.moveTo(30, 0);
    gfx::conicTo(quarter, 30, 30, 0, 30, 0.70710678f);

    const std::vector<Case> cases = {
        {"open line", open345, false, 5.0f, 1e-5f},
        {"open corner", openCorner, false, 7.0f, 1e-5f},
        {"open corner closed by force", openCorner, true, 12.0f, 1e-5f},
        {"closed rectangle and an open line", twoContours, false, 67.0f, 1e-4f},
        {"rounded ring", ring, false, 131.98f, 0.02f},
        {"circle of four cubics", circle, false, 62.8407f, 0.005f},
        {"conic quarter, as quadratics within a tenth", quarter, false, 47.124f, 0.1f},
        {"empty", gfx::Path(), true, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(gfx::pathLength(c.path, c.forceClosed), c.length, c.tolerance) << c.what;
}

TEST(PathOps, DashesAreMadeOnlyFromAValidPattern)
{
    const float good[] = {4.0f, 3.0f};
    const float odd[] = {4.0f, 3.0f, 2.0f};
    const float zero[] = {0.0f, 0.0f};
    const float negative[] = {4.0f, -1.0f};
    EXPECT_NE(gfx::PathEffect::makeDash(good, 2, 0.0f), nullptr);
    EXPECT_EQ(gfx::PathEffect::makeDash(odd, 3, 0.0f), nullptr);
    EXPECT_EQ(gfx::PathEffect::makeDash(zero, 2, 0.0f), nullptr);
    EXPECT_EQ(gfx::PathEffect::makeDash(negative, 2, 0.0f), nullptr);
    // The pattern is valid here, so the phase alone causes the refusal.
    EXPECT_EQ(gfx::PathEffect::makeDash(good, 2, NAN), nullptr);
    // The phase is kept within one pattern length; a negative phase counts back from its end.
    EXPECT_FLOAT_EQ(float(gfx::PathEffect::makeDash(good, 2, 9.0f)->phase()), 2.0f);
    // The pattern is 4 + 3 = 7 long, so 9 becomes 9 - 7 = 2 above and -1 becomes 7 - 1 = 6 here.
    EXPECT_FLOAT_EQ(float(gfx::PathEffect::makeDash(good, 2, -1.0f)->phase()), 6.0f);
}

TEST(PathOps, DashedStrokesLeaveGapsAndMoveWithThePhase)
{
    // A horizontal 2-unit stroke along y = 5 with 4 on, 4 off; the phase shifts the pattern back.
    auto drawnAt = [](float phase) {
        auto surface = gfx::Surface::makeRaster(40, 10);
        surface->getCanvas()->clear(0);
        gfx::Paint pen(0xFF000000);
        pen.style = gfx::Paint::Style::stroke;
        pen.strokeWidth = 2.0f;
        const float pattern[] = {4.0f, 4.0f};
        pen.pathEffect = gfx::PathEffect::makeDash(pattern, 2, phase);
        gfx::Path line;
        line.moveTo(0, 5).lineTo(40, 5);
        surface->getCanvas()->drawPath(line, pen);
        std::string row;
        // The stroke spans y from 4 to 6, so row 4 is fully covered where a dash lies. Sixteen
        // columns show two whole patterns of 8.
        for (int x = 0; x < 16; ++x)
            row += (surface->pixelAt(x, 4) >> 24) > 0x80 ? '#' : '.';
        return row;
    };
    EXPECT_EQ(drawnAt(0.0f), "####....####....");
    // Phase 2 starts two units into the first dash, so two remain before the gap. Phase -2 counts
    // as 6, inside the gap, so two empty columns come first.
    EXPECT_EQ(drawnAt(2.0f), "##....####....##");
    EXPECT_EQ(drawnAt(-2.0f), "..####....####..");

    // Without the effect the stroke is solid.
    auto surface = gfx::Surface::makeRaster(40, 10);
    gfx::Paint pen(0xFF000000);
    pen.style = gfx::Paint::Style::stroke;
    pen.strokeWidth = 2.0f;
    gfx::Path line;
    line.moveTo(0, 5).lineTo(40, 5);
    surface->getCanvas()->drawPath(line, pen);
    // Includes both end columns, as the line runs over the full width of the surface.
    for (int x = 0; x < 40; ++x)
        EXPECT_GT(surface->pixelAt(x, 4) >> 24, 0x80u) << x;
}
