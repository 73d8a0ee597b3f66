// ZYLLevelIndicator: a small triangle beside a slider of the advanced pane that points at the slider
// position of a measured level (the calibration value from the engine, or a section's level
// compensation), so that the user can set the slider to it. Values are collected in windows of
// 0.125 s, the last twelve windows reduced to one value, snapped to the parameter's step and glided to;
// the first measurement after reset, and every one made while the marker is not shown, it takes at once.
#pragma once

#include "ui/sketches/ZYLSketch.h"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

class MeterData;
struct KivDSPParameter;

class ZYLLevelIndicator : public ZYLSketch
{
  public:
    /** Red, green, blue, alpha, each 0..1. */
    using Colour = std::array<float, 4>;

    enum WindowMode : std::int32_t
    {
        Peak = 0,
        Average = 1,
        Minimum = 2
    };

    /** Throws std::out_of_range for an id without a row, and std::runtime_error ("ZYLChecked: value
        not valid") for a row without a parameter. */
    ZYLLevelIndicator(std::int32_t sketchId, const ZYLSketch::AudioParams& audio);
    ~ZYLLevelIndicator() override;

    /** Adds one value standing for seconds of signal. An infinite value hides the marker and is
        otherwise ignored. */
    void setValueForTimeElapsed(float value, float seconds);
    /** The meter sink: a record of two floats, the value and the frames it covers (else
        std::bad_cast). */
    void processMeterData(const MeterData& data);

    void prepareForDrawing(float seconds) override;
    /** Not shown: the marker stands where it points and at the opacity it fades to, so that it shows
        there when it is shown again instead of gliding there from where it was last seen. */
    void prepareWhileHidden() override;
    void updateSkiaBackground(gfx::Canvas* canvas) override;
    /** The window and the position back to rest; the history is kept. The next measurement is taken
        at once. */
    void reset() override;
    /** Drawn only while metering is on, whatever the row says. */
    bool shouldDraw(Layer layer) override;
    /** While the marker still glides or fades. */
    bool isAnimating() const override;
    /** Whether more values the same as the newest could still change the reading: before the first
        reading since reset, and while the history or the window in progress holds another value.
        A value that repeats the one before it wakes no frame, so its records are then to be drained
        each (a window is reached only through the time they carry). */
    bool gathersValues() const noexcept;

    /** v snapped to the row's first step pair: three significant digits from 1000 up when either
        decade flag is set, else a step ten times finer below 10 when the fine-below-ten flag is set;
        halves round away from zero. */
    static float snapToStep(const KivDSPParameter& row, float v) noexcept;

    /** The slider's inner area in the sketch's canvas: left, top, width, height. */
    std::array<float, 4> sliderArea() const;

    ZYLSketch::AudioParams mAudioParams;
    float mRestValue = 0.0f;
    bool mDrawn = false;
    float mMarkerSize = 12.0f;
    Colour mMarkerColor{128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1.0f};
    /** Vertical: 0 on the right edge of the slider's area pointing left, else on the canvas's left
        edge pointing right. Horizontal: 3 on the canvas's top edge pointing down, else on the area's
        bottom edge pointing up. */
    std::int32_t mMarkerSide = 1;
    bool mVertical = true;
    std::int32_t mWindowMode = Peak;
    std::vector<float> mHistory;
    float mWindowValue = 0.0f;
    double mWindowSeconds = 0.0;
    /** The newest value added (not a number before the first). */
    float mLastValue = std::numeric_limits<float>::quiet_NaN();
    float mValue = 0.0f;
    float mTargetPosition = 0.5f;
    float mPosition = 0.5f;
    float mOpacityTarget = 1.0f;
    float mOpacity = 0.0f;
    float mValid = 1.0f;
    float mGlideMs = 250.0f;
    /** The next measurement is shown at once instead of glided to: the rest position stands for no
        measurement, and a glide from it (some 40 s for the calibration marker's 3 s time constant)
        would only show the marker arriving. Set by reset, cleared by the first measurement. */
    bool mArrives = true;
    /** What the layer shows (not a number before it was first drawn). */
    float mDrawnPosition = std::numeric_limits<float>::quiet_NaN();
    float mDrawnOpacity = std::numeric_limits<float>::quiet_NaN();
    /** Where the glide and the fade end: a millionth of the slider's travel, a ten-thousandth of full
        opacity. */
    static constexpr float settledPosition = 1.0e-6f;
    static constexpr float settledOpacity = 1.0e-4f;

    static constexpr std::size_t historyLength = 12;
    static constexpr double windowSeconds = 0.125;

  private:
    std::uint32_t parameter() const;
    float positionOf(float value) const;
    void restartWindow() noexcept;
};
