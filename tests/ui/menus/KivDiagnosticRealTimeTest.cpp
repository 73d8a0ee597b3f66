// While the Diagnostics panel measures the processing load, the audio thread's blocks allocate and
// free nothing: the panel repaints and restarts the mean on the message thread meanwhile.
#include "ui/menus/KivDiagnosticPopup.h"

#include "core/processor/ProcessorTestRig.h"
#include "core/support/AllocationCounter.h"
#include "ui/graphics/TypefaceTestSupport.h"
#include "vector/fft/CAllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace juce;

TEST(KivDiagnosticRealTime, BlocksMeasuredForThePanelAllocateAndFreeNothing)
{
    ASSERT_TRUE(quandrel::test::AllocationCounter::isActive());
    REQUIRE_C_ALLOCATION_COUNTING();
    ScopedJuceInitialiser_GUI framework;
    typefacetest::ScopedFonts fonts(true, "diag-realtime");
    PresetTestFolder folder;
    auto processor = ProcessorTestRig::make(folder);
    ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, 48000.0, 256));
    processor->mEditorFifo.attachReceiver();
    processor->mEditorGLFifo.attachReceiver();

    AudioBuffer<float> buffer(2, 256);
    MidiBuffer midi;
    // Warm-up: the engine is built and swapped in.
    for (int b = 0; b < 200; ++b)
    {
        ProcessorTestRig::fill(buffer, b * 256);
        processor->processBlock(buffer, midi);
    }

    const auto usage = processor->getCPUUsage();
    const auto menu = KivDiagnostic::getPopupMenu({{"format", "VST3"}}, usage, {});
    TextCaches* panel = nullptr;
    for (PopupMenu::MenuItemIterator it(menu, false); it.next();)
        if (auto* item = dynamic_cast<KivPopupMenu::CustomComponent*>(it.getItem().customComponent.get()))
            panel = dynamic_cast<TextCaches*>(item->mContent.get());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(usage->mEnabled.load());

    std::atomic<bool> done{false};
    std::size_t allocations = 0;
    long cAllocations = 0, cFrees = 0;
    std::thread audio([&] {
        AudioBuffer<float> block(2, 256);
        MidiBuffer events;
        const quandrel::test::AllocationCounter counter;
        const long allocationsBefore = cAllocationCount();
        const long freesBefore = cFreeCount();
        for (int b = 0; b < 2000; ++b)
        {
            ProcessorTestRig::fill(block, b * 256);
            processor->processBlock(block, events);
            if (b % 20 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        allocations = counter.allocations();
        cAllocations = cAllocationCount() - allocationsBefore;
        cFrees = cFreeCount() - freesBefore;
        done.store(true);
    });
    // The message thread's side: the panel's once-a-second repaint, here as fast as it goes, and
    // the restart of the mean that a newly built panel asks for.
    int repaints = 0;
    while (!done.load())
    {
        (void)panel->createComponentSnapshot(panel->getLocalBounds());
        if (++repaints % 25 == 0)
            usage->mPublishedMean.store(-1.0f);
        processor->mEditorFifo.processAll(nullptr);
        processor->mEditorGLFifo.processAll(nullptr);
    }
    audio.join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(cAllocations, 0);
    EXPECT_EQ(cFrees, 0);
    EXPECT_GT(repaints, 1);
    // The blocks are measured: after one more, the panel's load line shows a mean.
    processor->processBlock(buffer, midi);
    EXPECT_GE(usage->mPublishedMean.load(), 0.0f);
    (void)panel->createComponentSnapshot(panel->getLocalBounds());
    EXPECT_TRUE(panel->mLines[4].startsWith("DSP Usage: ") && panel->mLines[4].endsWithChar('%')) << panel->mLines[4];
}
