// The framework's message loop run on the test's thread while it waits for a condition; a settling
// step for checks that something does not happen: such a check first sees the framework's timers fire
// and its earlier messages delivered, so that it cannot pass only because nothing ran yet; and the
// keyboard focus taken as a window manager would give it.
#pragma once

#include "support/Waiting.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace juce
{
// The framework's Linux message queue: delivers one pending message from this thread.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace quandrel::test
{

/** Runs the message loop until done() or the limit passed; done()'s last value. */
inline bool runMessagesUntil(const std::function<bool()>& done,
                             std::chrono::milliseconds limit = generousWait())
{
    const Deadline deadline(limit);
    while (!done())
    {
        if (deadline.passed())
            return done();
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/** Runs the message loop until a timer of periodMs started here has fired `ticks` times and then a
    message posted after that has been delivered. The framework's timers share one thread and its
    messages one queue, so timers of the same or a shorter period have had their turns by then, and
    every message posted before has been handled. False when that took longer than the limit. */
inline bool settleMessages(int ticks = 3, int periodMs = 50, std::chrono::milliseconds limit = generousWait())
{
    struct Counter : juce::Timer
    {
        void timerCallback() override { ++fired; }
        int fired = 0;
    };
    Counter counter;
    counter.startTimer(periodMs);
    const bool ticked = runMessagesUntil([&] { return counter.fired >= ticks; }, limit);
    counter.stopTimer();
    auto delivered = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([delivered] { delivered->store(true); });
    return runMessagesUntil([&] { return delivered->load(); }, limit) && ticked;
}

/** Asks the display (xdotool) to give the keyboard focus to a window of this process, as a window
    manager would, until the framework has seen the focus event: its menus stay open only while the
    process has a focused window. False when that did not happen within the limit. */
inline bool takeKeyboardFocus(juce::Component& window, std::chrono::milliseconds limit = generousWait())
{
    const auto focus = "xdotool windowfocus --sync " +
                       std::to_string(reinterpret_cast<std::uintptr_t>(window.getWindowHandle())) +
                       " >/dev/null 2>&1";
    bool focused = false;
    for (const Deadline deadline(limit); !focused && !deadline.passed();)
    {
        (void)std::system(focus.c_str());
        focused =
            runMessagesUntil([] { return juce::Process::isForegroundProcess(); }, std::chrono::seconds(1));
    }
    return focused;
}

} // namespace quandrel::test
