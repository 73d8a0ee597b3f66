// The engine host's first block after a reset (hosts reset at every start of playback) and after the
// swap to a newly built engine (a change of "HQ Mode"), against a steady block: stereo at 44.1, 48 and
// 96 kHz, blocks of 64 and 512, normal and high quality, at the "Default", "Euro Ripple" and "6L6 Push"
// presets and with every section at work. A new or reset engine puts its tube and tape stages where a
// long silence leaves them in its first block, on the audio thread, so that block costs more than the
// rest. Reports the median and the longest first block, the median steady block (processor time of
// the thread) and the first block as a share of the block's real-time budget.
#include "dsp/engine/ZYLPublicDSP.h"
#include "ProcessorWarmUp.h"
#include "engine/ZYLEngineHostRun.h"
#include "tests/engine/FactorySettings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
using bench_warm_up::threadSeconds;
using EngineHostRig::NamedSetting;
using EngineHostRig::Rig;
namespace Id = ZYL0717ParameterId;

/** The rig fed the engine benchmarks' music input, block after block. */
struct FedRig
{
    FedRig(double rate, unsigned int block, bool hq, const EngineHostRig::NamedSetting& setting)
        : rig(rate, block, 2, 2, hq, setting.values)
    {
    }

    /** One block; returns its processor seconds, the values sent before it included. */
    double run()
    {
        const auto& music = engine_bench::musicInput();
        if (frame + rig.block > music[0].size())
            frame = 0;
        for (unsigned int c = 0; c < 2; ++c)
            std::copy_n(music[c].data() + frame, rig.block, rig.in.mChannels[c]);
        frame += rig.block;
        const double start = threadSeconds();
        rig.run();
        const double seconds = threadSeconds() - start;
        benchmark::DoNotOptimize(rig.out.mChannels[0][0]);
        return seconds;
    }

    /** Runs seconds of audio, then waits for the work thread to release what it was handed. */
    void runFor(double seconds)
    {
        for (int b = 0; b < int(seconds * rig.rate / rig.block); ++b)
            run();
        while (rig.host->isPending())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    /** Switches "HQ Mode" and runs blocks until the new engine is in; returns the processor seconds of
        the block it came in. */
    double swapTo(bool hq)
    {
        rig.values[Id::HQMode] = hq ? 1.0f : 0.0f;
        for (int b = 0; b < 100000; ++b)
        {
            // The build's time is the work thread's: the block that swaps waits for no build.
            while (rig.host->isPending() && !rig.host->isReady())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const double seconds = run();
            if (rig.host->isHQActive() == hq)
                return seconds;
        }
        throw std::runtime_error("the engine host never swapped");
    }

    Rig rig;
    std::size_t frame = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const NamedSetting& settingNamed(const std::string& name)
{
    static const std::vector<NamedSetting> settings = EngineHostRig::factorySettings();
    for (const auto& setting : settings)
        if (setting.name == name)
            return setting;
    throw std::runtime_error("no factory setting " + name);
}

void BM_EngineHostFirstBlock(benchmark::State& state, const std::string& name, bool hq, double rate,
                             unsigned int block)
{
    FedRig run(rate, block, hq, settingNamed(name));
    run.runFor(1.0);
    bench_warm_up::warmUpProcessor([&] { run.run(); });
    for (unsigned int c = 0; c < 2; ++c)
        for (unsigned int i = 0; i < block; ++i)
            if (!std::isfinite(run.rig.out.mChannels[c][i]))
                throw std::runtime_error("the engine host's output must be finite");

    std::vector<double> steady, afterReset, afterSwap;
    for (auto _ : state)
    {
        for (int i = 0; i < 400; ++i)
            steady.push_back(run.run());
        for (int i = 0; i < 15; ++i)
        {
            run.runFor(0.05);
            run.rig.host->reset();
            afterReset.push_back(run.run());
        }
        // Each round builds two engines: away from the row's mode, then back to it, timed.
        for (int i = 0; i < 5; ++i)
        {
            run.swapTo(!hq);
            run.runFor(0.1);
            afterSwap.push_back(run.swapTo(hq));
            run.runFor(0.1);
        }
    }
    const double budget = block / rate;
    const double steadyUs = median(steady) * 1e6;
    state.counters["steady_us"] = steadyUs;
    state.counters["reset_first_us"] = median(afterReset) * 1e6;
    state.counters["reset_longest_us"] = *std::max_element(afterReset.begin(), afterReset.end()) * 1e6;
    state.counters["reset_budget_pct"] = 100.0 * median(afterReset) / budget;
    state.counters["swap_first_us"] = median(afterSwap) * 1e6;
    state.counters["swap_longest_us"] = *std::max_element(afterSwap.begin(), afterSwap.end()) * 1e6;
    state.counters["swap_budget_pct"] = 100.0 * median(afterSwap) / budget;
    state.counters["steady_budget_pct"] = 100.0 * median(steady) / budget;
    state.SetLabel(name + (hq ? ", high quality" : ", normal") + ", stereo " + std::to_string(int(rate)) + " Hz, " +
                   std::to_string(block) + " frames");
}

/** Every row: setting x quality x rate x block size. */
const bool registered = []
{
    const std::pair<const char*, const char*> settings[] = {
        {"Default", "Default"}, {"Every", "every section"}, {"EuroRipple", "Euro Ripple"}, {"6L6Push", "6L6 Push"}};
    for (const auto& [tag, name] : settings)
        for (const bool hq : {false, true})
            for (const double rate : {44100.0, 48000.0, 96000.0})
                for (const unsigned int block : {64u, 512u})
                {
                    const std::string row = std::string("BM_EngineHostFirstBlock/") + tag + (hq ? "_HQ_" : "_Normal_") +
                                            std::to_string(int(rate)) + "_" + std::to_string(block);
                    benchmark::RegisterBenchmark(row.c_str(), BM_EngineHostFirstBlock, std::string(name), hq, rate, block)
                        ->Iterations(1)
                        ->Unit(benchmark::kMicrosecond);
                }
    return true;
}();
} // namespace
