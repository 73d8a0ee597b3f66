// Building the editor to its first published frame, at 1x and 2x, in a window on the display (Xvfb,
// llvmpipe): the editor with its 57 parameter controls beside the same editor whose parameters get
// blank controls (their values only, nothing in the window), built in turn in the same run (target:
// at most 1.5x). A build is the constructor, putting the window on the desktop and ticks until the
// first frame record is published; the time on to the first frame the render thread completes (the
// OpenGL context's creation, the layout images and every component drawn) is printed beside it.
// Printed shares: the controls' (1 - without / with, for both ends) and the composites' (the drawing
// document's backgrounds and labels of the 57 controls and of both layouts, which the first drawn
// frame builds, built again by the same calls after the runs) of the time to the first drawn frame.
// The two builds of a round swap order every round, so that neither side always follows the other;
// besides the ratio of the medians, the median of the rounds' own ratios is printed (each round's
// two builds see about the same load).
#include "core/KivAudioProcessor.h"
#include "core/parameters/KiParameters.h"
#include "platform/prefs/ScratchConfigFolder.h"
#include "tools/gltest/GLTestWindow.h"
#include "ui/editor/KivAudioProcessorEditor.h"
#include "ui/graphics/KiDrawingData.h"
#include "ui/graphics/KiDrawingJSON.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using clock_type = std::chrono::steady_clock;

double msSince(clock_type::time_point start)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

struct FirstFrame
{
    double publishedMs = 0.0;
    double drawnMs = 0.0;
    bool drawn = false;
};

/** Builds an editor, shows it and ticks it until its first frame is drawn (at most 30 s). */
FirstFrame buildToFirstFrame(juce::KivAudioProcessor& processor, bool blankControls)
{
    juce::KivAudioProcessorEditor::blankParameterControls() = blankControls;
    FirstFrame result;
    const auto start = clock_type::now();
    std::unique_ptr<juce::KivAudioProcessorEditor> editor(
        static_cast<juce::KivAudioProcessorEditor*>(processor.createEditor()));
    editor->setTopLeftPosition(0, 0);
    editor->addToDesktop(0);
    editor->setVisible(true);
    const auto until = start + std::chrono::seconds(30);
    while (clock_type::now() < until && editor->glStatus.load() != editor->glFailed)
    {
        editor->timerCallback();
        if (result.publishedMs == 0.0 && editor->framesPublished.load() > 0)
            result.publishedMs = msSince(start);
        if (editor->framesCompleted.load() > 0)
        {
            result.drawnMs = msSince(start);
            result.drawn = true;
            break;
        }
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    editor.reset();
    juce::KivAudioProcessorEditor::blankParameterControls() = false;
    // Let the framework finish the closed window's messages before the next build.
    for (int i = 0; i < 100 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
    return result;
}

/** Builds the composites a first drawn frame builds (light style, English), by the same calls. */
double compositesMs()
{
    juce::SharedResourcePointer<KiDrawingJSON> drawing;
    const auto document = drawing->load();
    const auto start = clock_type::now();
    for (const auto& record : Ki_Parameters)
    {
        const std::string id = std::to_string(record.index);
        benchmark::DoNotOptimize(KiDrawingData::getDrawableComposite(
            KiDrawingJSON::lookup(*document, {"param-bgs", id}), "default"));
        benchmark::DoNotOptimize(KiDrawingData::getDrawableComposite(
            KiDrawingJSON::lookup(*document, {"param-labels", id, "en"}), "default"));
    }
    for (const char* labels : {"clump-labels", "clump-labels-adv"})
        benchmark::DoNotOptimize(
            KiDrawingData::getDrawableComposite(KiDrawingJSON::lookup(*document, {labels, "en"}), "default"));
    for (const char* background : {"bg", "bg-adv"})
        benchmark::DoNotOptimize(
            KiDrawingData::getDrawableComposite(KiDrawingJSON::childOf(*document, background), "default"));
    return msSince(start);
}

void BM_KivEditorFirstFrame(benchmark::State& state)
{
    if (!quandrel::gltest::ensureDisplay())
    {
        state.SkipWithError(quandrel::gltest::why().c_str());
        return;
    }
    // The window size is a stored preference: never in the user's own settings.
    ScratchConfigFolder scratch;
    juce::ScopedJuceInitialiser_GUI framework;
    juce::KivAudioProcessor processor;
    {
        std::unique_ptr<juce::KivAudioProcessorEditor> sizing(
            static_cast<juce::KivAudioProcessorEditor*>(processor.createEditor()));
        sizing->setUIScale(float(state.range(0)) * 100.0f);
    }
    // One untimed build of each loads what every later build shares (the drawing document, fonts).
    buildToFirstFrame(processor, false);
    buildToFirstFrame(processor, true);

    std::vector<double> withPublished, withoutPublished, withDrawn, withoutDrawn, roundRatios;
    bool withFirst = true;
    for (auto _ : state)
    {
        FirstFrame with, without;
        if (withFirst)
        {
            with = buildToFirstFrame(processor, false);
            without = buildToFirstFrame(processor, true);
        }
        else
        {
            without = buildToFirstFrame(processor, true);
            with = buildToFirstFrame(processor, false);
        }
        withFirst = !withFirst;
        if (!with.drawn || !without.drawn)
        {
            state.SkipWithError("no OpenGL frame");
            return;
        }
        withPublished.push_back(with.publishedMs);
        withoutPublished.push_back(without.publishedMs);
        withDrawn.push_back(with.drawnMs);
        withoutDrawn.push_back(without.drawnMs);
        roundRatios.push_back(with.publishedMs / without.publishedMs);
    }
    double composites = 0.0;
    for (int i = 0; i < 5; ++i)
        composites += compositesMs();
    composites /= 5.0;

    const double published = median(withPublished), publishedBare = median(withoutPublished);
    const double drawn = median(withDrawn), drawnBare = median(withoutDrawn);
    state.counters["published_ms"] = published;
    state.counters["published_without_ms"] = publishedBare;
    state.counters["published/without"] = published / publishedBare;
    state.counters["published/without_rounds"] = median(roundRatios);
    state.counters["target"] = 1.5;
    state.counters["controls_share_published"] = 1.0 - publishedBare / published;
    state.counters["drawn_ms"] = drawn;
    state.counters["drawn_without_ms"] = drawnBare;
    state.counters["drawn/without"] = drawn / drawnBare;
    state.counters["controls_share_drawn"] = 1.0 - drawnBare / drawn;
    state.counters["composites_ms"] = composites;
    state.counters["composites_share_drawn"] = composites / drawn;
    double load = 0.0;
    state.counters["load"] = getloadavg(&load, 1) == 1 ? load : -1.0;
}
} // namespace

BENCHMARK(BM_KivEditorFirstFrame)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21)
    ->UseRealTime();
