// The focus ring: its description's equality, the painter's outline, fitted dashes, marching phase
// and colour, the owner's redraw rule, and the tooltip window's edges that let the mouse through.
#include "ui/editor/KivFocusRingParent.h"

#include "platform/canvas/PathOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace juce;

namespace
{
/** The element of the ring examples: 40 x 20, outset 3, corner radius 4, dashes 4 and 3. */
KivFocusRing::Data example()
{
    // The element spans 10 to 50 across and 10 to 30 down, the numbers the geometry tests start
    // from. Stroke width, shape and transform keep the defaults of Data, and tests that need a
    // line or bracket set the shape themselves.
    KivFocusRing::Data d;
    d.parameterIndex = 1;
    d.colour = {1.0f, 0.0f, 0.0f, 1.0f};
    d.visible = true;
    d.position = {10.0f, 10.0f};
    d.size = {40.0f, 20.0f};
    d.cornerRadius = 4.0f;
    d.outset = 3.0f;
    d.dash = 4.0f;
    d.gap = 3.0f;
    return d;
}

/** A 72 x 52 surface: the example's element plus the owner's 8-unit margin all round, with room. */
std::unique_ptr<gfx::Surface> paintOnce(KivFocusRingParent::Painter& painter, int width = 72, int height = 52)
{
    // A new surface per call keeps one paint's pixels out of the next, so two results can be
    // compared. The painter itself carries over: painting a visible ring moves its phase on.
    auto surface = gfx::Surface::makeRaster(width, height);
    painter.skPaint(surface->getCanvas());
    return surface;
}

// Walks the pixels of a and reads the same coordinates in b, so b must be at least as large. Each
// 8-bit channel is compared on its own: 0x10FF0000 against 0x0EFF0000 gives 2, not the difference
// of the packed words.
int largestDifference(const gfx::Surface& a, const gfx::Surface& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int shift = 0; shift < 32; shift += 8)
                largest = std::max(largest, std::abs(int((a.pixelAt(x, y) >> shift) & 0xFF)
                                                     - int((b.pixelAt(x, y) >> shift) & 0xFF)));
    return largest;
}

// Alpha is the top byte of a pixel, so 0 means that nothing was drawn anywhere, and one covered
// pixel is enough to raise the result.
unsigned largestAlpha(const gfx::Surface& s)
{
    unsigned largest = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            largest = std::max(largest, unsigned(s.pixelAt(x, y) >> 24));
    return largest;
}
} // namespace

TEST(KivFocusRingParentTest, DescriptionsDifferingInAnyOneFieldAreUnequal)
{
    // One row per field or colour channel; a field added to Data goes unchecked until it gets a
    // row. The new value must differ from what example() holds, or the row fails. The name serves
    // only the failure message.
    const std::pair<const char*, std::function<void(KivFocusRing::Data&)>> changes[] = {
        {"parameterIndex", [](auto& d) { d.parameterIndex = 2; }},
        {"red", [](auto& d) { d.colour[0] = 0.5f; }},
        {"green", [](auto& d) { d.colour[1] = 0.5f; }},
        {"blue", [](auto& d) { d.colour[2] = 0.5f; }},
        {"alpha", [](auto& d) { d.colour[3] = 0.5f; }},
        {"dash", [](auto& d) { d.dash = 5.0f; }},
        {"gap", [](auto& d) { d.gap = 2.0f; }},
        {"outset", [](auto& d) { d.outset = 2.0f; }},
        {"visible", [](auto& d) { d.visible = false; }},
        {"x", [](auto& d) { d.position.x = 11.0f; }},
        {"y", [](auto& d) { d.position.y = 11.0f; }},
        {"cornerRadius", [](auto& d) { d.cornerRadius = 5.0f; }},
        {"width", [](auto& d) { d.size.x = 41.0f; }},
        {"height", [](auto& d) { d.size.y = 21.0f; }},
        {"strokeWidth", [](auto& d) { d.strokeWidth = 1.0f; }},
        {"shape", [](auto& d) { d.shape = 2; }},
        {"transform", [](auto& d) { d.transform = AffineTransform::translation(0.0f, 1.0f); }},
    };
    const auto base = example();
    EXPECT_TRUE(base == example());
    EXPECT_TRUE(sameFocusRing(base, example()));
    for (const auto& [field, change] : changes)
    {
        // Starts from a fresh copy for each row. If changes piled up, an earlier row's difference
        // would hide a field that the comparison ignores.
        auto other = example();
        change(other);
        EXPECT_FALSE(base == other) << field;
        EXPECT_FALSE(sameFocusRing(base, other)) << field;
    }

    // A NaN never equals, not even in the same description.
    auto nan = example();
    nan.colour[3] = std::numeric_limits<float>::quiet_NaN();
    // Comparing the object with itself also rules out a shortcut by address or by raw bytes,
    // either of which would call it equal.
    EXPECT_FALSE(nan == nan);
    // Drops the NaN in the colour, so the one in the transform is alone responsible for the next
    // result.
    nan = example();
    nan.transform = AffineTransform::scale(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(nan == nan);
}

TEST(KivFocusRingParentTest, AHiddenRingDrawsNothingAndKeepsItsPhase)
{
    ScopedJuceInitialiser_GUI framework;
    KivFocusRingParent owner;
    auto& painter = *owner.painter;
    painter.data = example();
    painter.data.visible = false;
    // A value other than zero, so that a paint that reset the phase would show as well as one that
    // advanced it.
    painter.phase = -0.25f;
    const auto surface = paintOnce(painter);
    EXPECT_EQ(largestAlpha(*surface), 0u);
    EXPECT_EQ(painter.phase, -0.25f);

    // The same painter now draws, which shows that the empty surface above came from the visible
    // flag and not from an incomplete setup.
    painter.data.visible = true;
    const auto shown = paintOnce(painter);
    EXPECT_GT(largestAlpha(*shown), 0u);
    // A paint that draws lowers the phase by exactly one step, counting on from the value the
    // hidden paint left alone.
    EXPECT_FLOAT_EQ(painter.phase, -0.25f - KivFocusRingParent::phaseStep);
}

TEST(KivFocusRingParentTest, TheRoundedRingFitsAWholeNumberOfDashPeriods)
{
    const auto data = example();
    const auto path = KivFocusRingParent::ringPath(data);
    // The 46 x 26 rectangle around the element, its corners of radius 4 + 3 = 7.
    const auto bounds = path.getBounds();
    EXPECT_FLOAT_EQ(bounds.left, 7.0f);
    EXPECT_FLOAT_EQ(bounds.top, 7.0f);
    EXPECT_FLOAT_EQ(bounds.right, 53.0f);
    EXPECT_FLOAT_EQ(bounds.bottom, 33.0f);
    const float length = gfx::pathLength(path);
    // The straight runs are 46 - 14 = 32 and 26 - 14 = 12, twice each, together 88. The four
    // corners make one full circle of radius 7, or 43.98, which gives 131.98.
    EXPECT_NEAR(length, 2.0f * (46.0f - 14.0f) + 2.0f * (26.0f - 14.0f) + 14.0f * float(M_PI), 0.01f);
    EXPECT_NEAR(length, 131.98f, 0.01f);

    // 131.98 / (4 + 3) = 18.85 rounds to 19 periods of 6.946 units. Dash and gap shrink by the
    // same factor, 0.992, to 3.969 and 2.977, so that the pattern closes without a cut dash where
    // the outline ends.
    const auto dashes = KivFocusRingParent::fittedDashes(length, data.dash, data.gap, 0.0f);
    ASSERT_NE(dashes, nullptr);
    ASSERT_EQ(dashes->intervals().size(), 2u);
    EXPECT_NEAR(dashes->intervals()[0], 3.969f, 0.001f);
    EXPECT_NEAR(dashes->intervals()[1], 2.977f, 0.001f);
    EXPECT_NEAR(19.0 * dashes->patternLength(), length, 1e-3) << "19 whole periods";

    // The phase is a share of one period.
    const auto moved = KivFocusRingParent::fittedDashes(length, data.dash, data.gap, -0.25f);
    ASSERT_NE(moved, nullptr);
    // A negative phase wraps into one period: -0.25 becomes 0.75, here about 5.21 units.
    EXPECT_NEAR(moved->phase(), 0.75 * moved->patternLength(), 1e-4);
}

TEST(KivFocusRingParentTest, AfterNinetyPaintsTheDashesAreBackWhereTheyStarted)
{
    ScopedJuceInitialiser_GUI framework;
    KivFocusRingParent owner;
    auto& painter = *owner.painter;
    painter.data = example();
    const auto first = paintOnce(painter);
    const auto second = paintOnce(painter);
    EXPECT_GT(largestDifference(*first, *second), 2) << "the dashes move between paints";
    // Two paints are already done, so the loop starts at 2 and brings the total to 90 before the
    // picture that is compared.
    for (int i = 2; i < 90; ++i)
        paintOnce(painter);
    const auto ninetyFirst = paintOnce(painter);
    // The phase is built from 90 separate float steps, so a channel may be off by 1 through
    // rounding. The check on the second paint keeps a ring that stands still from passing here.
    EXPECT_LE(largestDifference(*first, *ninetyFirst), 1);
}

TEST(KivFocusRingParentTest, TheBracketIsOpenOnTheLeftAndOtherShapesAreALine)
{
    auto data = example();
    data.shape = 2;
    const auto bracket = KivFocusRingParent::ringPath(data);
    ASSERT_GE(bracket.countPoints(), 2);
    const auto* points = bracket.points();
    // Three sides move out by the outset of 3, to 7 at the top, 53 on the right and 33 at the
    // bottom, while the left ends stay at the element's own edge, 10.
    EXPECT_EQ(points[0].x, 10.0f) << "the open side is not moved out";
    EXPECT_EQ(points[0].y, 7.0f);
    EXPECT_EQ(points[bracket.countPoints() - 1].x, 10.0f);
    EXPECT_EQ(points[bracket.countPoints() - 1].y, 33.0f);
    EXPECT_FLOAT_EQ(bracket.getBounds().left, 10.0f);
    EXPECT_FLOAT_EQ(bracket.getBounds().right, 53.0f);
    for (int i = 0; i < bracket.countVerbs(); ++i)
        EXPECT_NE(bracket.verbs()[i], gfx::PathVerb::close);
    // Top and bottom runs of 43 - 4 each, the right side 26 - 8, two conic corners of radius 4.
    const float straight = 2.0f * (43.0f - 4.0f) + (26.0f - 8.0f);
    // The straight parts add up to 78 + 18 = 96. A corner curve of radius 4 is longer than 4 and
    // shorter than its two tangents, 8, so the total lies between 104 and 112. The radius is not
    // widened by the outset here, unlike in the rounded ring.
    EXPECT_GT(gfx::pathLength(bracket), straight + 2.0f * 4.0f);
    EXPECT_LT(gfx::pathLength(bracket), straight + 2.0f * 8.0f);

    // Unknown and negative shapes take the same path as 1: a line from the position to position
    // plus size, (10, 10) to (50, 30), with no outset.
    for (const int shape : {1, 3, -1, 100})
    {
        data.shape = shape;
        const auto line = KivFocusRingParent::ringPath(data);
        ASSERT_EQ(line.countPoints(), 2) << shape;
        EXPECT_EQ(line.points()[0].x, 10.0f);
        EXPECT_EQ(line.points()[0].y, 10.0f);
        EXPECT_EQ(line.points()[1].x, 50.0f);
        EXPECT_EQ(line.points()[1].y, 30.0f);
    }
}

TEST(KivFocusRingParentTest, TheStrokeTakesSixtyFivePercentOfTheColoursAlpha)
{
    // The results are packed as ARGB and rounded to nearest, so 165.75 becomes 166, 0xA6. In the
    // last row alpha is 2 x 0.65 = 1.3 before the clamp and ends at 0xFF; clamping first would
    // give 0xA6.
    const std::pair<std::array<float, 4>, gfx::Color> cases[] = {
        {{1.0f, 0.0f, 0.0f, 1.0f}, 0xA6FF0000u},  // 0.65 x 255 = 165.75
        {{0.2f, 0.4f, 0.6f, 0.5f}, 0x53336699u},  // 82.875
        {{0.0f, 1.0f, 0.0f, 0.0f}, 0x0000FF00u},
        {{2.0f, -1.0f, 0.5f, 2.0f}, 0xFFFF0080u}, // clamped to 0..1
    };
    for (const auto& [colour, argb] : cases)
        EXPECT_EQ(KivFocusRingParent::strokeColour(colour), argb) << colour[0] << " " << colour[3];

    // Drawn: a horizontal ring line two units wide on whole pixel rows reaches full coverage.
    ScopedJuceInitialiser_GUI framework;
    KivFocusRingParent owner;
    auto& painter = *owner.painter;
    painter.data = example();
    painter.data.shape = 1;
    // With no height the line lies at y = 10, or 18 with the margin, and its two units fill rows
    // 17 and 18 exactly. An edge between rows would lower the alpha below 166.
    painter.data.size = {40.0f, 0.0f};
    const auto surface = paintOnce(painter);
    EXPECT_EQ(largestAlpha(*surface), 166u);
}

TEST(KivFocusRingParentTest, APathShorterThanHalfAPeriodIsDrawnSolid)
{
    // 3 / 7 = 0.43 rounds to no period, and a null result means a solid stroke. The 3.5 below is
    // exactly half a period and rounds up to one.
    EXPECT_EQ(KivFocusRingParent::fittedDashes(3.0f, 4.0f, 3.0f, -0.5f), nullptr);
    EXPECT_EQ(KivFocusRingParent::fittedDashes(10.0f, 0.0f, 0.0f, 0.0f), nullptr) << "no period at all";
    EXPECT_NE(KivFocusRingParent::fittedDashes(3.5f, 4.0f, 3.0f, 0.0f), nullptr) << "half a period rounds up";

    // A line 3 units long: every pixel along it is covered, whatever the phase has reached.
    ScopedJuceInitialiser_GUI framework;
    KivFocusRingParent owner;
    auto& painter = *owner.painter;
    painter.data = example();
    painter.data.shape = 1;
    painter.data.size = {3.0f, 0.0f};
    // Takes the phase halfway through the 90-paint cycle, where a dashed line this short would be
    // likely to show a gap.
    for (int i = 0; i < 45; ++i)
        paintOnce(painter);
    const auto surface = paintOnce(painter);
    for (int x = 18; x < 21; ++x) // the line runs from 10 to 13, moved by the 8-unit margin
        EXPECT_EQ(surface->pixelAt(x, 17) >> 24, 166u) << x;
}

TEST(KivFocusRingParentTest, TheTransformPlacesTheRing)
{
    ScopedJuceInitialiser_GUI framework;
    KivFocusRingParent owner;
    auto& painter = *owner.painter;
    painter.data = example();
    painter.data.shape = 1;
    painter.data.size = {20.0f, 0.0f};
    painter.data.transform = AffineTransform::translation(0.0f, 12.0f);
    const auto surface = paintOnce(painter);
    // The line at y = 10 moved down by 12, then by the margin of 8: rows 29 and 30.
    EXPECT_EQ(surface->pixelAt(19, 17) >> 24, 0u);
    // The 20-unit line holds 3 periods with dashes of about 3.8 units. It starts at column 18, so
    // with the phase near zero column 19 falls inside the first dash.
    EXPECT_EQ(surface->pixelAt(19, 29) >> 24, 166u);
}

TEST(KivFocusRingParentTest, TheOwnerRepaintsEveryTickWhileARingIsPendingAndOnceAfter)
{
    ScopedJuceInitialiser_GUI framework;
    KivFocusRingParent owner;
    // The flag is cleared by hand before each update, so that a true afterwards can only come from
    // that update.
    owner.scaffold->dirty.store(false);
    EXPECT_FALSE(owner.update(false));
    EXPECT_FALSE(owner.scaffold->dirty.load());
    EXPECT_TRUE(owner.update(true)) << "forced";

    owner.pending.store(std::make_shared<KivFocusRing::Data>(example()));
    // Set once for all three ticks: the pending ring, not this flag, must be what keeps the
    // repaints coming.
    owner.changed = true;
    for (int tick = 0; tick < 3; ++tick)
    {
        owner.scaffold->dirty.store(false);
        EXPECT_TRUE(owner.update(false)) << tick;
        EXPECT_TRUE(owner.scaffold->dirty.load()) << tick;
    }
    // The ring is gone: one more repaint clears it, then none.
    owner.pending.store(nullptr);
    // One update uses this up. It allows the single repaint that erases the old ring, and the
    // update after it reports nothing to do.
    owner.changed = true;
    owner.scaffold->dirty.store(false);
    EXPECT_TRUE(owner.update(false));
    EXPECT_TRUE(owner.scaffold->dirty.load());
    owner.scaffold->dirty.store(false);
    EXPECT_FALSE(owner.update(false));
    EXPECT_FALSE(owner.scaffold->dirty.load());
}

TEST(KivFocusRingParentTest, TheTooltipWindowLetsTheMouseThroughNearItsEdges)
{
    struct Case
    {
        int width, height, x, y;
        bool hit;
    };
    // A hit needs 12 <= x < width - 12, and the same for y. At width 100 that is 12 to 87, at 25
    // just the 12, and at 24 nothing is left.
    const Case cases[] = {
        {100, 50, 12, 12, true},  {100, 50, 11, 20, false}, {100, 50, 20, 11, false},
        {100, 50, 87, 37, true},  {100, 50, 88, 20, false}, {100, 50, 20, 38, false},
        {100, 50, 50, 25, true},  {25, 25, 12, 12, true},   {24, 100, 12, 50, false},
        {100, 24, 50, 12, false}, {24, 24, 12, 12, false},  {100, 50, -1, 20, false},
    };
    ScopedJuceInitialiser_GUI framework;
    for (const auto& c : cases)
    {
        KivTooltipWindow window(nullptr, 700);
        window.setSize(c.width, c.height);
        EXPECT_EQ(window.hitTest(c.x, c.y), c.hit) << c.width << "x" << c.height << " at " << c.x << "," << c.y;
    }
    // A window of 24 units or less in either direction takes no hit anywhere.
    for (const auto& [w, h] : {std::pair{24, 200}, std::pair{200, 24}, std::pair{10, 10}})
    {
        KivTooltipWindow window(nullptr, 700);
        window.setSize(w, h);
        // Tries each point of the window, since a wrong bound might let through a single row or
        // column that a few samples would miss.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_FALSE(window.hitTest(x, y)) << w << "x" << h << " at " << x << "," << y;
    }
}
