// Conics stored as quadratics within the tolerance of the rational curve, and the difference clip.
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
        ASSERT_GT(path.countVerbs(), 1);
        // Dense samples of the rational curve.
        std::vector<gfx::Point> curve;
        for (int i = 0; i <= 20000; ++i)
            curve.push_back(gfx::conicPoint(c.p0, c.p1, c.p2, c.w, float(i) / 20000.0f));
        const gfx::Point* p = path.points();
        gfx::Point current = p[0];
        float worst = 0.0f;
        for (int v = 1; v < path.countVerbs(); ++v)
        {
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
            current = q2;
            p += 2;
        }
        EXPECT_LE(worst, gfx::conicTolerance + 0.01f) << "weight " << c.w;
        EXPECT_EQ(current.x, c.p2.x);
        EXPECT_EQ(current.y, c.p2.y);
    }

    // A verb list holding a conic is still refused.
    const gfx::Point points[] = {{0, 0}, {1, 0}, {1, 1}};
    const std::uint8_t verbs[] = {0, 3};
    EXPECT_TRUE(gfx::Path::make(points, 3, verbs, 2).isEmpty());
}

TEST(PathOps, ClipOutPathCutsThePathOutOfTheClip)
{
    auto surface = gfx::Surface::makeRaster(40, 40);
    auto* canvas = surface->getCanvas();
    canvas->save();
    gfx::Path hole;
    hole.addRect(gfx::Rect::makeLTRB(10.5f, 10.0f, 30.0f, 30.0f));
    gfx::clipOutPath(*canvas, hole, true);
    canvas->drawColor(0xFF000000u);
    canvas->restore();
    EXPECT_EQ(surface->pixelAt(5, 5), 0xFF000000u);
    EXPECT_EQ(surface->pixelAt(20, 20), 0u);
    EXPECT_EQ(surface->pixelAt(35, 20), 0xFF000000u);
    EXPECT_NEAR(double(surface->pixelAt(10, 20) >> 24), 128.0, 2.0) << "anti-aliased edge";

    // Under a turn the cut turns with the path; after the restore the clip is whole again.
    auto turned = gfx::Surface::makeRaster(40, 40);
    auto* c2 = turned->getCanvas();
    c2->save();
    c2->translate(20, 20);
    c2->concat(gfx::Matrix::makeAll(0.70710678f, -0.70710678f, 0, 0.70710678f, 0.70710678f, 0));
    gfx::Path square;
    square.addRect(gfx::Rect::makeLTRB(-8, -8, 8, 8));
    gfx::clipOutPath(*c2, square, false);
    c2->drawColor(0xFF000000u);
    c2->restore();
    EXPECT_EQ(turned->pixelAt(20, 20), 0u);
    EXPECT_EQ(turned->pixelAt(20, 9), 0u) << "inside the diamond's top corner";
    EXPECT_EQ(turned->pixelAt(11, 11), 0xFF000000u) << "outside the diamond, inside the unturned square";
    gfx::Paint paint(0xFFFFFFFFu);
    c2->drawRect(gfx::Rect::makeLTRB(18, 18, 22, 22), paint);
    EXPECT_EQ(turned->pixelAt(20, 20), 0xFFFFFFFFu);
}
