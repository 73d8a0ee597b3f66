// ZYL0717TubeRippleSketch: the ripple curves and their drawing.
#include "ui/sketches/ZYL0717TubeRippleSketch.h"

#include "core/tables/KiSketches.h"
#include "platform/canvas/Drawing2D.h"

#include <algorithm>
#include <cmath>

namespace
{
// Computes and draws two curves that share one horizontal grid: a rectified sine and a low-passed
// copy of it. The constructor fixes the phases and x positions once. setRipple then derives mix
// and cutoff, fills the wave, filters it and turns both curves into canvas heights.
// updateSkiaBackground reads those heights as they stand, so setRipple has to run before a draw.
constexpr float twoPi = 6.2831853f;

std::uint32_t byteOf(float c) noexcept
{
    return ZYLRGBColor::toByte(c);
}
} // namespace

ZYL0717TubeRippleSketch::ZYL0717TubeRippleSketch()
    : ZYLSketch(12), mPointCount(std::uint32_t(std::ceil(row->bounds.width)) * 2 + 1),
      mPointRate(float(mPointCount) / 0.033333335f), mPhases(mPointCount), mPointX(mPointCount),
      mWaveY(mPointCount), mRippleY(mPointCount)
{
    // Dividing by the count less one puts the last point exactly on the right edge and at phase 4
    // pi, so |sin| shows four humps.
    const float last = float(mPointCount - 1);
    for (std::uint32_t i = 0; i < mPointCount; ++i)
    {
        mPhases.data[i] = 2.0f * twoPi * float(i) / last;
        mPointX.data[i] = row->bounds.width * float(i) / last;
    }
}

ZYL0717TubeRippleSketch::~ZYL0717TubeRippleSketch() = default;

bool ZYL0717TubeRippleSketch::shouldDraw(Layer)
{
    return true;
}

void ZYL0717TubeRippleSketch::setRipple(float amount, float filter)
{
    const float x = amount;
    float c = 1.6369138e-5f * x * x * x * x + 2.4267645f * x;
    // The mix is full from c = 0.75 upwards, an amount of about 0.31; below that the ripple
    // flattens towards 1.
    mRippleMix = std::clamp(c / 0.75f, 0.0f, 1.0f);
    if (!(mRippleMix >= 0.0f))
        mRippleMix = 0.0f; // a NaN amount
    mSecondStage = filter != 0.0f;
    if (mSecondStage)
    {
        // Two stages at the same cutoff: the cutoff that leaves the same smoothing at 120 Hz,
        // sqrt(120 c) in exact arithmetic. c = 0 gives not-a-number, which the maximum below ignores.
        const float g = 1.0f / std::sqrt(1.0f + (120.0f / c) * (120.0f / c));
        // For example, c = 30 gives (120 / 30) squared = 16, whose fourth root is 2, so c becomes
        // 60.
        c = c * std::pow(1.0f / (g * g) - 1.0f, 0.25f);
    }
    c = std::fmax(c, 0.75f);
    mRippleCutoff = c;

    const std::uint32_t n = mPointCount;
    for (std::uint32_t i = 0; i < n; ++i)
        mWaveY.data[i] = 2.4002702f * std::fabs(std::sin(mPhases.data[i])) - 1.0561188f;

    // The base is below 1, so a higher cutoff gives a smaller k and a curve that follows the wave
    // more closely.
    const float k = std::pow(0.0018674135f, c / mPointRate);
    const float mix = mRippleMix;
    const float* w = mWaveY.data;
    float* out = mRippleY.data;
    if (!mSecondStage)
    {
        float y = 1.0f;
        for (std::uint32_t i = 0; i < n; ++i)
        {
            // The output is taken before the filter steps, so the first point is 1 whatever the
            // mix.
            out[i] = 1.0f + (y - 1.0f) * mix;
            y = w[i] + k * (y - w[i]);
        }
    }
    else
    {
        float y1 = 1.0f, y2 = 1.0f;
        for (std::uint32_t i = 0; i < n; ++i)
        {
            out[i] = 1.0f + (y2 - 1.0f) * mix;
            y1 = w[i] + k * (y1 - w[i]);
            y2 = y1 + k * (y2 - y1);
        }
    }
    // The conversion comes last because the filters read mWaveY in signal units. A value of 1
    // lands at about 0.29 h from the top.
    const float h = row->bounds.height;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        mWaveY.data[i] = h - 0.70721358f * h * mWaveY.data[i];
        mRippleY.data[i] = h - 0.70721358f * h * mRippleY.data[i];
    }
    markDirty();
}

void ZYL0717TubeRippleSketch::updateSkiaBackground(gfx::Canvas* canvas)
{
    if (canvas == nullptr || mPointCount < 2)
        return;
    const std::uint32_t n = mPointCount;
    gfx::Path wave;
    wave.moveTo(mPointX.data[0], mWaveY.data[0]);
    for (std::uint32_t i = 1; i < n; ++i)
        wave.lineTo(mPointX.data[i], mWaveY.data[i]);
    // Both ends of the wave lie below the bottom edge, so the closing line runs there and the fill
    // covers the humps.
    wave.close();
    gfx::Paint shade(darkMode ? 0x1AFFFFFFu : 0x1A000000u);
    shade.antiAlias = true;
    canvas->drawPath(wave, shade);

    gfx::Path ripple;
    // The stroke starts and ends one unit outside the grid, which keeps its ends off the visible
    // edges.
    ripple.moveTo(mPointX.data[0] - 1.0f, mRippleY.data[0]);
    for (std::uint32_t i = 0; i < n; ++i)
        ripple.lineTo(mPointX.data[i], mRippleY.data[i]);
    ripple.lineTo(mPointX.data[n - 1] + 1.0f, mRippleY.data[n - 1]);
    const auto& c = row->color;
    gfx::Paint line(0xFF000000u | byteOf(c.red) << 16 | byteOf(c.green) << 8 | byteOf(c.blue));
    line.antiAlias = true;
    line.style = gfx::Paint::Style::stroke;
    line.strokeWidth = 2.0f;
    line.join = gfx::Paint::Join::round;
    canvas->drawPath(ripple, line);
}
