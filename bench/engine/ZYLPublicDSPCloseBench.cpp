// What closing an engine host costs while its FFT plans are being measured, beside what it costs
// without a measurement. The measurement runs on a thread no engine host waits for, so the three ways
// must cost the same: "idle", a host that ran 1 s of audio and never asked for a measurement;
// "measuring", a host closed while the measurement it asked for runs as it does; "held", a host closed
// while the measurement is held inside a planner call (through the measuring hook), the longest the
// planner is ever taken. Each turn builds one host of each way (stereo, 48 kHz, blocks of 512) on
// estimated plans, as with an empty cache (in a scratch cache folder, each host under a planning rule
// of its own so that no turn finds what an earlier one measured), and times its destruction by the
// wall clock; the ways take turns, so a change of the machine's load weighs on all alike. Counters:
// each way's median and worst close in milliseconds over 20 turns, and the measuring ways' medians
// less the idle one's. Run it beside busy loops for the worst on a loaded machine
// (tools/bench-startup.sh does).
#include "engine/ZYLEngineHostRun.h"
#include "engine/ZYLMeasuringWatch.h"
#include "platform/accelerate/FftMeasuring.h"
#include "platform/accelerate/FftPlanningRule.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace engine_bench;

constexpr unsigned int block = 512;
constexpr int turns = 20;

enum class Way
{
    idle,
    measuring,
    held
};

/** Builds a host on estimated plans, runs audio (enough to ask for the measurement but for idle),
    and returns the milliseconds its destruction took. */
double closeOnce(Way way)
{
    const accel::ScopedFftPlanningRule estimates(accel::FftPlanningRule::fromWisdom);
    double ms = 0.0;
    {
        std::unique_ptr<MeasuringWatch> watch;
        if (way != Way::idle)
            watch = std::make_unique<MeasuringWatch>(way == Way::held);
        auto host = std::make_unique<ZYLPublicDSP>(block, hostRate, 2, 2, 0, false);
        const double seconds = way == Way::idle ? 1.0 : ZYLPublicDSP::planMeasureAfterSeconds + 0.05;
        feedMusic(*host, block, hostRate, seconds);
        if (watch != nullptr)
            watch->waitForCalls(1);
        const auto start = std::chrono::steady_clock::now();
        host.reset();
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    // The planning rule ends only once nothing measures any longer.
    while (accel::fftMeasuringThreadRuns())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ms;
}

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_EngineHostClose(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const fs::path cache = fs::temp_directory_path() / ("quandrel-close-bench-" + std::to_string(::getpid()));
    const char* oldCache = std::getenv("XDG_CACHE_HOME");
    const std::string restore = oldCache != nullptr ? oldCache : "";
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    std::vector<double> times[3];
    for (auto _ : state)
        for (int turn = 0; turn < turns; ++turn)
            for (int k = 0; k < 3; ++k)
            {
                const Way way = Way((turn + k) % 3);
                fs::remove_all(cache);
                times[int(way)].push_back(closeOnce(way));
            }
    fs::remove_all(cache);
    if (oldCache != nullptr)
        ::setenv("XDG_CACHE_HOME", restore.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");

    const char* names[] = {"idle", "measuring", "held"};
    for (int way = 0; way < 3; ++way)
    {
        state.counters[std::string(names[way]) + "_median_ms"] = medianOf(times[way]);
        state.counters[std::string(names[way]) + "_worst_ms"] = *std::max_element(times[way].begin(), times[way].end());
    }
    for (int way = 1; way < 3; ++way)
        state.counters[std::string(names[way]) + "_minus_idle_ms"] = medianOf(times[way]) - medianOf(times[0]);
}
BENCHMARK(BM_EngineHostClose)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
