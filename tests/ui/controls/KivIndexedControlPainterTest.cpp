// The indexed control's painter by its pixels: the background shapes of styles 4 and 1, the press
// pulse against the analytic coverage of the grown shape's edge, the crementer glyphs' hover, the
// value drawing centred and scaled by the pulse, and a row without drawings showing its value string.
#include "SliderHost.h"

#include "ui/controls/KivIndexedControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace controltest;
using juce::KivIndexedControl;
using juce::Rectangle;

namespace
{

constexpr std::uint32_t tubeModeId = 3;
constexpr std::uint32_t tubeOnOffId = 16;

std::shared_ptr<KivIndexedControl> makeIndexed(controlrig::Rig& rig, std::uint32_t id)
{
    return std::make_shared<KivIndexedControl>(rig.processor->getKivParameter(id), id);
}

/** The kind's own drawing on a transparent surface of the control's size. */
std::unique_ptr<gfx::Surface> paintKind(KivIndexedControl& control, float scale, bool dark = false)
{
    auto data = control.mPainter->mDataMover.getStaged();
    data.darkMode = dark ? juce::KivUserPrefs::DarkMode::On : juce::KivUserPrefs::DarkMode::Off;
    auto surface = gfx::Surface::makeRaster(int(std::ceil(float(control.getWidth()) * scale)),
                                            int(std::ceil(float(control.getHeight()) * scale)));
    surface->getCanvas()->scale(scale, scale);
    control.mControlPainter->skPaintControl(surface->getCanvas(), data);
    return surface;
}

std::uint32_t accentOf(const KiParameter& record, bool dark = false)
{
    const auto& c = dark ? record.darkColor : record.color;
    return std::uint32_t(ZYLRGBColor::toByte(c.red)) << 16 | std::uint32_t(ZYLRGBColor::toByte(c.green)) << 8 |
           ZYLRGBColor::toByte(c.blue);
}

std::uint32_t premultiplied(std::uint32_t rgb, double alpha)
{
    const auto a = std::lround(alpha * 255.0);
    auto channel = [&](int shift) { return std::uint32_t(std::lround(double((rgb >> shift) & 0xFF) * double(a) / 255.0)); };
    return std::uint32_t(a) << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
}

struct Ink
{
    int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
    unsigned maxAlpha = 0;
    bool any() const { return right >= left; }
    double centreX() const { return (left + right + 1) / 2.0; }
    double centreY() const { return (top + bottom + 1) / 2.0; }
    int width() const { return right - left + 1; }
};

/** The box of the pixels with alpha above threshold inside [x0, x1) x [y0, y1) (device pixels). */
Ink inkIn(const gfx::Surface& s, int x0, int x1, int y0, int y1, unsigned threshold = 0x20)
{
    Ink ink;
    for (int y = std::max(y0, 0); y < std::min(y1, s.height()); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, s.width()); ++x)
        {
            const unsigned a = s.pixelAt(x, y) >> 24;
            ink.maxAlpha = std::max(ink.maxAlpha, a);
            if (a <= threshold)
                continue;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

/** Paints until every animation of the control has run out, collecting their ends. */
void runOut(KindSession& session, KivIndexedControl& control)
{
    for (int i = 0; i < 30; ++i)
    {
        session.tick();
        paintKind(control, 1.0f);
        for (auto& a : control.mPainter->animations)
            a.advance();
    }
    session.tick();
}

} // namespace

TEST(KivIndexedControl, StageSwitchIsFilledWithItsAccentWhileOnAndEmptyWhileOff)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    auto& stage = session.place(makeIndexed(rig, tubeOnOffId));
    const auto accent = accentOf(Ki_Parameters[tubeOnOffId]);
    // Points inside the value rectangle (3, 3, 34, 19) clear of the value drawing in its middle.
    const std::pair<float, float> inside[] = {{5.5f, 12.5f}, {34.5f, 12.5f}, {20.5f, 4.5f}, {5.5f, 20.5f}};
    for (const float scale : {1.0f, 2.0f})
    {
        session.setRaw(tubeOnOffId, 1.0f);
        auto on = paintKind(stage, scale);
        for (const auto& [x, y] : inside)
            EXPECT_EQ(on->pixelAt(int(x * scale), int(y * scale)), 0xFF000000u | accent) << x << "," << y << " x" << scale;
        EXPECT_EQ(on->pixelAt(int(1.5f * scale), int(12.5f * scale)), 0u) << "outside the shape";

        session.setRaw(tubeOnOffId, 0.0f);
        auto off = paintKind(stage, scale);
        for (const auto& [x, y] : inside)
            EXPECT_EQ(off->pixelAt(int(x * scale), int(y * scale)), 0u) << x << "," << y << " x" << scale;
    }
}

TEST(KivIndexedControl, ChoiceFieldOutlineIsTheAccentAtHalfAlpha)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    auto& tube = session.place(makeIndexed(rig, tubeModeId));
    session.setRaw(tubeModeId, 0.0f);
    for (const bool dark : {false, true})
    {
        const auto expected = premultiplied(accentOf(Ki_Parameters[tubeModeId], dark), 128.0 / 255.0);
        // At scale 2 the 1-unit stroke along x = 3 (value rectangle 3, 3, 107, 24) covers device
        // columns 5 and 6 fully; the middle row keeps clear of the rounded corners.
        const auto s = paintKind(tube, 2.0f, dark);
        for (const int x : {5, 6})
            EXPECT_LE(controlrig::pixelDistance(s->pixelAt(x, 30), expected), 1) << x << (dark ? " dark" : "");
        EXPECT_LE(controlrig::pixelDistance(s->pixelAt(30, 5), expected), 1) << "top edge";
        EXPECT_EQ(s->pixelAt(4, 30), 0u) << "outside";
    }
}

TEST(KivIndexedControl, StyleThreeIsTheOpaqueAccentWithASoftDarkEdge)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    KiParameter record = Ki_Parameters[14]; // Opto Position, value rectangle (4, 4, 82, 34), radius 0
    record.controlStyle = 3;
    auto& button = session.place(std::make_shared<KivIndexedControl>(rig.processor->getKivParameter(14), 14, record));
    session.settle();
    const auto accent = 0xFF000000u | accentOf(record);
    const auto s = paintKind(button, 1.0f);
    // Well inside, clear of the value drawing: the accent.
    EXPECT_LE(controlrig::pixelDistance(s->pixelAt(9, 20), accent), 1);
    // The edge pixel inside the shape: the accent darkened by the blurred black stroke, still opaque.
    const auto edge = s->pixelAt(4, 20);
    EXPECT_EQ(edge >> 24, 0xFFu);
    EXPECT_LT(edge & 0xFFu, accent & 0xFFu);
    EXPECT_GT(edge & 0xFFu, (accent & 0xFFu) * 0xC0u / 0xFFu) << "at most 0x2B of black";
    // Just outside: only the blur's black, fainter than the stroke's 0x2B.
    const auto outside = s->pixelAt(3, 20);
    EXPECT_EQ(outside & 0x00FFFFFFu, 0u);
    EXPECT_GT(outside >> 24, 0u);
    EXPECT_LT(outside >> 24, 0x2Bu);
    EXPECT_EQ(s->pixelAt(0, 20), 0u) << "the blur fades within a few pixels";
}

TEST(KivIndexedControl, PressPulseGrowsTheShapeBySineOfItsProgress)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    auto& stage = session.place(makeIndexed(rig, tubeOnOffId));
    session.setRaw(tubeOnOffId, 1.0f);
    runOut(session, stage);
    const auto accent = accentOf(Ki_Parameters[tubeOnOffId]);
    auto& pulse = stage.mControlPainter->animations[KivIndexedControl::pressPulseAnimation];
    pulse.start();
    session.tick();

    int frames = 0;
    double largest = 0.0;
    while (pulse.running.load() && frames < 20)
    {
        const double t = pulse.progress.load();
        const double grow = 3.0 * std::sin(3.1415927 * t);
        largest = std::max(largest, grow);
        const auto s = paintKind(stage, 1.0f);
        // The left edge at x = 3 - grow: a pixel's coverage is the part of it inside the edge, along
        // the middle row, clear of the corners.
        for (int k = 0; k <= 3; ++k)
        {
            const double left = std::clamp(double(k) + 1.0 - (3.0 - grow), 0.0, 1.0);
            EXPECT_LE(controlrig::pixelDistance(s->pixelAt(k, 12), premultiplied(accent, left)), 1)
                << "column " << k << " t " << t;
        }
        // The 2D layer samples edges across rows more coarsely than along them: the top edge is
        // compared with the grown shape drawn on its own.
        auto reference = gfx::Surface::makeRaster(s->width(), s->height());
        gfx::Paint fill(0xFF000000u | accent);
        fill.antiAlias = true;
        const float g = float(grow);
        reference->getCanvas()->drawRoundRect(gfx::Rect::makeXYWH(3.0f - g, 3.0f - g, 34.0f + 2.0f * g, 19.0f + 2.0f * g),
                                              3.0f, 3.0f, fill);
        for (int y = 0; y <= 3; ++y)
            for (int x = 0; x < s->width(); ++x)
                EXPECT_LE(controlrig::pixelDistance(s->pixelAt(x, y), reference->pixelAt(x, y)), 1)
                    << x << "," << y << " t " << t;
        pulse.advance();
        ++frames;
    }
    // 125 ms at 60 frames per second: 7.5 frames of progress, then the frame that ends the run.
    EXPECT_EQ(frames, 9);
    EXPECT_GT(largest, 2.9);
}

TEST(KivIndexedControl, CrementerGlyphsBrightenAndGrowWithTheHoverAmount)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    auto& tube = session.place(makeIndexed(rig, tubeModeId));
    session.setRaw(tubeModeId, 0.0f);
    runOut(session, tube);
    auto& painter = *tube.mControlPainter;

    // The increment glyph's box is x 102..106 (value rectangle 3, 3, 107, 24); measure around it,
    // inside the outline.
    const auto rest = inkIn(*paintKind(tube, 2.0f), 2 * 96, 2 * 109, 2 * 5, 2 * 25);
    ASSERT_TRUE(rest.any());
    EXPECT_NEAR(double(rest.maxAlpha), 0.25 * 255.0, 1.0);
    EXPECT_NEAR(rest.centreY() / 2.0, 15.0, 0.75);

    painter.mHighlight.store(KivIndexedControl::Increment);
    painter.animations[KivIndexedControl::crementerAnimation].start();
    runOut(session, tube);
    EXPECT_EQ(painter.mHighlightAmounts[KivIndexedControl::Increment], 1.0f);
    const auto lit = inkIn(*paintKind(tube, 2.0f), 2 * 96, 2 * 109, 2 * 5, 2 * 25);
    EXPECT_EQ(lit.maxAlpha, 255u);
    const double restHeight = rest.bottom - rest.top + 1;
    const double litHeight = lit.bottom - lit.top + 1;
    EXPECT_NEAR(litHeight / restHeight, 1.5, 0.1);
    EXPECT_NEAR(lit.centreY() / 2.0, 15.0, 0.75);
    // The decrement glyph stays at rest.
    const auto other = inkIn(*paintKind(tube, 2.0f), 2 * 4, 2 * 16, 2 * 5, 2 * 25);
    EXPECT_NEAR(double(other.maxAlpha), 0.25 * 255.0, 1.0);
}

TEST(KivIndexedControl, ValueDrawingIsCentredAndScaledByThePulse)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    auto& tube = session.place(makeIndexed(rig, tubeModeId));
    for (const float value : {0.0f, 3.0f, 8.0f})
    {
        session.setRaw(tubeModeId, value);
        runOut(session, tube);
        // Between the crementer glyphs, inside the outline (value rectangle 3, 3, 107, 24).
        const auto ink = inkIn(*paintKind(tube, 2.0f), 2 * 16, 2 * 96, 2 * 5, 2 * 25);
        ASSERT_TRUE(ink.any()) << value;
        EXPECT_NEAR(ink.centreX() / 2.0, 56.5, 1.0) << value;
        EXPECT_NEAR(ink.centreY() / 2.0, 15.0, 1.0) << value;
    }

    const auto base = inkIn(*paintKind(tube, 2.0f), 2 * 16, 2 * 96, 2 * 5, 2 * 25);
    auto& pulse = tube.mControlPainter->animations[KivIndexedControl::pressPulseAnimation];
    pulse.start();
    for (int i = 0; i < 4; ++i) // progress 0.533, b = 0.995
        pulse.advance();
    const double b = std::sin(3.1415927 * double(pulse.progress.load()));
    const auto grown = inkIn(*paintKind(tube, 2.0f), 2 * 16, 2 * 96, 2 * 5, 2 * 25);
    EXPECT_NEAR(double(grown.width()), double(base.width()) * (1.0 + 0.15 * b), 2.0);
    EXPECT_NEAR(grown.centreX(), base.centreX(), 1.0);
}

TEST(KivIndexedControl, RowWithoutDrawingsShowsItsValueStringCentred)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    KiParameter record = Ki_Parameters[tubeModeId];
    record.index = 1; // Drive has no choice drawings
    auto& bare = session.place(std::make_shared<KivIndexedControl>(rig.processor->getKivParameter(tubeModeId),
                                                                   tubeModeId, record));
    session.setRaw(tubeModeId, 3.0f);
    runOut(session, bare);
    EXPECT_TRUE(bare.mControlPainter->mValueDrawing.paths.empty());
    ASSERT_FALSE(bare.mControlPainter->mValueParagraph.empty);
    const auto s = paintKind(bare, 2.0f);
    const auto ink = inkIn(*s, 2 * 16, 2 * 96, 2 * 5, 2 * 25);
    ASSERT_TRUE(ink.any());
    EXPECT_NEAR(ink.centreX() / 2.0, 56.5, 1.5);
    EXPECT_NEAR(ink.centreY() / 2.0, 15.0, 1.5);
    EXPECT_EQ(ink.maxAlpha, 255u);
    // The text is in the opaque accent: its most covered pixel has the accent's hue.
    const auto accent = accentOf(record);
    bool found = false;
    for (int y = ink.top; y <= ink.bottom && !found; ++y)
        for (int x = ink.left; x <= ink.right && !found; ++x)
            found = s->pixelAt(x, y) == (0xFF000000u | accent);
    EXPECT_TRUE(found);
}

TEST(KivIndexedControl, PicturesForReview)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    const auto folder = controlrig::pictureFolder();
    std::vector<KivIndexedControl*> controls;
    for (const std::uint32_t id : {0u, tubeModeId, 8u, 14u, tubeOnOffId, 22u})
        controls.push_back(&session.place(makeIndexed(rig, id)));
    for (const bool dark : {false, true})
    {
        for (auto* control : controls)
            control->setDisplayPrefs({KivLanguage::English, dark ? juce::KivUserPrefs::DarkMode::On
                                                                 : juce::KivUserPrefs::DarkMode::Off,
                                      true});
        session.settle();
        for (auto* control : controls)
            for (const float scale : {1.0f, 2.0f})
            {
                auto surface = controlrig::Rig::paint(*control, scale);
                const auto name = juce::String("indexed-") + juce::String(int(control->mParameterIndex)) +
                                  (dark ? "-dark" : "-light") + "-x" + juce::String(int(scale)) + ".png";
                EXPECT_TRUE(controlrig::Rig::writePng(*surface, folder.getChildFile(name))) << name;
            }
    }
}
