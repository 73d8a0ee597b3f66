// ZYL0717FilterTrimLine: the thin line from the trim slider's thumb height across to the trim level on
// a section display's gain scale, shown while the trim is not 0 dB or its control has keyboard focus.
#pragma once

#include "ui/sketches/ZYLSketch.h"

#include <cstdint>

class ZYL0717FilterTrimLine : public ZYLSketch
{
  public:
    /** trimPid: the trim parameter (32 filter, 42 emphasis). Throws std::out_of_range for an id
        without a row. */
    ZYL0717FilterTrimLine(std::int32_t sketchId, std::uint32_t trimPid);
    ~ZYL0717FilterTrimLine() override;

    void updateSkiaBackground(gfx::Canvas* canvas) override;
    bool shouldDraw(Layer) override { return true; }

    const std::uint32_t mTrimPid;
    /** dB at the top edge of the display. */
    float mGainRange = 1.0f;
    /** The trim level in dB. */
    float mLevel = 0.0f;
};
