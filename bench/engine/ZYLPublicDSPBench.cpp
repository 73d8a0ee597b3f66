// The engine host alone, as the processor drives it: stereo at 48 kHz, blocks of 512 and 64, normal
// and high quality, at the "Default" preset (every parameter at its default) and with every section
// at work. Real-time factors from the thread's processor time, with the share of each part of the
// chain (timed on a twin engine of the same setting). Beside them: per-instance memory, the build
// time of each engine and how much audio a high-quality switch takes to swap.
#include "dsp/engine/ZYL0717DSP.h"
#include "dsp/engine/ZYL0717TubeTapeWrapper.h"
#include "dsp/engine/ZYLPublicDSP.h"
#include "dsp/engine/filter/ZYL0717FilterWrapper.h"
#include "core/parameters/KivDSPParameter.h"
#include "dsp/engine/ZYL0717ParameterId.h"
#include "ProcessorWarmUp.h"
#include "engine/ZYLEngineHostRun.h"
#include "engine/ZYLEnginePlanRecord.h"
#include "tools/host/DemoSignal.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
using namespace engine_bench;
using bench_warm_up::threadSeconds;

/** Counts the page-fault traps the calling thread takes (fresh memory made resident one page at a
    time); pages made resident in one request take none. No other load on the machine changes the
    count, as it changes processor time. Reads -1 where the system does not count them. */
class ThreadPageFaults
{
  public:
    ThreadPageFaults()
    {
        perf_event_attr attr{};
        attr.type = PERF_TYPE_SOFTWARE;
        attr.size = sizeof(attr);
        attr.config = PERF_COUNT_SW_PAGE_FAULTS;
        attr.exclude_kernel = 0;
        mFd = int(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~ThreadPageFaults()
    {
        if (mFd >= 0)
            close(mFd);
    }
    double read() const
    {
        std::uint64_t count = 0;
        if (mFd < 0 || ::read(mFd, &count, sizeof(count)) != ssize_t(sizeof(count)))
            return -1.0;
        return double(count);
    }

  private:
    int mFd = -1;
};

/** Processor seconds of the calling thread per call of f, over calls covering about `seconds` of audio. */
template <typename F> double secondsPerCall(F&& f, int calls)
{
    f();
    const double start = threadSeconds();
    for (int i = 0; i < calls; ++i)
        f();
    return (threadSeconds() - start) / calls;
}

void BM_EngineHost(benchmark::State& state, bool hq, bool every, unsigned int block)
{
    HostRun run(block, hq, every ? everySection() : defaults());
    recordEnginePlans(std::string(every ? "Every_" : "Default_") + (hq ? "HQ_" : "Normal_") +
                      std::to_string(block));
    // Warm up: the prepared engine of the other mode is released; ramps, fades and fade-ins settle;
    // then the processor is kept busy on the row's own blocks before anything is timed.
    for (int b = 0; b < int(hostRate / block); ++b)
        run.run();
    while (run.host.isPending())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    bench_warm_up::warmUpProcessor([&] { run.run(); });
    for (unsigned int c = 0; c < 2; ++c)
        for (unsigned int i = 0; i < block; ++i)
            if (!std::isfinite(run.out.mChannels[c][i]))
                throw std::runtime_error("the engine host's output must be finite");

    for (auto _ : state)
        run.run();

    const int calls = int(4.0 * hostRate / block);
    const double perBlock = secondsPerCall([&] { run.run(); }, calls);
    state.counters["realtime_factor"] = (block / hostRate) / perBlock;
    state.counters["us_per_block"] = perBlock * 1e6;

    // Where the time goes: each part of the chain timed alone on the active engine's own members, as
    // a share of the whole block (the rest is the host, the gains, the meters and the wow engine's
    // share inside the tape block).
    auto& engine = static_cast<ZYL0717DSP&>(*run.host.getActive());
    auto& stages = *engine.mTubeTapeWrapper;
    auto& filters = *engine.mFilterWrapper;
    const unsigned int n = engine.getBlockSize();
    ZYLAudioBuffer<double> work(2, n);
    const auto& music = musicInput();
    auto refill = [&]
    {
        for (unsigned int c = 0; c < 2; ++c)
            std::copy_n(music[c].data(), n, work.mChannels[c]);
    };
    auto share = [&](auto&& part) { return secondsPerCall([&] { refill(); part(); }, calls) / perBlock; };
    const double refillShare = secondsPerCall(refill, calls) / perBlock;
    state.counters["tube"] = share([&] { stages.mTube.process(&work, stages.mVuGR, n); }) - refillShare;
    state.counters["tape_wow"] = share([&] { stages.processInternal(&work, n); }) - refillShare;
    state.counters["opto"] = share([&] { stages.mOpto.process(&work, stages.mVuGR, stages.mOptoGR, n, false); }) -
                             refillShare;
    state.counters["filter"] = share([&] { filters.processInternal(&work, n); }) - refillShare;
    state.counters["emphasis"] = share([&] {
        filters.processEmphasisPre(&work, n);
        filters.processEmphasisPost(&work, n);
    }) - refillShare;
    state.SetLabel(std::string(every ? "every section" : "Default") + (hq ? ", high quality" : ", normal") +
                   ", stereo 48 kHz, " + std::to_string(block) + " frames");
}

BENCHMARK_CAPTURE(BM_EngineHost, Default_Normal_512, false, false, 512u)->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EngineHost, Default_HQ_512, true, false, 512u)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EngineHost, Default_Normal_64, false, false, 64u)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EngineHost, Default_HQ_64, true, false, 64u)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EngineHost, Every_Normal_512, false, true, 512u)->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EngineHost, Every_HQ_512, true, true, 512u)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EngineHost, Every_Normal_64, false, true, 64u)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EngineHost, Every_HQ_64, true, true, 64u)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// The engine host alone on the plug-in bench's signal (tools/bench-plugins.sh): the 4 s demo signal,
// stereo at 48 kHz, every parameter sent before each block as the processor does, the engine host's
// renderBlock timed by the thread's processor time; the median real-time factor of 5 passes, as the
// host tool's bench reports for the plug-in around it.
void BM_EngineHostDemo(benchmark::State& state, bool hq, bool every, unsigned int block)
{
    const auto demo = quandrel::host::makeDemoSignal(hostRate, 4.0, 2);
    const auto frames = unsigned(demo.getNumSamples());
    HostRun run(block, hq, every ? everySection() : defaults());
    for (int b = 0; b < int(hostRate / block); ++b)
        run.run();
    while (run.host.isPending())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Each row's passes are timed on a warm processor, as the plug-in bench's passes are.
    bench_warm_up::warmUpProcessor([&] { run.run(); });
    std::vector<double> factors;
    for (auto _ : state)
        for (int pass = 0; pass < 5; ++pass)
        {
            double seconds = 0.0;
            for (unsigned int pos = 0; pos < frames; pos += block)
            {
                const unsigned int n = std::min(block, frames - pos);
                for (unsigned int c = 0; c < 2; ++c)
                    std::copy_n(demo.getReadPointer(int(c), int(pos)), n, run.in.mChannels[c]);
                const double start = threadSeconds();
                for (unsigned int id = 0; id < run.values.size(); ++id)
                    run.host.setParameter(id, run.values[id]);
                run.host.renderBlock(run.in, run.out, n);
                seconds += threadSeconds() - start;
            }
            factors.push_back(frames / hostRate / seconds);
        }
    std::sort(factors.begin(), factors.end());
    state.counters["realtime_factor"] = factors[factors.size() / 2];
    state.SetLabel(std::string(every ? "every section" : "Default") + (hq ? ", high quality" : ", normal") +
                   ", demo signal, stereo 48 kHz, " + std::to_string(block) + " frames");
}

BENCHMARK_CAPTURE(BM_EngineHostDemo, Default_Normal_512, false, false, 512u)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineHostDemo, Default_HQ_512, true, false, 512u)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineHostDemo, Every_Normal_512, false, true, 512u)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineHostDemo, Every_HQ_512, true, true, 512u)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineHostDemo, Default_Normal_64, false, false, 64u)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineHostDemo, Default_HQ_64, true, false, 64u)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineHostDemo, Every_Normal_64, false, true, 64u)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineHostDemo, Every_HQ_64, true, true, 64u)->Iterations(1)->Unit(benchmark::kMillisecond);

// Small blocks against large ones, interleaved: two engine hosts of the same setting, one fed blocks of
// 64 and one blocks of 512, take turns at a quarter second of the music input each, 24 turns, the order
// swapped every turn, so that a change of the machine's load or clock falls on both alike. Reports each
// one's median real-time factor and the median of the per-turn ratios (64 over 512; 1 means a small
// block costs no more per frame than a large one).
void BM_EngineHostSmallBlocks(benchmark::State& state, bool hq, bool every)
{
    const Values values = every ? everySection() : defaults();
    HostRun small(64u, hq, values), large(512u, hq, values);
    for (HostRun* run : {&small, &large})
    {
        for (int b = 0; b < int(hostRate / run->block); ++b)
            run->run();
        while (run->host.isPending())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double turnSeconds = 0.25;
    auto factorOf = [&](HostRun& run)
    {
        const int calls = int(turnSeconds * hostRate / run.block);
        return (run.block / hostRate) / secondsPerCall([&] { run.run(); }, calls);
    };
    std::vector<double> smallFactors, largeFactors, ratios;
    for (auto _ : state)
        for (int turn = 0; turn < 24; ++turn)
        {
            double s = 0.0, l = 0.0;
            if (turn % 2 == 0)
            {
                s = factorOf(small);
                l = factorOf(large);
            }
            else
            {
                l = factorOf(large);
                s = factorOf(small);
            }
            smallFactors.push_back(s);
            largeFactors.push_back(l);
            ratios.push_back(s / l);
        }
    auto median = [](std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["realtime_factor_64"] = median(smallFactors);
    state.counters["realtime_factor_512"] = median(largeFactors);
    state.counters["ratio_64_to_512"] = median(ratios);
    state.SetLabel(std::string(every ? "every section" : "Default") + (hq ? ", high quality" : ", normal") +
                   ", stereo 48 kHz, blocks of 64 against 512, interleaved");
}

BENCHMARK_CAPTURE(BM_EngineHostSmallBlocks, Default_Normal, false, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineHostSmallBlocks, Default_HQ, true, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineHostSmallBlocks, Every_Normal, false, true)->Iterations(1)->Unit(benchmark::kMillisecond);

// The render loop alone, for a sampling profiler or a cache simulator: 10 s of the music input at one
// block size after one second of warm-up, with no side timings.
void BM_EngineHostRender(benchmark::State& state, bool hq, bool every, unsigned int block)
{
    HostRun run(block, hq, every ? everySection() : defaults());
    for (int b = 0; b < int(hostRate / block); ++b)
        run.run();
    while (run.host.isPending())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int calls = int(10.0 * hostRate / block);
    double perBlock = 0.0;
    for (auto _ : state)
        perBlock = secondsPerCall([&] { run.run(); }, calls);
    state.counters["realtime_factor"] = (block / hostRate) / perBlock;
    state.SetLabel(std::string(every ? "every section" : "Default") + (hq ? ", high quality" : ", normal") +
                   ", stereo 48 kHz, " + std::to_string(block) + " frames, 10 s");
}

BENCHMARK_CAPTURE(BM_EngineHostRender, Default_Normal_512, false, false, 512u)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineHostRender, Default_Normal_64, false, false, 64u)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineHostRender, Default_HQ_512, true, false, 512u)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineHostRender, Default_HQ_64, true, false, 64u)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineHostRender, Every_Normal_512, false, true, 512u)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineHostRender, Every_Normal_64, false, true, 64u)->Iterations(1)->Unit(benchmark::kMillisecond);

/** Heap in use: small blocks plus mapped ones. */
double heapMB()
{
    const auto info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Memory of one instance: the heap a second instance adds (the first pays for the FFT plans) once
// built and after its first block has released the engine of the other mode; the peak, while both
// engines exist, beside it. Target: at most 64 MB at 192 kHz.
void BM_EngineHostMemory(benchmark::State& state, double rate, unsigned int block)
{
    double steady = 0.0, peak = 0.0;
    for (auto _ : state)
    {
        ZYLPublicDSP first(block, rate, 2, 2, 0, false);
        const double before = heapMB();
        auto second = std::make_unique<ZYLPublicDSP>(block, rate, 2, 2, 0, false);
        peak = heapMB() - before;
        ZYLAudioBuffer<float> in(2, block), out(2, block);
        second->setParameter(Id::HQMode, 0.0f);
        second->renderBlock(in, out, block);
        while (second->isPending())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        steady = heapMB() - before;
    }
    state.counters["MB_per_instance"] = steady;
    state.counters["MB_peak_both_engines"] = peak;
    state.counters["target_MB"] = 64.0;
    state.SetLabel("stereo, " + std::to_string(int(rate)) + " Hz, " + std::to_string(block) + " frames");
}

BENCHMARK_CAPTURE(BM_EngineHostMemory, 48k_512, 48000.0, 512u)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineHostMemory, 48k_4096, 48000.0, 4096u)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineHostMemory, 96k_512, 96000.0, 512u)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineHostMemory, 192k_512, 192000.0, 512u)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineHostMemory, 192k_4096, 192000.0, 4096u)->Iterations(1)->Unit(benchmark::kMillisecond);

// Build cost of each engine in processor time of the building thread, the first time in this process
// (FFT planning included; run this benchmark alone, in a fresh process, for a first-use figure) and
// again later. The host-rate row also times a whole engine host (both engines and the converters), as
// a host's first instance builds it, the first time and later.
void BM_EngineBuild(benchmark::State& state, double rate, unsigned int factor)
{
    const double engineRate = factor == 0 ? rate : rate * factor;
    const unsigned int block = factor == 0 ? 512u : 512u * factor;
    double first = 0.0, later = 0.0, firstHost = 0.0, laterHost = 0.0;
    double firstFaults = 0.0, laterFaults = 0.0;
    for (auto _ : state)
    {
        auto time = [&](double& faults)
        {
            const ThreadPageFaults counter;
            const double start = threadSeconds();
            const double startFaults = counter.read();
            ZYL0717DSP engine(block, engineRate, 2, 2, 0, factor);
            benchmark::DoNotOptimize(engine.getLatencyInSamps());
            faults = startFaults < 0.0 ? -1.0 : counter.read() - startFaults;
            return (threadSeconds() - start) * 1e3;
        };
        auto timeHost = [&]
        {
            const double start = threadSeconds();
            ZYLPublicDSP host(512, rate, 2, 2, 0, false);
            benchmark::DoNotOptimize(host.getEffectiveLatency());
            return (threadSeconds() - start) * 1e3;
        };
        first = time(firstFaults);
        later = time(laterFaults);
        if (factor == 0)
        {
            firstHost = timeHost();
            laterHost = timeHost();
        }
    }
    state.counters["first_cpu_ms"] = first;
    state.counters["later_cpu_ms"] = later;
    state.counters["first_page_faults"] = firstFaults;
    state.counters["later_page_faults"] = laterFaults;
    if (factor == 0)
    {
        state.counters["host_first_cpu_ms"] = firstHost;
        state.counters["host_later_cpu_ms"] = laterHost;
    }
    state.SetLabel(std::string(factor == 0 ? "host-rate engine at " : "high-quality engine at ") +
                   std::to_string(int(engineRate)) + " Hz");
}

BENCHMARK_CAPTURE(BM_EngineBuild, 48k_Normal, 48000.0, 0u)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineBuild, 48k_HQ, 48000.0, 2u)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineBuild, 96k_HQ, 96000.0, 1u)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineBuild, 192k_HQ, 192000.0, 1u)->Iterations(1)->Unit(benchmark::kMillisecond);

// A later switch to high quality at 48 kHz, blocks paced at real time: the audio that passes from the
// change to the swap (target: within 250 ms; the fade-out alone takes 50 ms).
void BM_EngineHostSwitch(benchmark::State& state)
{
    std::vector<double> audioMs;
    for (auto _ : state)
    {
        HostRun run(512, false, defaults());
        auto settle = [&]
        {
            for (int b = 0; b < 20 || run.host.isPending(); ++b)
            {
                run.run();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        // Blocks at real time from the change until the engine of the asked mode is active.
        auto switchTo = [&](bool hq)
        {
            run.values[Id::HQMode] = hq ? 1.0f : 0.0f;
            const auto start = std::chrono::steady_clock::now();
            int blocks = 0;
            while (run.host.isHQActive() != hq && blocks < 1000)
            {
                run.run();
                ++blocks;
                std::this_thread::sleep_until(start + std::chrono::duration<double>(blocks * 512 / hostRate));
            }
            return blocks * 512 / hostRate * 1000.0;
        };
        settle();
        for (int round = 0; round < 5; ++round)
        {
            audioMs.push_back(switchTo(true));
            settle();
            switchTo(false);
            settle();
        }
    }
    std::sort(audioMs.begin(), audioMs.end());
    state.counters["median_audio_ms_to_swap"] = audioMs[audioMs.size() / 2];
    state.counters["longest_audio_ms_to_swap"] = audioMs.back();
    state.counters["target_ms"] = 250.0;
    state.SetLabel("48 kHz, 512 frames, paced at real time, five switches");
}

BENCHMARK(BM_EngineHostSwitch)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
