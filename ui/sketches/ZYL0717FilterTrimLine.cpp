// ZYL0717FilterTrimLine: the three segments of the trim line.
#include "ui/sketches/ZYL0717FilterTrimLine.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "core/tables/KiSketches.h"
#include "platform/canvas/Drawing2D.h"

#include <cmath>

// Draws a stepped line that links two heights for the same trim level: the one on the slider's
// travel and the one on the display's gain scale. Each draw works both out afresh from mLevel and
// mGainRange, so these must be set beforehand.
ZYL0717FilterTrimLine::ZYL0717FilterTrimLine(std::int32_t id, std::uint32_t trimPid) : ZYLSketch(id), mTrimPid(trimPid)
{
}

ZYL0717FilterTrimLine::~ZYL0717FilterTrimLine() = default;

void ZYL0717FilterTrimLine::updateSkiaBackground(gfx::Canvas* canvas)
{
    if (focus != std::int32_t(mTrimPid) && mLevel == 0.0f)
        return;
    const float w = row->bounds.width;
    const float h = row->bounds.height;
    const auto& inner = Ki_Parameters.at(mTrimPid).activeArea;
    const float iw = inner.width;
    const float ih = inner.height;
    const float p = ZYL0717ParameterFloatValueToPercentage(mTrimPid, mLevel);
    // The thumb's height for the level (the slider body centred on the display's height), and the
    // level on the display's own gain scale.
    const float y1 = (1.0f - p) * ih + (h - ih) / 2.0f;
    // Level +mGainRange lands at the top, 0 dB in the middle: 16.5 dB in a range of 33 gives a
    // quarter of the height.
    const float y2 = (0.5f - 0.5f * mLevel / mGainRange) * h;
    // A gain range of 0 divides by zero above; nothing is drawn then.
    if (!std::isfinite(y1) || !std::isfinite(y2))
        return;
    const float bend = w - 0.78f * iw;
    gfx::Path line;
    line.moveTo(w - 0.5f * iw, y1).lineTo(bend, y1);
    line.moveTo(bend, y1).lineTo(bend, y2);
    line.moveTo(bend, y2).lineTo(0.0f, y2);
    const auto& c = row->color;
    gfx::Paint paint(gfx::colorARGB(unsigned(std::lround(0.3f * 255.0f)), ZYLRGBColor::toByte(c.red),
                                    ZYLRGBColor::toByte(c.green), ZYLRGBColor::toByte(c.blue)));
    paint.style = gfx::Paint::Style::stroke;
    paint.strokeWidth = 1.0f;
    canvas->drawPath(line, paint);
}
