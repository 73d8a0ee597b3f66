// The probe's definitions of FFTW's planner accessor and plan wake-up, and the holding of calls.
#include "FftwPlannerProbe.h"

#include "FftwOwn.h"

#include <dlfcn.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace probe
{
namespace
{

enum class Mode
{
    nothing,
    nextOnThread,
    every
};

std::atomic<Mode> mode{Mode::nothing};
std::atomic<pid_t> holder{0};
std::atomic<bool> onlyInsidePlanLock{false};
// The thread whose call is held now; 0 while none is.
std::atomic<pid_t> heldThread{0};
std::atomic<long> heldCalls{0};
std::atomic<long> overlapCount{0};

std::mutex countsMutex;
std::map<pid_t, long> counts;

// The state letter the kernel gives a thread of this process: R running or ready to run, D waiting
// for a device, S sleeping (a lock, a condition, a poll); 0 when the thread is gone.
char stateOf(pid_t thread)
{
    char text[512] = {};
    FILE* file = std::fopen(("/proc/self/task/" + std::to_string(thread) + "/stat").c_str(), "re");
    if (file == nullptr)
        return 0;
    const size_t n = std::fread(text, 1, sizeof(text) - 1, file);
    std::fclose(file);
    // The name in parentheses may hold anything: the state follows the last ')'.
    const std::string stat(text, n);
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Whether another thread of the process runs or is about to: one that waits for the planner lock, or
// for anything else, sleeps.
bool othersRun(pid_t self)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        const pid_t thread = pid_t(std::atoi(entry.path().filename().c_str()));
        if (thread == self)
            continue;
        const char state = stateOf(thread);
        if (state == 'R' || state == 'D')
            return true;
    }
    return false;
}

void pass(bool insidePlanLock)
{
    const pid_t self = ::gettid();
    {
        std::lock_guard<std::mutex> lock(countsMutex);
        ++counts[self];
    }
    const pid_t other = heldThread.load();
    if (other != 0 && other != self)
        ++overlapCount;
    const Mode m = mode.load();
    const bool hold = m == Mode::every || (m == Mode::nextOnThread && self == holder.load() &&
                                           (insidePlanLock || !onlyInsidePlanLock.load()));
    if (!hold)
        return;
    pid_t none = 0;
    if (!heldThread.compare_exchange_strong(none, self))
        return;
    if (m == Mode::nextOnThread)
        mode = Mode::nothing;
    ++heldCalls;
    const long before = overlapCount.load();
    while (overlapCount.load() == before && othersRun(self))
        sched_yield();
    heldThread = 0;
}

} // namespace

void holdNextOn(pid_t thread, bool insidePlanLock)
{
    holder = thread;
    onlyInsidePlanLock = insidePlanLock;
    mode = Mode::nextOnThread;
}

void holdEvery()
{
    mode = Mode::every;
}

void holdNothing()
{
    mode = Mode::nothing;
}

bool holding()
{
    return heldThread.load() != 0;
}

long held()
{
    return heldCalls.load();
}

long overlaps()
{
    return overlapCount.load();
}

long callsOn(pid_t thread)
{
    std::lock_guard<std::mutex> lock(countsMutex);
    const auto found = counts.find(thread);
    return found == counts.end() ? 0 : found->second;
}

} // namespace probe

// FFTW's own declarations of these are internal: a planner and a plan are passed on as they come.
extern "C" __attribute__((visibility("default"))) void* fftw_the_planner()
{
    static const auto own = fftw_own::next<void* (*)()>("fftw_the_planner");
    probe::pass(false);
    return own();
}

extern "C" __attribute__((visibility("default"))) void* fftwf_the_planner()
{
    static const auto own = fftw_own::next<void* (*)()>("fftwf_the_planner");
    probe::pass(false);
    return own();
}

extern "C" __attribute__((visibility("default"))) void fftw_plan_awake(void* plan, int wakefulness)
{
    static const auto own = fftw_own::next<void (*)(void*, int)>("fftw_plan_awake");
    probe::pass(true);
    own(plan, wakefulness);
}

extern "C" __attribute__((visibility("default"))) void fftwf_plan_awake(void* plan, int wakefulness)
{
    static const auto own = fftw_own::next<void (*)(void*, int)>("fftwf_plan_awake");
    probe::pass(true);
    own(plan, wakefulness);
}
