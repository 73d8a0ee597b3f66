// Values reaching the window's controls: 57 updateParameter calls in one tick beside the same 57
// values set straight on the controls (target: at most 1.25x), and "power" 0 to 1, which takes the dim
// flag off 56 controls, beside clearing those flags directly (target: at most 1.25x). Ratios are
// ours / baseline, measured in the same run; the editor is not on screen (no frames are drawn).
#include "core/KivAudioProcessor.h"
#include "core/parameters/KiParameters.h"
#include "tools/gltest/GLTestWindow.h"
#include "ui/editor/KivAudioProcessorEditor.h"

#include "blocks/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
struct EditorFixture
{
    EditorFixture()
    {
        available = quandrel::gltest::ensureDisplay();
        if (!available)
            return;
        processor.setPlayConfigDetails(2, 2, 44100.0, 256);
        processor.prepareToPlay(44100.0, 256);
        editor.reset(static_cast<juce::KivAudioProcessorEditor*>(processor.createEditor()));
    }
    bool available = false;
    juce::ScopedJuceInitialiser_GUI framework;
    juce::KivAudioProcessor processor;
    std::unique_ptr<juce::KivAudioProcessorEditor> editor;
};

void BM_KivEditorUpdateParameters(benchmark::State& state)
{
    EditorFixture f;
    if (!f.available)
    {
        state.SkipWithError("no display");
        return;
    }
    auto& editor = *f.editor;
    float phase = 0.0f;
    // Both sides show new values each round, so every control changes. The tick hands its changed
    // values over as one batch.
    auto ours = [&] {
        phase = phase == 0.25f ? 0.75f : 0.25f;
        editor.beginValueBatch();
        for (unsigned i = 1; i < 57; ++i)
            editor.updateParameter(i, phase, true);
        editor.endValueBatch();
    };
    auto bare = [&] {
        phase = phase == 0.25f ? 0.75f : 0.25f;
        for (unsigned i = 1; i < 57; ++i)
            editor.controls[i]->updateParameterValue(phase);
    };
    for (auto _ : state)
        ours();
    const double oursNs = blocks_bench::nsPerCall(ours, 400), bareNs = blocks_bench::nsPerCall(bare, 400);
    state.counters["ours/bare"] = oursNs / bareNs;
    state.counters["target"] = 1.25;
}

void BM_KivEditorPowerRedims(benchmark::State& state)
{
    EditorFixture f;
    if (!f.available)
    {
        state.SkipWithError("no display");
        return;
    }
    auto& editor = *f.editor;
    auto ours = [&] {
        editor.updateParameter(0, 0.0f, true);
        editor.updateParameter(0, 1.0f, true);
    };
    auto bare = [&] {
        for (const bool dim : {true, false})
            for (unsigned i = 1; i < 57; ++i)
            {
                auto& c = *editor.controls[i];
                if (c.mDimFlags[0].exchange(dim) != dim)
                    c.updateDim();
            }
    };
    for (auto _ : state)
        ours();
    const double oursNs = blocks_bench::nsPerCall(ours, 400), bareNs = blocks_bench::nsPerCall(bare, 400);
    state.counters["ours/bare"] = oursNs / bareNs;
    state.counters["target"] = 1.25;
}
} // namespace

BENCHMARK(BM_KivEditorUpdateParameters)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_KivEditorPowerRedims)->Unit(benchmark::kMicrosecond)->Iterations(200);
