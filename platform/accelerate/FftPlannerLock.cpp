// The process's FFTW planner lock, shared by every copy of this code that the process loads. The build
// links this file's object straight into every program and plug-in module, never from a static
// library, whose symbols the modules keep out of their export tables: the lock is the one symbol a
// module exports on purpose (see below).
#include "platform/accelerate/FftPlannerLock.h"

#include "platform/accelerate/KeepLoaded.h"

#include <fftw3.h>

namespace accel
{

/** The mutex behind lockFftPlanner(). A static data member of a class with default visibility is a
    unique symbol (STB_GNU_UNIQUE): the dynamic linker binds every library that brings one of that
    name to the first definition loaded, also across libraries loaded with RTLD_LOCAL as hosts load
    plug-ins, and keeps the library that brought it loaded until the process ends, so the mutex never
    goes while another copy uses it. The name and the type are what copies agree on, also those of two
    builds of the plug-in: keep both. A mutex is constant-initialised: nothing runs at load. */
struct __attribute__((visibility("default"))) FftwProcessPlanner
{
    static inline std::mutex mutex;
};

namespace
{

// Whether this copy has made FFTW's planners thread-safe. Under the mutex.
bool plannersThreadSafe = false;

void makePlannersThreadSafe() noexcept
{
    // FFTW calls the lock functions it is given from every later plan creation and destruction in the
    // process, whoever makes them: the threads libraries that hold those functions must outlive any
    // copy that loaded them, as the host's own FFTW may.
    keepLibraryLoaded(reinterpret_cast<const void*>(&fftw_make_planner_thread_safe));
    keepLibraryLoaded(reinterpret_cast<const void*>(&fftwf_make_planner_thread_safe));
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

} // namespace

std::unique_lock<std::mutex> lockFftPlanner()
{
    std::unique_lock<std::mutex> lock(FftwProcessPlanner::mutex);
    makePlannersThreadSafeOnce();
    return lock;
}

std::unique_lock<std::mutex> tryLockFftPlanner()
{
    std::unique_lock<std::mutex> lock(FftwProcessPlanner::mutex, std::try_to_lock);
    if (lock.owns_lock())
        makePlannersThreadSafeOnce();
    return lock;
}

} // namespace accel
