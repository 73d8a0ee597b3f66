// The audio thread's work allocates and frees nothing over thousands of blocks in which all 57
// parameters move (the quality mode, the routing and the modes among them) and meter sinks listen,
// with an empty FFT plan cache, so that the blocks include the one that asks for the plans to be
// measured.
#include "ChainEngineRig.h"
#include "core/parameters/ParameterLaws.h"
#include "platform/accelerate/FftMeasuring.h"
#include "support/ExpectNoAllocation.h"
#include "support/ScratchCacheFolder.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

using namespace EngineHostRig;

TEST(ZYLPublicDSPRealTime, AutomatingEveryParameterAllocatesNothingOnTheAudioThread)
{
    ASSERT_TRUE(quandrel::test::AllocationCounter::isActive());
    REQUIRE_C_ALLOCATION_COUNTING();
    const quandrel::test::ScratchCacheFolder cache("realtime");
    for (const unsigned int block : {64u, 512u})
    {
        Rig rig(48000.0, block, 2, 2, false, everySection());
        ASSERT_TRUE(accel::hasPendingFftPlans()) << "the engines were built on estimated plans";
        std::mt19937 random(77u);
        std::unique_ptr<ChainEngineRig::MeterSinks> sinks;
        const MeterMessaging* connected = nullptr;
        std::size_t allocations = 0;
        long cAllocations = 0, cFrees = 0;
        int swaps = 0;
        bool hqActive = false;
        for (int b = 0; b < 5000; ++b)
        {
            // The editor's side, between blocks: sinks on the active engine's channel, drained.
            const auto& channel = rig.host->getActive()->getMeterMessaging();
            if (channel.get() != connected)
            {
                sinks = std::make_unique<ChainEngineRig::MeterSinks>(*channel, 2,
                                                                     rig.host->getActive()->getBlockSize());
                connected = channel.get();
            }
            sinks->drain();
            sinks->clear();

            // Every parameter moves now and then, the switches less often than the rest; the quality
            // mode every 1000 blocks.
            for (unsigned int id = 0; id < ZYL0717ParameterCount; ++id)
            {
                const auto& row = ZYL0717KivDSP_Parameters[id];
                const bool discrete = row.maxValue - row.minValue <= 3.0f;
                if (id == Id::HQMode || id == Id::MasterOnOff || random() % (discrete ? 97u : 7u) != 0)
                    continue;
                const float u = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
                rig.values[id] = ZYL0717CoerceValue(id, row.minValue + u * (row.maxValue - row.minValue));
            }
            rig.values[Id::HQMode] = (b / 1000) % 2 ? 1.0f : 0.0f;
            rig.values[Id::MasterOnOff] = b % 700 < 650 ? 1.0f : 0.0f;
            for (unsigned int c = 0; c < 2; ++c)
                for (unsigned int i = 0; i < block; ++i)
                    rig.in.mChannels[c][i] =
                        sine(220.0 + 110.0 * c, 48000.0, std::size_t(b) * block + i, 0.5);

            {
                const quandrel::test::AllocationCounter counter;
                const long c0 = cAllocationCount(), f0 = cFreeCount();
                rig.run();
                allocations += counter.allocations();
                cAllocations += cAllocationCount() - c0;
                cFrees += cFreeCount() - f0;
            }
            if (rig.host->isHQActive() != hqActive)
            {
                hqActive = !hqActive;
                ++swaps;
            }
            // While the new engine is being built the blocks are silent; a real audio callback would
            // wait its turn, so the work thread runs until the engine is ready (on a loaded machine a
            // build can outlast the blocks of a whole setting of the quality mode).
            auto& host = *rig.host;
            EXPECT_TRUE(quandrel::test::waitFor(
                [&] { return !(host.isPending() && !host.isReady() && host.mFade->mOutput == 0.0f); },
                quandrel::test::generousWait(), std::chrono::milliseconds(1)))
                << "the engine being built became ready, block " << b;
        }
        EXPECT_EQ(allocations, 0u) << block;
        EXPECT_EQ(cAllocations, 0) << block;
        EXPECT_EQ(cFrees, 0) << block;
        EXPECT_GE(swaps, 3) << block;
    }
}
