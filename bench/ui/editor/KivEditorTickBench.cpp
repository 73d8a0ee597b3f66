// The editor's 16 ms tick on the message thread, with the editor in a window on the display (Xvfb,
// llvmpipe):
// - a tick with nothing changed, beside the landed buildScaffoldCollection over the same editor timed
//   in turn in the same run (target: at most 3x), with the share of each step of the tick printed;
// - ticks per second with the framework's message loop running, beside a bare 16 ms framework timer
//   in the same process over the same seconds (target: at least 0.95x).
#include "ui/editor/BenchShownEditor.h"
#include "tools/gltest/GLTestWindow.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace
{
using quandrel::bench::clock_type;
using quandrel::bench::nsSince;
using quandrel::bench::runMessagesFor;
using quandrel::bench::ShownEditor;

double loadAverage()
{
    double load = 0.0;
    if (FILE* f = std::fopen("/proc/loadavg", "r"))
    {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0.0;
        std::fclose(f);
    }
    return load;
}

void BM_KivEditorTickSettled(benchmark::State& state)
{
    if (!quandrel::gltest::ensureDisplay())
    {
        state.SkipWithError(quandrel::gltest::why().c_str());
        return;
    }
    ShownEditor shown;
    auto& editor = *shown.editor;
    std::vector<juce::KivSkiaComponent::Scaffold::ScaffoldWithData> list;
    double tickNs = 0.0, bareNs = 0.0, fifoNs = 0.0, panesNs = 0.0, rootNs = 0.0;
    for (auto _ : state)
    {
        auto start = clock_type::now();
        editor.timerCallback();
        tickNs += nsSince(start);

        state.PauseTiming();
        start = clock_type::now();
        list.clear();
        juce::KivSkiaComponent::buildScaffoldCollection(list, &editor, {});
        benchmark::DoNotOptimize(list.data());
        bareNs += nsSince(start);
        // The tick's other steps, each alone.
        start = clock_type::now();
        shown.processor.mEditorFifo.processAll(&editor);
        fifoNs += nsSince(start);
        start = clock_type::now();
        editor.mainPane.update(false);
        editor.sidebarPane.update(false);
        editor.advancedPane.update(false);
        panesNs += nsSince(start);
        start = clock_type::now();
        editor.rootContainer.update(false);
        rootNs += nsSince(start);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["tick_us"] = tickNs / n / 1000.0;
    state.counters["collection_us"] = bareNs / n / 1000.0;
    state.counters["ratio_to_collection"] = tickNs / bareNs;
    state.counters["share_collection"] = bareNs / tickNs;
    state.counters["share_fifo"] = fifoNs / tickNs;
    state.counters["share_panes"] = panesNs / tickNs;
    state.counters["share_root"] = rootNs / tickNs;
    state.counters["collected"] = double(list.size());
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_KivEditorTickSettled)->Unit(benchmark::kMicrosecond)->Iterations(2000);

/** Counts its calls. */
struct CountingTimer : juce::Timer
{
    void timerCallback() override { ++calls; }
    int calls = 0;
};

void BM_KivEditorTicksPerSecond(benchmark::State& state)
{
    if (!quandrel::gltest::ensureDisplay())
    {
        state.SkipWithError(quandrel::gltest::why().c_str());
        return;
    }
    ShownEditor shown;
    auto& editor = *shown.editor;
    double seconds = 0.0;
    int ticks = 0, bare = 0;
    for (auto _ : state)
    {
        // The editor's own timer runs the tick, which counts itself.
        CountingTimer timer;
        const int before = editor.ticksRun.load();
        timer.startTimer(juce::KivAudioProcessorEditor::tickMs);
        const auto start = clock_type::now();
        runMessagesFor(std::chrono::seconds(5));
        seconds += nsSince(start) * 1e-9;
        timer.stopTimer();
        ticks += editor.ticksRun.load() - before;
        bare += timer.calls;
    }
    state.counters["ticks_per_s"] = ticks / seconds;
    state.counters["bare_timer_per_s"] = bare / seconds;
    state.counters["ratio_to_bare"] = bare > 0 ? double(ticks) / double(bare) : 0.0;
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_KivEditorTicksPerSecond)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
