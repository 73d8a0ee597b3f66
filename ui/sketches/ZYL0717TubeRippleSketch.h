// ZYL0717TubeRippleSketch: the ripple and wow page's scope of the tube stage's power-supply ripple over
// two mains cycles: a faint filled rectified wave and the smoothed ripple curve over it. It takes no
// meter data; the composite recomputes both curves when the ripple amount or filter changes.
#pragma once

#include "dsp/vector/ZYLArray.h"
#include "ui/sketches/ZYLSketch.h"

class ZYL0717TubeRippleSketch : public ZYLSketch
{
  public:
    ZYL0717TubeRippleSketch();
    ~ZYL0717TubeRippleSketch() override;

    void updateSkiaBackground(gfx::Canvas* canvas) override;
    /** Always drawn, metering on or off. */
    bool shouldDraw(Layer layer) override;

    /** The curves for a ripple amount (0..100) and the filter choice (0: one stage, else two):
        mix, cutoff, the rectified wave and the smoothed ripple, in canvas y; marks the layer dirty. */
    void setRipple(float amount, float filter);

    std::uint32_t mPointCount;
    float mPointRate;
    float mRippleCutoff = 1.0f;
    bool mSecondStage = false;
    float mRippleMix = 1.0f;
    ZYLArray<float> mPhases;
    ZYLArray<float> mPointX;
    ZYLArray<float> mWaveY;
    ZYLArray<float> mRippleY;
};
