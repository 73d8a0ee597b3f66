// The pending lengths, the claims on the measuring thread and the thread itself (FftMeasuring.h tells
// the whole story). The thread is started detached and ends by itself once no claim is left, so
// nothing that closes an instance ever joins it.
#include "platform/accelerate/FftMeasuring.h"

#include "platform/NeverDestroyed.h"
#include "platform/accelerate/FftMeasuringLength.h"
#include "platform/accelerate/FftPlanning.h"
#include "platform/loader/LoadedLibrary.h"

#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace accel
{
namespace
{

// The measuring state of this copy of the code. Never destroyed: the thread may still use it while
// the exit handlers run.
struct MeasuringState
{
    // The pending lengths and the claims, and whether the thread runs, change under it: a thread that
    // finds no claim and ends, and a claim that finds no thread and starts one, never miss each other.
    std::mutex mutex;
    /** Oldest first. */
    std::vector<planning::PendingLength> pending;
    /** Lengths taken from `pending` and not yet done. */
    int inProgress = 0;
    /** Whether a length is pending or in progress; read without the mutex. */
    std::atomic<bool> anyPending{false};
    /** Changed under the mutex; the thread reads it without, between planner calls. */
    std::atomic<int> claims{0};
    bool running = false;
    /** Set once an engine host has run audio for a while; it holds while claims live, and goes with
        the last one, so that a process that only opens the plug-in again later (a host's new scan)
        measures nothing until audio runs again. */
    std::atomic<bool> requested{false};
    /** Bumped on every change the thread waits for; it sleeps on it (a futex: no lock for the waker). */
    std::atomic<unsigned> wakeUps{0};

    // Test hooks: the planning bound, the hook that holds a measurement (called under its mutex, so
    // that once a test has set another one, no call of the old one is still under way), the
    // transforms done so far, and the machine's load as a test sets it.
    std::atomic<double> timeLimit{planning::kPlanningSecondsPerPlan};
    std::mutex hookMutex;
    std::function<void(const FftMeasuringStep&)> hook;
    std::atomic<int> transformsDone{0};
    std::atomic<double> loadForTests{-1.0};
};

MeasuringState& measuring()
{
    static NeverDestroyed<MeasuringState> state;
    return state.get();
}

void wake() noexcept
{
    auto& m = measuring();
    m.wakeUps.fetch_add(1);
    m.wakeUps.notify_all();
}

enum class Step
{
    none,
    measured,
    known,
    abandoned
};

// Measures the length pending longest; a length left unmeasured is pending again, first in line.
Step measureNextPendingLength(const std::function<bool()>& goOn) noexcept
{
    auto& m = measuring();
    planning::PendingLength length{};
    {
        const std::lock_guard<std::mutex> lock(m.mutex);
        if (m.pending.empty())
        {
            m.anyPending = m.inProgress > 0;
            return Step::none;
        }
        length = m.pending.front();
        m.pending.erase(m.pending.begin());
        ++m.inProgress;
    }
    auto step = planning::MeasuringStep::abandoned;
    try
    {
        step = planning::measureLength(length, goOn);
    }
    catch (const std::bad_alloc&)
    {
    }
    const std::lock_guard<std::mutex> lock(m.mutex);
    --m.inProgress;
    if (step == planning::MeasuringStep::abandoned &&
        std::find(m.pending.begin(), m.pending.end(), length) == m.pending.end())
    {
        try
        {
            m.pending.insert(m.pending.begin(), length);
        }
        catch (const std::bad_alloc&)
        {
            // Left for a later process.
        }
    }
    m.anyPending = !m.pending.empty() || m.inProgress > 0;
    switch (step)
    {
    case planning::MeasuringStep::measured:
        return Step::measured;
    case planning::MeasuringStep::known:
        return Step::known;
    case planning::MeasuringStep::abandoned:
        break;
    }
    return Step::abandoned;
}

void measureWhileClaimed() noexcept
{
    pthread_setname_np(pthread_self(), "fft-plans");
    auto& m = measuring();
    const std::function<bool()> stillClaimed = [&m] { return m.claims.load() > 0; };
    for (;;)
    {
        const unsigned seen = m.wakeUps.load();
        {
            const std::lock_guard<std::mutex> lock(m.mutex);
            if (m.claims == 0)
            {
                m.running = false;
                return;
            }
        }
        if (m.requested.load() && m.anyPending.load())
        {
            const auto step = measureNextPendingLength(stillClaimed);
            if (step == Step::measured || step == Step::known)
                continue;
        }
        m.wakeUps.wait(seen);
    }
}

// Under the mutex.
void startIfNeeded() noexcept
{
    auto& m = measuring();
    if (m.running || m.claims == 0 || !m.anyPending.load())
        return;
    if (!loader::keepLibraryLoaded(reinterpret_cast<const void*>(&measureWhileClaimed)))
        return;
    try
    {
        std::thread(measureWhileClaimed).detach();
        m.running = true;
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the plans stay estimated, as in a process that never ran audio.
    }
}

} // namespace

namespace planning
{

void notePendingLength(const PendingLength& length) noexcept
{
    auto& m = measuring();
    {
        const std::lock_guard<std::mutex> lock(m.mutex);
        if (std::find(m.pending.begin(), m.pending.end(), length) == m.pending.end())
        {
            try
            {
                m.pending.push_back(length);
            }
            catch (const std::bad_alloc&)
            {
                return;
            }
        }
        m.anyPending = true;
        startIfNeeded();
    }
    wake();
}

std::vector<PendingLength> exchangePendingLengths(std::vector<PendingLength> lengths)
{
    auto& m = measuring();
    const std::lock_guard<std::mutex> lock(m.mutex);
    m.pending.swap(lengths);
    m.anyPending = !m.pending.empty() || m.inProgress > 0;
    return lengths;
}

double machineLoadPerProcessor() noexcept
{
    if (const double set = measuring().loadForTests.load(); set >= 0.0)
        return set;
    double load = 0.0;
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (::getloadavg(&load, 1) != 1 || processors < 1)
        return 0.0;
    return load / double(processors);
}

void forgetMeasuringForTests() noexcept
{
    auto& m = measuring();
    const std::lock_guard<std::mutex> lock(m.mutex);
    m.pending.clear();
    m.anyPending = m.inProgress > 0;
    m.transformsDone = 0;
}

double measuringTimeLimit() noexcept
{
    return measuring().timeLimit.load();
}

void runMeasuringHook(bool doublePrecision, unsigned log2n)
{
    auto& m = measuring();
    const std::lock_guard<std::mutex> lock(m.hookMutex);
    if (m.hook)
        m.hook({doublePrecision, log2n, m.transformsDone.load()});
}

void countTransformDone() noexcept
{
    measuring().transformsDone.fetch_add(1);
}

} // namespace planning

FftMeasuringClaim::FftMeasuringClaim()
{
    auto& m = measuring();
    {
        const std::lock_guard<std::mutex> lock(m.mutex);
        ++m.claims;
        startIfNeeded();
    }
    wake();
}

FftMeasuringClaim::~FftMeasuringClaim()
{
    auto& m = measuring();
    {
        const std::lock_guard<std::mutex> lock(m.mutex);
        if (--m.claims == 0)
            m.requested = false;
    }
    wake();
}

void FftMeasuringClaim::requestMeasuring() noexcept
{
    measuring().requested = true;
    wake();
}

bool hasPendingFftPlans() noexcept
{
    return measuring().anyPending.load();
}

int measurePendingFftPlans() noexcept
{
    int measured = 0;
    for (;;)
    {
        const auto step = measureNextPendingLength([] { return true; });
        if (step == Step::none || step == Step::abandoned)
            return measured;
        measured += step == Step::measured ? 1 : 0;
    }
}

bool fftMeasuringThreadRuns() noexcept
{
    auto& m = measuring();
    const std::lock_guard<std::mutex> lock(m.mutex);
    return m.running;
}

void setFftMeasuringTimeLimit(double seconds) noexcept
{
    measuring().timeLimit = seconds;
}

void setFftMachineLoadForTests(double loadPerProcessor) noexcept
{
    measuring().loadForTests = loadPerProcessor;
}

void setFftMeasuringHook(std::function<void(const FftMeasuringStep&)> hook)
{
    auto& m = measuring();
    const std::lock_guard<std::mutex> lock(m.hookMutex);
    m.hook = std::move(hook);
}

} // namespace accel
