// The product's processor and its editor in a desktop window on the display (Xvfb, llvmpipe), past
// its first OpenGL frame, for the editor's tick and frame benchmarks; and the framework's message
// loop run from the benchmark's thread.
#pragma once

#include "core/KivAudioProcessor.h"
#include "ui/editor/KivAudioProcessorEditor.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace juce
{
// The framework's Linux message queue: delivers one pending message from this thread.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace quandrel::bench
{
using clock_type = std::chrono::steady_clock;

inline double nsSince(clock_type::time_point start)
{
    return std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
}

/** Delivers the framework's messages for the given time. */
inline void runMessagesFor(std::chrono::milliseconds time)
{
    const auto until = clock_type::now() + time;
    while (clock_type::now() < until)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

/** Delivers the framework's messages for the given time, sleeping in the framework's wait between
    them as a host's loop does (runMessagesFor wakes every millisecond to look); a timer's message
    ends the wait when the time is up. */
inline void runMessagesBlockingFor(std::chrono::milliseconds time)
{
    struct Alarm : juce::Timer
    {
        void timerCallback() override {}
    } alarm;
    alarm.startTimer(int(std::max<std::chrono::milliseconds::rep>(1, time.count())));
    const auto until = clock_type::now() + time;
    while (clock_type::now() < until)
        juce::dispatchNextMessageOnSystemQueue(false);
}

/** A processor and its editor shown at the screen's top-left corner, past its first frame. */
struct ShownEditor
{
    ShownEditor()
    {
        editor.reset(static_cast<juce::KivAudioProcessorEditor*>(processor.createEditor()));
        editor->setTopLeftPosition(0, 0);
        editor->addToDesktop(0);
        editor->setVisible(true);
        waitForFrames(1);
        runMessagesFor(std::chrono::milliseconds(200));
    }

    /** Runs the message loop until n more frames completed (or OpenGL failed, or 30 s passed). The
        editor draws only when its picture changes, so a component asks for a repaint meanwhile. */
    void waitForFrames(int n)
    {
        const int target = editor->framesCompleted.load() + n;
        const auto until = clock_type::now() + std::chrono::seconds(30);
        while (editor->framesCompleted.load() < target && editor->glStatus.load() != editor->glFailed &&
               clock_type::now() < until)
        {
            editor->mainToolbar->skiaRepaint();
            runMessagesFor(std::chrono::milliseconds(10));
        }
    }

    juce::ScopedJuceInitialiser_GUI framework;
    juce::KivAudioProcessor processor;
    std::unique_ptr<juce::KivAudioProcessorEditor> editor;
};

} // namespace quandrel::bench
