// The editor's 16 ms tick on the message thread, with the editor in a window on the display (Xvfb,
// llvmpipe):
// - a tick with nothing changed, beside the landed buildScaffoldCollection over the same editor timed
//   in turn in the same run (target: at most 3x), with the share of each step of the tick printed;
// - ticks per second with the framework's message loop running, beside a bare 16 ms framework timer
//   in the same process over the same seconds (target: at least 0.95x).
#include "core/KivAudioProcessor.h"
#include "tools/gltest/GLTestWindow.h"
#include "ui/editor/KivAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

namespace juce
{
// The framework's Linux message queue: delivers one pending message from this thread.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using clock_type = std::chrono::steady_clock;

double nsSince(clock_type::time_point start)
{
    return std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
}

void runMessagesFor(std::chrono::milliseconds time)
{
    const auto until = clock_type::now() + time;
    while (clock_type::now() < until)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

/** A processor and its editor shown at the screen's top-left corner, past its first frame. */
struct ShownEditor
{
    ShownEditor()
    {
        editor.reset(static_cast<juce::KivAudioProcessorEditor*>(processor.createEditor()));
        editor->setTopLeftPosition(0, 0);
        editor->addToDesktop(0);
        editor->setVisible(true);
        const auto until = clock_type::now() + std::chrono::seconds(30);
        while (editor->framesCompleted.load() == 0 && editor->glStatus.load() != editor->glFailed &&
               clock_type::now() < until)
            runMessagesFor(std::chrono::milliseconds(10));
        runMessagesFor(std::chrono::milliseconds(200));
    }

    juce::ScopedJuceInitialiser_GUI framework;
    juce::KivAudioProcessor processor;
    std::unique_ptr<juce::KivAudioProcessorEditor> editor;
};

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
        // The editor's own timer runs the tick; its published frames count them.
        CountingTimer timer;
        const int before = editor.framesPublished.load();
        timer.startTimer(juce::KivAudioProcessorEditor::tickMs);
        const auto start = clock_type::now();
        runMessagesFor(std::chrono::seconds(5));
        seconds += nsSince(start) * 1e-9;
        timer.stopTimer();
        ticks += editor.framesPublished.load() - before;
        bare += timer.calls;
    }
    state.counters["ticks_per_s"] = ticks / seconds;
    state.counters["bare_timer_per_s"] = bare / seconds;
    state.counters["ratio_to_bare"] = bare > 0 ? double(ticks) / double(bare) : 0.0;
}
BENCHMARK(BM_KivEditorTicksPerSecond)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
