// The built LV2 bundle on the audio thread: the host changes every parameter in turn, in normal and
// high-quality mode, at small and large blocks, each from the first block after an activation on, and
// the plug-in's run neither allocates nor frees, while it answers the changes it holds on another step
// with value reports and swaps engines for the quality mode. The FFT plan cache starts empty, so that
// the blocks include the one that asks for the plans to be measured.
#include "support/Lv2TestHost.h"
#include "support/ScratchCacheFolder.h"
#include "vector/fft/CAllocationCounter.h"

#include "core/parameters/KiParameters.h"

#include "tests/plugin/RealTimeSchedule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace
{
using quandrel::test::Lv2TestHost;
using namespace quandrel::test::realtime;

/** Runs blocks until the plug-in's latency says the engine of the quality mode wanted is in use (the
    high-quality engine runs behind rate converters, with a latency of its own); false if it never is. */
/** How many threads of this process the plug-in runs to measure its FFT plans. */
int measuringThreads()
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        count += name == "fft-plans" ? 1 : 0;
    }
    return count;
}

bool runUntilMode(Lv2TestHost& host, std::uint32_t frames, bool hq, float normalLatency)
{
    for (int b = 0; b < swapBlockLimit; ++b)
    {
        if ((host.latency() != normalLatency) == hq)
            return true;
        host.run(frames);
        std::this_thread::yield();
    }
    return false;
}
} // namespace

TEST(Lv2RealTime, ChangingEveryParameterInTurnAllocatesAndFreesNothingInRun)
{
    REQUIRE_C_ALLOCATION_COUNTING();
    const quandrel::test::ScratchCacheFolder cache("lv2-realtime");
    for (const std::uint32_t frames : {64u, 512u})
    {
        for (const bool hq : {false, true})
        {
            SCOPED_TRACE(std::to_string(frames) + " frames, " + (hq ? "HQ Mode" : "normal mode"));
            Lv2TestHost host;
            ASSERT_TRUE(host.ok());
            host.activate();
            host.run(frames);
            const float normalLatency = host.latency();
            host.sendSet(host.parameterUri(hqModeId), hq ? 1.0f : 0.0f);
            ASSERT_TRUE(runUntilMode(host, frames, hq, normalLatency));
            EXPECT_GE(measuringThreads(), 1) << "the engines were not built on estimated plans";

            std::ostringstream allocating;
            std::size_t reports = 0;
            for (int id = 0; id < parameterCount; ++id)
            {
                host.deactivate();
                host.activate();
                host.clearRunCounts();
                for (int change = 0; change < changesPerParameter; ++change)
                {
                    // The first block after the activation carries the first change.
                    const float value = static_cast<float>(changeValues[change % 2]);
                    host.sendSet(host.parameterUri(id), value);
                    reports += host.run(frames).size();
                    for (int b = 1; b < changeEvery; ++b)
                        host.run(frames);
                    // A change of quality mode runs on until the other engine took over.
                    if (id == hqModeId)
                    {
                        ASSERT_TRUE(runUntilMode(host, frames, value >= 0.5f, normalLatency))
                            << "the engine swap for HQ Mode " << value;
                    }
                }
                const auto counts = host.runCounts();
                if (counts.allocations != 0 || counts.frees != 0)
                    allocating << "\n  " << id << " " << Ki_Parameters[std::size_t(id)].name << ": "
                               << counts.allocations << " allocations, " << counts.frees << " frees";
                // Back to the mode under test for the next parameter.
                if (id == hqModeId)
                {
                    host.sendSet(host.parameterUri(hqModeId), hq ? 1.0f : 0.0f);
                    ASSERT_TRUE(runUntilMode(host, frames, hq, normalLatency));
                }
            }
            EXPECT_TRUE(allocating.str().empty()) << "parameters whose changes allocate in run:" << allocating.str();
            // The switches and choices are held on their steps, not at 0.8 and 0.2: the plug-in told
            // the host so in the blocks counted.
            EXPECT_GT(reports, 0u);
        }
    }
}
