// The process's FFTW planner lock, shared by every copy of this code that the process loads. The build
// links this file's object straight into every program and plug-in module, never from a static
// library, whose symbols the modules keep out of their export tables: the lock and its turns are the
// symbols a module exports on purpose (see below).
#include "platform/accelerate/FftPlannerLock.h"

#include "platform/loader/LoadedLibrary.h"

#include <fftw3.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>

namespace accel
{

/** The mutex behind lockFftPlanner(). A static data member of a class with default visibility is a
    unique symbol (STB_GNU_UNIQUE): the dynamic linker binds every library that brings one of that
    name to the first definition loaded, also across libraries loaded with RTLD_LOCAL as hosts load
    plug-ins, and keeps every library that brings one loaded until the process ends (it marks it
    NODELETE at its first load), so the mutex never goes while another copy uses it. The name and the
    type are what copies agree on, also those of two builds of the plug-in: keep both. A mutex is
    constant-initialised: nothing runs at load. */
struct __attribute__((visibility("default"))) FftwProcessPlanner
{
    static inline std::mutex mutex;
};

/** What the copies share beside the mutex, unique symbols in the same way (a struct of its own, so
    that the mutex's stays as builds before it declared it). Both are used by every copy: `ahead`
    counts the threads waiting in lockFftPlanner() and the set-up scopes open, which the measurement
    lets go first; `wisdomHolder` names, per precision (float, double), whose planning wisdom FFTW
    holds. Constant-initialised. */
struct __attribute__((visibility("default"))) FftwProcessPlannerTurns
{
    static inline std::atomic<int> ahead{0};
    static inline const void* wisdomHolder[2] = {nullptr, nullptr};
};

namespace
{

static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);

// The wait on the count is the system's own (a private futex on its address): the C++ library's atomic
// wait keeps its waiters in tables of each copy's own, so a copy could not wake another's.
void waitWhileEquals(std::atomic<int>& value, int seen) noexcept
{
    ::syscall(SYS_futex, reinterpret_cast<int*>(&value), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void wakeAll(std::atomic<int>& value) noexcept
{
    ::syscall(SYS_futex, reinterpret_cast<int*>(&value), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// Whether this copy has made FFTW's planners thread-safe. Under the mutex.
bool plannersThreadSafe = false;

void makePlannersThreadSafe() noexcept
{
    // FFTW calls the lock functions it is given from every later plan creation and destruction in the
    // process, whoever makes them: the threads libraries that hold those functions must outlive any
    // copy that loaded them, as the host's own FFTW may.
    loader::keepLibraryLoaded(reinterpret_cast<const void*>(&fftw_make_planner_thread_safe));
    loader::keepLibraryLoaded(reinterpret_cast<const void*>(&fftwf_make_planner_thread_safe));
    // Both install the lock once per process and precision; a copy that finds it installed changes
    // nothing.
    fftw_make_planner_thread_safe();
    fftwf_make_planner_thread_safe();
}

// Under the mutex.
void makePlannersThreadSafeOnce() noexcept
{
    if (!plannersThreadSafe)
    {
        makePlannersThreadSafe();
        plannersThreadSafe = true;
    }
}

// Counts one more, or one fewer, whom the measurement lets go first; the last one out wakes it.
void stepAhead() noexcept
{
    FftwProcessPlannerTurns::ahead.fetch_add(1);
}

void stepBack() noexcept
{
    if (FftwProcessPlannerTurns::ahead.fetch_sub(1) == 1)
        wakeAll(FftwProcessPlannerTurns::ahead);
}

} // namespace

std::unique_lock<std::mutex> lockFftPlanner()
{
    stepAhead();
    std::unique_lock<std::mutex> lock(FftwProcessPlanner::mutex);
    stepBack();
    makePlannersThreadSafeOnce();
    return lock;
}

std::unique_lock<std::mutex> lockFftPlannerAfterOthers()
{
    auto& ahead = FftwProcessPlannerTurns::ahead;
    for (;;)
    {
        for (int seen = ahead.load(); seen != 0; seen = ahead.load())
            waitWhileEquals(ahead, seen);
        std::unique_lock<std::mutex> lock(FftwProcessPlanner::mutex);
        // One who came between the look and the lock goes first.
        if (ahead.load() == 0)
        {
            makePlannersThreadSafeOnce();
            return lock;
        }
    }
}

FftSetUpScope::FftSetUpScope() noexcept
{
    stepAhead();
}

FftSetUpScope::~FftSetUpScope()
{
    stepBack();
}

int fftPlannerUsersAhead() noexcept
{
    return FftwProcessPlannerTurns::ahead.load();
}

std::unique_lock<std::mutex> tryLockFftPlanner()
{
    std::unique_lock<std::mutex> lock(FftwProcessPlanner::mutex, std::try_to_lock);
    if (lock.owns_lock())
        makePlannersThreadSafeOnce();
    return lock;
}

bool fftWisdomHeldBy(bool doublePrecision, const void* holder) noexcept
{
    return FftwProcessPlannerTurns::wisdomHolder[doublePrecision ? 1 : 0] == holder;
}

void holdFftWisdom(bool doublePrecision, const void* holder) noexcept
{
    FftwProcessPlannerTurns::wisdomHolder[doublePrecision ? 1 : 0] = holder;
}

} // namespace accel
