// The chain's speed under three FFT planning rules in one process, in turns. Each row builds engine
// hosts at one setting, on the engine host bench's input, whose set-ups hold: plans measured afresh in
// this process ("past", as every process planned before measured plans were kept), the plans of the
// user's cache folder ("warm", $XDG_CACHE_HOME/Vantrelle), FFTW's estimates ("estimate", an empty
// cache), and as a control a second host on the cache's plans built last ("warm_again": how far two
// hosts on the same plans part, from where they sit in memory and the order of building).
// The hosts run in many short batches timed by the thread's processor time, their order turned every
// turn (each host in each place, in both directions), so that a change of the machine's load or clock
// weighs on all alike. Across processes the same plans' timing moves by up to a third, so only turns
// in one process can show a few per cent. Counters: each rule's median microseconds per block, the
// median of each turn's ratio to the past rule's, and the control's to the first warm host's.
// Each row checks that every host holds its rule's plans (past and warm measured plans of the same
// transforms, the estimate none) and names the plans whose choice differs between past and warm.
// With QUANDREL_BENCH_PAST_WISDOM naming a file prefix, each row writes the wisdom its past rule
// measured to <prefix><row>.float.wisdom (and .double.wisdom), for BM_FftWisdomTurns to time both
// rules' transforms one by one. Skips its rows when the cache folder holds no float wisdom.
#include "ProcessorWarmUp.h"
#include "engine/ZYLEngineHostRun.h"
#include "platform/accelerate/FftPlanCache.h"
#include "platform/accelerate/FftPlanningRule.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace engine_bench;

constexpr unsigned int block = 512;
constexpr int turns = 241;
constexpr int blocksPerBatch = 8;
constexpr std::array<const char*, 4> ruleNames{"past", "warm", "estimate", "warm_again"};
constexpr std::size_t rules = ruleNames.size();

// FFTW's wisdom as it stands, of one precision.
std::string currentWisdom(bool doublePrecision)
{
    char* text = doublePrecision ? fftw_export_wisdom_to_string() : fftwf_export_wisdom_to_string();
    std::string wisdom = text != nullptr ? text : "";
    fftw_free(text);
    return wisdom;
}

// Plan name (precision, kind, length, how it was made) to FFTW's description, from describeFftPlans().
std::map<std::string, std::string> planList(const std::string& described)
{
    std::map<std::string, std::string> plans;
    std::istringstream lines(described);
    for (std::string line; std::getline(lines, line);)
        if (const auto colon = line.find(": "); colon != std::string::npos)
            plans[line.substr(0, colon)] = line.substr(colon + 2);
    return plans;
}

// The names of the measured plans in a list.
std::vector<std::string> measuredPlans(const std::map<std::string, std::string>& plans)
{
    std::vector<std::string> names;
    for (const auto& [name, plan] : plans)
        if (name.find(" measured") != std::string::npos)
            names.push_back(name);
    return names;
}

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_EnginePlanTurns(benchmark::State& state, bool hq, bool every, std::string row)
{
    std::string floatWisdom, doubleWisdom;
    if (!accel::readPlanCacheFile(accel::fftWisdomFile(false), floatWisdom) || floatWisdom.empty())
    {
        state.SkipWithError("the cache folder holds no float wisdom: run the plug-in on audio first");
        return;
    }
    accel::readPlanCacheFile(accel::fftWisdomFile(true), doubleWisdom);

    // Each host built, and settled (the other mode's engine released), under its rule.
    std::array<std::unique_ptr<HostRun>, rules> hosts;
    std::array<std::map<std::string, std::string>, rules> plans;
    const char* pastPrefix = std::getenv("QUANDREL_BENCH_PAST_WISDOM");
    for (std::size_t r = 0; r < hosts.size(); ++r)
    {
        const accel::ScopedFftPlanningRule rule(
            r == 0 ? accel::FftPlanningRule::measuredAfresh : accel::FftPlanningRule::fromWisdom,
            r == 2 ? std::string() : floatWisdom, r == 2 ? std::string() : doubleWisdom);
        if (!rule.wisdomAccepted())
        {
            state.SkipWithError("FFTW refused the cache folder's wisdom");
            return;
        }
        hosts[r] = std::make_unique<HostRun>(block, hq, every ? everySection() : defaults());
        for (int b = 0; b < int(hostRate / block); ++b)
            hosts[r]->run();
        while (hosts[r]->host.isPending())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        plans[r] = planList(accel::describeFftPlans());
        if (r == 0 && pastPrefix != nullptr)
        {
            accel::writePlanCacheFile(std::string(pastPrefix) + row + ".float.wisdom",
                                             currentWisdom(false));
            accel::writePlanCacheFile(std::string(pastPrefix) + row + ".double.wisdom",
                                             currentWisdom(true));
        }
    }
    // The past and both warm hosts hold measured plans of the same transforms, the estimate's none.
    const auto measured = measuredPlans(plans[0]);
    if (measured.empty() || measuredPlans(plans[1]) != measured || !measuredPlans(plans[2]).empty() ||
        plans[3] != plans[1])
    {
        state.SkipWithError(("the hosts do not hold their rules' plans: measured past " +
                             std::to_string(measured.size()) + ", warm " +
                             std::to_string(measuredPlans(plans[1]).size()) + ", estimate " +
                             std::to_string(measuredPlans(plans[2]).size()) +
                             (plans[3] != plans[1] ? ", the two warm hosts' plans differ" : ""))
                                .c_str());
        return;
    }
    std::string differing;
    int differingCount = 0;
    for (const auto& [name, plan] : plans[0])
    {
        const auto warm = plans[1].find(name);
        if (warm == plans[1].end() || warm->second != plan)
            differing += (differingCount++ > 0 ? ", " : "") + name;
    }

    const auto batch = [&](std::size_t r)
    {
        const double start = bench_warm_up::threadSeconds();
        for (int b = 0; b < blocksPerBatch; ++b)
            hosts[r]->run();
        return (bench_warm_up::threadSeconds() - start) * 1e6 / blocksPerBatch;
    };
    bench_warm_up::warmUpProcessor(
        [&]
        {
            for (std::size_t r = 0; r < hosts.size(); ++r)
                hosts[r]->run();
        });
    for (const auto& run : hosts)
        for (unsigned int c = 0; c < 2; ++c)
            for (unsigned int i = 0; i < block; ++i)
                if (!std::isfinite(run->out.mChannels[c][i]))
                {
                    state.SkipWithError("the engine host's output must be finite");
                    return;
                }

    std::array<std::vector<double>, rules> us;
    std::array<std::vector<double>, rules> ratios;
    std::vector<double> control;
    for (auto _ : state)
        for (int turn = 0; turn < turns; ++turn)
        {
            std::array<double, rules> t{};
            // Turned by one place each turn, and run backwards every other round of turns.
            const bool backwards = (turn / int(rules)) % 2 == 1;
            for (std::size_t k = 0; k < rules; ++k)
            {
                const std::size_t place = (std::size_t(turn) + k) % rules;
                const std::size_t r = backwards ? rules - 1 - place : place;
                t[r] = batch(r);
            }
            for (std::size_t r = 0; r < rules; ++r)
            {
                us[r].push_back(t[r]);
                ratios[r].push_back(t[r] / t[0]);
            }
            control.push_back(t[3] / t[1]);
        }
    for (std::size_t r = 0; r < rules; ++r)
    {
        state.counters[std::string(ruleNames[r]) + "_us"] = medianOf(us[r]);
        if (r > 0)
            state.counters[std::string(ruleNames[r]) + "_ratio"] = medianOf(ratios[r]);
    }
    state.counters["control_ratio"] = medianOf(control);
    state.counters["plans"] = double(plans[0].size());
    state.counters["measured_plans"] = double(measured.size());
    state.counters["differing_plans"] = differingCount;
    state.SetLabel(row + ", " + std::to_string(turns) + " turns of " + std::to_string(blocksPerBatch) +
                   " blocks; past and warm differ in: " + (differing.empty() ? "none" : differing));
}

BENCHMARK_CAPTURE(BM_EnginePlanTurns, Default_Normal_512, false, false, "Default_Normal_512")->Iterations(1);
BENCHMARK_CAPTURE(BM_EnginePlanTurns, Default_HQ_512, true, false, "Default_HQ_512")->Iterations(1);
BENCHMARK_CAPTURE(BM_EnginePlanTurns, Every_Normal_512, false, true, "Every_Normal_512")->Iterations(1);
BENCHMARK_CAPTURE(BM_EnginePlanTurns, Every_HQ_512, true, true, "Every_HQ_512")->Iterations(1);

} // namespace
