// ZYLLevelMeter: a bar meter of the editor window (input, output, opto gain reduction). It reduces each
// block of audio from the metering channel to a peak in decibels, moves the shown value toward it with
// attack and release times, and draws one bar, coloured by its fullness and the over indicator.
#pragma once

#include "platform/canvas/Path.h"
#include "ui/sketches/ZYLSketch.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>

class MeterData;

class ZYLLevelMeter : public ZYLSketch
{
  public:
    /** Red, green, blue, alpha, each 0..1. */
    using Colour = std::array<float, 4>;

    /** The colour set the constructor installs; there is one. */
    enum class ColorPreset
    {
        Standard
    };

    enum Colours
    {
        LightLow = 0,
        LightHigh,
        LightOver,
        DarkLow,
        DarkHigh,
        DarkOver
    };

    /** Throws std::out_of_range for an id without a row. The range is the row parameter's. */
    ZYLLevelMeter(std::int32_t sketchId, ColorPreset preset);
    ~ZYLLevelMeter() override;

    /** The meter sink: the record must be an audio-block record of float (else std::bad_cast). The
        block's peak sets the target; a block holding NaN leaves it as it was. Returns the frame count. */
    unsigned processMeterData(const MeterData& data);

    void prepareForDrawing(float seconds) override;
    void updateSkiaBackground(gfx::Canvas* canvas) override;
    /** Target and shown value back to rest: the range's minimum, or maximum when inverted. */
    void reset() override;
    bool shouldDraw(Layer layer) override;
    /** While the shown value or the over indicator still moves towards the reading. */
    bool isAnimating() const override;
    /** The magnitude at and below which a block shows what silence shows: just under the range's low
        end, where the target stops. An inverted meter, or one without a range below 0 dB, claims none beyond
        the meters' silence. */
    float silence() const noexcept;

    /** The bar's colour for a fullness p (already inverted where the bar is) and over level o. */
    Colour colourFor(float p, float o) const;

    /** Blends two colours in hue, saturation and lightness (hue the short way round), alpha linearly. */
    static Colour blendHSL(const Colour& a, const Colour& b, float t);

    float mRangeMin = 0.0f;
    float mRangeMax = 1.0f;
    bool mShowOver = true;
    std::int32_t mOrientation = 0;
    std::int32_t mInverted = 0;
    std::int32_t mRounded = 0;
    float mThickness = 8.0f;
    float mTarget = 0.0f;
    float mCurrent = 0.0f;
    float mOverLevel = 0.0f;
    float mPosition = 0.0f;
    std::array<Colour, 6> mColors{};
    std::function<float(float)> mMapping;
    float mAttackMs = 10.0f;
    float mReleaseMs = 250.0f;

    /** Where the shown value and the over indicator stop approaching: a ten-thousandth of a decibel
        (of the range's unit) and of the indicator's full strength. */
    static constexpr float settledDb = 1.0e-4f;
    static constexpr float settledOver = 1.0e-4f;
    /** What the layer shows (not a number before it was first drawn). */
    float mDrawnPosition = std::numeric_limits<float>::quiet_NaN();
    float mDrawnOver = std::numeric_limits<float>::quiet_NaN();

  private:
    /** The over indicator's resting strength for the current reading: full at or above 0, else none. */
    float overRest() const noexcept { return mTarget >= 0.0f ? 1.0f : 0.0f; }

    /** The rounded bar's outline, rebuilt in place every frame. */
    gfx::Path mStadium;
};
