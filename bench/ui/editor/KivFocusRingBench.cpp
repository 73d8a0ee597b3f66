// The focus ring and the dark-mode switch:
// - one ring paint (outline, its length, fitted dashes, stroke) of a 40 x 20 rounded element at 1x
//   and 2x, beside the same outline stroked without dashes in the same run (target: at most 3x);
// - a dark-mode switch until the next frame that rebuilt the layout images and repainted every
//   control, at 1x and 2x, beside a frame that only rebuilds the layout images (printed). The
//   choice is stored in a scratch settings folder.
#include "core/KivAudioProcessor.h"
#include "platform/prefs/ScratchConfigFolder.h"
#include "tools/gltest/GLTestWindow.h"
#include "ui/editor/KivAudioProcessorEditor.h"
#include "ui/editor/KivFocusRingParent.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using clock_type = std::chrono::steady_clock;

double nsSince(clock_type::time_point start)
{
    return std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
}

juce::KivFocusRing::Data exampleRing()
{
    juce::KivFocusRing::Data d;
    d.colour = {0.8f, 0.2f, 0.4f, 1.0f};
    d.visible = true;
    d.position = {10.0f, 10.0f};
    d.size = {40.0f, 20.0f};
    d.cornerRadius = 4.0f;
    return d;
}

void BM_KivFocusRingPaint(benchmark::State& state)
{
    const float scale = float(state.range(0));
    juce::ScopedJuceInitialiser_GUI framework;
    juce::KivFocusRingParent owner;
    auto& painter = *owner.painter;
    painter.data = exampleRing();
    auto surface = gfx::Surface::makeRaster(int(72 * scale), int(52 * scale));
    auto& canvas = *surface->getCanvas();
    canvas.scale(scale, scale);

    gfx::Paint plain(juce::KivFocusRingParent::strokeColour(painter.data.colour));
    plain.antiAlias = true;
    plain.style = gfx::Paint::Style::stroke;
    plain.strokeWidth = painter.data.strokeWidth;
    const auto path = juce::KivFocusRingParent::ringPath(painter.data);

    double ringNs = 0.0, plainNs = 0.0;
    for (auto _ : state)
    {
        auto start = clock_type::now();
        painter.skPaint(&canvas);
        ringNs += nsSince(start);

        state.PauseTiming();
        start = clock_type::now();
        canvas.save();
        canvas.translate(8.0f, 8.0f);
        canvas.drawPath(path, plain);
        canvas.restore();
        plainNs += nsSince(start);
        state.ResumeTiming();
    }
    // The result is checked: the ring left pixels behind.
    if ((surface->pixelAt(int(18 * scale), int(15 * scale)) >> 24) == 0
        && (surface->pixelAt(int(35 * scale), int(15 * scale)) >> 24) == 0)
        state.SkipWithError("the ring drew nothing");
    const double n = double(state.iterations());
    state.counters["ring_us"] = ringNs / n / 1000.0;
    state.counters["undashed_us"] = plainNs / n / 1000.0;
    state.counters["ratio_to_undashed"] = ringNs / plainNs;
}
BENCHMARK(BM_KivFocusRingPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void runMessagesFor(std::chrono::milliseconds time)
{
    const auto until = clock_type::now() + time;
    while (clock_type::now() < until)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

/** Ticks and runs messages until done() or 10 s passed. */
template <typename Done> bool tickUntil(juce::KivAudioProcessorEditor& editor, Done done)
{
    const auto until = clock_type::now() + std::chrono::seconds(10);
    while (!done() && clock_type::now() < until)
    {
        editor.timerCallback();
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
}

void BM_KivEditorDarkModeSwitch(benchmark::State& state)
{
    if (!quandrel::gltest::ensureDisplay())
    {
        state.SkipWithError(quandrel::gltest::why().c_str());
        return;
    }
    // The switch stores the choice: never in the user's own settings.
    ScratchConfigFolder scratch;
    juce::ScopedJuceInitialiser_GUI framework;
    juce::KivAudioProcessor processor;
    std::unique_ptr<juce::KivAudioProcessorEditor> editorOwner(
        static_cast<juce::KivAudioProcessorEditor*>(processor.createEditor()));
    auto& editor = *editorOwner;
    editor.setUIScale(float(state.range(0)) * 100.0f);
    editor.setTopLeftPosition(0, 0);
    editor.addToDesktop(0);
    editor.setVisible(true);
    if (!tickUntil(editor, [&] { return editor.framesCompleted.load() > 2; }))
    {
        state.SkipWithError("no OpenGL frame");
        return;
    }
    runMessagesFor(std::chrono::milliseconds(200));

    // Ends when a frame that started after the change has rebuilt the layouts.
    const auto frameAfter = [&editor](int rebuildsBefore)
    {
        const int completed = editor.framesCompleted.load();
        return tickUntil(editor, [&]
                         { return editor.layoutRebuilds.load() > rebuildsBefore && editor.framesCompleted.load() > completed; });
    };

    double switchNs = 0.0, rebuildNs = 0.0;
    bool dark = false;
    for (auto _ : state)
    {
        dark = !dark;
        int before = editor.layoutRebuilds.load();
        auto start = clock_type::now();
        editor.setDarkMode(dark ? juce::KivUserPrefs::DarkMode::On : juce::KivUserPrefs::DarkMode::Off);
        if (!frameAfter(before))
            state.SkipWithError("no frame after the switch");
        switchNs += nsSince(start);

        state.PauseTiming();
        before = editor.layoutRebuilds.load();
        start = clock_type::now();
        editor.layoutImagesDirty.store(true);
        if (!frameAfter(before))
            state.SkipWithError("no frame after the rebuild");
        rebuildNs += nsSince(start);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["switch_ms"] = switchNs / n / 1e6;
    state.counters["layout_rebuild_ms"] = rebuildNs / n / 1e6;
    state.counters["ratio_to_rebuild"] = switchNs / rebuildNs;
}
BENCHMARK(BM_KivEditorDarkModeSwitch)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace
