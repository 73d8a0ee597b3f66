// The control painter: hover marks, dimming layer, lock pattern and labels against pixels drawn by
// Cairo itself, and the value texts' colours, caret, symbols, justification and shadow.
#include "ControlRig.h"
#include "ControlTestSupport.h"

#include "platform/canvas/Drawing2D.h"
#include "platform/canvas/PixelReference.h"
#include "ui/graphics/DrawingTestSupport.h"
#include "ui/graphics/KivLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace controltest;
using DarkMode = juce::KivUserPrefs::DarkMode;

namespace
{

// These ids serve both as the id handed to TestParameter and TestControl and as the index into
// Ki_Parameters, so a control and its record must be made from the same number.
constexpr std::uint32_t driveId = 1;
constexpr std::uint32_t filterFreqLowId = 25;
constexpr std::uint32_t filterSlopeLowId = 27;

/** A kind's painter that fills its whole track rectangle white. */
struct FillPainter : KivControl::Painter
{
    using Painter::Painter;
    void skPaintControl(gfx::Canvas* canvas, const Data&) override
    {
        // The square spans 10 to 20 units from the track's top left corner. That keeps it clear of
        // the corner marks, which reach at most 6 units, and puts the pixel read at +15, +15 in
        // its middle, away from every edge.
        const auto& r = mRecord->activeArea;
        canvas->drawRect(gfx::Rect::makeXYWH(r.x + 10, r.y + 10, 10, 10), gfx::Paint(0xFFFFFFFFu));
    }
};

/** A test control with the filling painter installed, as a kind installs its own. */
struct FilledControl : TestControl
{
    FilledControl(juce::KivAudioParameter& p, std::uint32_t id, const KiParameter& record)
        : TestControl(p, id, sliderConfig(), record)
    {
        // The painter is given the address of the caller's record, so the record must outlive the
        // control; the tests declare it first. The painter goes into mPainter as well as through
        // setPainter, so state written through mPainter reaches the painter that draws.
        mPainter = std::make_shared<FillPainter>(this, 6, &record, mValue.load());
        setPainter(mPainter);
    }
};

/** One frame of a control at a scale, by the rig's paint step, the control sized as its record. */
std::unique_ptr<gfx::Surface> paintFrame(KivControl& control, float scale)
{
    // Painting is also what moves a running animation on, one step a call. Tests therefore call
    // this repeatedly to bring a fade to its end, and an extra call shifts every later frame of
    // the fade.
    const auto& b = control.mRecord.bounds;
    control.setSize(int(b.width), int(b.height));
    return controlrig::Rig::paint(control, scale);
}

/** Largest channel difference between the surface and a colour (ARGB, not premultiplied) laid over
    transparent black with the coverage Cairo gives the same strokes. */
double worstDifference(const gfx::Surface& surface, std::uint32_t argb, float scale,
                       const std::function<void(cairo_t*)>& strokes)
{
    // The reference has the surface's pixel size, while the strokes are given in the control's own
    // units and scaled here. One set of coordinates thus serves scale 1 and 2, and a line one unit
    // wide becomes two pixels wide at scale 2.
    const auto coverage = canvastest::cairoCoverage(surface.width(), surface.height(), [&](cairo_t* cr) {
        cairo_scale(cr, scale, scale);
        cairo_set_line_width(cr, 1.0);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        strokes(cr);
    });
    // Coverage is stored row by row from 0 to 255, and the surface's pixels are premultiplied, so
    // each expected channel is colour times alpha times coverage. For 0x73FFFFFF at full coverage
    // all four channels are 115. With colour 0 and no strokes the result is the surface's own
    // largest channel, so 0.0 means a blank surface.
    const double a = double(argb >> 24) / 255.0;
    double worst = 0.0;
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
        {
            const double cov = coverage[std::size_t(y) * std::size_t(surface.width()) + std::size_t(x)] / 255.0;
            const canvastest::Rgba expected{255.0 * a * cov, double((argb >> 16) & 0xFF) * a * cov,
                                            double((argb >> 8) & 0xFF) * a * cov, double(argb & 0xFF) * a * cov};
            worst = std::max(worst, canvastest::channelDistance(surface.pixelAt(x, y), expected));
        }
    return worst;
}

/** The four corner marks of a rectangle as Cairo strokes. */
void cornerMarks(cairo_t* cr, const KiRect& r)
{
    // Each row holds the three points of one mark: the end of its horizontal arm, the corner, and
    // the end of its vertical arm, or the reverse. The arms are 5 units wide and 6 high. Stroking
    // empties the path, so the marks stay separate lines.
    const double x = r.x, y = r.y, w = r.width, h = r.height;
    const double c[4][6] = {{x + 5, y, x, y, x, y + 6},
                            {x, y + h - 6, x, y + h, x + 5, y + h},
                            {x + w, y + h - 6, x + w, y + h, x + w - 5, y + h},
                            {x + w - 5, y, x + w, y, x + w, y + 6}};
    for (const auto& m : c)
    {
        cairo_move_to(cr, m[0], m[1]);
        cairo_line_to(cr, m[2], m[3]);
        cairo_line_to(cr, m[4], m[5]);
        cairo_stroke(cr);
    }
}

juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> p)
{
    // The modifiers are empty and the drag flag is false, which makes this a plain hover at a
    // point in the component's own coordinates. The mouse source comes from the JUCE desktop, so
    // JUCE must already be running.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &c, &c, now, p, now, 1, false);
}

struct KivControlPainterPixels : ::testing::Test
{
    // Members are built in order and destroyed in reverse, so JUCE is up before the document is
    // installed and still up when it is removed.
    juce::ScopedJuceInitialiser_GUI framework;
    drawingtest::ScopedEmbeddedDocument document{"{}"};
};

} // namespace

TEST_F(KivControlPainterPixels, HoverMarksFadeInOverHalfASecondAndVanishWithTheMarkersOff)
{
    for (const float scale : {1.0f, 2.0f})
        for (const bool dark : {false, true})
        {
            TestParameter drive(driveId);
            TestControl control(drive, driveId, sliderConfig());
            control.setDisplayPrefs({KivLanguage::English, dark ? DarkMode::On : DarkMode::Off, true});
            control.update(true); // the first tick: later starts animate
            auto& painter = *control.mPainter;
            const auto& record = Ki_Parameters[driveId];
            // Only red, green and blue are taken from the record; the top byte is cleared to make
            // room for the alpha of the current frame.
            const auto colour = record.colorFor(dark, 1).toARGB() & 0x00FFFFFFu;
            // The factor is about exp(-5/30), the share of the remaining distance that is left
            // after each frame. After 30 frames roughly 0.7 % would remain, which is why the end
            // has to be a jump to exactly 1.
            const float decay = painter.animations[KivControl::Painter::hoverAnimation].decay.load();
            EXPECT_NEAR(decay, 0.8465f, 1e-4f);

            control.mouseEnter(mouseAt(control, {30, 100}));
            float expected = 0.0f;
            int frames = 0;
            for (; frames < 40; ++frames)
            {
                // Progress is read before painting, because the paint advances it. From 0 the
                // opacity runs 0.1535, 0.2834 and so on; once progress has reached 1 the expected
                // value is set to 1 and that frame is the last one checked.
                const bool fading = painter.animations[KivControl::Painter::hoverAnimation].progress.load() < 1.0f;
                expected = fading ? 1.0f + decay * (expected - 1.0f) : 1.0f;
                auto surface = paintFrame(control, scale);
                // On the first frame 0.65 * 0.1535 is about 0.0998, an alpha byte of 25.
                const auto argb = ZYLRGBColor::toByte(0.65f * expected) << 24 | colour;
                ASSERT_LE(worstDifference(*surface, argb, scale, [&](cairo_t* cr) { cornerMarks(cr, record.activeArea); }),
                          1.0)
                    << "frame " << frames << " scale " << scale << " dark " << dark;
                if (!fading)
                    break;
            }
            // 500 ms of 60 Hz frames: 30 steps of 1/30, one more where single precision falls short of 1.
            EXPECT_GE(frames, 30);
            // The break skips the increment, so the count covers only the frames still fading. A
            // fade that never ended would leave 40 here and fail.
            EXPECT_LE(frames, 31);
            // 0.65 * 255 is 165.75, which rounds to 166.
            EXPECT_EQ(ZYLRGBColor::toByte(0.65f * expected), 166u);

            // Markers off: the marks are gone on the very next frame.
            control.setDisplayPrefs({KivLanguage::English, dark ? DarkMode::On : DarkMode::Off, false});
            // The pointer has not left the control, so only the changed preference can have
            // removed the marks. A single paint must come out blank, which rules out a fade.
            auto surface = paintFrame(control, scale);
            EXPECT_EQ(worstDifference(*surface, 0, scale, [](cairo_t*) {}), 0.0);
            EXPECT_FALSE(painter.mDataMover.getStaged().hover);
        }
}

TEST_F(KivControlPainterPixels, DimmingDrawsThroughALayerAndFadesTheTexts)
{
    struct Case
    {
        std::uint32_t style;
        int layers;
        std::uint32_t fill; // the kind's white square
    };
    // White under a layer at 0.4 opacity becomes 102, or 0x66, in every premultiplied channel.
    // Style 3 opens no layer although the control is dimmed, so its square stays opaque.
    for (const Case& c : {Case{0, 1, 0x66666666u}, Case{3, 0, 0xFFFFFFFFu}})
    {
        KiParameter record = Ki_Parameters[driveId];
        record.controlStyle = c.style;
        TestParameter drive(driveId);
        FilledControl control(drive, driveId, record);
        control.setDisplayPrefs({KivLanguage::English, DarkMode::Off, true});
        control.update(true);
        control.mouseEnter(mouseAt(control, {30, 100}));
        // The flag alone changes nothing in the picture: updateDim turns the flags into the dimmed
        // state, and the forced update after it carries that state into the paint data.
        control.mDimFlags[0].store(true);
        control.updateDim();
        control.update(true); // dims at once and caches the value text
        auto& painter = *control.mPainter;
        // Let the hover fade end so that the marks are at their full 166.
        for (int i = 0; i < 40; ++i)
            paintFrame(control, 1.0f);

        // The painter draws straight onto a new surface here, so the canvas's layer count belongs
        // to this one frame.
        auto surface = gfx::Surface::makeRaster(63, 284);
        painter.skPaint(surface->getCanvas());
        EXPECT_EQ(surface->getCanvas()->layersOpened(), c.layers) << c.style;
        // The first sample is the centre of the white square. The second lies on the left arm of
        // the upper left mark, where a one-unit line centred on a pixel boundary covers half of
        // each neighbour: 166 / 2 = 83. Drawn inside the 0.4 layer it would be about 33.
        const auto& a = record.activeArea;
        EXPECT_EQ(surface->pixelAt(int(a.x) + 15, int(a.y) + 15), c.fill) << c.style;
        // The marks keep their own opacity: drawn before the layer.
        EXPECT_EQ(surface->pixelAt(0, int(a.y) + 3) >> 24, 166u / 2 + 0u) << c.style;
        // The text is dimmed by its own opacity, and the value is 0.75 for both styles, with or
        // without a layer.
        const auto text = painter.mDataMover.getStaged().textData;
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->valueText.opacity, 0.75f);
    }
}

TEST_F(KivControlPainterPixels, TheLockPatternOfTheExample)
{
    // Bounds 52 x 52, track (10, 10, 32, 32): d = 6, fifteen ticks a side at 8.5 .. 43.5, corner marks
    // at c = 5.5 and 3.
    auto reference = [](cairo_t* cr) {
        const double d = 6, w = 52, h = 52;
        // Ticks stand 2.5 units apart and keep the same 2.5 from the corner squares: 8.5 - 6 at
        // one end and 46 - 43.5 at the other. Each step draws one tick on each of the four sides,
        // 6 units long from the outer edge.
        for (int i = 1; i <= 15; ++i)
        {
            const double t = 6 + 2.5 * i;
            cairo_move_to(cr, 0, t), cairo_line_to(cr, d, t), cairo_stroke(cr);
            cairo_move_to(cr, w - d, t), cairo_line_to(cr, w, t), cairo_stroke(cr);
            cairo_move_to(cr, t, 0), cairo_line_to(cr, t, d), cairo_stroke(cr);
            cairo_move_to(cr, t, h - d), cairo_line_to(cr, t, h), cairo_stroke(cr);
        }
        // Each corner gets two nested right angles, whose arms run from the outer edges and meet c
        // units in from both sides.
        for (const double c : {5.5, 3.0})
        {
            cairo_move_to(cr, c, 0), cairo_line_to(cr, c, c), cairo_line_to(cr, 0, c), cairo_stroke(cr);
            cairo_move_to(cr, w - c, 0), cairo_line_to(cr, w - c, c), cairo_line_to(cr, w, c), cairo_stroke(cr);
            cairo_move_to(cr, c, h), cairo_line_to(cr, c, h - c), cairo_line_to(cr, 0, h - c), cairo_stroke(cr);
            cairo_move_to(cr, w - c, h), cairo_line_to(cr, w - c, h - c), cairo_line_to(cr, w, h - c),
                cairo_stroke(cr);
        }
    };
    for (const auto& [pane, colour] : {std::pair{1u, 0x73FFFFFFu}, {3u, 0x73FFFFFFu}, {0u, 0x73808080u}, {4u, 0x73808080u}})
        for (const float scale : {1.0f, 2.0f})
        {
            // A fresh copy of the record is changed for each case, so Ki_Parameters stays as it
            // is. Panes 1 and 3 expect white and panes 0 and 4 mid grey, both at alpha 0x73, about
            // 0.45.
            KiParameter record = Ki_Parameters[driveId];
            record.bounds = {0, 0, 52, 52};
            record.activeArea = {10, 10, 32, 32};
            record.pane = pane;
            TestParameter drive(driveId);
            TestControl control(drive, driveId, sliderConfig(), record);
            control.setDisplayPrefs({KivLanguage::English, DarkMode::Off, false});
            // The picture is compared on the first frame after locking, so the pattern has to
            // appear at full strength at once. Hover markers are off to keep corner marks out of
            // the comparison.
            control.setLocked(true);
            auto surface = paintFrame(control, scale);
            EXPECT_LE(worstDifference(*surface, colour, scale, reference), 1.0) << pane << " at " << scale;
        }

    // Of the filter display's controls only the first of its sketch's parameters draws the pattern.
    for (std::uint32_t id = 25; id <= 31; ++id)
        EXPECT_EQ(KivControl::Painter::makeLockPattern(Ki_Parameters[id]).isEmpty(), id != filterSlopeLowId) << id;
    // The loop expects an empty pattern for every id from 25 to 31 except 27; Drive lies outside
    // that range and has a pattern of its own.
    EXPECT_FALSE(KivControl::Painter::makeLockPattern(Ki_Parameters[driveId]).isEmpty());
}

TEST_F(KivControlPainterPixels, LabelsAreBuiltAgainOnlyWhenTheirLooksChange)
{
    TestParameter drive(driveId);
    TestControl control(drive, driveId, sliderConfig());
    auto& painter = *control.mPainter;
    // The counter is a running total, so the steps depend on their order. A paint follows each
    // change before the count is read.
    paintFrame(control, 1.0f);
    EXPECT_EQ(painter.labelBuilds.load(), 1);
    control.updateParameterValue(0.9f);
    paintFrame(control, 1.0f);
    EXPECT_EQ(painter.labelBuilds.load(), 1);
    control.setDisplayPrefs({KivLanguage::English, DarkMode::On, true});
    paintFrame(control, 1.0f);
    EXPECT_EQ(painter.labelBuilds.load(), 2);
    control.setDisplayPrefs({KivLanguage::English, DarkMode::On, false});
    paintFrame(control, 1.0f);
    EXPECT_EQ(painter.labelBuilds.load(), 3);
    control.setDisplayPrefs({KivLanguage::French, DarkMode::On, false});
    // The second paint changes nothing, so the total rises by one for the language and not by two.
    paintFrame(control, 1.0f);
    paintFrame(control, 1.0f);
    EXPECT_EQ(painter.labelBuilds.load(), 4);
}

TEST_F(KivControlPainterPixels, TextColoursByClassAndStyle)
{
    struct Case
    {
        std::uint32_t controlClass, style;
        bool coloured;
    };
    // Neither number decides alone: style 6 is coloured in class 0 but white in class 6, and style
    // 1 is coloured in classes 0 and 6 but white in 13.
    const Case cases[] = {{0, 1, true},  {0, 6, true},  {0, 0, false}, {0, 10, false}, {6, 9, true},
                          {6, 1, true},  {6, 6, false}, {13, 1, false}, {12, 0, false}};
    KiParameter record = Ki_Parameters[driveId];
    for (const auto& c : cases)
        for (const auto mode : {DarkMode::Off, DarkMode::On, DarkMode::Auto})
        {
            record.controlKind = c.controlClass;
            record.controlStyle = c.style;
            // Auto is expected to give the light colour, just as Off does; only On picks the dark
            // one. With the last argument true the same colour keeps its red, green and blue and
            // loses just its alpha.
            const std::uint32_t expected =
                c.coloured ? (mode == DarkMode::On ? record.darkColor : record.color).toARGB() : 0xFFFFFFFFu;
            EXPECT_EQ(KivControl::getTextColor(record, mode, false), expected) << c.controlClass << "/" << c.style;
            EXPECT_EQ(KivControl::getTextColor(record, mode, true), expected & 0x00FFFFFFu);
        }
}

TEST_F(KivControlPainterPixels, ValueTexts)
{
    // The pointer is not used again, but holding it keeps the shared look-and-feel wrapper alive
    // while the texts are built.
    juce::SharedResourcePointer<juce::KivLookAndFeelWrapper> lookAndFeel;
    TestParameter tubeMode(3, 2.0f);
    TestControl choices(tubeMode, 3, indexedConfig());
    juce::KivTextCache cache;

    // A hidden choice at half alpha; a covered control fully transparent.
    choices.setTextCache(cache, {1, 0, 0.0f, {}, 20.0f, false});
    ASSERT_FALSE(cache.runs.empty());
    EXPECT_EQ(cache.runs[0].style.color >> 24, 128u);
    // Half alpha is 127.5, rounded to 128. Covering must bring it to 0 in the very next build,
    // with no tick or paint between.
    choices.setCoveredByModal(true);
    choices.setTextCache(cache, {1, 0, 0.0f, {}, 2.0f, false});
    EXPECT_EQ(cache.runs[0].style.color >> 24, 0u);

    // A value and its unit: the unit at 0.6 of the value's alpha, after a quarter-height space.
    TestParameter gain(11, 3.0f);
    TestControl slider(gain, 11, sliderConfig());
    slider.setTextCache(cache, {0, 0, 0.0f, {}, 3.0f, false});
    // The three runs are value, space and unit, hence index 2 for the unit: 0.6 * 255 = 153. The
    // size is asserted first because the later lines index into the runs.
    ASSERT_EQ(cache.runs.size(), 3u);
    EXPECT_EQ(cache.runs[0].style.color >> 24, 255u);
    EXPECT_EQ(cache.runs[2].style.color >> 24, 153u);
    EXPECT_EQ(cache.justification, juce::KivTextCache::Justification::Centre);
    EXPECT_FALSE(cache.hasShadow);
    // This asks for the typed form with a number but no text, which has to throw.
    EXPECT_THROW(slider.setTextCache(cache, {0, 1, 0.0f, {}, 3.0f, true}), std::runtime_error);

    // Typed text: symbols for the flat, upper case, and a caret that blinks with a period of 66
    // builds: it turns visible again every 66th build.
    slider.mCaretPhase.store(0.0f);
    // A build counts only when the caret goes from hidden to visible, and starting with wasVisible
    // true keeps the first build from counting. Two turns 66 builds apart fit into 140; a third
    // would need the first by build 8.
    std::vector<int> turnsVisible;
    bool wasVisible = true;
    for (int build = 1; build <= 140; ++build)
    {
        slider.setTextCache(cache, {0, 1, 0.0f, juce::String("bb"), {}, true});
        const bool visible = (cache.runs.back().style.color >> 24) != 0;
        if (visible && !wasVisible)
            turnsVisible.push_back(build);
        wasVisible = visible;
    }
    ASSERT_EQ(turnsVisible.size(), 2u);
    EXPECT_EQ(turnsVisible[1] - turnsVisible[0], 66);
    // The first b becomes a capital and the second the flat sign U+266D, written as its three
    // UTF-8 bytes. The caret is its own last run and stays there while hidden, with alpha 0, so
    // its text can be checked at any phase.
    EXPECT_EQ(cache.runs.front().text, std::string("B\xe2\x99\xad"));
    EXPECT_EQ(cache.runs.back().text, "|");
    EXPECT_TRUE(cache.controlFlag);

    // Justification by style and by a private-use first character.
    KiParameter styled = Ki_Parameters[11];
    styled.controlStyle = 6;
    TestControl right(gain, 11, sliderConfig(), styled);
    right.setTextCache(cache, {1, 0, 0.0f, {}, 3.0f, false});
    EXPECT_EQ(cache.justification, juce::KivTextCache::Justification::Right);
    // The typed character is U+E001, from the private-use area. Style 6 wins over it and stays
    // right-aligned, while the slider with the unchanged record switches to the symbol
    // justification.
    right.setTextCache(cache, {0, 1, 0.0f, juce::String::fromUTF8("\xee\x80\x81"), {}, true});
    EXPECT_EQ(cache.justification, juce::KivTextCache::Justification::Right);
    slider.setTextCache(cache, {0, 1, 0.0f, juce::String::fromUTF8("\xee\x80\x81"), {}, true});
    EXPECT_EQ(cache.justification, juce::KivTextCache::Justification::Symbol);

    // Styles 3 and 5 carry the text shadow, black at 0x2B.
    for (const std::uint32_t style : {3u, 5u})
    {
        KiParameter shadowed = Ki_Parameters[11];
        shadowed.controlStyle = style;
        TestControl control(gain, 11, sliderConfig(), shadowed);
        control.setTextCache(cache, {0, 0, 0.0f, {}, 3.0f, false});
        EXPECT_TRUE(cache.hasShadow);
        EXPECT_EQ(cache.shadow.color, 0x2B000000u);
        // A separate cache is used so that the shadow set by the build before cannot carry over
        // into this check.
        juce::KivTextCache unitOnly;
        control.setTextCache(unitOnly, {2, 0, 0.0f, {}, 3.0f, false});
        EXPECT_FALSE(unitOnly.hasShadow);
    }
}

TEST(KivControlPainter, PicturesForReview)
{
    // Drive and Filter Freq Low hovered, then dimmed and locked, with their label drawings, at scale
    // 1 and 2, light and dark: build/test-pictures/control-<id>-<look>-<mode>-x<scale>.png.
    juce::ScopedJuceInitialiser_GUI framework;
    juce::SharedResourcePointer<juce::KivLookAndFeelWrapper> lookAndFeel;
    const auto folder = controlrig::pictureFolder();
    for (const std::uint32_t id : {driveId, filterFreqLowId, filterSlopeLowId})
        for (const bool dark : {false, true})
            for (const bool dimmedAndLocked : {false, true})
                for (const float scale : {1.0f, 2.0f})
                {
                    TestParameter parameter(id);
                    TestControl control(parameter, id, sliderConfig());
                    control.setDisplayPrefs({KivLanguage::English, dark ? DarkMode::On : DarkMode::Off, true});
                    control.update(true);
                    // The hover flag is written straight into the paint data, without a mouse
                    // event.
                    control.mPainter->mDataMover.write()->hover = true;
                    if (dimmedAndLocked)
                    {
                        control.mDimFlags[0].store(true);
                        control.updateDim();
                        control.setLocked(true);
                        // The second forced tick makes the dimming jump to its end, so the single
                        // paint below shows it complete.
                        control.update(true);
                    }
                    const auto& b = control.mRecord.bounds;
                    control.setSize(int(b.width), int(b.height));
                    auto surface = controlrig::Rig::paint(control, scale);
                    // Over the pane colour of the appearance, as the editor shows it.
                    auto backdrop = gfx::Surface::makeRaster(surface->width(), surface->height());
                    // The painted surface is transparent where the control draws nothing, so it is
                    // laid over an opaque backdrop before saving.
                    backdrop->getCanvas()->clear(dark ? 0xFF1A1A1Au : 0xFFF7F7F7u);
                    backdrop->getCanvas()->drawImage(*surface->makeImageSnapshot(), 0, 0);
                    // Drive, hovered, light, at scale 1 becomes control-1-hover-light-x1.png.
                    // Three ids in eight combinations give 24 pictures, and the test fails only if
                    // one cannot be written.
                    const auto name = "control-" + std::to_string(id) + (dimmedAndLocked ? "-dimmed-locked" : "-hover") +
                                      (dark ? "-dark" : "-light") + "-x" + std::to_string(int(scale)) + ".png";
                    EXPECT_TRUE(controlrig::Rig::writePng(*backdrop, folder.getChildFile(name))) << name;
                }
}
