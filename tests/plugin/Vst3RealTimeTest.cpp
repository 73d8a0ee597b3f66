// The built VST3 bundle on the audio thread: a host changes every parameter in turn, in normal and
// high-quality mode, at small and large blocks, each from the first block after a reset on, and the
// plug-in's process call neither allocates nor frees, in the blocks that carry a change and in the
// blocks between them.
#include "support/Vst3TestHost.h"
#include "vector/fft/CAllocationCounter.h"

#include "core/parameters/KiParameters.h"

#include "tests/plugin/RealTimeSchedule.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>

namespace
{
using quandrel::test::Vst3TestHost;
using namespace quandrel::test::realtime;
constexpr int driveId = 1;

/** What the process calls of a run of blocks allocated and freed, in the blocks that carried a change
    and in the others, apart from the blocks in which the plug-in reported a new latency: the
    framework's VST3 wrapper tells its host of a new latency by posting to its message thread, which
    locks the framework's message queue, writes to its socket and allocates as the queue grows (one
    allocation in each such block here, where no message loop empties it). Only a change of quality
    mode changes the latency, when the other engine takes over. */
struct Counter
{
    Vst3TestHost& host;
    int frames;
    Vst3TestHost::ProcessCounts changed, unchanged;
    int latencyBlocks = 0;

    void process(bool carriesChange = false)
    {
        const int latencyBefore = host.latency();
        const auto block = host.process(frames);
        if (host.latency() != latencyBefore)
        {
            ++latencyBlocks;
            return;
        }
        auto& counts = carriesChange ? changed : unchanged;
        counts.allocations += block.allocations;
        counts.frees += block.frees;
    }

    bool allocated() const
    {
        return changed.allocations != 0 || changed.frees != 0 || unchanged.allocations != 0 ||
               unchanged.frees != 0;
    }

    /** Runs blocks until the latency says the engine of the quality mode wanted is in use (the
        high-quality engine runs behind rate converters, with a latency of its own); false if it never
        is. */
    bool processUntilMode(bool hq, int normalLatency)
    {
        for (int b = 0; b < swapBlockLimit; ++b)
        {
            if ((host.latency() != normalLatency) == hq)
                return true;
            process();
            std::this_thread::yield();
        }
        return false;
    }
};
} // namespace

TEST(Vst3RealTime, ChangingEveryParameterInTurnAllocatesAndFreesNothingInProcess)
{
    REQUIRE_C_ALLOCATION_COUNTING();
    for (const int frames : {64, 512})
    {
        for (const bool hq : {false, true})
        {
            SCOPED_TRACE(std::to_string(frames) + " frames, " + (hq ? "HQ Mode" : "normal mode"));
            Vst3TestHost host(frames);
            ASSERT_TRUE(host.ok());
            Counter setUp{host, frames};
            // The first value change the audio thread carries touches a thread-local variable of the
            // plug-in's library (the framework's wrapper flags a change in progress), and the C library
            // allocates that library's thread-local storage for the thread then, once for the thread's
            // life: a host's audio thread meets it once, not in steady state.
            host.setParameter(driveId, 0.8);
            setUp.process();
            host.setParameter(driveId, 0.5);
            setUp.process();
            const int normalLatency = host.latency();
            host.setParameter(hqModeId, hq ? 1.0 : 0.0);
            ASSERT_TRUE(setUp.processUntilMode(hq, normalLatency));

            std::ostringstream allocating;
            for (int id = 0; id < parameterCount; ++id)
            {
                host.reset();
                Counter counter{host, frames};
                for (int change = 0; change < changesPerParameter; ++change)
                {
                    // The first block after the reset carries the first change.
                    const double value = changeValues[change % 2];
                    host.setParameter(id, value);
                    for (int b = 0; b < changeEvery; ++b)
                        counter.process(b == 0);
                    // A change of quality mode runs on until the other engine took over.
                    if (id == hqModeId)
                    {
                        ASSERT_TRUE(counter.processUntilMode(value >= 0.5, normalLatency))
                            << "the engine swap for HQ Mode " << value;
                    }
                }
                if (counter.allocated())
                    allocating << "\n  " << id << " " << Ki_Parameters[std::size_t(id)].name << ": "
                               << counter.changed.allocations << " allocations and " << counter.changed.frees
                               << " frees in " << changesPerParameter << " blocks with a change, "
                               << counter.unchanged.allocations << " and " << counter.unchanged.frees
                               << " in the others";
                // Only the engine swaps of HQ Mode change the latency.
                EXPECT_EQ(counter.latencyBlocks != 0, id == hqModeId) << "id " << id;
                if (id == hqModeId)
                {
                    host.setParameter(hqModeId, hq ? 1.0 : 0.0);
                    ASSERT_TRUE(counter.processUntilMode(hq, normalLatency));
                }
            }
            EXPECT_TRUE(allocating.str().empty())
                << "parameters whose changes allocate in process:" << allocating.str();
        }
    }
}
