// The setting URL: writing it for a setting with every parameter changed (target: at most 2x a bare
// loop formatting the same 57 key=value pairs into a juce::String), and reading it back into the 57
// host parameters (target: at most 1.5x 57 setValueNotifyingHost calls with the same values), with the
// share the host notification takes and the cost of the read's undo step alone. Ratios are ours /
// baseline, measured in the same run (the read's sides as medians of alternating turns). A user reads
// one URL at a time: between turns, untimed, the read's undo steps are undone and dropped, so that
// the history does not grow by thousands of steps and the allocator's growth is not timed as reading.
#include "ui/editor/KivSettingURL.h"

#include "core/KivAudioProcessor.h"
#include "core/manager/KivParameterManager.h"
#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "ui/presets/KivPresetLocations.h"

#include "blocks/BenchRatio.h"
#include "ui/InterleavedTurns.h"

#include <benchmark/benchmark.h>

namespace
{

std::array<float, ZYL0717ParameterCount> everyValueChanged()
{
    std::array<float, ZYL0717ParameterCount> values{};
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        const auto& record = Ki_Parameters[i];
        const float away = record.defaultValue == record.maxValue ? record.minValue : record.maxValue;
        values[i] =
            ZYL0717CoerceValue(std::uint32_t(i), record.defaultValue + 0.37f * (away - record.defaultValue));
    }
    return values;
}

void BM_KivSettingURLWrite(benchmark::State& state)
{
    const auto values = everyValueChanged();
    auto ours = [&] { benchmark::DoNotOptimize(juce::KivSettingURL::write(values)); };
    auto bare = [&]
    {
        juce::String text("https://www.vantrelle.com/quandrel/3.9.4?");
        for (std::size_t i = 0; i < values.size(); ++i)
            text << Ki_Parameters[i].shortIds.front() << "=" << juce::String(values[i]) << "&";
        benchmark::DoNotOptimize(text);
    };
    for (auto _ : state)
        ours();
    const double oursNs = blocks_bench::nsPerCall(ours), bareNs = blocks_bench::nsPerCall(bare);
    state.counters["ours/bare"] = oursNs / bareNs;
    state.counters["target"] = 2.0;
}

/** The two sides of the read's comparison, each a function of its own so that an instruction count
    (valgrind --tool=callgrind --toggle-collect='*settingURLRead*' or '*bareHostCalls*') shows the
    cost of one call without the timing loop. */
[[gnu::noinline]] void settingURLRead(const juce::String& text, juce::AudioProcessor& processor,
                                      KivParameterManager& manager)
{
    juce::KivSettingURL::read(text, processor, manager, "bench");
}

[[gnu::noinline]] void bareHostCalls(juce::AudioProcessor& processor,
                                     const std::array<float, ZYL0717ParameterCount>& normalised)
{
    auto& parameters = processor.getParameters();
    for (std::size_t i = 0; i < normalised.size(); ++i)
        parameters[int(i)]->setValueNotifyingHost(normalised[i]);
}

void BM_KivSettingURLRead(benchmark::State& state)
{
    KivPresetLocations places;
    places.homeFolder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("quandrel-bench-home");
    places.builtInFactoryText = "{}";
    juce::KivAudioProcessor processor(places);
    auto& manager = processor.getParameterManager();
    const auto values = everyValueChanged();
    const auto text = juce::KivSettingURL::write(values);
    std::array<float, ZYL0717ParameterCount> normalised{};
    for (std::size_t i = 0; i < values.size(); ++i)
        normalised[i] = ZYL0717ParameterFloatValueToPercentage(std::uint32_t(i), values[i]);

    auto ours = [&] { settingURLRead(text, processor, manager); };
    auto bare = [&] { bareHostCalls(processor, normalised); };
    // The undo step the read makes (the values captured before and after, and the step recorded),
    // alone: the part of the read that is not the text's.
    auto step = [&]
    {
        manager.PresetChangeStart("bench");
        manager.PresetChangeEnd("");
    };
    auto& undo = processor.getUndoManager();
    const auto emptyHistory = [&]
    {
        while (undo.canUndo())
            undo.undo();
        // The next step drops the undone ones: done here, outside the timed calls.
        step();
    };
    for (auto _ : state)
        ours();
    const auto ns = ui_bench::medianNsInTurns({ours, bare, step}, 101, 20, emptyHistory);
    state.SetLabel("undo history emptied between turns, untimed");
    state.counters["ours/bare"] = ns[0] / ns[1];
    state.counters["notify share"] = ns[1] / ns[0];
    state.counters["undo step/bare"] = ns[2] / ns[1];
    state.counters["target"] = 1.5;
}

} // namespace

BENCHMARK(BM_KivSettingURLWrite);
BENCHMARK(BM_KivSettingURLRead)->Iterations(200);
