// The first engine build in a process beside a later one, counted where no other load on the machine
// changes the count: run under callgrind (tools/bench-startup.sh does), the instructions of each build
// go to a dump of their own, "first-engine-build" and "later-engine-build". Run natively, the
// benchmark reports each build's processor time; run it alone, in a fresh process, for a first-use
// figure (the first build plans the process's FFT transforms and makes its heap resident).
#include "dsp/engine/ZYL0717DSP.h"

#include <benchmark/benchmark.h>

#include <time.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define QUANDREL_COUNT_START() CALLGRIND_TOGGLE_COLLECT
#define QUANDREL_COUNT_STOP(name)                                                                            \
    do                                                                                                       \
    {                                                                                                        \
        CALLGRIND_TOGGLE_COLLECT;                                                                            \
        CALLGRIND_DUMP_STATS_AT(name);                                                                       \
    } while (false)
#else
#define QUANDREL_COUNT_START()
#define QUANDREL_COUNT_STOP(name)
#endif

namespace
{
double threadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e3 * double(t.tv_sec) + 1e-6 * double(t.tv_nsec);
}

/** Builds one engine at the host rate (stereo, 48 kHz, blocks of 512) and returns its processor ms;
    under callgrind with --collect-atstart=no its instructions go to a dump named name. */
double timedBuild(const char* name)
{
    const double start = threadMs();
    QUANDREL_COUNT_START();
    {
        ZYL0717DSP engine(512, 48000.0, 2, 2, 0, 0);
        benchmark::DoNotOptimize(engine.getLatencyInSamps());
    }
    QUANDREL_COUNT_STOP(name);
    (void)name;
    return threadMs() - start;
}

void BM_EngineFirstBuild(benchmark::State& state)
{
    double first = 0.0, later = 0.0;
    for (auto _ : state)
    {
        first = timedBuild("first-engine-build");
        later = timedBuild("later-engine-build");
    }
    state.counters["first_cpu_ms"] = first;
    state.counters["later_cpu_ms"] = later;
    state.SetLabel("host-rate engine at 48000 Hz, built and released twice");
}

BENCHMARK(BM_EngineFirstBuild)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
