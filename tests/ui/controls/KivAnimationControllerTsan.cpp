// ThreadSanitizer check of the animation record: the message thread starts runs and collects their
// ends while the render thread advances at least 10^5 times, as a button's owner and its painter do,
// until the message thread has made at least ten runs. No race may be reported; at the end no run is
// left running and finished fired once for each run that ended.
#include "ui/controls/KivAnimationController.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace
{
struct FinishedCounter : KivSignals::Trackable
{
    void finished() { ++count; }
    long count = 0;
};

constexpr long paints = 100000;
// The last starts come this many paints before the render thread could stop.
constexpr long quietPaints = 2000;
// How many runs the message thread makes at least, however few turns a busy machine gives it.
constexpr long leastStarts = 10;
} // namespace

int main()
{
    KivAnimationController controller;
    FinishedCounter counter;
    controller.finished.connectWithArgs(&FinishedCounter::finished, &counter);

    std::atomic<long> painted{0};
    // A start and the update that follows it happen between two paints, as the editor's tick runs
    // them before the next frame: the message thread asks for a pause and the render thread
    // acknowledges it. Everything else runs concurrently.
    std::atomic<bool> starting{false};
    std::atomic<bool> paused{false};
    // Set once the message thread starts no more runs; the render thread paints on until the last
    // run has ended.
    std::atomic<bool> startsDone{false};
    long ended = 0;
    float eased = 0.0f;
    std::thread render(
        [&]
        {
            for (long i = 0; i < paints || !startsDone.load() || controller.running.load(); ++i)
            {
                if (starting.load())
                {
                    paused = true;
                    while (starting.load())
                        std::this_thread::yield();
                    paused = false;
                }
                // An idle frame gives the message thread its turn, as the editor's timer gets one
                // between frames.
                if (!controller.running.load())
                    std::this_thread::yield();
                eased = controller.ease(controller.progress.load(), eased);
                if (controller.advance())
                    ++ended;
                painted.store(i + 1);
            }
        });

    long starts = 0;
    controller.collectFinished();
    while (painted.load() < paints - quietPaints || starts < leastStarts)
    {
        starting = true;
        while (!paused.load())
            std::this_thread::yield();
        controller.start();
        controller.collectFinished();
        starting = false;
        ++starts;
        while (!controller.finishedPending.load())
            std::this_thread::yield();
        controller.collectFinished();
        if (starts % 3 == 0)
            controller.setDuration(starts % 2 == 0 ? 100.0f : 150.0f);
    }
    startsDone = true;
    render.join();
    controller.collectFinished();

    const bool ok =
        !controller.running.load() && counter.count == ended && ended == starts && starts >= leastStarts;
    std::printf("%ld starts, %ld runs ended, %ld finished notices, running %d\n", starts, ended,
                counter.count, int(controller.running.load()));
    return ok ? 0 : 1;
}
