// ZYL0717FilterBackground: the frequency and gain grids and the hover easing of the scale's labels.
#include "ui/sketches/ZYL0717FilterBackground.h"

#include "core/tables/KiSketches.h"
#include "platform/NeverDestroyed.h"
#include "platform/canvas/Drawing2D.h"
#include "ui/graphics/KivTextCache.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
struct GridFrequency
{
    float hz;
    const char* label;
};
constexpr GridFrequency gridFrequencies[] = {{20.0f, "20"},     {50.0f, "50"},    {100.0f, "100"}, {250.0f, "250"},
                                             {500.0f, "500"},   {1000.0f, "1K"},  {2000.0f, "2K"}, {4000.0f, "4K"},
                                             {10000.0f, "10K"}, {20000.0f, "20K"}};

gfx::Color grey(unsigned v)
{
    return gfx::colorARGB(255, v, v, v);
}

gfx::Paint hairline(gfx::Color c)
{
    gfx::Paint paint(c);
    paint.style = gfx::Paint::Style::stroke;
    paint.strokeWidth = 1.0f;
    return paint;
}
} // namespace

ZYL0717FilterBackground::ZYL0717FilterBackground(std::int32_t id, ZYLRange<float> freqRange)
    : ZYLSketch(id), mFreqRange(freqRange)
{
    mHoverAnimation.setDuration(150.0f);
    mHoverAnimation.setDuration(500.0f);
}

ZYL0717FilterBackground::~ZYL0717FilterBackground() = default;

ZYL0717FilterBackground::Greys ZYL0717FilterBackground::greysFor(bool dark) noexcept
{
    // White at an alpha over opaque black: the grey's channels equal the alpha.
    if (dark)
        return {51, 56, unsigned(std::lround(255.0f * 0.4f))};
    return {230, 199, unsigned(std::lround(255.0f * 0.75f))};
}

float ZYL0717FilterBackground::gainStep(float g) noexcept
{
    return g < 15.0f ? 1.5f : (g < 20.0f ? 3.0f : 6.0f);
}

void ZYL0717FilterBackground::prepareForDrawing(float)
{
    if (mHoverAnimation.running.load())
        markDirty();
}

void ZYL0717FilterBackground::updateSkiaBackground(gfx::Canvas* canvas)
{
    // Bookkeeping of the hover run: its end is announced here, on the thread that advances it.
    mHoverAnimation.collectFinished();

    const float w = row->bounds.width;
    const float h = row->bounds.height;
    const auto greys = greysFor(darkMode);
    const gfx::Color c1 = grey(greys.frequencyGrid);
    const gfx::Color c2 = grey(greys.gainGrid);
    const gfx::Color c3 = grey(greys.labels);

    // Frequency grid: lines only at the powers of ten, each with a gap around the 0 dB line.
    const float lnMin = std::log(mFreqRange.first);
    const float lnSpan = std::log(mFreqRange.second) - lnMin;
    gfx::Path lines;
    for (const auto& f : gridFrequencies)
    {
        const float x = std::round((std::log(f.hz) - lnMin) / lnSpan * w);
        if (!(x >= 0.0f && x <= w))
            continue;
        const float decades = std::log10(f.hz);
        if (decades - std::trunc(decades) < 0.01f)
        {
            lines.moveTo(x, 14.0f).lineTo(x, h / 2.0f - 2.0f);
            lines.moveTo(x, h / 2.0f + 2.0f).lineTo(x, h);
            juce::KivDrawMonospaceText(canvas, gfx::Rect::makeLTRB(x - 20.0f, 1.0f, x + 20.0f, 13.0f), f.label,
                                       12.0f, c3, juce::KivAlign::Centre);
        }
        else
            juce::KivDrawMonospaceText(canvas, gfx::Rect::makeLTRB(x - 20.0f, 0.5f, x + 20.0f, 12.5f), f.label,
                                       10.0f, c3, juce::KivAlign::Centre);
    }
    canvas->drawPath(lines, hairline(c1));

    // Hover: the labels and right-hand ticks ease towards the section's colour lightened.
    const float target = mHoverStrip ? 1.0f : 0.0f;
    mHoverBlend = mHoverAnimation.ease(target, mHoverBlend);
    const float lift = darkMode ? 0.4f : 0.75f;
    const auto whiteAlpha = juce::uint8(std::lround(255.0f * 0.3f * lift));
    const auto hover = juce::Colour(row->color.toARGB()).overlaidWith(juce::Colours::white.withAlpha(whiteAlpha));
    const gfx::Color c3h = juce::Colour(c3).interpolatedWith(hover, mHoverBlend).getARGB();
    const gfx::Color c2h = juce::Colour(c2).interpolatedWith(hover, mHoverBlend).getARGB();

    // Gain grid. A top edge that is not a positive finite level draws no grid at all.
    const float g = mGainRange.load();
    if (g > 0.0f && std::isfinite(g))
    {
        const float s = gainStep(g);
        const int count = int(std::floor(g / s));
        gfx::Path dashed, left, right;
        char text[32];
        for (int i = 0; i <= count; ++i)
        {
            const float level = float(i) * s;
            if (level == 0.0f || level == g)
            {
                // The top edge's line is kept inside the layer (a pen centred on y = 0 without
                // anti-aliasing would cover no whole pixel).
                const float y = std::max(std::round(h - h * (level + g) / (2.0f * g)), 0.5f);
                dashed.moveTo(0.0f, y).lineTo(w, y);
                continue;
            }
            const float up = std::round(h - h * (level + g) / (2.0f * g)) - 0.5f;
            const float down = std::round(h - h * (g - level) / (2.0f * g)) - 0.5f;
            const float half = level / (2.0f * s);
            if (half - std::trunc(half) < 0.1f)
            {
                left.moveTo(0.0f, up).lineTo(12.0f, up);
                left.moveTo(0.0f, down).lineTo(12.0f, down);
                std::snprintf(text, sizeof text, "+%g", double(level));
                juce::KivDrawMonospaceText(canvas, gfx::Rect::makeLTRB(w - 15.0f, up - 6.0f, w - 3.0f, up + 6.0f),
                                           text, 12.0f, c3h, juce::KivAlign::Centre);
                std::snprintf(text, sizeof text, "-%g", double(level));
                juce::KivDrawMonospaceText(canvas,
                                           gfx::Rect::makeLTRB(w - 15.0f, down - 6.0f, w - 3.0f, down + 6.0f), text,
                                           12.0f, c3h, juce::KivAlign::Centre);
            }
            else
            {
                left.moveTo(0.0f, up).lineTo(5.0f, up);
                left.moveTo(0.0f, down).lineTo(5.0f, down);
                right.moveTo(w - 5.0f, up).lineTo(w, up);
                right.moveTo(w - 5.0f, down).lineTo(w, down);
            }
        }
        static const float dash[2] = {3.0f, 3.0f};
        // Never destroyed: the render thread may still draw while the exit handlers run.
        static const NeverDestroyed<std::shared_ptr<const gfx::PathEffect>> effect{
            gfx::PathEffect::makeDash(dash, 2, 0.0f)};
        auto dashedPaint = hairline(c2);
        dashedPaint.pathEffect = effect.get();
        canvas->drawPath(dashed, dashedPaint);
        canvas->drawPath(left, hairline(c2));
        canvas->drawPath(right, hairline(c2h));
    }

    mHoverAnimation.advance();
}
