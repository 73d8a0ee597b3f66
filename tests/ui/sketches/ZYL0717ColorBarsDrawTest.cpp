// The colour-bar spectrum drawn with OpenGL: each column filled from the display's bottom up to the
// curve in its bars' colours, nothing outside the display's rectangle or the context's clip, the
// scissor state as it was, nothing without a running context, one program per context.
#include "ui/graphics/GLTestSupport.h"
#include "SketchTestSupport.h"

#include "core/parameters/KivDSPParameter.h"
#include "dsp/engine/ZYL0717DSP.h"
#include "ui/sketches/ZYL0717ColorBars.h"
#include "ui/sketches/ZYL0717SharedFilterWrapper.h"
#include "ui/sketches/ZYL0717KivSketch.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace juce::gl;
using gltest::GLTestWindow;

namespace
{
// The window must hold the display at scale 2: (20 + 318) x 2 = 676 columns and (15 + 272) x 2 =
// 574 rows. Expectations count rows from windowHeight, so both sizes matter beyond the window
// itself.
constexpr int windowWidth = 700;
constexpr int windowHeight = 600;
const ZYLSketch::AudioParams stereo44{512, 512, 44100.0, 44100.0, 2, 2, 0};

// Hashes the sample index instead of keeping generator state, so a given t yields the same sample
// on every run. The top 24 bits of the hash fit a float exactly, giving values from -0.5 up to
// just below 0.5.
float noise(std::uint64_t t)
{
    // Unsigned 64-bit products wrap by definition, and the mixing relies on it; a signed type
    // would overflow.
    std::uint64_t x = t * 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    return float(x >> 40) / float(1 << 24) - 0.5f;
}

// Bars analysed from loud white noise (every bar visible, the tilt brightening the high ones),
// standing under a flat curve at 136 units.
std::unique_ptr<ZYL0717ColorBars> loudBars()
{
    auto bars = std::make_unique<ZYL0717ColorBars>(6, stereo44, ZYL0717KivSketch::displayRange(318.0f));
    const std::vector<float> curve(bars->mBarCount, 136.0f);
    std::uint64_t t = 0;
    ZYLAudioBuffer<float> block(2, 512);
    // Twelve blocks bring 6144 samples. At 44.1 kHz nothing is analysed before 4096 have arrived,
    // so the eighth block gives the first analysis; fewer than eight would leave the vertices at
    // zero and the visibility check below would fail.
    for (int b = 0; b < 12; ++b)
    {
        for (unsigned i = 0; i < 512; ++i, ++t)
            block.mChannels[0][i] = block.mChannels[1][i] = noise(t);
        bars->processMeterData(sketchtest::recordOf(block, 512));
        bars->prepareForDrawing(curve.data(), 1.0f / 60.0f);
    }
    // Every bar visible.
    for (std::uint32_t i = 0; i < bars->mBarCount; ++i)
        EXPECT_GT(bars->mVertices.data[12 * i + 5], 0.0f) << "bar " << i;
    return bars;
}

// The colour (0..255 per channel, as written without blending) expected at unit position u along
// the bars: the strip interpolates linearly between neighbouring bars.
std::array<int, 4> expectedAt(const ZYL0717ColorBars& bars, float u)
{
    // Capping the index at mBarCount - 2 keeps bar i + 1 inside the array: with 319 bars, u =
    // 317.5 gives i = 317 and f = 0.5, and u = 318 gives i = 317 and f = 1. u must not be
    // negative, as it is converted to an unsigned index.
    const auto i = std::min(std::uint32_t(u), bars.mBarCount - 2);
    const float f = u - float(i);
    std::array<int, 4> rgba{};
    for (int c = 0; c < 4; ++c)
    {
        // A bar takes 12 floats, two vertices of six. Floats 2 to 5 are the lower vertex's red,
        // green, blue and alpha; 6 and 7 are the upper vertex's position, 7 being the curve
        // height.
        const float a = bars.mVertices.data[12 * i + 2 + c], b = bars.mVertices.data[12 * (i + 1) + 2 + c];
        rgba[std::size_t(c)] = int(std::lround((a + (b - a) * f) * 255.0f));
    }
    return rgba;
}

// Reorders a 0xAARRGGBB word to red, green, blue, alpha, the order expectedAt uses, so the two
// arrays compare index by index: 0x80FF4000 becomes {255, 64, 0, 128}.
std::array<int, 4> channelsOf(std::uint32_t argb)
{
    return {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF), int(argb >> 24)};
}

struct ScissorState
{
    bool enabled;
    std::array<GLint, 4> box;
    // Compares the box as well as the switch, so a draw that restores the enable flag but leaves
    // its own rectangle behind is caught.
    bool operator==(const ScissorState&) const = default;
};

// Queries the current GL context, so it has to be called inside window.run.
ScissorState scissorState()
{
    ScissorState s{glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE, {}};
    glGetIntegerv(GL_SCISSOR_BOX, s.box.data());
    return s;
}

// Row 0 of pixels is the top row, as in the image, so nothing is flipped. The function returns
// void because ASSERT_TRUE needs that; a failure ends this helper, not the test that called it.
void writePicture(const std::vector<std::uint32_t>& pixels, int width, int height, const char* name)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto c = channelsOf(pixels[std::size_t(y * width + x)]);
            image.setPixelAt(x, y, juce::Colour(juce::uint8(c[0]), juce::uint8(c[1]), juce::uint8(c[2]),
                                                juce::uint8(c[3])));
        }
    const auto folder = juce::File((quandrel::test::buildDir() / "pictures" / "sketches").string());
    folder.createDirectory();
    const auto file = folder.getChildFile(name);
    // A juce::FileOutputStream opened on an existing file writes at its end, so an old picture has
    // to go first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out));
}
} // namespace

// At scales 1 and 2, and with a clip rectangle: every pixel inside the display below the curve holds
// its bars' colour, every other pixel stays clear.
TEST(ZYL0717ColorBarsDraw, ColumnsFillFromTheBottomToTheCurveInsideTheBoxOnly)
{
    QUANDREL_GL_WINDOW(window, windowWidth, windowHeight);
    const auto bars = loudBars();
    struct Case
    {
        float scale;
        bool clip;
    };
    for (const Case c : {Case{1.0f, false}, Case{2.0f, false}, Case{1.0f, true}, Case{2.0f, true}})
    {
        const juce::Rectangle<float> rect{20.0f, 15.0f, 318.0f, 272.0f};
        // The clip is relative to the display's corner: it covers x 120 to 180 and y 65 to 185 of
        // the view. The bars run from y 15 to 151, so the clip cuts them at the left, right and
        // bottom while the curve still ends them at the top.
        const juce::Rectangle<float> clipRect{100.0f, 50.0f, 60.0f, 120.0f};
        std::vector<std::uint32_t> pixels;
        window.run(
            [&]
            {
                // The check below converts pixels to units by scaleFactor alone, so this other
                // scale stays at 1.
                window.context.renderingScale = 1.0;
                window.context.scaleFactor = c.scale;
                window.context.sketchRect = rect;
                window.context.clip = c.clip;
                window.context.clipRect = clipRect;
                glViewport(0, 0, windowWidth, windowHeight);
                // Clearing obeys the scissor box, so the test is switched off first to have the
                // whole target cleared.
                glDisable(GL_SCISSOR_TEST);
                gltest::clearTarget();
                // Without blending the target holds the bars' colour and alpha just as written,
                // which is what expectedAt computes.
                glDisable(GL_BLEND);
                bars->draw(&window.context);
                pixels = GLTestWindow::readPixels(0, 0, windowWidth, windowHeight, windowHeight);
                window.context.clip = false;
            });
        // Guards the indexing below, which reads every pixel of the window.
        ASSERT_EQ(pixels.size(), std::size_t(windowWidth * windowHeight));
        // The box in units, y upward from the bottom of the view.
        auto box = rect;
        if (c.clip)
            box = {rect.getX() + clipRect.getX(), rect.getY() + clipRect.getY(), clipRect.getWidth(),
                   clipRect.getHeight()};
        int filled = 0;
        for (int py = 0; py < windowHeight; ++py)
            for (int px = 0; px < windowWidth; ++px)
            {
                // Columns are judged at pixel centres, where GL samples them. At scale 2, column
                // 40 lies at 20.25 units, so u = 0.25. The edges lie on whole units and centres
                // never do, so no pixel is a tie.
                const float ux = (float(px) + 0.5f) / c.scale;
                const float uy = (float(windowHeight - 1 - py) + 0.5f) / c.scale; // upward
                const float u = ux - rect.getX();
                const bool inside = box.contains(ux, uy) && u >= 0.0f && u < 318.0f
                                    && uy - rect.getY() >= 0.0f && uy - rect.getY() < 136.0f;
                const auto got = channelsOf(pixels[std::size_t(py * windowWidth + px)]);
                // Outside pixels must match exactly, while colours inside may differ by 2 for
                // rounding. The assertions are fatal, so one misplaced edge reports a single pixel
                // rather than thousands.
                if (!inside)
                {
                    ASSERT_EQ(got, (std::array<int, 4>{0, 0, 0, 0}))
                        << "scale " << c.scale << " clip " << c.clip << " at " << px << ", " << py;
                    continue;
                }
                ++filled;
                const auto want = expectedAt(*bars, u);
                for (std::size_t k = 0; k < 4; ++k)
                    ASSERT_NEAR(got[k], want[k], 2) << "channel " << k << " scale " << c.scale << " at " << px
                                                    << ", " << py;
            }
        // Counts pixels the geometry places inside, drawn or not; zero would mean that no colour
        // was compared at all.
        EXPECT_GT(filled, 0);
    }
}

// Draws first through a context that was never attached, then through the window's, with the
// scissor test off and on, and compares the scissor state after each. Afterwards a further draw
// must find the same program object on the context.
TEST(ZYL0717ColorBarsDraw, ScissorStateIsKeptAndNothingIsDrawnWithoutARunningContext)
{
    QUANDREL_GL_WINDOW(window, windowWidth, windowHeight);
    const auto bars = loudBars();
    juce::KivOpenGLContext detached;
    // Given the same rectangle as the window's context, so an empty display cannot be the reason
    // nothing appears.
    detached.sketchRect = {20.0f, 15.0f, 318.0f, 272.0f};
    window.run(
        [&]
        {
            window.context.renderingScale = 1.0;
            window.context.scaleFactor = 1.0f;
            window.context.sketchRect = {20.0f, 15.0f, 318.0f, 272.0f};
            glViewport(0, 0, windowWidth, windowHeight);
            gltest::clearTarget();
            glEnable(GL_BLEND);
            for (const bool enabled : {false, true})
            {
                // The second pass starts with the first pass's bars in the target and its own
                // check wants every pixel zero, so the clear must not be limited by a scissor.
                glDisable(GL_SCISSOR_TEST);
                gltest::clearTarget();
                if (enabled)
                    glEnable(GL_SCISSOR_TEST);
                // This box equals neither the display's rectangle nor the viewport, so a draw that
                // left either one set would be noticed. It still contains the bars.
                glScissor(5, 6, 700, 590);
                const auto before = scissorState();
                // The window's context is the current one here, so GL calls made for the detached
                // context would land in the window's target and show up in the pixels read next.
                bars->draw(&detached);
                EXPECT_EQ(scissorState(), before);
                const auto pixels = GLTestWindow::readPixels(0, 0, windowWidth, windowHeight, windowHeight);
                EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p == 0; }))
                    << "a context that is not running draws nothing";

                bars->draw(&window.context);
                EXPECT_EQ(scissorState(), before);
            }
            // The draws above must have stored the program on the context under this key.
            // Comparing the pointer after one more draw shows that it is reused and not rebuilt.
            auto* program = window.context.getAssociatedObject(ZYL0717ColorBars::programKey);
            EXPECT_NE(program, nullptr);
            bars->draw(&window.context);
            EXPECT_EQ(window.context.getAssociatedObject(ZYL0717ColorBars::programKey), program)
                << "one program per context";
            const auto pixels = GLTestWindow::readPixels(0, 0, windowWidth, windowHeight, windowHeight);
            // Row 580 has its centre at 19.5 units from the bottom, 4.5 above the display's lower
            // edge, and column 120 lies at u = 100.5. Both are inside the scissor box, which is
            // still enabled from the last pass.
            EXPECT_NE(pixels[std::size_t((windowHeight - 20) * windowWidth + 120)], 0u) << "bar 100 drawn";
        });
}

// Pictures of the bars over a light and a dark display, blended as the set draws them.
TEST(ZYL0717ColorBarsDraw, Pictures)
{
    // Compares no pixels; it fails only if a picture cannot be written.
    QUANDREL_GL_WINDOW(window, windowWidth, windowHeight);
    const auto bars = loudBars();
    for (const float scale : {1.0f, 2.0f})
        for (const bool dark : {false, true})
        {
            const int w = int(318 * scale), h = int(272 * scale);
            std::vector<std::uint32_t> pixels;
            window.run(
                [&]
                {
                    window.context.renderingScale = 1.0;
                    window.context.scaleFactor = scale;
                    window.context.sketchRect = {0.0f, 0.0f, 318.0f, 272.0f};
                    glViewport(0, 0, windowWidth, windowHeight);
                    const float grey = dark ? 0.16f : 0.92f;
                    glClearColor(grey, grey, grey, 1.0f);
                    glClear(GL_COLOR_BUFFER_BIT);
                    glEnable(GL_BLEND);
                    // The vertex colours are not premultiplied: an invisible bar is white with
                    // alpha 0. Source-alpha blending makes such a bar add nothing, where
                    // premultiplied blending would paint it white.
                    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                    bars->draw(&window.context);
                    // The display sits in the bottom left corner but rows are counted from the
                    // top, so the read starts at 600 - 272 = 328 for scale 1 and at 56 for scale
                    // 2.
                    pixels = GLTestWindow::readPixels(0, windowHeight - h, w, h, windowHeight);
                });
            const auto name = juce::String("ColorBars-") + (dark ? "dark" : "light") + "-x" + juce::String(int(scale))
                              + ".png";
            writePicture(pixels, w, h, name.toRawUTF8());
        }
}

// Through the set: the output's records reach the spectrum over the engine's spectrum meter, the set
// analyses them ahead of the frame and takes the analysis under the current page's curve (flat at the
// defaults: y = 136), and each display group draws the same bars; with metering off the groups are
// not drawn.
TEST(ZYL0717ColorBarsDraw, BothDisplayGroupsDrawTheBarsUnderTheirCurve)
{
    QUANDREL_GL_WINDOW(window, windowWidth, windowHeight);
    auto channel = std::make_shared<MeterMessaging>(unsigned(ZYL0717DSP::NumMeterIds));
    ZYL0717KivSketch set({826, 428, false}, stereo44, channel);
    // Target and displayed values start equal, and all are marked changed so that the first frame
    // takes them up. The flags are cleared after each frame.
    for (std::size_t i = 0; i < 57; ++i)
        set.targetRaw[i] = set.displayedRaw[i] = ZYL0717KivDSP_Parameters[i].defaultValue;
    set.targetChanged.fill(true);
    set.displayedChanged.fill(true);
    // The handler takes no argument, so the field has to be set before the call.
    set.advancedPaneOpen = true;
    set.onSetAdvancedPaneOpen();
    // As a frame with a section display listed tells the set.
    set.spectrumShown = true;
    // Counts on across both pages, so the noise continues without repeating samples.
    std::uint64_t t = 0;
    ZYLAudioBuffer<float> block(2, 512);
    for (const float page : {0.0f, 1.0f})
    {
        // Parameter 43 selects the page: 0 goes with the filter display, 1 with the emphasis
        // display. Its flags must be set again here because the previous page's frames cleared
        // them.
        set.targetRaw[43] = set.displayedRaw[43] = page;
        set.targetChanged[43] = set.displayedChanged[43] = true;
        for (int b = 0; b < 12; ++b)
        {
            for (unsigned i = 0; i < 512; ++i, ++t)
                block.mChannels[0][i] = block.mChannels[1][i] = noise(t);
            // Returns only after the writer thread has been joined, so the record is published
            // before the set looks for it.
            sketchtest::sendFromWriter(*channel, ZYL0717DSP::SpectrumMeter, {&block}, 512);
            set.prepareAheadOfFrame(true, true, true);
            set.prepareForDrawing(1.0f / 60.0f);
            set.targetChanged.fill(false);
            set.displayedChanged.fill(false);
        }
        const auto& bars = *set.spectrum;
        for (std::uint32_t i = 0; i < bars.mBarCount; ++i)
        {
            ASSERT_NEAR(bars.mVertices.data[12 * i + 7], 136.0f, 0.01f) << "page " << page << " bar " << i;
            ASSERT_GT(bars.mVertices.data[12 * i + 5], 0.0f) << "page " << page << " bar " << i;
        }
        auto& display = page == 1.0f ? *set.emphasisDisplay : *set.filterDisplay;
        std::vector<std::uint32_t> pixels;
        const juce::Rectangle<float> rect{20.0f, 15.0f, 318.0f, 272.0f};
        window.run(
            [&]
            {
                window.context.renderingScale = 1.0;
                window.context.scaleFactor = 1.0f;
                window.context.sketchRect = rect;
                glViewport(0, 0, windowWidth, windowHeight);
                glDisable(GL_SCISSOR_TEST);
                gltest::clearTarget();
                glDisable(GL_BLEND);
                display.draw(&window.context);
                pixels = GLTestWindow::readPixels(0, 0, windowWidth, windowHeight, windowHeight);
            });
        // Columns 20 and 337 are the display's first and last, at u = 0.5 and 317.5.
        for (const int px : {20, 120, 200, 300, 337})
            for (const int above : {1, 70, 135, 137, 200})
            {
                // The row works out as 585 - above, whose centre lies above - 0.5 units over the
                // display's bottom. So 1 is the lowest row, 135 lies at 134.5 under the curve, and
                // 137 at 136.5 is just over it.
                const auto got = channelsOf(pixels[std::size_t((windowHeight - 1 - 15 - above + 1) * windowWidth + px)]);
                if (above > 136)
                {
                    EXPECT_EQ(got, (std::array<int, 4>{0, 0, 0, 0})) << "page " << page << " above the curve";
                    continue;
                }
                const auto want = expectedAt(bars, float(px) + 0.5f - rect.getX());
                for (std::size_t k = 0; k < 4; ++k)
                    EXPECT_NEAR(got[k], want[k], 2) << "page " << page << " column " << px << " row " << above;
            }
        set.setEnablement(false);
        EXPECT_FALSE(display.shouldDraw(ZYLSketch::GLLayer)) << "metering off: the group is not drawn";
        // Switched back on before the loop goes to the next page, whose frames need metering.
        set.setEnablement(true);
        EXPECT_TRUE(display.shouldDraw(ZYLSketch::GLLayer));
    }
}
