// ZYL0717FilterBackground: the grid under a filter or emphasis display: frequency lines and labels
// along the top, the gain scale's dashed 0 dB line, ticks and labels, whose labels and right-hand ticks
// brighten towards the section's colour while the pointer is over the scale strip.
#pragma once

#include "dsp/vector/ZYLTypes.h"
#include "ui/controls/KivAnimationController.h"
#include "ui/sketches/ZYLSketch.h"

#include <atomic>
#include <cstdint>

class ZYL0717FilterBackground : public ZYLSketch
{
  public:
    /** Throws std::out_of_range for an id without a row. */
    ZYL0717FilterBackground(std::int32_t sketchId, ZYLRange<float> freqRange);
    ~ZYL0717FilterBackground() override;

    /** Asks for a redraw in every frame of the hover easing. */
    void prepareForDrawing(float seconds) override;
    void updateSkiaBackground(gfx::Canvas* canvas) override;
    bool shouldDraw(Layer) override { return true; }
    /** While the hover easing runs. */
    bool isAnimating() const override { return mHoverAnimation.running.load(); }

    /** The greys of the frequency grid, the gain grid and the labels (one byte for red, green and
        blue) in the light or dark scheme. */
    struct Greys
    {
        unsigned frequencyGrid;
        unsigned gainGrid;
        unsigned labels;
    };
    static Greys greysFor(bool dark) noexcept;
    /** The gain scale's step for a top edge of g dB: 1.5 below 15, 3 below 20, else 6. */
    static float gainStep(float g) noexcept;

    const ZYLRange<float> mFreqRange;
    /** dB at the top edge; set by the set from the display scale. */
    std::atomic<float> mGainRange{0.0f};
    bool mHoverStrip = false;
    float mHoverBlend = 0.0f;
    KivAnimationController mHoverAnimation;
};
