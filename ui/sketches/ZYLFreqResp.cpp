// ZYLFreqResp: mapping, smoothing and stroking one response curve.
#include "ui/sketches/ZYLFreqResp.h"

#include "core/tables/KiSketches.h"
#include "platform/NeverDestroyed.h"
#include "platform/canvas/Drawing2D.h"

#include <algorithm>
#include <cmath>

namespace
{
// Maps decibel values on a logarithmic frequency grid to canvas heights and strokes them over
// optional guide lines. The constructor fixes the grid and the smoothing kernel; a caller supplies
// one value per grid frequency to setResp, which maps, smooths and marks the layer dirty.
// updateSkiaBackground then draws from the stored heights. The curve takes mRange when setResp
// runs but the guides take it when drawn, so a changed range needs a new setResp to keep them
// aligned.
gfx::Color toColor(const ZYLFreqResp::Colour& c)
{
    const auto byte = [](float v) { return unsigned(std::lround(v > 0.0f ? std::min(v, 1.0f) * 255.0f : 0.0f)); };
    return gfx::colorARGB(byte(c[3]), byte(c[0]), byte(c[1]), byte(c[2]));
}

// The scale dims the colour channels and leaves alpha as given, so the guides get 0.9 of the row's
// colour at alpha 0.6.
ZYLFreqResp::Colour opaque(const ZYLRGBColor& c, float scale, float alpha)
{
    return {c.red * scale, c.green * scale, c.blue * scale, alpha};
}
} // namespace

// One point per whole unit of width plus one: a width of 300.5 gives 301. The padded buffer has
// four extra places, the kernel length less one.
ZYLFreqResp::ZYLFreqResp(std::int32_t id, ZYLRange<float> freqRange)
    : ZYLSketch(id), width(row->bounds.width), height(row->bounds.height),
      mNumPoints(std::uint32_t(std::trunc(width)) + 1u), mColour(opaque(row->color, 1.0f, 1.0f)),
      mDarkColour(opaque(row->darkColor, 1.0f, 1.0f)), mGuideColour(opaque(row->color, 0.9f, 0.6f)),
      mX(mNumPoints), mFrequencies(mNumPoints), mPadded(mNumPoints + 4), mDrawX(mNumPoints), mY(mNumPoints),
      mScratch(mNumPoints), mKernel(5)
{
    const float lnMin = std::log(freqRange.first);
    const float lnSpan = std::log(freqRange.second) - lnMin;
    const float last = float(mNumPoints - 1);
    for (std::uint32_t i = 0; i < mNumPoints; ++i)
    {
        mX.data[i] = float(i) * width / last;
        // Equal steps in x are equal frequency ratios: halfway between 20 and 20000 Hz lies about
        // 632 Hz. Both limits must be positive for the logarithm.
        mFrequencies.data[i] = std::max(std::exp(lnMin + float(i) / last * lnSpan), 1.0f);
    }
    // The taps add up to 1, so smoothing leaves a flat curve at its level.
    const float taps[5] = {1.0f / 9.0f, 2.0f / 9.0f, 3.0f / 9.0f, 2.0f / 9.0f, 1.0f / 9.0f};
    std::copy(taps, taps + 5, mKernel.data);
    markDirty();
}

ZYLFreqResp::~ZYLFreqResp() = default;

void ZYLFreqResp::setResp(const float* values)
{
    const float lo = mRange.first;
    const float hi = mRange.second;
    const std::uint32_t n = mNumPoints;
    float* y = mY.data;
    // y = H - (v - lo) H / (hi - lo): lo on the bottom edge, hi on the top one.
    const float scale = -height / (hi - lo);
    for (std::uint32_t i = 0; i < n; ++i)
        y[i] = (values[i] - lo) * scale + height;

    if (mSmoothing >= 2)
    {
        const std::uint32_t pad = mKernelLength - 1;
        float* padded = mPadded.data;
        // Repeating the first height gives the first points a full window, so the curve does not
        // bend towards 0 at the left edge.
        std::fill(padded, padded + pad, y[0]);
        std::copy(y, y + n, padded + pad);
        const float* k = mKernel.data;
        for (std::uint32_t i = 0; i < n; ++i)
        {
            float sum = 0.0f;
            // The window covers points i - 4 to i and reads the padded copy, which lets y be
            // overwritten in place. A lone 9 among zeros becomes 1, 2, 3, 2, 1.
            for (std::uint32_t p = 0; p < mKernelLength; ++p)
                sum += padded[i + p] * k[p];
            y[i] = sum;
        }
    }
    std::copy(mX.data, mX.data + n, mDrawX.data);
    mPointCount = n;
    markDirty();
}

void ZYLFreqResp::updateSkiaBackground(gfx::Canvas* canvas)
{
    const float lo = mRange.first;
    const float hi = mRange.second;
    // The same mapping as in setResp, so guides and curve share one scale.
    const auto levelY = [&](float level) { return height - (level - lo) * height / (hi - lo); };

    if (mShowReference)
    {
        static const float dash[2] = {3.0f, 1.5f};
        // Never destroyed: the render thread may still draw while the exit handlers run.
        static const NeverDestroyed<std::shared_ptr<const gfx::PathEffect>> effect{
            gfx::PathEffect::makeDash(dash, 2, 0.0f)};
        gfx::Paint paint(toColor(mGuideColour));
        paint.antiAlias = true;
        paint.style = gfx::Paint::Style::stroke;
        // Half a unit thinner than the curve, but at least 0.5.
        paint.strokeWidth = std::max(mLineWidth - 0.5f, 0.5f);
        paint.pathEffect = effect.get();
        const float y = levelY(mReferenceLevel);
        canvas->drawLine(0.0f, y, width, y, paint);
    }
    if (mShowGrid)
    {
        gfx::Path lines;
        // The lines count in 6 dB steps from the reference level: a range of -12 to 12 around 0
        // gives k from -2 to 2, and 0 is left to the reference line.
        const int first = int(std::ceil((lo - mReferenceLevel) / 6.0f));
        const int last = int(std::floor((hi - mReferenceLevel) / 6.0f));
        for (int k = first; k <= last; ++k)
        {
            if (k == 0)
                continue;
            const float y = levelY(mReferenceLevel + 6.0f * float(k));
            if (y >= 0.0f && y <= height)
                lines.moveTo(0.0f, y).lineTo(width, y);
        }
        // A narrow range, such as -5 to 5 around 0, yields no grid line, and the empty path is not
        // drawn.
        if (lines.countPoints() >= 2)
        {
            gfx::Paint paint(toColor(mGuideColour));
            paint.antiAlias = true;
            paint.style = gfx::Paint::Style::stroke;
            paint.strokeWidth = 1.0f;
            canvas->drawPath(lines, paint);
        }
    }
    if (!mHideCurve)
    {
        gfx::Path curve;
        curve.moveTo(mDrawX.data[0], mY.data[0]);
        for (std::uint32_t i = 1; i < mPointCount; ++i)
            curve.lineTo(mDrawX.data[i], mY.data[i]);
        gfx::Paint paint(toColor(darkMode ? mDarkColour : mColour));
        paint.antiAlias = true;
        paint.style = gfx::Paint::Style::stroke;
        paint.strokeWidth = mLineWidth;
        paint.join = gfx::Paint::Join::round;
        // The curve comes last and replaces what lies under it instead of blending, so guide lines
        // do not show through an opaque stroke.
        paint.blendMode = gfx::BlendMode::src;
        canvas->drawPath(curve, paint);
    }
}
