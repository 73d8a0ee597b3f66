// The block routine on the audio thread: after warm-up it neither allocates nor frees, while another
// thread moves parameters (the quality mode and the master switch among them) and drains the editor
// rings.
#include "core/KivAudioProcessor.h"

#include "core/processor/ProcessorTestRig.h"
#include "core/support/AllocationCounter.h"
#include "vector/fft/CAllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Reports the same playing position for each call, so the blocks run with tempo, position and
// frame rate available from a host.
struct RunningPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(128.0);
        info.setIsPlaying(true);
        info.setPpqPosition(4.0);
        info.setFrameRate(juce::AudioPlayHead::FrameRate(juce::AudioPlayHead::fps25));
        return info;
    }
};

// Refills the buffer before each block, since processing overwrites it. The frame counter carries
// over between calls, so the signal continues from one run to the next. One block in 97 goes
// through bypass: in a run of 1000 these are blocks 50, 147 and so on up to 923, ten in all.
void runBlocks(juce::KivAudioProcessor& processor, juce::AudioBuffer<float>& buffer, int count, int& frame)
{
    juce::MidiBuffer midi;
    for (int b = 0; b < count; ++b)
    {
        ProcessorTestRig::fill(buffer, frame);
        if (b % 97 == 50)
            processor.processBlockBypassed(buffer, midi);
        else
            processor.processBlock(buffer, midi);
        frame += buffer.getNumSamples();
    }
}
} // namespace

TEST(KivAudioProcessorRealTime, ThousandBlocksWithParameterChangesAllocateNothing)
{
    ASSERT_TRUE(quandrel::test::AllocationCounter::isActive());
    REQUIRE_C_ALLOCATION_COUNTING();
    PresetTestFolder folder;
    auto processor = ProcessorTestRig::make(folder);
    RunningPlayHead playHead;
    processor->setPlayHead(&playHead);
    ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, 44100.0, 256));
    processor->mEditorFifo.attachReceiver();
    processor->mEditorGLFifo.attachReceiver();
    processor->getCPUUsage()->mEnabled = true;

    juce::AudioBuffer<float> buffer(2, 256);
    int frame = 0;
    // Warm-up, including one round trip of the quality mode.
    processor->getKivParameter(44).setValueNotifyingHost(1.0f);
    runBlocks(*processor, buffer, 100, frame);
    processor->getKivParameter(44).setValueNotifyingHost(0.0f);
    runBlocks(*processor, buffer, 100, frame);

    std::atomic<bool> stop{false};
    std::thread changer(
        [&]
        {
            int step = 0;
            while (!stop.load())
            {
                // Cycles through 0.0, 0.1 and so on up to 1.0 in eleven steps.
                const float v = float(step % 11) / 10.0f;
                for (std::uint32_t id : {1u, 2u, 7u, 11u, 13u, 25u})
                    processor->getKivParameter(id).setValueNotifyingHost(v);
                // The quality mode flips every 50 steps (1 at step 0, 0 at step 50) and the master
                // switch every 70 (off at step 0, on at step 70), so the two drift against each
                // other.
                if (step % 50 == 0)
                    processor->getKivParameter(44).setValueNotifyingHost(step % 100 == 0 ? 1.0f : 0.0f);
                if (step % 70 == 0)
                    processor->getKivParameter(0).setValueNotifyingHost(step % 140 == 0 ? 0.0f : 1.0f);
                processor->mEditorFifo.processAll(nullptr);
                processor->mEditorGLFifo.processAll(nullptr);
                ++step;
                std::this_thread::yield();
            }
        });

    std::size_t allocations = 0;
    {
        // Created after the thread, because starting a thread may allocate.
        const quandrel::test::AllocationCounter counter;
        runBlocks(*processor, buffer, 1000, frame);
        allocations = counter.allocations();
    }
    // Must come before join, or the loop never ends. The check follows the join because a failed
    // ASSERT would return early and destroy a thread that is still joinable, which terminates the
    // program.
    stop = true;
    changer.join();
    EXPECT_EQ(allocations, 0u);

    // Without the other thread, with values changed between blocks and the quality mode switched
    // twice: engines are built and released on the engine host's work thread, never on this one.
    processor->mEditorFifo.processAll(nullptr);
    processor->mEditorGLFifo.processAll(nullptr);
    runBlocks(*processor, buffer, 10, frame);
    const quandrel::test::AllocationCounter counter;
    const long cAllocations = cAllocationCount();
    const long cFrees = cFreeCount();
    juce::MidiBuffer midi;
    for (int b = 0; b < 1000; ++b)
    {
        // Plain setValue, so no listeners are called on the thread being counted.
        processor->getKivParameter(11).setValue(float(b % 7) / 6.0f);
        // The value is 1 for blocks 0 to 199, 0 for 200 to 399 and so on, changing at 200, 400,
        // 600 and 800.
        processor->getKivParameter(44).setValue(b % 400 < 200 ? 1.0f : 0.0f);
        processor->processBlock(buffer, midi);
        // The pauses give the work thread time to finish an engine, so that the switch happens
        // within the counted blocks.
        if (b % 10 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(cAllocationCount() - cAllocations, 0);
    EXPECT_EQ(cFreeCount() - cFrees, 0);
    // The play head is declared after the processor and is destroyed first, so the pointer is
    // cleared.
    processor->setPlayHead(nullptr);
}
