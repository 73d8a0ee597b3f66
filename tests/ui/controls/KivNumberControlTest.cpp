// Number controls on fixture records of control class 6, horizontal and vertical, through the window's
// peer: cursors and drag length, the proportional drag and its clamp, the stepped Command drag, coarse
// detents, gestures and undo; and the painter's eased fill, edge marker and the cut around the text.
#include "SliderHost.h"

#include "ui/controls/KivNumberControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace controltest;
using juce::KivNumberControl;
using juce::ModifierKeys;
using juce::Point;

namespace
{

constexpr std::uint32_t tubeAmountId = 2; // 0..200, fine step 1
constexpr std::uint32_t tubeModeId = 3;   // 0..31, steps of 1

KiParameter fieldRecord(std::uint32_t id, bool horizontal, KiRect area, std::uint32_t style = 0)
{
    KiParameter record = Ki_Parameters[id];
    record.controlKind = 6;
    record.controlStyle = style;
    record.horizontal = horizontal;
    record.bounds = {100, 60, area.width, area.height};
    record.activeArea = area;
    record.cornerRadius = 4;
    record.valueMarks.clear();
    return record;
}

std::shared_ptr<KivNumberControl> makeField(controlrig::Rig& rig, std::uint32_t id, const KiParameter& record)
{
    return std::make_shared<KivNumberControl>(rig.processor->getKivParameter(id), id, record);
}

/** Takes a control out of the window and out of the session's ticks (which would otherwise take the
    parameter's updates meant for the next control of the same parameter). */
void retire(KindSession& session, juce::KivControl& control)
{
    session.rig.editor->removeChildComponent(&control);
    session.controls.erase(std::remove_if(session.controls.begin(), session.controls.end(),
                                          [&](const auto& c) { return c.get() == &control; }),
                           session.controls.end());
}

/** A drag from one point to another through the peer, in steps, with the keys held throughout. */
void dragAlong(controlrig::Rig& rig, juce::Component& c, Point<float> from, Point<float> to, ModifierKeys mods = {},
               int steps = 4)
{
    rig.moveTo(c, from, mods);
    rig.press(c, from, mods);
    for (int i = 1; i <= steps; ++i)
    {
        rig.clock.advanceMs(16);
        rig.dragTo(c, from + (to - from) * (float(i) / float(steps)), mods);
    }
    rig.release(c, to, mods);
}

} // namespace

TEST(KivNumberControl, CursorAndDragLengthFollowTheRecord)
{
    CONTROL_RIG(rig, 600, 400);
    KindSession session(rig);
    const struct
    {
        bool horizontal;
        KiRect area;
        float dragLength;
    } rows[] = {{true, {0, 0, 160, 30}, 160.0f}, {false, {0, 0, 40, 200}, 200.0f}, {true, {2, 2, 60, 20}, 124.0f}};
    for (const auto& row : rows)
    {
        const auto record = fieldRecord(tubeAmountId, row.horizontal, row.area);
        auto field = makeField(rig, tubeAmountId, record);
        EXPECT_EQ(field->mDragLength, row.dragLength);
        EXPECT_EQ(field->getMouseCursor(),
                  juce::MouseCursor(row.horizontal ? juce::MouseCursor::LeftRightResizeCursor
                                                   : juce::MouseCursor::UpDownResizeCursor));
        EXPECT_EQ(field->mControlPainter->mVertical, row.horizontal ? 0 : 1);
        EXPECT_TRUE(field->mFocusRing->visible);
        EXPECT_EQ(field->mFocusRing->outset, 3.0f);
        EXPECT_EQ(field->mConfig.entryMode, 1u);
        EXPECT_TRUE(field->mConfig.hostGestures);
    }
}

TEST(KivNumberControl, ADragOfTheDragLengthCoversTheRangeAndStaysClamped)
{
    CONTROL_RIG(rig, 600, 400);
    KindSession session(rig);
    const auto across = fieldRecord(tubeAmountId, true, {0, 0, 160, 30});
    auto& field = session.place(makeField(rig, tubeAmountId, across));
    session.setRaw(tubeAmountId, 0.0f);
    session.log.gestureTaking = true;

    dragAlong(rig, field, {5, 15}, {165, 15});
    session.settle();
    EXPECT_EQ(session.raw(tubeAmountId), 200.0f);
    EXPECT_EQ(session.steps(), 1u) << "one drag, one undo step";
    dragAlong(rig, field, {152, 15}, {40, 15});
    session.settle();
    EXPECT_EQ(session.raw(tubeAmountId), 200.0f - 112.0f * 200.0f / 160.0f);
    // Far past either end the value stays at it.
    dragAlong(rig, field, {80, 15}, {-400, 15});
    session.settle();
    EXPECT_EQ(session.raw(tubeAmountId), 0.0f);
    EXPECT_EQ(session.steps(), 3u);
    EXPECT_EQ(session.log.changesOutsideGestures, 0);
    EXPECT_TRUE(session.log.balanced());
}

TEST(KivNumberControl, DraggingUpRaisesAVerticalField)
{
    CONTROL_RIG(rig, 600, 400);
    KindSession session(rig);
    const auto upright = fieldRecord(tubeAmountId, false, {0, 0, 40, 200});
    auto& field = session.place(makeField(rig, tubeAmountId, upright));
    session.setRaw(tubeAmountId, 100.0f);
    dragAlong(rig, field, {20, 150}, {20, 100});
    session.settle();
    EXPECT_EQ(session.raw(tubeAmountId), 150.0f);
    dragAlong(rig, field, {20, 50}, {20, 150});
    session.settle();
    EXPECT_EQ(session.raw(tubeAmountId), 50.0f);
}

TEST(KivNumberControl, CommandDragStepsByTheFineStepEveryFewPixels)
{
    CONTROL_RIG(rig, 600, 400);
    KindSession session(rig);
    // Drag distance in pixels (along the axis), start value, value after the drag. Tube Amount: one
    // step is 1/200 of the range, under 1/160 of it, so three pixels a step (two round up to one);
    // Tube Mode: one step is 1/31 of the range, 5.16 pixels, so 15.5 pixels a step.
    const struct
    {
        std::uint32_t id;
        bool horizontal;
        int distance;
        float start;
        float expected;
    } cases[] = {
        {tubeAmountId, true, 1, 100.0f, 100.0f},  {tubeAmountId, true, -1, 100.0f, 100.0f},
        {tubeAmountId, true, 2, 100.0f, 101.0f},  {tubeAmountId, true, -2, 100.0f, 99.0f},
        {tubeAmountId, false, -2, 100.0f, 101.0f}, {tubeAmountId, false, 2, 100.0f, 99.0f},
        {tubeModeId, true, 7, 10.0f, 10.0f},      {tubeModeId, true, 8, 10.0f, 11.0f},
    };
    for (const auto& c : cases)
    {
        const auto record = fieldRecord(c.id, c.horizontal, c.horizontal ? KiRect{0, 0, 160, 30} : KiRect{0, 0, 40, 160});
        auto& field = session.place(makeField(rig, c.id, record));
        session.setRaw(c.id, c.start);
        const Point<float> from(20, 20);
        const Point<float> to = from + (c.horizontal ? Point<float>(float(c.distance), 0) : Point<float>(0, float(c.distance)));
        rig.moveTo(field, from);
        rig.press(field, from, ModifierKeys::commandModifier);
        // Held long enough for the framework to count a movement of a pixel or two as a drag.
        rig.clock.advanceMs(400);
        rig.dragTo(field, to, ModifierKeys::commandModifier);
        rig.release(field, to, ModifierKeys::commandModifier);
        session.settle();
        EXPECT_EQ(session.raw(c.id), c.expected)
            << Ki_Parameters[c.id].name << (c.horizontal ? " across " : " upright ") << c.distance;
        retire(session, field);
    }

    // Steps go on from where the last one applied: twelve pixels in four moves are four steps.
    const auto record = fieldRecord(tubeAmountId, true, {0, 0, 160, 30});
    auto& field = session.place(makeField(rig, tubeAmountId, record));
    session.setRaw(tubeAmountId, 100.0f);
    dragAlong(rig, field, {20, 15}, {32, 15}, ModifierKeys::commandModifier, 4);
    session.settle();
    EXPECT_EQ(session.raw(tubeAmountId), 104.0f);
}

TEST(KivNumberControl, CoarseDragSnapsToTheNearestDetentAndTiesGoDown)
{
    CONTROL_RIG(rig, 600, 400);
    KindSession session(rig);
    auto record = fieldRecord(tubeModeId, true, {0, 0, 155, 30});
    record.snapValues = {20.0f, 25.0f, 31.0f};
    auto& field = session.place(makeField(rig, tubeModeId, record));
    const struct
    {
        float raw;
        float expected;
    } cases[] = {{28.0f, 25.0f}, {29.0f, 31.0f}, {22.0f, 20.0f}, {23.0f, 25.0f}, {5.0f, 20.0f}, {31.0f, 31.0f}};
    for (const auto& c : cases)
    {
        // p = raw / 31 of the range: raw × 5 pixels over a drag length of 155.
        const float p = field.setValueFromDistance(0.0f, {c.raw * 5.0f, 0.0f}, ZYLParameterGranularity::Coarse);
        EXPECT_EQ(session.raw(tubeModeId), c.expected) << c.raw;
        EXPECT_EQ(p, normalised(tubeModeId, c.expected)) << c.raw;
    }
    // Shift selects the coarse steps while dragging: 28 steps' worth of pixels lands on 25.
    session.setRaw(tubeModeId, 0.0f);
    dragAlong(rig, field, {5, 15}, {145, 15}, ModifierKeys::shiftModifier);
    session.settle();
    EXPECT_EQ(session.raw(tubeModeId), 25.0f);
}

namespace
{

std::unique_ptr<gfx::Surface> paintKind(KivNumberControl& control, float scale)
{
    const auto data = control.mPainter->mDataMover.getStaged();
    auto surface = gfx::Surface::makeRaster(int(std::ceil(float(control.getWidth()) * scale)),
                                            int(std::ceil(float(control.getHeight()) * scale)));
    surface->getCanvas()->scale(scale, scale);
    control.mControlPainter->skPaintControl(surface->getCanvas(), data);
    return surface;
}

std::uint32_t accentOf(const KiParameter& record)
{
    return std::uint32_t(ZYLRGBColor::toByte(record.color.red)) << 16 |
           std::uint32_t(ZYLRGBColor::toByte(record.color.green)) << 8 | ZYLRGBColor::toByte(record.color.blue);
}

/** Premultiplied ARGB of an RGB word at an 8-bit alpha. */
std::uint32_t premultiplied(std::uint32_t rgb, unsigned alpha)
{
    auto channel = [&](int shift) { return std::uint32_t(std::lround(double((rgb >> shift) & 0xFF) * alpha / 255.0)); };
    return std::uint32_t(alpha) << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
}

} // namespace

TEST(KivNumberControl, FillGrowsFromTheLeftOrTheBottomEasedOver150Ms)
{
    CONTROL_RIG(rig, 600, 400);
    KindSession session(rig);
    const auto across = fieldRecord(tubeAmountId, true, {0, 0, 160, 30}, 6);
    const auto upright = fieldRecord(tubeAmountId, false, {0, 0, 40, 160}, 6);
    auto& h = session.place(makeField(rig, tubeAmountId, across));
    session.settle();
    const auto accent = accentOf(across);
    const auto fill = premultiplied(accent, 0x26);

    // Half range: the left half filled, the right half clear (away from the marker and the text).
    session.setRaw(tubeAmountId, 100.0f);
    auto s = paintKind(h, 1.0f);
    EXPECT_LE(controlrig::pixelDistance(s->pixelAt(40, 6), fill), 1);
    EXPECT_EQ(s->pixelAt(120, 6), 0u);
    retire(session, h);

    auto& v = session.place(makeField(rig, tubeAmountId, upright));
    session.setRaw(tubeAmountId, 50.0f); // a quarter: the bottom quarter filled
    s = paintKind(v, 1.0f);
    EXPECT_LE(controlrig::pixelDistance(s->pixelAt(6, 150), fill), 1);
    EXPECT_EQ(s->pixelAt(6, 100), 0u);

    // The fill eases by animation 0 at 150 ms: each paint keeps decay of the distance.
    auto& controller = v.mPainter->animations[0];
    EXPECT_EQ(controller.durationMs.load(), 150.0f);
    rig.processor->getKivParameter(tubeAmountId).setValueNotifyingHost(normalised(tubeAmountId, 150.0f));
    session.tick();
    const double decay = controller.decay.load();
    EXPECT_NEAR(decay, std::exp(-5.0 / 9.0), 1e-5);
    double expected = 0.25;
    for (int n = 1; n <= 4; ++n)
    {
        expected = 0.75 + decay * (expected - 0.75);
        paintKind(v, 1.0f);
        controller.advance();
        EXPECT_NEAR(v.mControlPainter->mFill, expected, 1e-5) << n;
    }
}

TEST(KivNumberControl, MarkerDotGrowsTowardsTheEndsAndNeverCoversTheText)
{
    CONTROL_RIG(rig, 600, 400);
    KindSession session(rig);
    // Style 6 puts the text at the right, leaving the middle and the left end to the marker.
    const auto record = fieldRecord(tubeAmountId, true, {0, 0, 160, 30}, 6);
    auto& field = session.place(makeField(rig, tubeAmountId, record));
    field.mPainter->animations[0].setDuration(0.0f);
    const auto accent = accentOf(record);

    // The dot's reach to the right of the edge along the middle row (scale 4): its radius.
    const struct
    {
        float raw;
        float edge;
        float radius;
    } cases[] = {{0.0f, 0.0f, 4.0f}, {100.0f, 80.0f, 2.0f}, {50.0f, 40.0f, 2.0f + 2.0f * std::sqrt(0.5f)}};
    for (const auto& c : cases)
    {
        session.setRaw(tubeAmountId, c.raw);
        field.mPainter->animations[0].setDuration(0.0f);
        const auto s = paintKind(field, 4.0f);
        const int row = 15 * 4;
        int reach = 0;
        for (int x = int(c.edge * 4.0f) + 3; x < s->width(); ++x)
        {
            if ((s->pixelAt(x, row) >> 24) < 0x80)
                break;
            reach = x + 1;
        }
        EXPECT_NEAR(float(reach) / 4.0f, c.edge + c.radius, 0.3f) << c.raw;
        const auto marker = premultiplied(accent, 0xCC);
        EXPECT_LE(controlrig::pixelDistance(s->pixelAt(int(c.edge * 4.0f) + 1, row), marker), 2) << c.raw;
    }

    // The other end, on an upright field whose text sits in the middle: the dot reaches 4 below the
    // top edge along the middle column.
    retire(session, field);
    const auto upright = fieldRecord(tubeAmountId, false, {0, 0, 40, 160}, 0);
    auto& tall = session.place(makeField(rig, tubeAmountId, upright));
    session.setRaw(tubeAmountId, 200.0f);
    {
        const auto s = paintKind(tall, 4.0f);
        const int column = 20 * 4;
        int reach = 0;
        for (int y = 3; y < s->height(); ++y)
        {
            if ((s->pixelAt(column, y) >> 24) < 0x80)
                break;
            reach = y + 1;
        }
        EXPECT_NEAR(float(reach) / 4.0f, 4.0f, 0.3f);
        // The marker at 0xB2 over the full fill at 0x26.
        const auto over = unsigned(std::lround(0xB2 + 0x26 * (1.0 - 0xB2 / 255.0)));
        EXPECT_LE(controlrig::pixelDistance(s->pixelAt(column, 1), premultiplied(accent, over)), 2);
    }

    // Centred text (style 0) with the edge through it: inside the text's box the field shows only the
    // fill and the text, as if there were no marker.
    retire(session, tall);
    const auto centred = fieldRecord(tubeAmountId, true, {0, 0, 160, 30}, 0);
    auto& middle = session.place(makeField(rig, tubeAmountId, centred));
    session.setRaw(tubeAmountId, 100.0f);
    const auto data = middle.mPainter->mDataMover.getStaged();
    ASSERT_NE(data.textData, nullptr);
    const auto& text = data.textData->valueText;
    ASSERT_TRUE(text.ready.load());
    const auto box = text.getBounds().transformedBy(text.getTransformForRect({0, 0, 160, 30}, 1.0f));
    ASSERT_LT(box.getX(), 80.0f);
    ASSERT_GT(box.getRight(), 80.0f);
    const auto s = paintKind(middle, 2.0f);
    auto reference = gfx::Surface::makeRaster(s->width(), s->height());
    auto* canvas = reference->getCanvas();
    canvas->scale(2.0f, 2.0f);
    gfx::Path outline;
    outline.addRoundRect(gfx::Rect::makeXYWH(0, 0, 160, 30), 4, 4);
    canvas->clipPath(outline, true);
    canvas->drawRect(gfx::Rect::makeLTRB(0, 0, 80, 30), gfx::Paint(0x26000000u | accent));
    text.drawTextInRect(canvas, {0, 0, 160, 30}, 1.0f);
    int compared = 0;
    for (int y = int(box.getY() * 2.0f); y < int(box.getBottom() * 2.0f); ++y)
        for (int x = int(box.getX() * 2.0f) - 6; x < int(box.getRight() * 2.0f) + 6; ++x)
        {
            EXPECT_LE(controlrig::pixelDistance(s->pixelAt(x, y), reference->pixelAt(x, y)), 1) << x << "," << y;
            ++compared;
        }
    EXPECT_GT(compared, 100);
    // Above the box the marker shows.
    EXPECT_GT(s->pixelAt(160, 1) >> 24, 0x80u);
}

TEST(KivNumberControl, PicturesForReview)
{
    CONTROL_RIG(rig, 600, 400);
    KindSession session(rig);
    const auto across = fieldRecord(tubeAmountId, true, {0, 0, 160, 30}, 0);
    const auto upright = fieldRecord(4, false, {0, 0, 40, 160}, 6);
    auto& h = session.place(makeField(rig, tubeAmountId, across));
    auto& v = session.place(makeField(rig, 4, upright));
    session.setRaw(tubeAmountId, 140.0f);
    session.setRaw(4, 30.0f);
    const auto folder = controlrig::pictureFolder();
    for (const bool dark : {false, true})
    {
        for (auto* control : {&h, &v})
            control->setDisplayPrefs({KivLanguage::English, dark ? juce::KivUserPrefs::DarkMode::On
                                                                 : juce::KivUserPrefs::DarkMode::Off,
                                      true});
        session.settle();
        for (auto* control : {&h, &v})
            for (const float scale : {1.0f, 2.0f})
            {
                auto surface = controlrig::Rig::paint(*control, scale);
                const auto name = juce::String("number-") + (control == &h ? "across" : "upright") +
                                  (dark ? "-dark" : "-light") + "-x" + juce::String(int(scale)) + ".png";
                EXPECT_TRUE(controlrig::Rig::writePng(*surface, folder.getChildFile(name))) << name;
            }
    }
}
