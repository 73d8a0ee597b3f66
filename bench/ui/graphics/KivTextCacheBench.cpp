// A control's two-run value text ("-3.0" and " dB" in the numbers faces): building its cache and
// drawing it into a rectangle at the editor's scales.
#include "TextBenchFonts.h"
#include "ui/graphics/KivTextCache.h"

#include <benchmark/benchmark.h>

namespace
{
// Both runs share one face and height and differ only in colour, so the number and its unit stay
// two separately coloured runs.
juce::AttributedString valueText()
{
    juce::AttributedString text;
    text.append("-3.0", juce::Font("Zyl Numbers Compressed Regular", 21.0f, juce::Font::plain),
                juce::Colours::black);
    text.append(" dB", juce::Font("Zyl Numbers Compressed Regular", 21.0f, juce::Font::plain),
                juce::Colours::grey);
    return text;
}
} // namespace

static void BM_KivTextCache_SetCacheInternal(benchmark::State& state)
{
    // Comes before any text is built, and outside the loop, so that copying the font file is never
    // timed.
    textbench::installFonts();
    const auto text = valueText();
    // One cache serves the whole loop: from the second pass on, the call works on a cache already
    // set with the same text.
    juce::KivTextCache cache;
    for (auto _ : state)
    {
        cache.setCacheInternal(text, juce::KivTextCache::Justification::Centre, false, 0);
        benchmark::DoNotOptimize(cache.runs.data());
    }
    state.SetLabel("\"-3.0\" + \" dB\", 2 runs, size 18");
}
BENCHMARK(BM_KivTextCache_SetCacheInternal)->Unit(benchmark::kMicrosecond);

static void BM_KivTextCache_DrawTextInRect(benchmark::State& state)
{
    textbench::installFonts();
    const float scale = float(state.range(0));
    juce::KivTextCache cache;
    cache.setCacheInternal(valueText(), juce::KivTextCache::Justification::Centre, false, 0);
    cache.hasShadow = state.range(1) != 0;
    // The surface grows with the scale, 160 x 60 pixels at scale 2, so the 80 x 30 rectangle fills
    // it exactly.
    auto surface = gfx::Surface::makeRaster(int(80 * scale), int(30 * scale));
    gfx::Canvas& canvas = *surface->getCanvas();
    // Set once before the loop, because canvas transforms accumulate: repeated per pass, scale 2
    // would become 4, then 8.
    canvas.scale(scale, scale);
    for (auto _ : state)
        cache.drawTextInRect(&canvas, {0.0f, 0.0f, 80.0f, 30.0f}, 1.0f);
    state.SetLabel("\"-3.0 dB\" into 80 x 30 at scale " + std::to_string(int(scale)) +
                   (cache.hasShadow ? ", with shadow" : ""));
}
// Each pair is the scale, then the shadow flag; the last two differ only in the shadow and so show
// its cost.
BENCHMARK(BM_KivTextCache_DrawTextInRect)
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMicrosecond);
