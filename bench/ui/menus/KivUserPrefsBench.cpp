// Loading the eleven preferences when the editor opens, from a store that needs no repair (target
// 1 ms): eleven reads, each of which reads and parses its domain file.
#include "ui/menus/KivUserPrefs.h"

#include "platform/prefs/ScratchConfigFolder.h"

#include <benchmark/benchmark.h>

namespace
{

void BM_KivUserPrefsLoad(benchmark::State& state)
{
    ScratchConfigFolder scratch;
    {
        const juce::KivUserPrefs fill; // writes every default once
    }
    const auto writtenAt = std::filesystem::last_write_time(scratch.folder() / "com.vantrelle.json");
    for (auto _ : state)
    {
        const juce::KivUserPrefs prefs;
        benchmark::DoNotOptimize(prefs.mUIScale.value());
    }
    if (std::filesystem::last_write_time(scratch.folder() / "com.vantrelle.json") != writtenAt)
        state.SkipWithError("loading wrote to the store");
    state.counters["us_per_read"] = benchmark::Counter(
        double(state.iterations()) * 11.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KivUserPrefsLoad)->Unit(benchmark::kMicrosecond);

} // namespace
