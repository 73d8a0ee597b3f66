// Editors opened on the display and closed again one after another, each living a random 0-200 ms
// with the framework's message loop running (ticks, frames on the render thread) while a processor
// runs blocks on an audio thread: nothing crashes, and after the first close no thread or X window
// is left per editor. An AddressSanitizer build runs 100 and checks for leaks at exit.
#include "core/processor/ProcessorTestRig.h"
#include "support/MessageLoopWait.h"
#include "support/XWindowState.h"
#include "tools/gltest/GLTestWindow.h"
#include "ui/editor/KivAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

/** 100 editors under AddressSanitizer, 20 else; QUANDREL_EDITOR_CYCLES sets another count. */
int cycleCount()
{
    if (const char* text = std::getenv("QUANDREL_EDITOR_CYCLES"); text != nullptr && std::atoi(text) > 0)
        return std::atoi(text);
#if defined(__SANITIZE_ADDRESS__)
    return 100;
#else
    return 20;
#endif
}

void runMessagesFor(std::chrono::milliseconds time)
{
    const auto until = Clock::now() + time;
    while (Clock::now() < until)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int threadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}
} // namespace

TEST(KivEditorCycles, EditorsOpenedAndClosedWithRandomLifetimesLeaveNothingBehind)
{
    if (!quandrel::gltest::ensureDisplay())
        GTEST_SKIP() << quandrel::gltest::why();
    {
        juce::ScopedJuceInitialiser_GUI framework;
        PresetTestFolder folder;
        auto processor = ProcessorTestRig::make(folder, juce::AudioProcessor::wrapperType_VST3);
        ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, 48000.0, 512));

        std::atomic<bool> stop{false};
        std::thread audio(
            [&]
            {
                juce::AudioBuffer<float> buffer(2, 512);
                juce::MidiBuffer midi;
                const auto started = Clock::now();
                for (int b = 1; !stop.load(); ++b)
                {
                    ProcessorTestRig::fill(buffer, b * 512);
                    processor->processBlock(buffer, midi);
                    std::this_thread::sleep_until(
                        started + std::chrono::microseconds(std::int64_t(b) * 512 * 1000000 / 48000));
                }
            });

        std::mt19937 random(7);
        std::uniform_int_distribution<int> lifetime(0, 200);
        const int threadsBefore = threadCount();
        // Windows are counted of the framework's own connection: test processes beside this one put
        // windows of their own on the shared display.
        void* windowOfFramework = nullptr;
        const auto frameworkWindows = [&]
        { return quandrel::test::topLevelWindowsOfClient(windowOfFramework); };
        int threadsAfterFirst = 0, windowsAfterFirst = 0, framesSeen = 0;
        const int cycles = cycleCount();
        for (int cycle = 1; cycle <= cycles; ++cycle)
        {
            std::unique_ptr<juce::KivAudioProcessorEditor> editor(
                static_cast<juce::KivAudioProcessorEditor*>(processor->createEditor()));
            ASSERT_NE(editor, nullptr);
            editor->setTopLeftPosition(0, 0);
            editor->addToDesktop(0);
            editor->setVisible(true);
            if (cycle == 1)
                windowOfFramework = editor->getWindowHandle();
            // Making the context takes about a second here, longer than any random lifetime: every
            // tenth editor first waits for its first frame, so that closes fall among frames too.
            if (cycle % 10 == 0)
            {
                const auto until = Clock::now() + std::chrono::seconds(30);
                while (editor->framesCompleted.load() == 0 && editor->glStatus.load() != editor->glFailed &&
                       Clock::now() < until)
                    runMessagesFor(std::chrono::milliseconds(5));
            }
            runMessagesFor(std::chrono::milliseconds(lifetime(random)));
            framesSeen += editor->framesCompleted.load() > 0;
            editor.reset();
            runMessagesFor(std::chrono::milliseconds(50));
            if (cycle == 1)
            {
                threadsAfterFirst = threadCount();
                windowsAfterFirst = frameworkWindows();
            }
        }
        stop.store(true);
        audio.join();
        // The first editor starts what the framework and the GL driver keep for the process (the
        // framework's own hidden window, the driver's threads); after it nothing is added per editor.
        // A closed editor's threads and windows go a little after its close, later on a loaded
        // machine: the counts are taken once they are down to the first close's, or after the wait
        // (what leaked stays).
        quandrel::test::runMessagesUntil(
            [&] { return threadCount() <= threadsAfterFirst && frameworkWindows() <= windowsAfterFirst; });
        EXPECT_LE(threadCount(), threadsAfterFirst) << threadsBefore << " threads before the first open";
        EXPECT_LE(frameworkWindows(), windowsAfterFirst);
        EXPECT_GE(windowsAfterFirst, 1) << "the framework's own hidden window is counted";
        // Some editors lived long enough to draw: the cycles closed editors in the middle of their
        // frames, not only before the first.
        EXPECT_GT(framesSeen, 0);
    }
}
