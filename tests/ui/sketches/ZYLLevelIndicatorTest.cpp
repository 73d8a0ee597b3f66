// The level markers: windows of 0.125 s, the reductions over the last twelve windows, the step the
// value snaps to, the hiding after an infinite value, the glide, and where the triangle is drawn.
#include "SketchTestSupport.h"

#include "core/parameters/KivDSPParameter.h"
#include "dsp/blocks/meters/MeterData.h"
#include "ui/sketches/ZYLLevelIndicator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{
constexpr float frame = 1.0f / 60.0f;
const ZYLSketch::AudioParams audio{512, 512, 48000.0, 48000.0, 2, 2, 0};

/** The calibration marker as the set configures it. */
struct CalibrationMarker : ZYLLevelIndicator
{
    CalibrationMarker() : ZYLLevelIndicator(8, audio)
    {
        mMarkerSide = 2;
        mVertical = false;
        mWindowMode = Minimum;
        mGlideMs = 3000.0f;
    }
};
} // namespace

TEST(ZYLLevelIndicator, AWindowClosesOnTheEighthValueOfASixtiethOfASecond)
{
    ZYLLevelIndicator marker(7, audio);
    marker.mWindowMode = ZYLLevelIndicator::Average;
    for (int i = 0; i < 7; ++i)
        marker.setValueForTimeElapsed(6.0f, frame);
    EXPECT_TRUE(marker.mHistory.empty()) << "7/60 s is short of a window";
    EXPECT_EQ(marker.mTargetPosition, 0.5f);
    marker.setValueForTimeElapsed(6.0f, frame);
    ASSERT_EQ(marker.mHistory.size(), 1u);
    EXPECT_FLOAT_EQ(marker.mValue, 6.0f);
    EXPECT_FLOAT_EQ(marker.mTargetPosition, 24.0f / 36.0f);
}

TEST(ZYLLevelIndicator, AverageWindowsAreTheirPlainMeanAndTheMarkerTheMeanOfTwelve)
{
    ZYLLevelIndicator marker(7, audio);
    marker.mWindowMode = ZYLLevelIndicator::Average;
    // One window of 1..8: its mean 4.5, whatever the window started at.
    for (int i = 1; i <= 8; ++i)
        marker.setValueForTimeElapsed(float(i), frame);
    EXPECT_NEAR(marker.mHistory.back(), 4.5f, 1e-5f);
    // Eleven more windows at -3: (4.5 - 33) / 12 = -2.375, snapped to the 1/10 step.
    for (int w = 0; w < 11; ++w)
        for (int i = 0; i < 8; ++i)
            marker.setValueForTimeElapsed(-3.0f, frame);
    EXPECT_FLOAT_EQ(marker.mValue, -2.4f);
    // A thirteenth window pushes the first out.
    for (int i = 0; i < 8; ++i)
        marker.setValueForTimeElapsed(-3.0f, frame);
    EXPECT_FLOAT_EQ(marker.mValue, -3.0f);
    EXPECT_EQ(marker.mHistory.size(), 12u);
}

TEST(ZYLLevelIndicator, MinimumHoldsALowWindowForTwelveWindows)
{
    CalibrationMarker marker;
    const auto window = [&](float v)
    {
        for (int i = 0; i < 8; ++i)
            marker.setValueForTimeElapsed(v, frame);
    };
    window(-9.0f);
    EXPECT_FLOAT_EQ(marker.mValue, -9.0f) << "a window started before the mode was set still takes its value";
    for (int w = 0; w < 11; ++w)
    {
        window(-3.0f);
        EXPECT_FLOAT_EQ(marker.mValue, -9.0f) << w;
    }
    window(-3.0f);
    EXPECT_FLOAT_EQ(marker.mValue, -3.0f);
}

TEST(ZYLLevelIndicator, ValuesAreGatheredUntilMoreOfTheSameCanChangeNothing)
{
    // A record the same as the one before it wakes no frame: the marker asks for each while more of
    // the newest value could still change its reading.
    CalibrationMarker marker;
    const auto window = [&](float v)
    {
        for (int i = 0; i < 8; ++i)
            marker.setValueForTimeElapsed(v, frame);
    };
    EXPECT_FALSE(marker.gathersValues()) << "no value yet";
    for (int i = 0; i < 7; ++i)
        marker.setValueForTimeElapsed(18.0f, frame);
    EXPECT_TRUE(marker.gathersValues()) << "short of the first reading";
    marker.setValueForTimeElapsed(18.0f, frame);
    EXPECT_FLOAT_EQ(marker.mValue, 18.0f);
    EXPECT_FALSE(marker.gathersValues()) << "silence read as silence";

    // Sound, then silence: the sound's window holds the minimum for twelve windows.
    window(-6.0f);
    EXPECT_FLOAT_EQ(marker.mValue, -6.0f);
    EXPECT_TRUE(marker.gathersValues()) << "silence's window is still in the history";
    int windows = 0;
    while (marker.gathersValues() && windows < 20)
    {
        EXPECT_FLOAT_EQ(marker.mValue, -6.0f) << windows;
        window(18.0f);
        ++windows;
    }
    EXPECT_EQ(windows, 12) << "until the sound's window has left the history";
    EXPECT_FLOAT_EQ(marker.mValue, 18.0f);

    marker.setValueForTimeElapsed(12.0f, frame);
    EXPECT_TRUE(marker.gathersValues()) << "another value in the window in progress";
    window(18.0f);
    window(18.0f);
    EXPECT_TRUE(marker.gathersValues()) << "and then in the history";

    marker.reset();
    EXPECT_TRUE(marker.gathersValues()) << "reset waits for its first reading";
    marker.setValueForTimeElapsed(std::numeric_limits<float>::infinity(), frame);
    EXPECT_FALSE(marker.gathersValues()) << "an infinite value hides the marker, and more of it changes nothing";
}

TEST(ZYLLevelIndicator, AnInfiniteValueHidesTheMarkerUntilAFiniteOneFadesItBackIn)
{
    ZYLLevelIndicator marker(7, audio);
    marker.prepareForDrawing(frame);
    marker.updateSkiaBackground(sketchtest::drawLayer(marker, 1.0f)->getCanvas());
    marker.prepareForDrawing(frame);
    EXPECT_FLOAT_EQ(marker.mOpacity, 1.0f);

    marker.setValueForTimeElapsed(std::numeric_limits<float>::infinity(), frame);
    marker.setValueForTimeElapsed(-std::numeric_limits<float>::infinity(), frame);
    EXPECT_EQ(marker.mWindowSeconds, 0.0) << "infinite values do not enter the window";
    marker.prepareForDrawing(frame);
    EXPECT_EQ(marker.mOpacity, 0.0f);
    const auto hidden = sketchtest::drawLayer(marker, 1.0f);
    for (int y = 0; y < hidden->height(); ++y)
        for (int x = 0; x < hidden->width(); ++x)
            ASSERT_EQ(sketchtest::alphaOf(hidden->pixelAt(x, y)), 0u);

    marker.setValueForTimeElapsed(1.0f, frame);
    marker.prepareForDrawing(frame);
    EXPECT_NEAR(marker.mOpacity, 1.0f - std::exp(-4.0f / 60.0f), 1e-6f);
    EXPECT_NEAR(marker.mOpacity, 0.0645f, 1e-4f);
}

TEST(ZYLLevelIndicator, ValuesSnapToTheFirstStepPairAndItsFlags)
{
    KivDSPParameter plain;
    plain.fineStep = {1, 10};
    plain.standardStep = {1, 2};
    KivDSPParameter belowTen = plain;
    belowTen.fineBelowTen = true;
    KivDSPParameter decades;
    decades.fineStep = {1, 1};
    decades.decadeSteps = {true, false};
    struct Case
    {
        const KivDSPParameter* row;
        float value;
        float snapped;
    };
    const Case cases[] = {{&plain, 4.26f, 4.3f},     {&belowTen, 4.26f, 4.26f}, {&belowTen, 12.34f, 12.3f},
                          {&plain, -0.05f, -0.1f},   {&decades, 1234.0f, 1230.0f}, {&decades, 999.4f, 999.0f},
                          {&decades, 12345.0f, 12300.0f}, {&decades, -5.5f, -6.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(ZYLLevelIndicator::snapToStep(*c.row, c.value), c.snapped) << c.value;

    // The trim marker takes the fine step (1/10), not the standard one (1/2).
    ZYLLevelIndicator marker(7, audio);
    marker.mWindowMode = ZYLLevelIndicator::Average;
    for (int i = 0; i < 8; ++i)
        marker.setValueForTimeElapsed(4.26f, frame);
    EXPECT_FLOAT_EQ(marker.mValue, 4.3f);
}

TEST(ZYLLevelIndicator, ARowWithoutAParameterIsRefused)
{
    try
    {
        ZYLLevelIndicator marker(5, audio);
        FAIL() << "row 5 has no parameter";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "ZYLChecked: value not valid");
    }
    EXPECT_THROW(ZYLLevelIndicator(99, audio), std::out_of_range);
}

TEST(ZYLLevelIndicator, TheEnginesRecordsMoveTheCalibrationMarkerWithItsSlowGlide)
{
    CalibrationMarker marker;
    SharedMeterTypes::DataArray<float> record(2);
    // Six blocks of 1024 frames at 48 kHz: 0.128 s, one window.
    const auto window = [&](float level)
    {
        const float values[2] = {level, 1024.0f};
        record.fill(values, 2);
        for (int i = 0; i < 6; ++i)
            marker.processMeterData(record);
    };
    marker.prepareForDrawing(frame);
    window(6.0f);
    EXPECT_FLOAT_EQ(marker.mValue, 6.0f);
    const float first = 24.0f / 36.0f;
    EXPECT_FLOAT_EQ(marker.mTargetPosition, first);
    EXPECT_EQ(marker.mPosition, first) << "the first reading is shown at once, not glided to from the middle";
    marker.prepareForDrawing(frame);
    EXPECT_FALSE(marker.isAnimating());

    // A lower window is the new minimum at once; the marker glides to it.
    window(-6.0f);
    const float target = 12.0f / 36.0f;
    EXPECT_FLOAT_EQ(marker.mTargetPosition, target);
    EXPECT_EQ(marker.mPosition, first);
    marker.prepareForDrawing(frame);
    EXPECT_NEAR((marker.mPosition - target) / (first - target), 0.99446f, 1e-5f);
    EXPECT_TRUE(marker.isAnimating());

    SharedMeterTypes::DataArray<float> wrong(1);
    const float one = 6.0f;
    wrong.fill(&one, 1);
    EXPECT_NO_THROW(marker.processMeterData(wrong)) << "a record too short is ignored";
}

TEST(ZYLLevelIndicator, AMarkerNotShownStandsAtItsReadingAndResetTakesTheNextOneAtOnce)
{
    CalibrationMarker marker;
    const auto window = [&](float v)
    {
        for (int i = 0; i < 8; ++i)
            marker.setValueForTimeElapsed(v, frame);
    };
    marker.prepareForDrawing(frame);
    marker.updateSkiaBackground(sketchtest::drawLayer(marker, 1.0f)->getCanvas());
    window(-18.0f);
    ASSERT_EQ(marker.mPosition, 0.0f);

    // Readings made while the pane does not show the marker: it stands at each, so that it shows the
    // last where the pane opens, with nothing left to glide.
    window(-27.0f);
    window(-9.0f);
    EXPECT_EQ(marker.mPosition, 0.0f);
    marker.prepareWhileHidden();
    EXPECT_EQ(marker.mPosition, 0.0f) << "the minimum still holds -27 dB, below the slider";
    for (int w = 0; w < 11; ++w)
        window(-9.0f);
    EXPECT_EQ(marker.mPosition, 0.0f);
    marker.prepareWhileHidden();
    EXPECT_FLOAT_EQ(marker.mPosition, 0.25f);
    marker.prepareForDrawing(frame);
    EXPECT_FALSE(marker.isAnimating());
    EXPECT_TRUE(marker.dirty) << "the layer is redrawn where it now stands";

    // A fade in progress ends where the marker is not shown.
    marker.setValueForTimeElapsed(std::numeric_limits<float>::infinity(), frame);
    marker.prepareForDrawing(frame);
    marker.setValueForTimeElapsed(-9.0f, frame);
    marker.prepareForDrawing(frame);
    ASSERT_LT(marker.mOpacity, 0.1f);
    marker.prepareWhileHidden();
    EXPECT_EQ(marker.mOpacity, 1.0f);

    // After reset the marker rests in the middle and takes its next reading at once (the history
    // is kept: the minimum of its windows).
    marker.reset();
    EXPECT_EQ(marker.mPosition, 0.5f);
    window(0.0f);
    EXPECT_FLOAT_EQ(marker.mPosition, 0.25f);
}

TEST(ZYLLevelIndicator, TrianglesPointAtTheSliderPositionAndShowAtOnceInTheMiddle)
{
    // Calibration: the area (70, 0, 270, 40); the tip at (70 + 270 p, 28), the base on y = 40.
    CalibrationMarker calibration;
    EXPECT_EQ(calibration.sliderArea(), (std::array<float, 4>{70.0f, 0.0f, 270.0f, 40.0f}));
    calibration.prepareForDrawing(frame);
    EXPECT_EQ(calibration.mOpacity, 1.0f) << "the first frame shows the marker at once";
    EXPECT_EQ(calibration.mPosition, 0.5f);
    auto picture = sketchtest::drawLayer(calibration, 1.0f);
    const int tipX = int(70 + 270 * 0.5f);
    EXPECT_GT(sketchtest::alphaOf(picture->pixelAt(tipX, 30)), 200u);
    EXPECT_EQ(sketchtest::alphaOf(picture->pixelAt(tipX, 26)), 0u);
    EXPECT_EQ(sketchtest::alphaOf(picture->pixelAt(tipX - 12, 38)), 0u);

    // Trim: the area (0, 42, 42, 244); the tip at (30, 42 + 244 (1 - p)), the base on x = 42.
    ZYLLevelIndicator trim(7, audio);
    trim.mMarkerSide = 0;
    EXPECT_EQ(trim.sliderArea(), (std::array<float, 4>{0.0f, 42.0f, 42.0f, 244.0f}));
    trim.mTargetPosition = trim.mPosition = 0.75f;
    trim.prepareForDrawing(frame);
    picture = sketchtest::drawLayer(trim, 1.0f);
    const int tipY = int(42 + 244 * 0.25f);
    EXPECT_GT(sketchtest::alphaOf(picture->pixelAt(32, tipY)), 200u);
    EXPECT_EQ(sketchtest::alphaOf(picture->pixelAt(28, tipY)), 0u);
    EXPECT_GT(sketchtest::alphaOf(picture->pixelAt(41, tipY + 7)), 100u);

    // Metering off: not drawn, whatever the row says.
    trim.enabled = false;
    calibration.enabled = false;
    EXPECT_FALSE(trim.shouldDraw(ZYLSketch::SkiaLayer));
    EXPECT_FALSE(calibration.shouldDraw(ZYLSketch::SkiaLayer));
    trim.enabled = true;
    EXPECT_TRUE(trim.shouldDraw(ZYLSketch::SkiaLayer));
}
