// The measuring thread and the claims on it. The thread is started detached and ends by itself once no
// claim is left, so nothing that closes an instance ever joins it.
//
// It may run on for one planner call (up to the planning bound, a few seconds) after the last
// instance is gone, and that is safe in the two ways a host ends the plug-in:
// - The host unloads the library (dlclose) once its instances are gone. Before the thread is first
//   started, the library is made one the loader never unloads (keepLibraryLoaded), so the code the
//   thread runs stays mapped and the statics it uses stay built; a host that loads the library again
//   gets the same copy back. Where the library cannot be kept loaded the thread is never started, and
//   the plans stay estimated.
// - The host calls exit() while the thread measures. What the thread uses outlives the exit handlers:
//   the planning state and its wisdom texts are held in NeverDestroyed, the claims' state below is
//   trivially destructible, FFTW registers no exit handler, and the cache is read and written through
//   plain system calls. The system ends the thread with the process. Each cache file is replaced by
//   renaming a whole new file over it, so a thread ended at any point leaves every file as it was or
//   whole, never a part; a temporary file it leaves behind is removed by the next writer, under the
//   file's lock.
#include "platform/accelerate/FftMeasuringThread.h"

#include "platform/accelerate/FftPlanning.h"
#include "platform/accelerate/FftSetup.h"
#include "platform/accelerate/FftWisdom.h"
#include "platform/accelerate/KeepLoaded.h"

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

namespace accel
{
namespace
{

// The claims and whether the thread runs, changed together under the mutex: a thread that finds no
// claim and ends, and a claim that finds no thread and starts one, never miss each other. Between
// planner calls the thread reads the claims without the mutex.
std::mutex stateMutex;
std::atomic<int> claims{0};
bool running = false;
// Set once an engine host has run audio for a while; it holds while claims live, and goes with the
// last one, so that a process that only opens the plug-in again later (a host's new scan) measures
// nothing until audio runs again.
std::atomic<bool> requested{false};
// Bumped on every change the thread waits for; it sleeps on it (a futex: no lock for the waker).
std::atomic<unsigned> wakeUps{0};

void wake() noexcept
{
    wakeUps.fetch_add(1);
    wakeUps.notify_all();
}

void measureWhileClaimed() noexcept
{
    pthread_setname_np(pthread_self(), "fft-plans");
    const std::function<bool()> stillClaimed = [] { return claims.load() > 0; };
    for (;;)
    {
        const unsigned seen = wakeUps.load();
        {
            const std::lock_guard<std::mutex> lock(stateMutex);
            if (claims == 0)
            {
                running = false;
                return;
            }
        }
        if (requested.load() && hasEstimatedFftPlans())
        {
            const auto step = planning::measureNextEstimatedLength(stillClaimed);
            if (step == planning::MeasuringStep::measured || step == planning::MeasuringStep::known)
                continue;
        }
        wakeUps.wait(seen);
    }
}

// Under the mutex.
void startIfNeeded() noexcept
{
    if (running || claims == 0)
        return;
    if (!keepLibraryLoaded(reinterpret_cast<const void*>(&measureWhileClaimed)))
        return;
    try
    {
        std::thread(measureWhileClaimed).detach();
        running = true;
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the plans stay estimated, as in a process that never ran audio.
    }
}

} // namespace

FftMeasuringClaim::FftMeasuringClaim()
{
    {
        const std::lock_guard<std::mutex> lock(stateMutex);
        ++claims;
        if (hasEstimatedFftPlans())
            startIfNeeded();
    }
    wake();
}

FftMeasuringClaim::~FftMeasuringClaim()
{
    {
        const std::lock_guard<std::mutex> lock(stateMutex);
        if (--claims == 0)
            requested = false;
    }
    wake();
}

void FftMeasuringClaim::requestMeasuring() noexcept
{
    requested = true;
    wake();
}

void wakeFftMeasuring() noexcept
{
    {
        const std::lock_guard<std::mutex> lock(stateMutex);
        startIfNeeded();
    }
    wake();
}

bool fftMeasuringThreadRuns() noexcept
{
    const std::lock_guard<std::mutex> lock(stateMutex);
    return running;
}

} // namespace accel
