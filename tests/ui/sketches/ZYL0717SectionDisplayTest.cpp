// The section display group: what it builds, and the pictures of its grid, trim line and curves at
// scale 1 (and 2 for the written pictures), light and dark, as a user would see them.
#include "SketchTestSupport.h"

#include "ui/sketches/ZYL0717FilterBackground.h"
#include "ui/sketches/ZYL0717FilterTrimLine.h"
#include "ui/sketches/ZYL0717KivSketch.h"
#include "ui/sketches/ZYL0717SharedFilterWrapper.h"
#include "ui/sketches/ZYLFreqResp.h"
#include "ui/sketches/ZYLLevelIndicator.h"
#include "core/parameters/KivDSPParameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace
{
// Builds the section display's parts alone or through the whole set, draws them into raster
// surfaces and checks the result pixel by pixel. A test sets a part's public state, such as its
// gain range, focus or response, calls sketchtest::drawLayer and reads the picture through the
// small pixel helpers below. Expected positions follow from the 318 by 272 display and its two
// scales, logarithmic frequency across and decibels upwards. The last test composes whole pages
// the way the set orders them and writes them out as image files.
const ZYLSketch::AudioParams audio = ZYLSketch::defaultAudioParams();
// Column 39 is 20 Hz and column 279 is 20 kHz, so three decades span 240 columns, 80 to a decade.
// 100 Hz falls at 39 + 80 * log10(5) = 94.9 and 1 kHz at 174.9. The range runs on past both ends,
// from about 6.5 Hz at column 0 to about 61 kHz at column 318.
const ZYLRange<float> range = ZYL0717KivSketch::displayRange(318.0f);
constexpr int W = 318;
constexpr int H = 272;

// Colour words carry alpha in the top byte, then red, green and blue. The colours are
// premultiplied, so the value equals the plain red only where the pixel is opaque.
unsigned red(std::uint32_t word)
{
    return (word >> 16) & 0xFFu;
}

/** Columns of row y whose pixel is opaque grey v. */
std::set<int> greyColumns(const gfx::Surface& s, int y, unsigned v)
{
    // A pixel that a line covers only in part has a lower alpha or a blended grey and is left out,
    // so a line is found only where it fills a pixel completely.
    std::set<int> columns;
    for (int x = 0; x < s.width(); ++x)
    {
        const auto p = s.pixelAt(x, y);
        if (sketchtest::alphaOf(p) == 255 && red(p) == v && ((p >> 8) & 0xFFu) == v && (p & 0xFFu) == v)
            columns.insert(x);
    }
    return columns;
}

// The upper bounds are exclusive, so y to y + 1 tests a single row. Coordinates go to pixelAt as
// given; unlike inkCentre, nothing here limits them to the surface.
bool anyIn(const gfx::Surface& s, int x0, int x1, int y0, int y1)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (sketchtest::alphaOf(s.pixelAt(x, y)) != 0)
                return true;
    return false;
}

/** Horizontal centre of the drawn pixels in a box. */
float inkCentre(const gfx::Surface& s, int x0, int x1, int y0, int y1)
{
    // Pixel centres (x + 0.5) are averaged with their alpha as weight, so soft glyph edges count
    // in part. An empty box gives -1, far from any expected centre, so a missing label fails the
    // check instead of passing by chance.
    double sum = 0.0, weight = 0.0;
    for (int y = y0; y < y1; ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, s.width()); ++x)
        {
            const double a = sketchtest::alphaOf(s.pixelAt(x, y));
            sum += a * (x + 0.5);
            weight += a;
        }
    return weight > 0.0 ? float(sum / weight) : -1.0f;
}
} // namespace

TEST(ZYL0717SectionDisplay, TheGroupBuildsItsPartsForItsSection)
{
    // The first three arguments are the ids of the display, its trim readout and its trim line, in
    // that order. The checks below find 5 on the filter's trim line and 11 on the emphasis
    // readout.
    ZYL0717SharedFilterWrapper filter(6, 7, 5, audio, 1, range, false);
    ZYL0717SharedFilterWrapper emphasis(10, 11, 9, audio, 2, range, true);
    EXPECT_FALSE(filter.usesSkiaLayer);
    EXPECT_EQ(filter.mCurves.size(), 1u);
    EXPECT_EQ(emphasis.mCurves.size(), 2u);
    EXPECT_EQ(filter.mTrimLine->mTrimPid, 32u);
    EXPECT_EQ(emphasis.mTrimLine->mTrimPid, 42u);
    EXPECT_EQ(filter.mTrimLine->sketchId, 5);
    const auto& readout = *emphasis.mTrimReadout;
    EXPECT_EQ(readout.sketchId, 11);
    EXPECT_EQ(readout.mMarkerSide, 0);
    EXPECT_TRUE(readout.mVertical);
    EXPECT_EQ(readout.mWindowMode, ZYLLevelIndicator::Average);
    EXPECT_EQ(readout.mGlideMs, 250.0f);
    // The factor is e^(-1/6), the share of the remaining distance left after a 1/60 s frame.
    // Thirty frames leave e^-5, about 0.7 percent, which makes the half-second run tested further
    // down.
    EXPECT_NEAR(filter.mBackground->mHoverAnimation.decay.load(), 0.846482f, 1e-6f);
    EXPECT_EQ(filter.mSpectrum, nullptr);
    filter.draw(nullptr); // no spectrum: nothing, and no crash

    const auto& curve = *filter.mCurves.front();
    // One point stands on each column edge from 0 to 318 inclusive, hence one more point than the
    // width.
    EXPECT_EQ(curve.mNumPoints, 319u);
    EXPECT_EQ(curve.mX.data[318], 318.0f);
    EXPECT_NEAR(curve.mFrequencies.data[0], range.first, 1e-3f);
    EXPECT_NEAR(curve.mFrequencies.data[39], 20.0f, 0.01f);
    EXPECT_NEAR(curve.mFrequencies.data[279], 20000.0f, 10.0f);
    EXPECT_TRUE(curve.dirty);
    // An unknown readout id has to stop the construction with an exception.
    EXPECT_THROW(ZYL0717SharedFilterWrapper(6, 99, 5, audio, 1, range, false), std::out_of_range);
}

TEST(ZYL0717SectionDisplay, FrequencyGridAndLabels)
{
    ZYL0717FilterBackground background(6, range);
    // A new background has a gain range of 0 and draws no gain grid, so the range is set before
    // drawing.
    background.mGainRange.store(33.0f);
    for (const bool dark : {false, true})
    {
        background.setDarkMode(dark);
        const auto picture = sketchtest::drawLayer(background, 1.0f);
        const auto greys = ZYL0717FilterBackground::greysFor(dark);
        // Row 100 crosses only the vertical lines (no gain tick lies on it).
        std::set<int> lines;
        // A line may fill the column on either side of its coordinate. Columns 94 to 98 fold to
        // 95, since (94 + 1) / 5 * 5 = 95, so both neighbours count as the same line.
        for (const int x : greyColumns(*picture, 100, greys.frequencyGrid))
            lines.insert((x + 1) / 5 * 5);
        EXPECT_EQ(lines, (std::set<int>{95, 175, 255})) << "dark " << dark;
        // Row 136 is the middle of the 272 rows, where 0 dB lies. Rows 133 and 139 must show the
        // lines again, so the gap is at most five rows high.
        EXPECT_TRUE(greyColumns(*picture, 136, greys.frequencyGrid).count(95) == 0
                    && greyColumns(*picture, 136, greys.frequencyGrid).count(94) == 0)
            << "the gap around 0 dB";
        EXPECT_FALSE(greyColumns(*picture, 133, greys.frequencyGrid).empty());
        EXPECT_FALSE(greyColumns(*picture, 139, greys.frequencyGrid).empty());
    }
    background.setDarkMode(false);
    const auto picture = sketchtest::drawLayer(background, 1.0f);
    // The search box is symmetric about the expected column, 39 - 20 to 39 + 20, so stray ink on
    // one side would pull the centre away.
    EXPECT_NEAR(inkCentre(*picture, 19, 59, 0, 13), 39.0f, 1.5f) << "\"20\"";
    EXPECT_NEAR(inkCentre(*picture, 267, 291, 0, 13), 279.0f, 1.5f) << "\"20K\"";
    EXPECT_EQ(ZYL0717FilterBackground::greysFor(false).frequencyGrid, 230u);
    EXPECT_EQ(ZYL0717FilterBackground::greysFor(false).gainGrid, 199u);
    EXPECT_EQ(ZYL0717FilterBackground::greysFor(false).labels, 191u);
    EXPECT_EQ(ZYL0717FilterBackground::greysFor(true).frequencyGrid, 51u);
    EXPECT_EQ(ZYL0717FilterBackground::greysFor(true).gainGrid, 56u);
    EXPECT_EQ(ZYL0717FilterBackground::greysFor(true).labels, 102u);
}

TEST(ZYL0717SectionDisplay, GainGridForEachScale)
{
    // The value g is half the scale, which runs from -g to +g. The top-edge line appears when a
    // labelled step falls on g itself: steps of 3 reach 12 exactly, while steps of 12 go from 24
    // to 36 and miss 33.
    const struct
    {
        float g;
        std::vector<float> shortTicks;
        std::vector<float> labelled;
        bool topEdge;
    } cases[] = {{33.0f, {6, 18, 30}, {12, 24}, false},
                 {16.5f, {3, 9, 15}, {6, 12}, false},
                 {8.25f, {1.5f, 4.5f, 7.5f}, {3, 6}, false},
                 {12.0f, {1.5f, 4.5f, 7.5f, 10.5f}, {3, 6, 9}, true}};
    for (const auto& c : cases)
    {
        ZYL0717FilterBackground background(6, range);
        background.mGainRange.store(c.g);
        const auto picture = sketchtest::drawLayer(background, 1.0f);
        // Level +g is the top and -g the bottom; the result is the pixel row just above the
        // rounded coordinate. For g = 33 and level 12: 272 - 272 * 45 / 66 = 86.5, rounded to 87,
        // so row 86.
        const auto rowOf = [&](float level) { return int(std::round(H - H * (level + c.g) / (2 * c.g))) - 1; };
        for (const float l : c.shortTicks)
            for (const float level : {l, -l})
            {
                const int y = rowOf(level);
                EXPECT_TRUE(anyIn(*picture, W - 5, W, y, y + 1)) << c.g << " right tick at " << level;
                EXPECT_TRUE(anyIn(*picture, 0, 5, y, y + 1)) << c.g << " left tick at " << level;
                // Short ticks fill the outer five columns and must end before column 6, where the
                // labelled levels still have ink. This is what tells the two kinds apart.
                EXPECT_FALSE(anyIn(*picture, 6, 12, y, y + 1)) << c.g << " short at " << level;
            }
        for (const float l : c.labelled)
            for (const float level : {l, -l})
            {
                const int y = rowOf(level);
                EXPECT_TRUE(anyIn(*picture, 6, 12, y, y + 1)) << c.g << " long tick at " << level;
                EXPECT_TRUE(anyIn(*picture, W - 15, W - 3, y - 5, y + 6)) << c.g << " label at " << level;
            }
        EXPECT_TRUE(anyIn(*picture, 20, 60, 135, 137)) << c.g << " the dashed 0 dB line";
        // The box lies between the frequency lines at 95 and 175, so ink in row 0 comes from the
        // gain grid.
        EXPECT_EQ(anyIn(*picture, 150, 170, 0, 1), c.topEdge) << c.g << " a top-edge line";
    }

    // No scale at all draws no gain grid rather than lines at coordinates that are not numbers.
    ZYL0717FilterBackground none(6, range);
    const auto picture = sketchtest::drawLayer(none, 1.0f);
    // The search starts at row 20 because the frequency labels at the top are drawn even without a
    // gain scale.
    EXPECT_FALSE(anyIn(*picture, W - 5, W, 20, H)) << "G 0";
    EXPECT_FALSE(anyIn(*picture, 0, 12, 20, H));
}

TEST(ZYL0717SectionDisplay, TheScaleLabelsEaseTowardsTheSectionColourOverHalfASecond)
{
    ZYL0717FilterBackground background(6, range);
    background.mGainRange.store(16.5f);
    sketchtest::drawLayer(background, 1.0f); // the first drawing ends the start-up jump
    background.mHoverStrip = true;
    background.mHoverAnimation.start();
    int redraws = 0;
    float previous = 0.0f;
    for (int frame = 1; frame <= 30; ++frame)
    {
        // The flag is cleared by hand so that prepareForDrawing has to raise it again while the
        // animation runs; otherwise one early redraw request would count for all thirty frames.
        background.dirty = false;
        background.prepareForDrawing(1.0f / 60.0f);
        redraws += background.dirty ? 1 : 0;
        sketchtest::drawLayer(background, 1.0f);
        // The distance to the target shrinks by the same factor in each frame: the blend is 0.154
        // after the first, 0.283 after the second and about 0.993 after the thirtieth.
        EXPECT_NEAR(1.0f - background.mHoverBlend, (1.0f - previous) * 0.846482f, 1e-5f) << frame;
        previous = background.mHoverBlend;
    }
    EXPECT_EQ(redraws, 30) << "redrawn in every frame of the run";
    // The run ends within a frame or two (its progress is summed in single precision) on the target.
    std::unique_ptr<gfx::Surface> hovered;
    for (int frame = 0; frame < 3 && background.mHoverAnimation.running.load(); ++frame)
        hovered = sketchtest::drawLayer(background, 1.0f);
    EXPECT_FALSE(background.mHoverAnimation.running.load());
    // If the run had already ended, the loop above drew nothing and hovered would still be null.
    // This drawing makes sure there is a picture of the finished state, whose blend must be
    // exactly 1 and not just close to it.
    hovered = sketchtest::drawLayer(background, 1.0f);
    EXPECT_EQ(background.mHoverBlend, 1.0f);
    // A right-hand tick (3 dB) now in the lightened section colour: redder than it is green.
    const int y = int(std::round(H - H * (3.0f + 16.5f) / 33.0f)) - 1;
    const auto p = hovered->pixelAt(W - 2, y);
    // The ordinary grid greys have equal red and green, so a clear lead of red proves the tint.
    EXPECT_GT(red(p), ((p >> 8) & 0xFFu) + 40u);
}

TEST(ZYL0717SectionDisplay, TheTrimLine)
{
    ZYL0717FilterTrimLine line(5, 32);
    line.mGainRange = 33.0f;
    auto picture = sketchtest::drawLayer(line, 1.0f);
    // The search reaches column 360 because this sketch is wider than the display: its line starts
    // at x = 339, to the right of the 318 columns.
    EXPECT_FALSE(anyIn(*picture, 0, 360, 0, H)) << "0 dB, unfocused: nothing";
    line.setFocus(32);
    picture = sketchtest::drawLayer(line, 1.0f);
    EXPECT_TRUE(anyIn(*picture, 0, 300, 135, 137)) << "focused: at the 0 dB line";
    EXPECT_FALSE(anyIn(*picture, 0, 300, 0, 134));
    // With the focus gone, the level of 6 dB alone must make the line visible. Its height inside
    // the display is 272 - 272 * 39 / 66 = 111.27.
    line.setFocus(-1);
    line.mLevel = 6.0f;
    picture = sketchtest::drawLayer(line, 1.0f);
    // From (339, 95.33) left to x = 327.24, down to y = 111.27 and on to x = 0.
    EXPECT_TRUE(anyIn(*picture, 330, 338, 95, 96));
    EXPECT_FALSE(anyIn(*picture, 340, 360, 90, 100));
    EXPECT_TRUE(anyIn(*picture, 326, 328, 100, 106));
    EXPECT_TRUE(anyIn(*picture, 0, 3, 111, 112));
    EXPECT_FALSE(anyIn(*picture, 0, 300, 113, 272));
    const auto word = picture->pixelAt(200, 111);
    EXPECT_NEAR(double(sketchtest::alphaOf(word)), 0.3 * 255, 1.0);
}

TEST(ZYL0717SectionDisplay, CurvesMapSmoothAndDrawInTheirColours)
{
    ZYLFreqResp curve(10, range);
    // With this range 0 dB maps to y = 136 and 33 dB to y = 0, so a flat response must come out of
    // the smoothing at exactly 136.
    curve.mRange = {-33.0f, 33.0f};
    std::vector<float> values(curve.mNumPoints, 0.0f);
    curve.setResp(values.data());
    for (unsigned i = 0; i < curve.mNumPoints; ++i)
        ASSERT_EQ(curve.mY.data[i], 136.0f);
    // A step from 0 to 33 dB: the smoothing lags two points and spreads 1, 2, 3, 2, 1 ninths.
    std::fill(values.begin() + 100, values.end(), 33.0f);
    curve.setResp(values.data());
    // A point averages itself and the four before it with weights 1, 2, 3, 2, 1 over 9. The step
    // at index 100 thus arrives as 1/9 (y = 120.9) at 100, 6/9 (y = 45.3) at 102 and in full at
    // 104, while point 99 does not move.
    EXPECT_FLOAT_EQ(curve.mY.data[99], 136.0f);
    EXPECT_FLOAT_EQ(curve.mY.data[100], 136.0f - 136.0f / 9.0f);
    EXPECT_FLOAT_EQ(curve.mY.data[102], 136.0f - 136.0f * 6.0f / 9.0f);
    EXPECT_NEAR(curve.mY.data[104], 0.0f, 1e-4f);

    // The emphasis section's second curve: black at 0.25 in light mode, white at 0.25 in dark.
    ZYL0717KivSketch set({826, 428, false}, audio, nullptr);
    auto& second = *set.emphasisDisplay->mCurves.at(1);
    auto& first = *set.emphasisDisplay->mCurves.at(0);
    // The lower layer is drawn first, so the thin second curve lies beneath the wide first one.
    EXPECT_EQ(second.layer, 8);
    EXPECT_EQ(first.layer, 9);
    EXPECT_EQ(second.mLineWidth, 0.5f);
    EXPECT_EQ(first.mLineWidth, 2.5f);
    EXPECT_FALSE(first.mShowGrid || first.mShowReference || second.mShowReference);
    std::fill(values.begin(), values.end(), 0.0f);
    second.mRange = {-33.0f, 33.0f};
    second.mLineWidth = 2.0f; // wide enough to hold full pixels
    // A flat line at y = 136 with width 2 covers rows 135 and 136 completely, so the pixel read
    // below shows the curve's own opacity, about 64 of 255, without edge blending.
    second.setResp(values.data());
    for (const bool dark : {false, true})
    {
        second.setDarkMode(dark);
        const auto picture = sketchtest::drawLayer(second, 1.0f);
        const auto p = picture->pixelAt(150, 135);
        EXPECT_NEAR(double(sketchtest::alphaOf(p)), 0.25 * 255, 2.0) << dark;
        EXPECT_EQ(red(p), dark ? sketchtest::alphaOf(p) : 0u) << "premultiplied white or black";
    }
}

TEST(ZYL0717SectionDisplay, PicturesForALookAtTheDisplays)
{
    // Each section's page as the set draws it, with a response, at scales 1 and 2, light and dark.
    for (const int page : {0, 1})
    for (const bool dark : {false, true})
        for (const float scale : {1.0f, 2.0f})
        {
            ZYL0717KivSketch set({826, 428, false}, audio, nullptr);
            // Target and displayed values are written as equal pairs, so no value is left gliding
            // when the picture is taken.
            for (std::size_t i = 0; i < 57; ++i)
                set.targetRaw[i] = set.displayedRaw[i] = ZYL0717KivDSP_Parameters[i].defaultValue;
            set.targetRaw[29] = set.displayedRaw[29] = 12.0f;
            set.targetRaw[27] = set.displayedRaw[27] = 60.0f;
            set.targetRaw[32] = set.displayedRaw[32] = 4.0f;
            set.targetRaw[39] = set.displayedRaw[39] = 9.0f;
            set.targetRaw[34] = set.displayedRaw[34] = 6.0f;
            // Parameter 43 takes the page number, so the set is prepared for the same page that
            // the loop below draws.
            set.targetRaw[43] = set.displayedRaw[43] = float(page);
            // The values went straight into the arrays, so the change flags are raised by hand for
            // prepareForDrawing to take them up.
            set.targetChanged.fill(true);
            set.displayedChanged.fill(true);
            set.advancedPaneOpen.store(true);
            set.prepareForDrawing(1.0f / 60.0f);
            for (const auto& sketch : set.sketches)
                sketch->setDarkMode(dark);
            auto surface = gfx::Surface::makeRaster(int(360 * scale), int(300 * scale));
            auto* canvas = surface->getCanvas();
            canvas->clear(dark ? 0xFF1E1E1Eu : 0xFFFFFFFFu);
            canvas->scale(scale, scale);
            // The 28 units leave room above the display, and 28 + 272 fills the 300 rows. The
            // shift comes after the scaling and so grows with it, to 56 pixels at scale 2.
            canvas->translate(0.0f, 28.0f);
            for (const auto& sketch : set.sketches)
            {
                const auto& row = *sketch->row;
                // Sketches of the other page would land outside their place, and those without a
                // Skia layer, such as the section displays themselves, are not drawn through this
                // canvas.
                if (row.advancedPage != page || !sketch->usesSkiaLayer)
                    continue;
                sketch->prepareForDrawing(1.0f / 60.0f);
                canvas->save();
                // The first page's display starts at (466, 62) and the second page lies 364 units
                // further right, so x = 830 on page 1 also moves to 0. The save and restore around
                // it keep these shifts from adding up over the sketches.
                canvas->translate(row.bounds.x - 466.0f - 364.0f * float(page), row.bounds.y - 62.0f);
                sketch->updateSkiaBackground(canvas);
                canvas->restore();
            }
            const auto name = std::string(page == 0 ? "filter-page-" : "emphasis-page-") + (dark ? "dark" : "light") + "-" + std::to_string(int(scale)) + ".png";
            // Only the writing is checked; the pictures are meant to be looked at and are compared
            // with nothing. A name reads, for example, filter-page-dark-2.png.
            EXPECT_TRUE(sketchtest::writePicture(*surface, name.c_str()));
        }
}
