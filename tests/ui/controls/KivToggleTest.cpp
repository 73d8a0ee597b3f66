// Toggles: Adv Page's segments through the window's peer (presses, drags, Return, arrows, tooltips),
// the marker's glide and stroke, and fixtures for a row without drawings, two values, the style-7
// switch and choice rectangles fewer than the values.
#include "SliderHost.h"

#include "ui/controls/KivToggle.h"
#include "ui/graphics/KivLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace controltest;
using juce::KivToggle;
using juce::Point;
using juce::Rectangle;

namespace
{

constexpr std::uint32_t advPageId = 43;
constexpr std::uint32_t tubeTapeOrderId = 6;

std::shared_ptr<KivToggle> makeToggle(controlrig::Rig& rig, std::uint32_t id)
{
    return std::make_shared<KivToggle>(rig.processor->getKivParameter(id), id);
}

std::shared_ptr<KivToggle> makeToggle(controlrig::Rig& rig, std::uint32_t id, const KiParameter& record)
{
    return std::make_shared<KivToggle>(rig.processor->getKivParameter(id), id, record);
}

/** The toggle's own drawing (no labels or hover marks) on a transparent surface. */
std::unique_ptr<gfx::Surface> markerOnly(KivToggle& toggle, float scale, bool dark)
{
    toggle.scaffold->data.bounds = toggle.getLocalBounds();
    auto data = toggle.mPainter->mDataMover.getStaged();
    data.darkMode = dark ? juce::KivUserPrefs::DarkMode::On : juce::KivUserPrefs::DarkMode::Off;
    auto surface = gfx::Surface::makeRaster(int(std::ceil(float(toggle.getWidth()) * scale)),
                                            int(std::ceil(float(toggle.getHeight()) * scale)));
    auto* canvas = surface->getCanvas();
    canvas->scale(scale, scale);
    toggle.mControlPainter->skPaintControl(canvas, data);
    return surface;
}

std::uint32_t premultiplied(std::uint32_t argb, unsigned alpha)
{
    auto channel = [&](int shift) { return std::uint32_t(std::lround(double((argb >> shift) & 0xFF) * alpha / 255.0)); };
    return std::uint32_t(alpha) << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
}

std::uint32_t rgbOf(const KiParameter& record)
{
    return 0xFF000000u | ZYLRGBColor::toByte(record.color.red) << 16 | ZYLRGBColor::toByte(record.color.green) << 8 |
           ZYLRGBColor::toByte(record.color.blue);
}

/** A two-value toggle over Tube/Tape Order with segments side by side. */
KiParameter twoValueRecord(std::uint32_t kind, std::uint32_t style)
{
    KiParameter record = Ki_Parameters[tubeTapeOrderId];
    record.controlKind = kind;
    record.controlStyle = style;
    record.bounds = {100, 40, 100, 40};
    record.activeArea = {0, 0, 100, 40};
    record.valueRects = {{104, 44, 44, 32}, {152, 44, 44, 32}};
    return record;
}

} // namespace

TEST(KivToggle, AdvPageSegmentsByMouseAndKeys)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    auto& page = session.place(makeToggle(rig, advPageId));
    const std::vector<Rectangle<float>> expected = {{6, 6, 87, 20}, {96, 6, 65, 20}, {164, 6, 50, 20}};
    EXPECT_EQ(page.mImmutableData.regions, expected);
    EXPECT_TRUE(page.mImmutableData.drawsChoices);
    session.setRaw(advPageId, 0.0f);
    EXPECT_EQ(page.mIndicator, expected[0]);

    // A press on the current segment changes nothing; on another it selects at once; a drag across
    // picks each segment in turn, all inside the press's gesture.
    session.log.gestureTaking = true;
    rig.press(page, {40, 16});
    EXPECT_EQ(session.raw(advPageId), 0.0f);
    rig.release(page, {40, 16});
    rig.clock.advanceMs(1000);
    rig.press(page, {120, 16});
    EXPECT_EQ(session.raw(advPageId), 1.0f);
    std::vector<float> seen;
    for (float x : {150.0f, 190.0f, 60.0f})
    {
        rig.clock.advanceMs(16);
        rig.dragTo(page, {x, 16});
        seen.push_back(session.raw(advPageId));
    }
    rig.release(page, {60, 16});
    EXPECT_EQ(seen, (std::vector<float>{1.0f, 2.0f, 0.0f}));
    EXPECT_EQ(session.log.changesOutsideGestures, 0);
    EXPECT_TRUE(session.log.balanced());
    session.log.gestureTaking = false;
    session.settle();

    // Return cycles 0, 1, 2, 0 without a gesture.
    page.grabKeyboardFocus();
    session.log.clear();
    std::vector<float> cycle;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(rig.key(juce::KeyPress::returnKey));
        session.settle();
        cycle.push_back(session.raw(advPageId));
    }
    EXPECT_EQ(cycle, (std::vector<float>{1.0f, 2.0f, 0.0f}));
    EXPECT_EQ(session.log.begins[int(advPageId)], 0);

    // Left at the first segment does nothing; Right and Left move by the segments' centres.
    EXPECT_TRUE(rig.key(juce::KeyPress::leftKey));
    session.settle();
    EXPECT_EQ(session.raw(advPageId), 0.0f);
    EXPECT_TRUE(rig.key(juce::KeyPress::rightKey));
    session.settle();
    EXPECT_EQ(session.raw(advPageId), 1.0f);
    EXPECT_TRUE(rig.key(juce::KeyPress::rightKey));
    session.settle();
    EXPECT_EQ(session.raw(advPageId), 2.0f);
    EXPECT_TRUE(rig.key(juce::KeyPress::leftKey));
    session.settle();
    EXPECT_EQ(session.raw(advPageId), 1.0f);

    // Each segment's tooltip text.
    const std::vector<std::pair<float, const char*>> tips = {
        {40.0f, "Adv Page: FILTER+CAL"}, {120.0f, "Adv Page: EMPHASIS"}, {190.0f, "Adv Page: ~"}};
    for (const auto& [x, text] : tips)
    {
        rig.moveTo(page, {x, 16});
        EXPECT_EQ(page.tooltipText, juce::String(text));
    }
}

TEST(KivToggle, MarkerGlidesAndIsStrokedInTheParameterColour)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    auto& page = session.place(makeToggle(rig, advPageId));
    session.setRaw(advPageId, 0.0f);
    auto& controller = page.mPainter->animations[0];
    EXPECT_FLOAT_EQ(controller.durationMs.load(), 75.0f);

    rig.processor->getKivParameter(advPageId).setValueNotifyingHost(1.0f);
    session.wait(16);
    const double decay = controller.decay.load();
    EXPECT_NEAR(decay, std::exp(-5.0 / 4.5), 1e-4);
    for (int n = 1; n <= 3; ++n)
    {
        EXPECT_NEAR(page.mIndicator.getX(), 164.0 + std::pow(decay, n) * (6.0 - 164.0), 1e-3) << n;
        EXPECT_EQ(page.mControlPainter->mIndicatorRect.load(), page.mIndicator);
        controlrig::Rig::paint(page, 1.0f);
        session.wait(16);
    }
    session.settle();
    EXPECT_EQ(page.mIndicator, Rectangle<float>(164, 6, 50, 20));

    // The marker: 2 pixels wide at alpha 0xBF along the chosen segment's edges.
    const auto surface = markerOnly(page, 1.0f, false);
    const auto rgb = rgbOf(Ki_Parameters[advPageId]);
    EXPECT_LE(controlrig::pixelDistance(surface->pixelAt(189, 5), premultiplied(rgb, 0xBF)), 1);
    EXPECT_LE(controlrig::pixelDistance(surface->pixelAt(189, 25), premultiplied(rgb, 0xBF)), 1);
    EXPECT_LE(controlrig::pixelDistance(surface->pixelAt(163, 16), premultiplied(rgb, 0xBF)), 1);

    // Every choice drawing sits centred in its region.
    ASSERT_EQ(page.mControlPainter->mChoiceDrawings.size(), 3u);
    const auto& regions = page.mImmutableData.regions;
    for (std::size_t i = 0; i < regions.size(); ++i)
    {
        const auto& r = regions[i];
        int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
        for (int y = int(r.getY()) + 2; y < int(r.getBottom()) - 2; ++y)
            for (int x = int(r.getX()) + 2; x < int(r.getRight()) - 2; ++x)
                if ((surface->pixelAt(x, y) >> 24) > 0x40)
                {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, left) << "drawing " << i;
        EXPECT_NEAR((left + right + 1) / 2.0, r.getCentreX(), 2.0) << i;
        EXPECT_NEAR((top + bottom + 1) / 2.0, r.getCentreY(), 2.0) << i;
    }
}

TEST(KivToggle, RowWithoutChoiceDrawingsDrawsOnlyTheMarker)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    KiParameter record = Ki_Parameters[advPageId];
    record.index = 1; // Drive has no choice drawings
    auto& bare = session.place(makeToggle(rig, advPageId, record));
    session.setRaw(advPageId, 1.0f);
    EXPECT_TRUE(bare.mControlPainter->mChoiceDrawings.empty());
    const auto surface = markerOnly(bare, 1.0f, false);
    const auto marker = bare.mIndicator.expanded(1.5f);
    const auto innerMarker = bare.mIndicator.reduced(1.5f);
    for (int y = 0; y < surface->height(); ++y)
        for (int x = 0; x < surface->width(); ++x)
        {
            const Point<float> p(float(x) + 0.5f, float(y) + 0.5f);
            const bool onFrame = marker.contains(p) && !innerMarker.contains(p);
            if (!onFrame)
            {
                EXPECT_EQ(surface->pixelAt(x, y), 0u) << x << "," << y;
            }
        }
}

TEST(KivToggle, TwoValuesFlipOnReleaseExceptForTheFocusClick)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    const auto record = twoValueRecord(7, 1);
    auto& two = session.place(makeToggle(rig, tubeTapeOrderId, record));
    session.setRaw(tubeTapeOrderId, 0.0f);

    // The click that gives the toggle its focus changes nothing.
    two.setMouseClickGrabsKeyboardFocus(true);
    rig.click(two, {20, 20});
    session.settle();
    EXPECT_TRUE(two.hasKeyboardFocus(false));
    EXPECT_EQ(session.raw(tubeTapeOrderId), 0.0f);
    // A later click on the current choice flips it on release.
    rig.click(two, {20, 20});
    session.settle();
    EXPECT_EQ(session.raw(tubeTapeOrderId), 1.0f);
    // A click on the other choice selects it on the press and leaves it on release.
    rig.click(two, {20, 20});
    session.settle();
    EXPECT_EQ(session.raw(tubeTapeOrderId), 0.0f);
    // Any arrow key toggles.
    EXPECT_TRUE(rig.key(juce::KeyPress::upKey));
    session.settle();
    EXPECT_EQ(session.raw(tubeTapeOrderId), 1.0f);
}

TEST(KivToggle, SwitchStyleCutsTheRingOutWhileOff)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    const auto record = twoValueRecord(8, 7);
    auto& sw = session.place(makeToggle(rig, tubeTapeOrderId, record));
    EXPECT_FALSE(sw.mImmutableData.drawsChoices);
    EXPECT_EQ(sw.mFocusRing->dash, 3.0f);
    EXPECT_EQ(sw.mFocusRing->gap, 2.0f);
    EXPECT_EQ(sw.mFocusRing->outset, 2.0f);

    // Off: the disc sits on segment 0 (shrunk by 2) with the ring (segment 0 shrunk by 4) cut out.
    session.setRaw(tubeTapeOrderId, 0.0f);
    EXPECT_EQ(sw.mIndicator, Rectangle<float>(6, 6, 40, 28));
    auto surface = markerOnly(sw, 1.0f, false);
    const float ringRadius = (44.0f - 8.0f) / 2.0f;
    const int cx = 26;
    const int cy = 20;
    const auto off = sw.scaffold->findColorInPalette(juce::KivLookAndFeel::toggleOffColorId).getARGB();
    EXPECT_LE(controlrig::pixelDistance(surface->pixelAt(cx, cy - 4), premultiplied(off, off >> 24)), 1);
    // The ring's row (y = 2, the stroke centred on the pixel row's top edge) keeps at most half the disc.
    EXPECT_LE(surface->pixelAt(cx, int(cy - ringRadius)) >> 24, (off >> 24) / 2 + 1);

    // On: the disc on segment 1, the ring in the parameter colour, the white bar.
    session.setRaw(tubeTapeOrderId, 1.0f);
    surface = markerOnly(sw, 1.0f, false);
    const auto rgb = rgbOf(record);
    EXPECT_EQ(surface->pixelAt(64, 20), rgb) << "disc";
    // The bar, 1 pixel wide centred at x 74, shares two pixel columns half and half.
    EXPECT_GT(surface->pixelAt(73, 20) & 0xFF00u, rgb & 0xFF00u) << "bar";
    EXPECT_GT(surface->pixelAt(74, 20) & 0xFF00u, rgb & 0xFF00u) << "bar";
    EXPECT_GT(surface->pixelAt(cx, int(cy - ringRadius)) >> 24, 0x40u) << "ring";
}

TEST(KivToggle, ChoiceRectanglesFewerThanValuesDrawAndHitNothingForTheMissingSegments)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    KiParameter record = Ki_Parameters[advPageId];
    record.valueRects.resize(2);
    auto& page = session.place(makeToggle(rig, advPageId, record));
    session.setRaw(advPageId, 0.0f);
    rig.click(page, {190, 16}); // where segment 2 would be
    session.settle();
    EXPECT_EQ(session.raw(advPageId), 0.0f);
    session.setRaw(advPageId, 2.0f);
    EXPECT_NO_THROW(markerOnly(page, 1.0f, false));
    page.grabKeyboardFocus();
    EXPECT_TRUE(rig.key(juce::KeyPress::leftKey));
    EXPECT_TRUE(rig.key(juce::KeyPress::returnKey));
    session.settle();
}

TEST(KivToggle, PicturesForReview)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    const auto folder = controlrig::pictureFolder();
    auto& page = session.place(makeToggle(rig, advPageId));
    const auto switchRecord = twoValueRecord(8, 7); // outlives the toggle's painter
    auto& sw = session.place(makeToggle(rig, tubeTapeOrderId, switchRecord));
    for (const bool dark : {false, true})
        for (juce::KivControl* control : {static_cast<juce::KivControl*>(&page), static_cast<juce::KivControl*>(&sw)})
        {
            control->setDisplayPrefs({KivLanguage::English, dark ? juce::KivUserPrefs::DarkMode::On : juce::KivUserPrefs::DarkMode::Off,
                                      true});
            session.setRaw(control->mParameterIndex, 1.0f);
            for (const float scale : {1.0f, 2.0f})
            {
                auto surface = controlrig::Rig::paint(*control, scale);
                const auto name = juce::String("toggle-") + juce::String(int(control->mParameterIndex)) +
                                  (dark ? "-dark" : "-light") + "-x" + juce::String(int(scale)) + ".png";
                EXPECT_TRUE(controlrig::Rig::writePng(*surface, folder.getChildFile(name))) << name;
            }
        }
}

// Under a dialog a control's texts turn fully transparent; the segments' drawings are such texts, so
// they go and come back with the dialog (the marker stays, as it is not a text).
TEST(KivToggle, ADialogHidesTheSegmentDrawingsAndTheirReturnShowsThem)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    auto& page = session.place(makeToggle(rig, advPageId));
    session.setRaw(advPageId, 0.0f);
    const auto& regions = page.mImmutableData.regions;
    ASSERT_EQ(regions.size(), 3u);
    // Ink inside the segments that the marker does not frame.
    const auto inkOutsideTheMarker = [&](const gfx::Surface& surface)
    {
        int ink = 0;
        for (std::size_t i = 1; i < regions.size(); ++i)
            for (int y = int(regions[i].getY()) + 3; y < int(regions[i].getBottom()) - 3; ++y)
                for (int x = int(regions[i].getX()) + 3; x < int(regions[i].getRight()) - 3; ++x)
                    ink += (surface.pixelAt(x, y) >> 24) > 0x40 ? 1 : 0;
        return ink;
    };
    EXPECT_GT(inkOutsideTheMarker(*markerOnly(page, 1.0f, false)), 20);

    for (const bool covered : {true, false})
    {
        page.setCoveredByModal(covered);
        session.settle();
        const auto surface = markerOnly(page, 1.0f, false);
        ASSERT_EQ(page.mControlPainter->mChoiceDrawings.size(), 3u) << covered;
        for (const auto& drawing : page.mControlPainter->mChoiceDrawings)
            EXPECT_EQ(drawing.alpha, covered ? 0.0f : 1.0f) << covered;
        if (covered)
            EXPECT_EQ(inkOutsideTheMarker(*surface), 0);
        else
            EXPECT_GT(inkOutsideTheMarker(*surface), 20);
        // The marker frames the chosen segment either way.
        const auto marker = page.mIndicator;
        EXPECT_GT(surface->pixelAt(int(marker.getCentreX()), int(marker.getY()) - 1) >> 24, 0x80u) << covered;
    }
}
