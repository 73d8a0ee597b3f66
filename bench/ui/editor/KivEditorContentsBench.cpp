// Values reaching the window's controls: 57 updateParameter calls in one tick beside the same 57
// values set straight on the controls (target: at most 1.25x), and "power" 0 to 1, which takes the dim
// flag off 56 controls, beside clearing those flags directly (target: at most 1.25x). Each benchmark
// round times a call of one side, then a call of the other, so both see the same machine load; the
// ratio is the median of ours over the median of the baseline. The editor is not on screen (no
// frames are drawn).
//
// Instruction counts, which no load changes: each side is a function of its own, so
//   valgrind --tool=callgrind build/bench/quandrel_bench --benchmark_filter='BM_KivEditor(Update|Power)'
// and callgrind_annotate --inclusive=yes give each side's instructions; divide by its calls.
#include "core/KivAudioProcessor.h"
#include "core/parameters/KiParameters.h"
#include "tools/gltest/GLTestWindow.h"
#include "ui/editor/KivAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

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

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double loadAverage()
{
    double load = 0.0;
    return getloadavg(&load, 1) == 1 ? load : -1.0;
}

/** Runs the two sides in turn, one call each per round (an untimed set-up before each), and prints
    their medians and ratio. */
template <typename Ours, typename Bare, typename SetUp>
void alternate(benchmark::State& state, Ours&& ours, Bare&& bare, SetUp&& setUp)
{
    using clock_type = std::chrono::steady_clock;
    auto timeOne = [&](auto& side, bool isOurs) {
        setUp(isOurs);
        const auto start = clock_type::now();
        side();
        return std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
    };
    timeOne(ours, true);
    timeOne(bare, false);
    std::vector<double> oursNs, bareNs;
    for (auto _ : state)
    {
        oursNs.push_back(timeOne(ours, true));
        bareNs.push_back(timeOne(bare, false));
    }
    state.counters["ours_ns"] = median(oursNs);
    state.counters["bare_ns"] = median(bareNs);
    state.counters["ours/bare"] = median(oursNs) / median(bareNs);
    state.counters["target"] = 1.25;
    state.counters["load"] = loadAverage();
}

// Both sides show new values each round, so every control changes. The tick hands its changed
// values over as one batch.
[[gnu::noinline]] void updateThroughEditor(juce::KivAudioProcessorEditor& editor, float value)
{
    editor.beginValueBatch();
    for (unsigned i = 1; i < 57; ++i)
        editor.updateParameter(i, value, true);
    editor.endValueBatch();
}

[[gnu::noinline]] void updateControlsDirectly(juce::KivAudioProcessorEditor& editor, float value)
{
    for (unsigned i = 1; i < 57; ++i)
        editor.controls[i]->updateParameterValue(value);
}

void BM_KivEditorUpdateParameters(benchmark::State& state)
{
    EditorFixture f;
    if (!f.available)
    {
        state.SkipWithError("no display");
        return;
    }
    auto& editor = *f.editor;
    // The editor side always shows 0.25 and the bare side 0.75, so every call changes every control.
    // As in a tick, the host already holds the values the editor is shown (the preset's dirty check
    // reads the host's values), set before the editor's turn, outside the timing.
    alternate(
        state, [&] { updateThroughEditor(editor, 0.25f); }, [&] { updateControlsDirectly(editor, 0.75f); },
        [&](bool isOurs) {
            if (isOurs)
                for (unsigned i = 1; i < 57; ++i)
                    f.processor.getKivParameter(i).setValue(0.25f);
        });
}

[[gnu::noinline]] void powerOffAndOn(juce::KivAudioProcessorEditor& editor)
{
    editor.updateParameter(0, 0.0f, true);
    editor.updateParameter(0, 1.0f, true);
}

[[gnu::noinline]] void dimAndUndimDirectly(juce::KivAudioProcessorEditor& editor)
{
    for (const bool dim : {true, false})
        for (unsigned i = 1; i < 57; ++i)
        {
            auto& c = *editor.controls[i];
            if (c.mDimFlags[0].exchange(dim) != dim)
                c.updateDim();
        }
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
    alternate(
        state, [&] { powerOffAndOn(editor); }, [&] { dimAndUndimDirectly(editor); }, [](bool) {});
}
} // namespace

BENCHMARK(BM_KivEditorUpdateParameters)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_KivEditorPowerRedims)->Unit(benchmark::kMicrosecond)->Iterations(2000);
