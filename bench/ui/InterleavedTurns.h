// Times several functions in alternating turns, so that a machine whose load changes during the run
// slows every side alike, and reports each side's median time per call.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace ui_bench
{

/** Median nanoseconds per call of each function over turns turns; in each turn every function runs
    calls times, one after the other, after betweenTurns has run untimed (state that the calls pile
    up, put back). Each function runs once before the first turn. */
inline std::vector<double> medianNsInTurns(const std::vector<std::function<void()>>& functions, int turns,
                                           int calls, const std::function<void()>& betweenTurns)
{
    using Clock = std::chrono::steady_clock;
    for (const auto& f : functions)
        f();
    std::vector<std::vector<double>> samples(functions.size());
    for (int turn = 0; turn < turns; ++turn)
    {
        if (betweenTurns)
            betweenTurns();
        for (std::size_t i = 0; i < functions.size(); ++i)
        {
            const auto start = Clock::now();
            for (int call = 0; call < calls; ++call)
                functions[i]();
            samples[i].push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls);
        }
    }
    std::vector<double> medians;
    for (auto& s : samples)
    {
        std::nth_element(s.begin(), s.begin() + std::ptrdiff_t(s.size() / 2), s.end());
        medians.push_back(s[s.size() / 2]);
    }
    return medians;
}

/** Median nanoseconds per call of each function over turns turns; in each turn every function runs
    calls times, one after the other. Each function runs once before the first turn. */
inline std::vector<double> medianNsInTurns(const std::vector<std::function<void()>>& functions, int turns,
                                           int calls)
{
    return medianNsInTurns(functions, turns, calls, {});
}

} // namespace ui_bench
