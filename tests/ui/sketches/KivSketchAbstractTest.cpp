// The sketch set driven frame by frame as the editor's render frame drives it, on the OpenGL context of a
// test window (Xvfb, Mesa), with fixture sketches: composition order and pixels, the first frame, the
// value animation, slow layers, canvas sizes and scales, culling, metering, dark mode, failures, and
// allocation in a frame with meter records flowing.
#include "SketchTestSupport.h"
#include "core/support/AllocationCounter.h"
#include "support/ExpectNoAllocation.h"
#include "ui/graphics/GLTestSupport.h"

#include "core/parameters/ParameterLaws.h"
#include "dsp/engine/ZYL0717DSP.h"
#include "ui/editor/KivOpenGLFramebuffer.h"
#include "ui/graphics/KivRenderer.h"
#include "ui/sketches/KivSketchAbstract.h"
#include "ui/sketches/KivSketchPublic.h"
#include "ui/sketches/SkiaCanvasWithBackingTexture.h"
#include "ui/sketches/ZYL0717KivSketch.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <stdexcept>

using namespace juce::gl;
using gltest::GLTestWindow;

namespace
{
// At scale 1 the window holds one pixel for each unit of the 826 x 428 layout that the sets are
// built with, so the tests can read pixels at layout coordinates.
constexpr int windowWidth = 826;
constexpr int windowHeight = 428;

// Time in nanoseconds for the slow-layer test. Fill::updateSkiaBackground moves it forward by
// costNs and nothing sets it back, so differences between two readings matter, not its value.
std::int64_t fakeNow = 0;
std::int64_t fakeClock() noexcept
{
    return fakeNow;
}

/** Fills its row's rectangle with one colour; counts what the set calls; can throw, take time on the
    fake clock, draw directly with OpenGL, or mark itself dirty every frame as the meters do. */
struct Fill : ZYLSketch
{
    // The layer is assigned in the body because it is a member of the base class, which an
    // initialiser list cannot name. It has to be set before the sketch is added, since the set
    // sorts by it.
    Fill(std::int32_t id, std::int32_t layerIn, gfx::Color colourIn) : ZYLSketch(id), colour(colourIn)
    {
        layer = layerIn;
    }
    void prepareForDrawing(float) override
    {
        ++prepares;
        // Marking itself dirty here, ahead of the texture pass of the same frame, makes the layer
        // ask for a redraw in each frame in which it is prepared.
        if (dirtyEveryFrame)
            markDirty();
    }
    void updateSkiaBackground(gfx::Canvas* canvas) override
    {
        // Counted before the throw, so a drawing that fails still counts as one attempt; the
        // failure test relies on this when it expects exactly one draw.
        ++draws;
        if (throws)
            throw std::runtime_error("drawing failed");
        fakeNow += costNs;
        // The rectangle starts at 0, 0 and not at the row's position, so it relies on the canvas
        // arriving already translated to the sketch's corner.
        canvas->drawRect(gfx::Rect::makeWH(row->bounds.width, row->bounds.height), gfx::Paint(colour));
    }
    void draw(juce::KivOpenGLContext* context) override
    {
        // Counted and recorded even when directColour is left at zero, so a test can observe the
        // direct pass through sketches that paint nothing in it.
        ++directDraws;
        lastRect = context->sketchRect;
        if (directColour[3] > 0.0f)
        {
            // The left half of the sketch, in pixels of a scale-1 target counted up from the bottom.
            glEnable(GL_SCISSOR_TEST);
            // The width is halved and truncated: row 0 is 63 wide, so 31 columns are cleared, 0 to
            // 30. A test can then compare x = 10 inside the cleared part with x = 50 outside it.
            glScissor(GLint(lastRect.getX()), GLint(lastRect.getY()), GLsizei(lastRect.getWidth() / 2),
                      GLsizei(lastRect.getHeight()));
            glClearColor(directColour[0], directColour[1], directColour[2], directColour[3]);
            // A clear ignores blending and replaces what is there, so nothing of the layers
            // beneath shows through. It does obey the scissor, which is why the scissor is turned
            // off again afterwards: left on, it would clip later clears and drawing too.
            glClear(GL_COLOR_BUFFER_BIT);
            glDisable(GL_SCISSOR_TEST);
        }
    }
    void reset() override
    {
        ++resets;
        // Keeps the flag as it stood when reset was called, which lets a test prove that the reset
        // comes before the set changes the flag.
        enabledAtReset = enabled;
    }
    void setDarkMode(bool dark) override
    {
        ZYLSketch::setDarkMode(dark);
        ++darkCalls;
    }

    gfx::Color colour;
    bool throws = false;
    bool dirtyEveryFrame = false;
    std::int64_t costNs = 0;
    std::array<float, 4> directColour{};
    int prepares = 0, draws = 0, directDraws = 0, resets = 0, darkCalls = 0;
    bool enabledAtReset = true;
    juce::Rectangle<float> lastRect;
};

/** A host and a set (the base one, or the product's) on a test window's context, and one frame of
    the editor's render callback as it drives the set. */
struct SetRig
{
    // The layout starts as changed so that the first frame makes the canvases; while the layout is
    // unchanged none are made.
    explicit SetRig(GLTestWindow& w) : window(w) { host.layoutChanged.store(true); }
    // Both releases go through window.run because OpenGL names have to be deleted with their
    // context current. The set may still be null if a test ended early. The set object itself goes
    // after this body, and before the host, which is declared ahead of it.
    ~SetRig()
    {
        if (set != nullptr)
            window.run([&] { set->releaseResources(); });
        window.run([&] { releaseFramebuffer(); });
    }

    // Has to be called before add, which uses the set without checking it. The null argument means
    // that this set gets no meter channel, and the reference returned is good until the set is
    // replaced.
    KivSketchAbstract& base()
    {
        set = std::make_unique<KivSketchAbstract>(ZYLSketch::VisualParams{826, 428, false},
                                                  ZYLSketch::defaultAudioParams(), nullptr);
        set->setEnablement(true);
        return *set;
    }
    // The sketch is shared between the set and the test, so the test can change its switches and
    // read its counters between frames. The order of calls matters: sketches of equal layer are
    // composited in the order they were added.
    std::shared_ptr<Fill> add(std::int32_t id, std::int32_t layer, gfx::Color colour)
    {
        auto sketch = std::make_shared<Fill>(id, layer, colour);
        set->addSketch(sketch);
        return sketch;
    }

    /** Render thread: a single-sample offscreen target the size of the page strip. */
    void makeFramebuffer()
    {
        glGenFramebuffers(1, &advanced.framebuffer);
        glGenTextures(1, &advanced.texture);
        glBindTexture(GL_TEXTURE_2D, advanced.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1600, windowHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, advanced.framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, advanced.texture, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        advanced.width = 1600;
        advanced.height = windowHeight;
    }
    // Each name is checked, so this does nothing when no target was made. Resetting the structure
    // afterwards keeps a second call from deleting the same names and stops later frames from
    // drawing into the deleted target.
    void releaseFramebuffer()
    {
        if (advanced.framebuffer != 0)
            glDeleteFramebuffers(1, &advanced.framebuffer);
        if (advanced.texture != 0)
            glDeleteTextures(1, &advanced.texture);
        advanced = {};
    }

    /** Render thread: one whole frame of the set, the advanced target first when there is one. */
    void frameOnRenderThread()
    {
        auto& context = window.context;
        // Changes posted on the host are taken over before the frame is prepared, so a value or
        // flag stored by a test already counts in the very next frame.
        set->applyPendingChanges(host);
        set->prepareFrame(context, host);
        if (advanced.framebuffer != 0)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, advanced.framebuffer);
            glViewport(0, 0, advanced.width, advanced.height);
            gltest::clearTarget();
            // The two layer ranges, INT_MIN to 0 and 1 to INT_MAX, meet without a gap or overlap,
            // so each layer number falls in one texture pass. Layers up to 0 lie beneath the
            // direct drawing and layers from 1 lie over it.
            set->drawImageUpToLayer(context, &advanced, INT_MIN, 0);
            set->drawSketches(context, true);
            set->drawImageUpToLayer(context, &advanced, 1, INT_MAX);
        }
        // Back to the window's own framebuffer, with its own viewport, since the advanced target
        // is wider. It stays bound after the frame, and the pixel reads that follow depend on
        // that.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, window.width, window.height);
        gltest::clearTarget();
        set->drawImageUpToLayer(context, nullptr, INT_MIN, 0);
        set->drawSketches(context, false);
        set->drawImageUpToLayer(context, nullptr, 1, INT_MAX);
        // Ends the frame once, after both targets, so the animation moves one step per frame
        // however many targets were drawn.
        set->endFrame();
    }
    void frame() { window.run([&] { frameOnRenderThread(); }); }
    /** A frame, then the window's pixel at x, y (counted down from the top). */
    std::uint32_t frameAndRead(int x, int y)
    {
        std::uint32_t pixel = 0;
        // The pixel is read in the same run as the frame, with the frame's target still bound. The
        // window's height is passed because OpenGL counts rows from the bottom while y counts from
        // the top.
        window.run(
            [&]
            {
                frameOnRenderThread();
                pixel = GLTestWindow::readPixels(x, y, 1, 1, window.height).front();
            });
        return pixel;
    }

    GLTestWindow& window;
    KivSketchPublic host{false};
    std::unique_ptr<KivSketchAbstract> set;
    juce::KivOpenGLFramebuffer advanced;
};

/** Premultiplied source-over of 8-bit ARGB words, in floating point. */
std::uint32_t over(std::uint32_t src, std::uint32_t dst)
{
    const double a = double(src >> 24) / 255.0;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const double s = double((src >> shift) & 0xFF);
        const double d = double((dst >> shift) & 0xFF);
        out |= std::uint32_t(std::lround(s + d * (1.0 - a))) << shift;
    }
    return out;
}

/** A straight ARGB colour premultiplied, as the layer stores it. */
std::uint32_t premultiplied(gfx::Color c)
{
    const double a = double(c >> 24) / 255.0;
    std::uint32_t out = c & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= std::uint32_t(std::lround(double((c >> shift) & 0xFF) * a)) << shift;
    return out;
}

// Reads whichever framebuffer is bound for reading, so it has to be called inside window.run with
// the window's framebuffer bound.
std::uint32_t pixelAt(GLTestWindow& window, int x, int y)
{
    return GLTestWindow::readPixels(x, y, 1, 1, window.height).front();
}

// Counts deliveries instead of keeping a flag, so that a signal sent twice is told apart from one
// sent once.
struct FinishedCounter : KivSignals::Trackable
{
    void finished() { ++count; }
    int count = 0;
};
} // namespace

// Expands to several statements, the first of which declares the window, so it belongs at the top
// level of a test body and not under an unbraced if. Both scales are set to 1 to make layout units
// equal pixels whatever the display's scale is.
#define SET_WINDOW(window)                                                                                   \
    QUANDREL_GL_WINDOW(window, windowWidth, windowHeight);                                                  \
    window.context.renderingScale.store(1.0);                                                                \
    window.context.scaleFactor.store(1.0f)

// The colours are mostly half transparent so that a wrong order gives a different pixel. The
// sketches are added out of layer order on purpose: upper comes first but has layer 1, and second
// comes fourth but has layer -5.
TEST(KivSketchAbstractTest, LayersCompositeInOrderAroundTheDirectDrawingAndPanesGoToTheirTargets)
{
    SET_WINDOW(window);
    SetRig rig(window);
    auto& set = rig.base();
    // Row 0 is {0, 0, 63, 284}; row 8 lies on the advanced pane's first page.
    auto upper = rig.add(0, 1, 0x802060F0u);
    auto first = rig.add(0, 0, 0x80FF0000u);
    auto direct = rig.add(0, 0, 0);
    direct->usesSkiaLayer = false;
    direct->directColour = {0.0f, 1.0f, 0.0f, 1.0f};
    auto second = rig.add(0, -5, 0x6600FF00u);
    auto third = rig.add(0, 0, 0x40FFFF00u);
    auto advanced = rig.add(8, 0, 0xFF0000FFu);
    ASSERT_EQ(set.sketches.front(), second);
    ASSERT_EQ(set.sketches.back(), upper) << "stably sorted: equal layers keep the order they were added in";
    rig.host.advancedPaneOpen.store(true);
    rig.host.advancedPaneOpenChanged.store(true);
    // An offset of zero leaves row 8 at its own place, {466, 334, 360, 40}, which contains the
    // pixel 600, 350 that is read below.
    rig.set->advancedPaneOffset.store(466.0f - 466.0f);
    window.run([&] { rig.makeFramebuffer(); });

    std::uint32_t left = 0, right = 0, advancedPixel = 0, mainAtAdvanced = 0;
    // The window's three pixels are read first, while framebuffer 0 is bound. The same position is
    // then read from the advanced target, and the binding is put back so that later reads see the
    // window again.
    const auto read = [&]
    {
        rig.frameOnRenderThread();
        left = pixelAt(window, 10, 100);
        right = pixelAt(window, 50, 100);
        mainAtAdvanced = pixelAt(window, 600, 350);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, rig.advanced.framebuffer);
        advancedPixel = GLTestWindow::readPixels(600, 350, 1, 1, rig.advanced.height).front();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    };
    window.run(read);
    // Composited from the bottom up, starting from the cleared target. The steps are 0x66006600,
    // then 0xB3803300 with first, 0xC6A06600 with third and 0xE3606378 with upper. The direct
    // sketch is left out because the first frame has no direct pass.
    std::uint32_t layers = 0;
    for (const auto c : {second->colour, first->colour, third->colour, upper->colour})
        layers = over(premultiplied(c), layers);
    EXPECT_EQ(direct->directDraws, 0) << "no direct pass in the first frame";
    // A distance of 2 leaves room for rounding, which happens at each blend of 8-bit channels and
    // need not match the floating-point steps here.
    EXPECT_LE(gltest::channelDistance(left, layers), 2) << std::hex << left << " " << layers;
    EXPECT_LE(gltest::channelDistance(right, layers), 2);
    EXPECT_EQ(advancedPixel, 0xFF0000FFu) << "the pane-4 sketch in the advanced target";
    EXPECT_EQ(mainAtAdvanced, 0u) << "and not in the window";

    window.run(read);
    EXPECT_EQ(direct->directDraws, 1);
    // The rectangle counts up from the bottom: row 0 reaches from 0 down to 284 in a window 428
    // high, so its lower edge is at 428 - 284 = 144.
    EXPECT_EQ(direct->lastRect, juce::Rectangle<float>(0.0f, 428.0f - 284.0f, 63.0f, 284.0f));
    // The clear replaced the three layers beneath, leaving upper over opaque green, 0xFF10AF78.
    // The right pixel lies outside the cleared half and keeps the colour of the first frame.
    EXPECT_LE(gltest::channelDistance(left, over(premultiplied(upper->colour), 0xFF00FF00u)), 2)
        << "layers up to 0 under the direct drawing, 1 and above over it";
    EXPECT_LE(gltest::channelDistance(right, layers), 2);
    EXPECT_EQ(advanced->directDraws, 1) << "in the advanced direct pass";
}

TEST(KivSketchAbstractTest, FirstFrameFillsTheValuesThenChangesAnimateOverSixFrames)
{
    SET_WINDOW(window);
    SetRig rig(window);
    auto& set = rig.base();
    FinishedCounter counter;
    set.animationFinished.connectWithArgs(&FinishedCounter::finished, &counter);
    for (std::size_t i = 0; i < 57; ++i)
        rig.host.values[i].store(0.25f);
    // Parameter 31 starts at 0 so that the later change to 0.5 has a distance to travel; the
    // others stay at 0.25 and show that they are left alone.
    rig.host.values[31].store(0.0f);
    rig.host.valuesChanged.store(true);
    rig.frame();
    EXPECT_EQ(set.displayedNormalised[31], 0.0f);
    EXPECT_EQ(set.targetRaw[13], ZYL0717PercentageToParameterFloatValue(13, 0.25f));
    EXPECT_EQ(set.displayedRaw[13], set.targetRaw[13]);
    EXPECT_TRUE(set.targetChanged[5] && set.displayedChanged[5]) << "every flag set in the first frame";
    EXPECT_FALSE(set.nextChangeJumps);
    // Lets whatever the first frame started come to rest. The counter is then cleared, so a signal
    // sent during these frames does not count towards the change under test.
    for (int i = 0; i < 8; ++i)
        rig.frame();
    EXPECT_FALSE(set.animating.load());
    counter.count = 0;

    rig.host.values[31].store(0.5f);
    rig.host.valuesChanged.store(true);
    // Each frame leaves about 0.4346 of the remaining distance: 0.5 * 0.4346 = 0.2173 gives
    // 0.2827, and 0.2173 * 0.4346 = 0.0944 gives 0.4056. After six frames about 0.0034 is left.
    const float shown[] = {0.2827f, 0.4056f, 0.4590f, 0.4822f, 0.4922f, 0.4966f};
    for (const float value : shown)
    {
        rig.frame();
        EXPECT_NEAR(set.displayedNormalised[31], value, 1e-4f);
        // The raw value is worked out from the displayed normalised value in each frame and not
        // animated by itself, so the two cannot drift apart on the way.
        EXPECT_FLOAT_EQ(set.displayedRaw[31], ZYL0717PercentageToRawParameterFloatValue(31, set.displayedNormalised[31]))
            << "raw law";
        EXPECT_TRUE(set.displayedChanged[31]);
        EXPECT_FALSE(set.displayedChanged[30]);
    }
    // The two flags differ in meaning: the target arrived six frames ago and its flag has dropped,
    // while the displayed value was still moving.
    EXPECT_TRUE(set.targetChanged[31] == false);
    rig.frame();
    EXPECT_EQ(set.displayedNormalised[31], 0.5f) << "exactly on the target in the seventh frame";
    EXPECT_EQ(set.displayedRaw[31], 1.0f) << "snapped at rest";
    // The value reaches its target one frame before the signal goes out. The two frames at the end
    // show that a set at rest does not repeat the signal.
    EXPECT_EQ(counter.count, 0);
    rig.frame();
    EXPECT_EQ(counter.count, 1) << "the finished signal the frame after";
    rig.frame();
    rig.frame();
    EXPECT_EQ(counter.count, 1);
}

TEST(KivSketchAbstractTest, ASlowLayerIsRedrawnAboutEverySecondFrameAndItsOldTextureShown)
{
    SET_WINDOW(window);
    SetRig rig(window);
    rig.base();
    auto slow = rig.add(0, 0, 0xFFFF0000u);
    // The layer asks for a redraw in each frame, so a frame without one is skipped because of the
    // drawing's cost, here 10 ms, and not because nothing changed.
    slow->dirtyEveryFrame = true;
    slow->costNs = 10'000'000;
    // The clock is a static hook shared by all canvases, so it has to be put back after the loop;
    // otherwise later tests would measure drawing with a clock that stands still.
    SkiaCanvasWithBackingTexture::clock = &fakeClock;
    std::vector<int> redrawn;
    std::vector<float> smoothed;
    for (int frame = 1; frame <= 26; ++frame)
    {
        // Comparing the count before and after the frame tells a real redraw from a frame that
        // shows the old texture again.
        const int before = slow->draws;
        const auto pixel = rig.frameAndRead(30, 100);
        if (slow->draws != before)
            redrawn.push_back(frame);
        smoothed.push_back(slow->smoothedDrawTime);
        if (frame == 3)
        {
            EXPECT_EQ(pixel, 0xFFFF0000u) << "the old texture is composited meanwhile";
        }
    }
    SkiaCanvasWithBackingTexture::clock = &SkiaCanvasWithBackingTexture::steadyNanoseconds;
    // Each frame moves the average by 0.2644 of the way towards that frame's cost, which is 10 ms
    // when drawn and 0 when skipped: 2.644, then 2.644 + 0.2644 * 7.356 = 4.588, then 4.588 *
    // 0.7356 = 3.375 for the skipped third frame.
    EXPECT_NEAR(smoothed[0], 2.644f, 0.001f);
    EXPECT_NEAR(smoothed[1], 4.588f, 0.001f);
    EXPECT_NEAR(smoothed[2], 3.375f, 0.001f);
    EXPECT_NEAR(smoothed[3], 5.127f, 0.001f);
    // After a skipped frame the average ends a little higher each time: 3.38, 3.77, 3.99, 4.10,
    // 4.16. Each of these still lets the next frame draw. After frame 13 it is 4.20, too high, so
    // frame 14 is skipped as well and the redraw moves to 15. The same happens again between 23
    // and 26.
    const std::vector<int> expected{1, 2, 4, 6, 8, 10, 12, 15, 17, 19, 21, 23, 26};
    EXPECT_EQ(redrawn, expected);
}

TEST(KivSketchAbstractTest, CanvasesFollowTheScaleAndTheAdvancedStripCullsAtItsEdges)
{
    SET_WINDOW(window);
    SetRig rig(window);
    auto& set = rig.base();
    auto sidebar = rig.add(4, 0, 0xFFFFFFFFu);
    auto main = rig.add(0, 0, 0xFFFFFFFFu);
    auto advanced = rig.add(8, 0, 0xFFFFFFFFu);
    window.context.scaleFactor.store(1.25f);
    rig.frame();
    ASSERT_NE(sidebar->canvas, nullptr);
    const auto& canvas = *sidebar->canvas;
    ASSERT_TRUE(canvas.isValid());
    // The left edge falls at 411 * 1.25 = 513.75. The canvas starts at the whole pixel 513 and
    // keeps the 0.75 as a translation, so 0.75 + 48 * 1.25 = 60.75 pixels are needed, rounded up
    // to 61. Vertically there is no fraction to carry.
    EXPECT_EQ(canvas.texture->width, 61);
    EXPECT_EQ(canvas.texture->height, 48);
    EXPECT_EQ(canvas.x, 513.0f);
    EXPECT_EQ(canvas.y, 85.0f);
    const auto m = canvas.surface->getCanvas()->getTotalMatrix();
    EXPECT_FLOAT_EQ(m.transX, 0.75f);
    EXPECT_FLOAT_EQ(m.transY, 0.0f);
    EXPECT_FLOAT_EQ(m.scaleX, 1.25f);
    EXPECT_EQ(advanced->canvas, nullptr) << "the pane is closed";

    // Kept for comparison only; the texture may be gone after the next frame, so the pointer must
    // not be followed.
    const auto* before = main->canvas->texture.get();
    window.context.scaleFactor.store(2.0f);
    rig.host.layoutChanged.store(true);
    rig.frame();
    EXPECT_NE(main->canvas->texture.get(), before);
    // At scale 2 the edges fall on whole pixels, so no extra column is needed: 63 * 2 = 126 and 48
    // * 2 = 96.
    EXPECT_EQ(main->canvas->texture->width, 126);
    EXPECT_EQ(sidebar->canvas->texture->width, 96);
    EXPECT_EQ(set.scale, 2.0f);

    rig.host.advancedPaneOpen.store(true);
    rig.host.advancedPaneOpenChanged.store(true);
    // Row 8 is 360 wide and spans 466 to 826. At -360 its right edge just touches 466 and at 360
    // its left edge just touches 826, so nothing shows. One unit less leaves a strip one unit
    // wide, which is enough for the sketch to be listed.
    const struct
    {
        float offset;
        bool listed;
    } offsets[] = {{-360.0f, false}, {-359.0f, true}, {359.0f, true}, {360.0f, false}};
    for (const auto& o : offsets)
    {
        set.advancedPaneOffset.store(o.offset);
        rig.frame();
        const bool listed = std::find(set.drawList.begin(), set.drawList.end(), advanced) != set.drawList.end();
        EXPECT_EQ(listed, o.listed) << o.offset;
    }
}

TEST(KivSketchAbstractTest, MeteringDarkModeAndFailures)
{
    SET_WINDOW(window);
    SetRig rig(window);
    auto& set = rig.base();
    // Added before the others in the same layer, so its exception comes first and the sketches
    // after it prove that the frame carried on.
    auto failing = rig.add(1, 0, 0xFF0000FFu);   // row 1 shows metered audio, and its drawing throws
    failing->throws = true;
    auto metered = rig.add(0, 0, 0xFFFF0000u);   // so does row 0
    auto lettering = rig.add(3, 0, 0xFF00FF00u); // row 3 does not
    auto sidebar = rig.add(4, 0, 0xFFFFFFFFu);

    // publish stores the value together with its changed flag; the next frame takes it over in
    // applyPendingChanges.
    KivSketchPublic::publish(rig.host.metering, rig.host.meteringChanged, false);
    rig.frame();
    EXPECT_EQ(rig.frameAndRead(30, 300), 0xFF00FF00u) << "the lettering's row covers row 0's";
    // Two frames have run by now, the plain one and the one that was read. Preparation goes on
    // while metering is off, and only the drawing is held back.
    EXPECT_EQ(metered->prepares, 2) << "prepared";
    EXPECT_EQ(metered->draws, 0) << "but not drawn";
    EXPECT_EQ(metered->directDraws, 0);
    EXPECT_GT(lettering->draws, 0);
    EXPECT_EQ(failing->draws, 0) << "row 1 is metered too";

    KivSketchPublic::publish(rig.host.metering, rig.host.meteringChanged, true);
    const auto pixel = rig.frameAndRead(30, 300);
    EXPECT_EQ(metered->resets, 1);
    EXPECT_FALSE(metered->enabledAtReset) << "reset before the flag is set";
    // The reset reaches sketches that show no metered audio as well, once for the change.
    EXPECT_EQ(lettering->resets, 1);
    EXPECT_EQ(pixel, 0xFF00FF00u) << "the frame went on past the failing sketch";
    EXPECT_EQ(metered->draws, 1);
    EXPECT_EQ(set.failedIds, std::set<std::int32_t>{1});
    // Taken after the frame that failed, so any later preparation would show as a difference.
    const int prepared = failing->prepares;
    rig.frame();
    EXPECT_EQ(failing->prepares, prepared) << "a failed sketch is neither prepared nor drawn again";
    EXPECT_EQ(failing->draws, 1);

    KivSketchPublic::publish(rig.host.darkState, rig.host.darkStateChanged, 1);
    rig.frame();
    EXPECT_TRUE(metered->darkMode);
    EXPECT_TRUE(lettering->darkMode);
    EXPECT_EQ(sidebar->darkCalls, 0) << "the sidebar keeps its light colours";
    KivSketchPublic::publish(rig.host.darkState, rig.host.darkStateChanged, 2);
    // State 2 follows state 1 directly, so the sketch has to be switched back from dark and not
    // merely left as it was.
    rig.frame();
    EXPECT_FALSE(metered->darkMode) << "only On is dark";
}

TEST(KivSketchAbstractTest, AScaleOrPixelsThatCannotBeHadLeaveOnlyThatFramesSketchUndrawn)
{
    SET_WINDOW(window);
    SetRig rig(window);
    rig.base();
    auto sketch = rig.add(0, 0, 0xFFFF0000u);
    sketch->dirtyEveryFrame = true;
    // Zero, infinity and NaN each give no usable canvas size. The pixel has to read 0, the cleared
    // target, which also shows that a texture from an earlier scale is not composited in its
    // place.
    for (const float bad : {0.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    {
        window.context.scaleFactor.store(bad);
        rig.host.layoutChanged.store(true);
        EXPECT_EQ(rig.frameAndRead(30, 100), 0u) << bad;
        EXPECT_FALSE(sketch->canvas != nullptr && sketch->canvas->isValid()) << bad;
    }
    window.context.scaleFactor.store(1.0f);
    rig.host.layoutChanged.store(true);
    EXPECT_EQ(rig.frameAndRead(30, 100), 0xFFFF0000u) << "drawn again once the scale is usable";

    // The hook is static, so it is put back straight after the one frame that should fail. The new
    // scale forces a new canvas, whose request for pixels is then refused.
    SkiaCanvasWithBackingTexture::allocatePixels = [](ZYLArray<char>&, std::size_t) noexcept { return false; };
    window.context.scaleFactor.store(2.0f);
    rig.host.layoutChanged.store(true);
    EXPECT_EQ(rig.frameAndRead(30, 100), 0u);
    SkiaCanvasWithBackingTexture::allocatePixels = &SkiaCanvasWithBackingTexture::allocateAligned;
    EXPECT_FALSE(sketch->canvas->isValid());
    // No layout change is posted before this frame, so the set has to try again by itself. At
    // scale 2 the pixel 60, 200 is the same point of the sketch as 30, 100 before.
    EXPECT_EQ(rig.frameAndRead(60, 200), 0xFFFF0000u) << "made at the next frame";

    int maxTexture = 0;
    // The limit is asked for on the render thread because the query needs the context.
    window.run([&] { maxTexture = rig.set->renderer->getMaxTextureSize(); });
    // Row 0 becomes 284 / 200 = 1.42 times the limit in height but only 63 / 200 = 0.315 times in
    // width, so one side that is too long is enough to refuse the canvas.
    window.context.scaleFactor.store(float(maxTexture) / 200.0f);
    rig.host.layoutChanged.store(true);
    rig.frame();
    EXPECT_FALSE(sketch->canvas->isValid()) << "284 units over the largest texture";
}

TEST(KivSketchAbstractTest, AFrameWithMeterRecordsFlowingAllocatesNothing)
{
    SET_WINDOW(window);
    // Without an active counter the count would stay at zero and the test would pass without
    // proving anything, so it stops here.
    ASSERT_TRUE(quandrel::test::AllocationCounter::isActive());
    // The channel is shared: the test writes records into it and the set's meters take them out
    // when it is drained.
    auto channel = std::make_shared<MeterMessaging>(unsigned(ZYL0717DSP::NumMeterIds));
    const ZYLSketch::AudioParams audio{512, 512, 48000.0, 48000.0, 2, 2, 0};
    SetRig rig(window);
    window.run([&] { rig.set = std::make_unique<ZYL0717KivSketch>(ZYLSketch::VisualParams{826, 428, false}, audio, channel); });
    KivSketchPublic::publish(rig.host.metering, rig.host.meteringChanged, true);
    const auto block = sketchtest::sineBlock(2, 512, 0.5f, 1000.0, 48000.0, 0);
    const auto send = [&]
    {
        for (const int id : {int(ZYL0717DSP::InputMeter), int(ZYL0717DSP::OutputMeter), int(ZYL0717DSP::VUMeter),
                             int(ZYL0717DSP::OptoReductionMeter)})
            sketchtest::sendFromWriter(*channel, id, {&block, &block}, 512);
    };
    // Runs a few frames with records first, so that what is made once, such as canvases and the
    // first fill of the values, is in place before anything is counted.
    for (int i = 0; i < 4; ++i)
    {
        send();
        window.run([&] { channel->DrainToSinks(); rig.frameOnRenderThread(); });
    }
    // Every value changes but the lettering's nine: its outline travels as text through the framework's
    // path parser when they change, which allocates by design.
    for (std::size_t i = 0; i < 57; ++i)
        if (i != 0 && i != 1 && i != 2 && i != 7 && i != 13 && i != 16 && i != 17 && i != 18 && i != 45)
            rig.host.values[i].store(0.5f);
    rig.host.valuesChanged.store(true);
    // Sent after the warm-up so that fresh records are waiting when the measured frame drains the
    // channel, and sent outside the counted part so that the writer's own work is not included.
    send();
    window.run(
        [&]
        {
            // The whole frame the set runs: drain into the meters, pending changes, values and their
            // animation, preparation, both texture passes (the meters redraw their layers: new
            // records) around the direct pass, and the animation step. Inside the texture passes the
            // 2D layer's rasteriser (Cairo, pixman) and the OpenGL driver allocate with the C
            // allocator on their own; everything of ours, there too, allocates nothing.
            long cAllocations = 0;
            // Adds up the C allocations of the wrapped steps alone. The two texture passes below
            // are called without it, so what the rasteriser and the driver allocate there is not
            // counted.
            const auto countingC = [&](auto&& step)
            {
                const long before = cAllocationCount();
                step();
                cAllocations += cAllocationCount() - before;
            };
            // Stays alive across the whole frame, texture passes included, so this count is the
            // wider of the two.
            quandrel::test::AllocationCounter counter;
            countingC([&] {
                channel->DrainToSinks();
                rig.set->applyPendingChanges(rig.host);
                rig.set->prepareFrame(window.context, rig.host);
            });
            rig.set->drawImageUpToLayer(window.context, nullptr, INT_MIN, 0);
            countingC([&] { rig.set->drawSketches(window.context, false); });
            rig.set->drawImageUpToLayer(window.context, nullptr, 1, INT_MAX);
            countingC([&] { rig.set->endFrame(); });
            EXPECT_EQ(counter.allocations(), 0u) << "a frame of the set, texture passes included";
            if (QUANDREL_C_ALLOCATION_COUNTING != 0)
            {
                EXPECT_EQ(cAllocations, 0) << "a frame of the set outside the texture passes";
            }
        });
    // Shows that the measured frame really had values in motion; a set at rest would have skipped
    // the animation work.
    EXPECT_TRUE(rig.set->animating.load());
}

TEST(KivSketchAbstractTest, TheFocusedSketchsRingGoesToTheHostWhileItHasKeyboardFocus)
{
    struct Ringed : ZYLSketch
    {
        // Its id, 8, its ring's parameter, 33, and the focused index set below, 0, all differ, so
        // mixing them up would show.
        Ringed() : ZYLSketch(8) {} // row 8: {466, 334, 360, 40} on the advanced pane
        FocusRingData getFocusRingData() override { return {33, 0x80FF0000u, 2.0f, 3.0f, 10.0f, 5.0f, 1.5f}; }
    };
    KivSketchPublic host(false);
    KivSketchAbstract set({826, 428, false}, ZYLSketch::defaultAudioParams(), nullptr);
    set.addSketch(std::make_shared<Ringed>());
    set.addSketch(std::make_shared<Fill>(0, 0, 0));
    juce::KivOpenGLContext context; // not attached: no canvas is made while the layout is unchanged
    // Moves the pane by a whole number of units, so the ring's expected place can be compared
    // exactly: x is 2 + 466 - 364 = 104 and y is 3 + 334 = 337.
    set.advancedPaneOffset.store(-364.0f);
    set.focusedIndex.store(0);

    set.prepareFrame(context, host);
    set.endFrame();
    EXPECT_FALSE(host.focusRingData->visible) << "no ring while the host has no keyboard focus";

    host.hasKeyboardFocus.store(true);
    set.prepareFrame(context, host);
    set.endFrame();
    const auto& ring = *host.focusRingData;
    EXPECT_TRUE(ring.visible);
    EXPECT_EQ(ring.parameterIndex, 33u);
    // The packed ARGB word becomes red, green, blue, alpha as fractions. Red stays 1.0 at an alpha
    // of 128/255, so the colour is not premultiplied.
    EXPECT_EQ(ring.colour, (std::array<float, 4>{1.0f, 0.0f, 0.0f, 128.0f / 255.0f}));
    EXPECT_EQ(ring.position, juce::Point<float>(2.0f + 466.0f - 364.0f, 3.0f + 334.0f)) << "row and pane offset";
    EXPECT_EQ(ring.size, juce::Point<float>(10.0f, 5.0f));
    EXPECT_EQ(ring.cornerRadius, 1.5f);

    // The ring is hidden by the call itself, with no frame in between.
    host.focusLost(juce::Component::focusChangedDirectly);
    EXPECT_FALSE(host.focusRingData->visible);
    EXPECT_EQ(set.focusedIndex.load(), 0) << "the host without a set clears only its own flags";
}
