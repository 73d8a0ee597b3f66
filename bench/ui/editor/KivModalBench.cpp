// A preset dialog opened and closed again up to the next published frame (the Save dialog made from
// its request, shown in the viewer, hidden, and the tick that publishes the frame after it), beside a
// settled tick of the same editor in the same run (printed: both times and their ratio). The editor
// is in a window on the display (Xvfb, llvmpipe).
#include "core/KivAudioProcessor.h"
#include "tools/gltest/GLTestWindow.h"
#include "ui/editor/KivAudioProcessorEditor.h"
#include "ui/presets/KivPresetModal.h"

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

void BM_KivModalOpenCloseToNextFrame(benchmark::State& state)
{
    if (!quandrel::gltest::ensureDisplay())
    {
        state.SkipWithError(quandrel::gltest::why().c_str());
        return;
    }
    juce::ScopedJuceInitialiser_GUI framework;
    juce::KivAudioProcessor processor;
    std::unique_ptr<juce::KivAudioProcessorEditor> editor(
        static_cast<juce::KivAudioProcessorEditor*>(processor.createEditor()));
    editor->setTopLeftPosition(0, 0);
    editor->addToDesktop(0);
    editor->setVisible(true);
    const auto until = clock_type::now() + std::chrono::seconds(30);
    while (editor->framesCompleted.load() == 0 && editor->glStatus.load() != editor->glFailed &&
           clock_type::now() < until)
        runMessagesFor(std::chrono::milliseconds(10));
    runMessagesFor(std::chrono::milliseconds(200));

    const auto save = juce::KivPresetModal::getModalSettingsForType(juce::KivPresetModal::ModalType::Save);
    double modalNs = 0.0, settledNs = 0.0;
    for (auto _ : state)
    {
        auto start = clock_type::now();
        editor->changeModalState(juce::KivAudioProcessorEditor::PresetDialog, true, save);
        editor->closeModal();
        editor->timerCallback();
        modalNs += nsSince(start);

        state.PauseTiming();
        // The retired dialog is released on the next turn of the loop; the render thread catches up.
        runMessagesFor(std::chrono::milliseconds(20));
        start = clock_type::now();
        editor->timerCallback();
        settledNs += nsSince(start);
        runMessagesFor(std::chrono::milliseconds(20));
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["open_close_frame_us"] = modalNs / n / 1000.0;
    state.counters["settled_frame_us"] = settledNs / n / 1000.0;
    state.counters["ratio_to_settled"] = modalNs / settledNs;
    editor.reset();
}
BENCHMARK(BM_KivModalOpenCloseToNextFrame)->Unit(benchmark::kMicrosecond)->Iterations(100);

} // namespace
