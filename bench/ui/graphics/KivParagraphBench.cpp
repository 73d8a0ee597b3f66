// Laying out a 60-character tooltip at width 300 (target 200 us), and laying it out again at the same
// width (target 1 us: nothing is built).
#include "TextBenchFonts.h"
#include "ui/graphics/KivParagraph.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
const std::string tooltip = "Tube Mode: 6L6 Power Amp. Warm, round drive with soft edges."; // 60 characters
const juce::KivTextStyle tooltipStyle{juce::KivTypeface::TextRegular, 14.0f, 0xFF111111,
                                      juce::KivAlign::Left};
} // namespace

static void BM_KivParagraph_LayoutTooltip(benchmark::State& state)
{
    // Fonts are installed before the loop, so loading them is not part of the time.
    textbench::installFonts();
    for (auto _ : state)
    {
        // A new paragraph on each pass leaves no earlier layout to reuse, so the time covers
        // creation, appending, layout and destruction.
        juce::KivParagraph graf;
        graf.reset(false);
        graf.append(tooltip, tooltipStyle);
        graf.layout(300.0f);
        benchmark::DoNotOptimize(graf.paragraph->getHeight());
    }
    state.counters["target_us"] = 200.0;
    state.SetLabel(std::to_string(tooltip.size()) + " characters at width 300, text regular 14");
}
BENCHMARK(BM_KivParagraph_LayoutTooltip)->Unit(benchmark::kMicrosecond);

static void BM_KivParagraph_LayoutAgainSameWidth(benchmark::State& state)
{
    textbench::installFonts();
    juce::KivParagraph graf;
    graf.reset(false);
    graf.append(tooltip, tooltipStyle);
    // This first layout is untimed; each call in the loop then repeats a width that is already
    // laid out.
    graf.layout(300.0f);
    for (auto _ : state)
    {
        graf.layout(300.0f);
        benchmark::DoNotOptimize(graf.laidOut);
    }
    // Read after the loop, so any rebuilding done by the repeated layouts would show in this
    // count, which should not grow with the iterations.
    state.counters["builds"] = graf.builder->buildCount();
    state.counters["target_us"] = 1.0;
    state.SetLabel(std::to_string(tooltip.size()) + " characters at width 300, laid out before");
}
BENCHMARK(BM_KivParagraph_LayoutAgainSameWidth)->Unit(benchmark::kMicrosecond);
