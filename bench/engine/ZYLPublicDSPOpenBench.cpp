// What opening a second instance costs while the first one's FFT plans are measured, beside what it
// costs once nothing is left to measure. The opening host B (stereo, blocks of 512, normal mode) is
// made and runs one block while host A (the same at 48 kHz) has run 2 s of audio on a cache folder of
// its own, in three ways that take turns, so that a change of the machine's load weighs on all alike:
// - "measuring": A's folder starts empty, as on a machine that never ran the plug-in: A runs
//   estimated plans and B opens while the measuring thread measures them, B at 48 kHz as A;
// - "settled": A's folder holds every plan measured (a warm folder, measured once at the start): no
//   measurement runs, and B opens as it does on a machine the plug-in has settled on;
// - "other_rate": as "measuring" with B at 44.1 kHz, a second instance of the plug-in at another rate
//   (its engines' transforms have the lengths they have at 48 kHz: it finds them all among A's plans).
// Planning restarts each turn as a new process would start. Where in the measurement the open comes
// varies from turn to turn: half the turns open inside a planner call of 2^13 points or more, the
// longest the planner is taken (at 0 to 80 % of its expected time), the other half right after calls
// spread over the whole measurement. Counters: each way's median and worst open in milliseconds of
// wall time over 30 turns and its median processor time (the open's own work: the rest is waiting,
// for a lock or for a processor), the ratio of the medians to "settled", whether "measuring" is within the
// targets (median at most 1.5 x settled + 50 ms, worst at most 2 x settled + 250 ms), and the turns
// that count: those whose measurement still ran when B's open ended, and among them those that opened
// inside a long planner call. B's first block is checked: at 48 kHz it is A's first block of the same
// input (the same plans, the same output), at 44.1 kHz finite. QUANDREL_BENCH_OPEN_TURNS=1 prints
// every turn on the error stream. Run it beside busy loops for a loaded machine
// (tools/bench-startup.sh does).
#include "ProcessorWarmUp.h"
#include "engine/ZYLEngineHostRun.h"
#include "engine/ZYLMeasuringWatch.h"
#include "platform/accelerate/FftMeasuring.h"
#include "platform/accelerate/FftPlannerLock.h"
#include "platform/accelerate/FftPlanningRule.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace engine_bench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr unsigned int block = 512;
constexpr double otherRate = 44100.0;
constexpr int turns = 30;
// The measurement's planner calls of this many points and more take the longest (up to the planning
// bound): those a set-up made meanwhile waited behind.
constexpr unsigned longCallLog2n = 13;
// Where in an expected long call the turns that aim at one open: 0, 20, 40, 60 and 80 %.
constexpr int callFractions = 5;

enum class Way
{
    measuring,
    settled,
    otherRate
};
constexpr int wayCount = 3;
const char* const wayNames[wayCount] = {"measuring", "settled", "other_rate"};

/** Where B's open begins: once the measurement has begun `calls` planner calls, and `delayMs` later. */
struct OpenPoint
{
    std::size_t calls;
    double delayMs;
};

/** What one turn saw. */
struct Turn
{
    double openMs = 0.0;
    /** The processor time of B's open on its thread: what is left of openMs is waiting, for a lock or
        for a processor. */
    double openCpuMs = 0.0;
    /** The measurement had begun and still ran when B's open ended ("settled": nothing was pending
        and nothing measured). */
    bool counts = false;
    /** The measurement held the planner lock when B's open began, in a call of 2^longCallLog2n
        points or more. */
    bool inLongCall = false;
    bool lockHeld = false;
    unsigned log2nAtOpen = 0;
    std::size_t callsBefore = 0, callsDuring = 0;
    /** B's first block is A's first block (48 kHz), or is finite (44.1 kHz). */
    bool outputChecked = false;
};

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void waitUntilNothingMeasures()
{
    while (accel::fftMeasuringThreadRuns())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

/** Plans from here on as a new process would, from the given cache folder. */
void startPlanningIn(const fs::path& cacheFolder)
{
    ::setenv("XDG_CACHE_HOME", cacheFolder.c_str(), 1);
    accel::restartFftPlanningForTests();
}

/** Measures every plan host A wants into the folder, as A's measurement would, and returns the
    measurement's planner calls: the turns aim at them. Then makes A and B twice, as a turn does, so
    that the first turn finds the process's heap as later ones do: the first pair's large blocks are
    mapped and unmapped, which makes the allocator keep later ones in its heap, and the second pair
    grows the heap (the first turn's B otherwise took 3000 fresh pages, 50-100 ms, and later ones none). */
std::vector<MeasuringCall> warmUp(const fs::path& folder)
{
    startPlanningIn(folder);
    MeasuringWatch watch;
    {
        ZYLPublicDSP measured(block, hostRate, 2, 2, 0, false);
        accel::measurePendingFftPlans();
    }
    for (int pair = 0; pair < 2; ++pair)
    {
        ZYLPublicDSP a(block, hostRate, 2, 2, 0, false);
        ZYLPublicDSP b(block, hostRate, 2, 2, 0, false);
        feedMusic(b, block, hostRate, 0.0);
    }
    waitUntilNothingMeasures();
    return watch.log();
}

/** The open point of each turn, from the warm-up's planner calls: even turns inside a long call (the
    long calls one after the other, each at every fraction of its expected time in the end, that time
    being until the next call began in the warm-up), odd turns right after a call, spread over the
    whole measurement. */
std::vector<OpenPoint> openPoints(const std::vector<MeasuringCall>& calls)
{
    std::vector<std::size_t> longCalls;
    for (std::size_t i = 0; i + 1 < calls.size(); ++i)
        if (calls[i].log2n >= longCallLog2n)
            longCalls.push_back(i);
    std::vector<OpenPoint> points;
    const int spread = (turns + 1) / 2;
    for (int turn = 0; turn < turns; ++turn)
    {
        const int k = turn / 2;
        if (turn % 2 == 0 && !longCalls.empty())
        {
            const std::size_t i = longCalls[std::size_t(k) % longCalls.size()];
            const double expectedMs =
                std::chrono::duration<double, std::milli>(calls[i + 1].start - calls[i].start).count();
            const int fraction = int(std::size_t(k) / longCalls.size() + std::size_t(k)) % callFractions;
            points.push_back({i + 1, expectedMs * fraction / callFractions});
        }
        else
            points.push_back({1 + std::size_t(k) * calls.size() / std::size_t(spread), 0.0});
    }
    return points;
}

/** One turn: A made on the folder's plans and run 2 s of audio and a little more; once the measurement
    (if any) is at the open point, B's making and first block timed by the wall clock; then B and A
    closed and the measurement left to end. */
Turn openOnce(Way way, const OpenPoint& at, const fs::path& cacheFolder)
{
    startPlanningIn(cacheFolder);
    Turn turn;
    {
        MeasuringWatch watch;
        auto a = std::make_unique<ZYLPublicDSP>(block, hostRate, 2, 2, 0, false);
        const bool pendingAtStart = accel::hasPendingFftPlans();
        const auto firstOfA = feedMusic(*a, block, hostRate, ZYLPublicDSP::planMeasureAfterSeconds + 0.05);
        if (way != Way::settled)
            watch.waitForCalls(at.calls, [] { return accel::hasPendingFftPlans(); });
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(at.delayMs));

        turn.callsBefore = watch.calls();
        if (turn.callsBefore > 0)
            turn.log2nAtOpen = watch.log().back().log2n;
        turn.lockHeld = !accel::tryLockFftPlanner().owns_lock();
        const double rateOfB = way == Way::otherRate ? otherRate : hostRate;
        const auto start = Clock::now();
        const double startCpu = bench_warm_up::threadSeconds();
        auto b = std::make_unique<ZYLPublicDSP>(block, rateOfB, 2, 2, 0, false);
        const auto firstOfB = feedMusic(*b, block, rateOfB, 0.0);
        turn.openCpuMs = 1000.0 * (bench_warm_up::threadSeconds() - startCpu);
        turn.openMs = msSince(start);
        const bool pendingAtEnd = accel::hasPendingFftPlans();
        turn.callsDuring = watch.calls() - turn.callsBefore;

        turn.counts = way == Way::settled ? !pendingAtStart && watch.calls() == 0
                                          : turn.callsBefore > 0 && pendingAtEnd;
        turn.inLongCall = turn.lockHeld && turn.log2nAtOpen >= longCallLog2n;
        turn.outputChecked = way == Way::otherRate ? std::all_of(firstOfB.begin(), firstOfB.end(),
                                                                 [](float x) { return std::isfinite(x); })
                                                   : firstOfB == firstOfA;
        benchmark::DoNotOptimize(firstOfB.data());
        b.reset();
        a.reset();
    }
    waitUntilNothingMeasures();
    return turn;
}

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_EngineHostOpenWhileMeasuring(benchmark::State& state)
{
    const fs::path root = fs::temp_directory_path() / ("quandrel-open-bench-" + std::to_string(::getpid()));
    const char* oldCache = std::getenv("XDG_CACHE_HOME");
    const std::string restore = oldCache != nullptr ? oldCache : "";
    const bool printTurns = std::getenv("QUANDREL_BENCH_OPEN_TURNS") != nullptr;
    // Set-ups plan as the plug-in does (estimates where the cache holds no measured plan), whatever
    // rule the benchmark process runs; its end puts the process's own planning back.
    auto pluginRule = std::make_unique<accel::ScopedFftPlanningRule>(accel::FftPlanningRule::fromWisdom);
    fs::remove_all(root);
    const fs::path warm = root / "warm";

    std::vector<Turn> seen[wayCount];
    std::vector<MeasuringCall> calls;
    for (auto _ : state)
    {
        calls = warmUp(warm);
        const auto points = openPoints(calls);
        if (printTurns)
        {
            std::fprintf(stderr,
                         "the measurement's planner calls in the warm-up, 2^log2n:ms until the next began:");
            for (std::size_t i = 0; i + 1 < calls.size(); ++i)
                std::fprintf(
                    stderr, " %u:%.0f", calls[i].log2n,
                    std::chrono::duration<double, std::milli>(calls[i + 1].start - calls[i].start).count());
            std::fprintf(stderr, "\n");
        }
        for (int turn = 0; turn < turns; ++turn)
            for (int k = 0; k < wayCount; ++k)
            {
                const Way way = Way((turn + k) % wayCount);
                const fs::path folder = way == Way::settled ? warm : root / ("turn-" + std::to_string(turn));
                const Turn t = openOnce(way, points[std::size_t(turn)], folder);
                if (way != Way::settled)
                    fs::remove_all(folder);
                seen[int(way)].push_back(t);
                if (printTurns)
                    std::fprintf(
                        stderr,
                        "turn %2d %-10s open %8.1f ms (processor %6.1f ms)  after call %3zu (+%6.1f ms): at "
                        "2^%-2u lock %s, %zu calls begun during it, %s, output %s\n",
                        turn, wayNames[int(way)], t.openMs, t.openCpuMs, t.callsBefore,
                        points[std::size_t(turn)].delayMs, t.log2nAtOpen, t.lockHeld ? "held" : "free",
                        t.callsDuring, t.counts ? "counts" : "does not count",
                        t.outputChecked ? "checked" : "WRONG");
            }
    }
    fs::remove_all(root);
    if (oldCache != nullptr)
        ::setenv("XDG_CACHE_HOME", restore.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
    pluginRule.reset();

    double median[wayCount], worst[wayCount];
    int counting[wayCount], checked[wayCount], inLongCalls[wayCount];
    for (int way = 0; way < wayCount; ++way)
    {
        std::vector<double> ms, cpuMs;
        counting[way] = checked[way] = inLongCalls[way] = 0;
        for (const auto& t : seen[way])
        {
            ms.push_back(t.openMs);
            cpuMs.push_back(t.openCpuMs);
            counting[way] += t.counts ? 1 : 0;
            checked[way] += t.outputChecked ? 1 : 0;
            inLongCalls[way] += t.counts && t.inLongCall ? 1 : 0;
        }
        median[way] = medianOf(ms);
        worst[way] = *std::max_element(ms.begin(), ms.end());
        const std::string name = wayNames[way];
        state.counters[name + "_median_ms"] = median[way];
        state.counters[name + "_worst_ms"] = worst[way];
        state.counters[name + "_median_cpu_ms"] = medianOf(cpuMs);
        state.counters[name + "_turns_counting"] = counting[way];
        state.counters[name + "_outputs_checked"] = checked[way];
    }
    const int m = int(Way::measuring), s = int(Way::settled);
    for (const Way way : {Way::measuring, Way::otherRate})
    {
        const std::string name = wayNames[int(way)];
        state.counters[name + "_in_long_calls"] = inLongCalls[int(way)];
        state.counters[name + "_median_ratio"] = median[int(way)] / median[s];
    }
    const double medianTargetMs = 1.5 * median[s] + 50.0, worstTargetMs = 2.0 * worst[s] + 250.0;
    state.counters["median_target_ms"] = medianTargetMs;
    state.counters["worst_target_ms"] = worstTargetMs;
    state.counters["median_target_met"] = median[m] <= medianTargetMs ? 1 : 0;
    state.counters["worst_target_met"] = worst[m] <= worstTargetMs ? 1 : 0;
    state.counters["measurement_calls"] = double(calls.size());

    std::size_t longCalls = 0;
    for (const auto& c : calls)
        longCalls += c.log2n >= longCallLog2n ? 1 : 0;
    char label[400];
    std::snprintf(
        label, sizeof label,
        "B: stereo, blocks of 512, normal, made + 1 block of music, 48 kHz (other_rate 44.1) beside A "
        "at 48 kHz; %d turns; measurement of %zu planner calls (%zu of 2^%u+); median %.2fx settled "
        "(target %.0f ms: %s), worst %.0f ms (target %.0f ms: %s)",
        turns, calls.size(), longCalls, longCallLog2n, median[m] / median[s], medianTargetMs,
        median[m] <= medianTargetMs ? "met" : "MISSED", worst[m], worstTargetMs,
        worst[m] <= worstTargetMs ? "met" : "MISSED");
    state.SetLabel(label);
}
BENCHMARK(BM_EngineHostOpenWhileMeasuring)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
