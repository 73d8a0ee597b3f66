// Parameter controls: (a) the idle per-frame tick over 57 controls (one on each record) beside
// collecting the same controls into a frame and a loop reading the same atomics (target: at most 2x
// the collection); (b) one delivered value (publish, animation start, value text "4.00 kHz") beside a
// bare text-cache build of the same text (target 1.5x; the share spent shaping printed); (c) the
// painter's worst case (hovered, dimmed, locked, labels) for Drive and Filter Freq Low at scale 1
// and 2 beside a bare loop making the same canvas calls with fixed values (target 1.3x).
#include "ui/controls/KivControl.h"

#include "core/parameters/KiParameters.h"
#include "platform/canvas/Drawing2D.h"
#include "tools/gltest/GLTestWindow.h"
#include "ui/controls/KivControlPainter.h"
#include "ui/controls/KivHelpers.h"
#include "ui/graphics/KiDrawingData.h"
#include "ui/graphics/KivLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace juce;

namespace
{

using Clock = std::chrono::steady_clock;

/** The smallest kind: its tick caches the value text. */
struct BenchControl : KivControl
{
    BenchControl(KivAudioParameter& p, std::uint32_t id) : KivControl(p, id, {1, false, true, false}) {}
    void updateControl() override { cacheText(0.0f); }
};

/** Makes sure a display exists (starting Xvfb when none is set) before any window is made. */
struct Display
{
    Display() { available = quandrel::gltest::ensureDisplay(); }
    bool available = false;
};

/** A desktop window holding one control per record, each at its record's bounds, ticked once so
    that nothing is pending. */
struct Window
{
    Window()
    {
        if (!display.available)
            return;
        top.setSize(1600, 500);
        for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
        {
            parameters.push_back(std::make_unique<KivAudioParameter>(id, Ki_Parameters[id].defaultValue));
            controls.push_back(std::make_unique<BenchControl>(*parameters.back(), id));
            const auto& b = Ki_Parameters[id].bounds;
            controls.back()->setBounds(int(b.x), int(b.y), int(b.width), int(b.height));
            top.addAndMakeVisible(*controls.back());
        }
        top.addToDesktop(0);
        top.setVisible(true);
        for (auto& c : controls)
            c->update(true);
        // Let every start settle, as the first frames do.
        for (auto& c : controls)
            for (auto& a : c->mPainter->animations)
            {
                a.advance();
                a.advance();
                a.collectFinished();
            }
    }
    ~Window() { top.removeFromDesktop(); }

    Display display;
    ScopedJuceInitialiser_GUI framework;
    SharedResourcePointer<KivLookAndFeelWrapper> lookAndFeel;
    KivComponent top;
    std::vector<std::unique_ptr<KivAudioParameter>> parameters;
    std::vector<std::unique_ptr<BenchControl>> controls;
};

double nsPer(Clock::duration d, int n)
{
    return std::chrono::duration<double, std::nano>(d).count() / n;
}

template <typename F> double timeNs(int repeats, F&& f)
{
    const auto start = Clock::now();
    for (int i = 0; i < repeats; ++i)
        f();
    return nsPer(Clock::now() - start, repeats);
}

void BM_ControlIdleTick(benchmark::State& state)
{
    Window w;
    if (!w.display.available)
        return state.SkipWithError("no display");
    constexpr int repeats = 2000;
    double tick = 0, collect = 0, bare = 0;
    bool anyTrue = false;
    for (auto _ : state)
    {
        tick = timeNs(repeats, [&] {
            for (auto& c : w.controls)
                anyTrue |= c->update(false);
        });
        collect = timeNs(repeats, [&] {
            std::vector<KivSkiaComponent::Scaffold::ScaffoldWithData> list;
            KivSkiaComponent::buildScaffoldCollection(list, &w.top, {});
            benchmark::DoNotOptimize(list.data());
        });
        bare = timeNs(repeats, [&] {
            for (auto& c : w.controls)
            {
                bool running = c->mNeedsUpdate.exchange(false) || c->mDimmed.load();
                for (auto& a : c->mPainter->animations)
                    running |= a.running.load();
                benchmark::DoNotOptimize(running);
            }
        });
    }
    if (anyTrue)
        state.SkipWithError("an idle control asked for a repaint");
    state.counters["controls"] = double(w.controls.size());
    state.counters["tick_ns"] = tick;
    state.counters["collection_ns"] = collect;
    state.counters["atomics_ns"] = bare;
    state.counters["tick_over_collection"] = tick / collect; // target <= 2
    state.counters["tick_over_atomics"] = tick / bare;
}
BENCHMARK(BM_ControlIdleTick)->Iterations(3)->Unit(benchmark::kMicrosecond);

void BM_ControlDeliveredValue(benchmark::State& state)
{
    Window w;
    if (!w.display.available)
        return state.SkipWithError("no display");
    constexpr std::uint32_t filterFreqLow = 25;
    auto& control = *w.controls[filterFreqLow];
    const float a = ZYL0717ParameterFloatValueToPercentage(filterFreqLow, 4000.0f);
    const float b = ZYL0717ParameterFloatValueToPercentage(filterFreqLow, 4010.0f);
    constexpr int repeats = 500;
    double delivered = 0, bareBuild = 0;
    // The same two texts the control shapes (a sketch control caches the value and its unit apart),
    // in the same fonts and colours, shaped by bare text-cache builds.
    const auto& lookAndFeel = w.lookAndFeel->lookAndFeel;
    const String value = KivAudioParameter::getStringForValue(filterFreqLow, 4000.0f, true, KivLanguage::English,
                                                              KivAudioParameter::Control);
    const String unit = KivHelpers::lookupSymbolEquivalentForString(
        KivAudioParameter::getSuffixForValue(filterFreqLow, 4000.0f, KivAudioParameter::Control));
    if (value + " " + KivAudioParameter::getSuffixForValue(filterFreqLow, 4000.0f, KivAudioParameter::Control) !=
        "4.00 kHz")
        state.SkipWithError("not the text of 4 kHz");
    AttributedString valueText, unitText;
    valueText.append(value, lookAndFeel.getFontForValueString(value, control, true, false), Colours::white);
    unitText.append(unit, lookAndFeel.getFontForSuffixString(unit), Colours::white.withAlpha(0.6f));
    int flip = 0;
    for (auto _ : state)
    {
        delivered = timeNs(repeats, [&] {
            control.updateParameterValue((++flip & 1) != 0 ? b : a);
            control.cacheText(0.0f);
        });
        bareBuild = timeNs(repeats, [&] {
            auto caches = std::make_shared<KivControl::Painter::TextData>();
            caches->valueText.setCacheInternal(valueText, KivTextCache::Justification::Centre, false, 0);
            caches->unitText.setCacheInternal(unitText, KivTextCache::Justification::Centre, false, 0);
            benchmark::DoNotOptimize(caches->valueText.runs.data());
        });
    }
    state.counters["delivered_ns"] = delivered;
    state.counters["bare_build_ns"] = bareBuild;
    state.counters["ratio"] = delivered / bareBuild; // target <= 1.5
    state.counters["share_shaping"] = bareBuild / delivered;
}
BENCHMARK(BM_ControlDeliveredValue)->Iterations(3)->Unit(benchmark::kMicrosecond);

/** The same canvas calls as the painter's worst case, with fixed values. */
void bareFrame(gfx::Canvas* canvas, const KiParameter& r, const gfx::Path& lock, const KivDrawableComposite& bgs,
               const KivDrawableComposite& labels)
{
    gfx::Paint marks(0xA6D22D72u);
    marks.style = gfx::Paint::Style::stroke;
    marks.strokeWidth = 1.0f;
    marks.antiAlias = true;
    const auto& t = r.activeArea;
    const float x = t.x, y = t.y, w = t.width, h = t.height;
    const float c[4][6] = {{x + 5, y, x, y, x, y + 6},
                           {x, y + h - 6, x, y + h, x + 5, y + h},
                           {x + w, y + h - 6, x + w, y + h, x + w - 5, y + h},
                           {x + w - 5, y, x + w, y, x + w, y + 6}};
    for (const auto& m : c)
    {
        gfx::Path p;
        p.moveTo(m[0], m[1]).lineTo(m[2], m[3]).lineTo(m[4], m[5]);
        canvas->drawPath(p, marks);
    }
    const int saved = canvas->save();
    canvas->saveLayerAlpha(nullptr, 102);
    gfx::Paint lockPaint(0x73808080u);
    lockPaint.style = gfx::Paint::Style::stroke;
    lockPaint.strokeWidth = 1.0f;
    lockPaint.antiAlias = true;
    canvas->drawPath(lock, lockPaint);
    bgs.skiaDraw(canvas);
    labels.skiaDraw(canvas);
    canvas->restoreToCount(saved);
}

void BM_ControlPainterWorstCase(benchmark::State& state)
{
    const auto id = std::uint32_t(state.range(0));
    const float scale = float(state.range(1));
    Window w;
    if (!w.display.available)
        return state.SkipWithError("no display");
    auto& control = *w.controls[id];
    const auto& record = Ki_Parameters[id];
    control.setLocked(true);
    control.mDimFlags[0].store(true);
    control.updateDim();
    control.mPainter->mDataMover.write()->hover = true;
    control.update(true);
    auto& painter = *control.mPainter;
    auto surface = gfx::Surface::makeRaster(int(std::ceil(record.bounds.width * scale)),
                                            int(std::ceil(record.bounds.height * scale)));
    auto* canvas = surface->getCanvas();
    canvas->scale(scale, scale);
    painter.skPaint(canvas); // builds labels and the lock pattern once
    const auto lock = KivControl::Painter::makeLockPattern(record);
    constexpr int repeats = 200;
    double ours = 0, bare = 0;
    for (auto _ : state)
    {
        ours = timeNs(repeats, [&] { painter.skPaint(canvas); });
        bare = timeNs(repeats, [&] { bareFrame(canvas, record, lock, painter.mBackgrounds, painter.mLabels); });
    }
    state.counters["scale"] = scale;
    state.counters["painter_ns"] = ours;
    state.counters["bare_ns"] = bare;
    state.counters["ratio"] = ours / bare; // target <= 1.3
}
BENCHMARK(BM_ControlPainterWorstCase)
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({25, 1})
    ->Args({25, 2})
    ->Iterations(3)
    ->Unit(benchmark::kMicrosecond);

} // namespace
