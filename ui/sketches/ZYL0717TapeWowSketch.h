// ZYL0717TapeWowSketch: the ripple and wow page's triggered scope of the tape wow. The engine sends the
// wow as display values, 240 a second; the scope keeps the last three seconds, starts each sweep at a
// falling zero crossing, scales the trace to the signal and draws it as a smooth curve whose head is
// brightest.
#pragma once

#include "dsp/blocks/meters/ZYLRealtimeCircBuffer.h"
#include "dsp/vector/ZYLArray.h"
#include "platform/canvas/Path.h"
#include "ui/sketches/ZYLSketch.h"

#include <vector>

class MeterData;

class ZYL0717TapeWowSketch : public ZYLSketch
{
  public:
    static constexpr unsigned ringLength = 720;  // three seconds of display values
    static constexpr unsigned sweepValues = 492; // 2.05 seconds

    ZYL0717TapeWowSketch();
    ~ZYL0717TapeWowSketch() override;

    /** Sink of the wow display values; throws std::bad_cast for a record that is not a DataArray of
        float. */
    void updatePhasor(const MeterData& data);

    /** Advances the sweep, the scale and the lag; maps the values to heights. Allocates nothing. */
    void prepareForDrawing(float seconds) override;
    void updateSkiaBackground(gfx::Canvas* canvas) override;
    /** Clears the stored values; the sweep counters, amplitude and scale stay. */
    void reset() override;
    /** While the newest values are still being swept in or the trace's scale still moves a step,
        and the trace is not at rest. */
    bool isAnimating() const override;
    /** The trace rests: the ring holds one value throughout, the sweep is whole, the last
        preparation changed nothing and the scale no longer moves the trace. Values that repeat the
        steady one then change nothing. */
    bool atRest() const noexcept;
    /** While the trace is not at rest: values still to come move it, also values that repeat the
        record before (a steady stream after a moving one). */
    bool gathersValues() const;

    /** The curve through the points: control points A and B of each gap (a smooth cubic chain),
        written into mControlA and mControlB, and the path. */
    void buildCurve();

    std::uint32_t mPointCount;
    float mLastSample = 0.0f;
    ZYLArray<float> mPointX;
    ZYLArray<float> mPointY;
    ZYLArray<float> mPointValue;
    std::vector<gfx::Point> mPoints;
    ZYLRealtimeCircBufferContiguous<float> mRing;
    std::int32_t mSinceCrossing = 0;
    std::int32_t mSweepAge = 0;
    float mAmplitude = 0.5f;
    float mScale = 0.70710677f;
    std::uint32_t mDrawnPoints = 0;
    std::int32_t mLag = 0;
    gfx::Path mPath;
    std::vector<gfx::Point> mControlA, mControlB;
    std::vector<float> mWork; // elimination factors of the curve fit
    /** What the layer shows: the heights and the count of swept points, once it was drawn. */
    ZYLArray<float> mShownY;
    std::uint32_t mShownPoints = 0;
    bool mShown = false;
    /** The run of the newest values that show one value: that value and its length (at most the
        ring's length). The ring starts out all zeros. */
    float mSteadyValue = 0.0f;
    std::uint32_t mSteadyCount = ringLength;
    /** Whether the last preparation changed the trace (or a reset emptied the ring under it). */
    bool mMoved = true;
    /** Where the scale's approach ends: far below its step. */
    static constexpr float settledScale = 1.0e-6f;

  private:
    /** The step in which the scale shows: half a unit of the scope's height. */
    float scaleStep() const noexcept;
};
