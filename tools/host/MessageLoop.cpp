// The host tool's message loop over the framework's Linux message queue and its display connection.
#include "MessageLoop.h"

#include "ui/editor/KivStrandedXEvents.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <thread>

namespace juce
{
// The framework's Linux message queue: delivers one pending message from the host's own thread.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace quandrel::host
{

bool dispatchNextMessage(bool returnIfNone)
{
    if (KivStrandedXEvents::dispatch() > 0)
        return true;
    return juce::dispatchNextMessageOnSystemQueue(returnIfNone);
}

void runMessagesFor(std::chrono::milliseconds time)
{
    // The loop sleeps in the framework's wait for its next event, as a host's loop does (waking every
    // millisecond to look would cost the message thread more than an idle editor does); a timer
    // posts a message when the time is up, so the wait ends then at the latest.
    struct Alarm : juce::Timer
    {
        void timerCallback() override {}
    } alarm;
    alarm.startTimer(int(std::max<std::chrono::milliseconds::rep>(1, time.count())));
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until)
        dispatchNextMessage(false);
}

void runMessagesUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit)
{
    const auto start = std::chrono::steady_clock::now();
    auto last = start;
    for (auto now = start; now - start < limit && now - last < quiet; now = std::chrono::steady_clock::now())
    {
        if (dispatchNextMessage(true))
            last = std::chrono::steady_clock::now();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void deliverPendingMessages()
{
    for (int i = 0; i < 1000 && dispatchNextMessage(true); ++i)
    {
    }
}

} // namespace quandrel::host
