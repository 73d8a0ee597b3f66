// ZYLFreqResp: one response curve of a filter or emphasis display: decibel values per point of a
// logarithmic frequency grid, mapped onto the display's gain range, smoothed with a short 1-2-3-2-1
// kernel and stroked into the sketch's layer (with an optional dashed reference line and 6 dB grid).
#pragma once

#include "dsp/vector/ZYLArray.h"
#include "dsp/vector/ZYLTypes.h"
#include "ui/sketches/ZYLSketch.h"

#include <array>
#include <cstdint>

class ZYLFreqResp : public ZYLSketch
{
  public:
    /** Red, green, blue, alpha, each 0..1. */
    using Colour = std::array<float, 4>;

    /** A curve over the row's width for frequencies fmin..fmax (Hz, logarithmic; points below 1 Hz
        are floored at 1 Hz). Throws std::out_of_range for an id without a row. */
    ZYLFreqResp(std::int32_t sketchId, ZYLRange<float> freqRange);
    ~ZYLFreqResp() override;

    /** Takes mNumPoints values in dB, one per entry of mFrequencies, and prepares the drawn curve. */
    void setResp(const float* values);

    void updateSkiaBackground(gfx::Canvas* canvas) override;
    bool shouldDraw(Layer) override { return true; }

    const float width;
    const float height;
    bool mHideCurve = false;
    bool mShowGrid = false;
    bool mShowReference = true;
    const std::uint32_t mNumPoints;
    Colour mColour;
    Colour mDarkColour;
    Colour mGuideColour;
    /** dB at the bottom and at the top edge. */
    ZYLRange<float> mRange{-12.0f, 12.0f};
    float mLineWidth = 2.0f;
    float mReferenceLevel = 0.0f;
    ZYLArray<float> mX;
    ZYLArray<float> mFrequencies;
    ZYLArray<float> mPadded;
    ZYLArray<float> mDrawX;
    ZYLArray<float> mY;
    /** Work space for the set (the curve's heights above the bottom edge). */
    ZYLArray<float> mScratch;
    std::uint32_t mPointCount = 0;
    ZYLArray<float> mKernel;
    std::uint32_t mKernelLength = 5;
    std::uint32_t mSmoothing = 4;
};
