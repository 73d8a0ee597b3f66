// The one lock around FFTW's planner in a process. FFTW keeps one planner per precision (its wisdom,
// its plans' shared tables) inside the shared libfftw3 and libfftw3f, for every user in the process:
// the VST3 and the LV2 plug-in loaded side by side are two copies of this code, each with its own
// statics, planning with the same planner, and so are two builds of the plug-in and the host itself.
#pragma once

#include <mutex>

namespace accel
{

/** Holds the planner lock until the returned lock goes. Every call into FFTW other than executing a
    plan (making and destroying plans, importing, exporting and forgetting wisdom, the planning time
    limit) is made under it. All copies of this code in the process hold the same lock, so no two of
    them ever use the planner at once.

    The first call in a copy also makes FFTW's planners thread-safe (fftw_make_planner_thread_safe and
    fftwf_make_planner_thread_safe, from FFTW's threads libraries): FFTW then takes a lock of its own
    inside every plan creation and destruction, whoever calls them, so that the host or another plug-in
    making or destroying plans waits for the planning here and the other way round. FFTW's lock does
    not cover wisdom or the time limit: those are safe from every copy of this code, not from another
    program's planning at the same moment, which FFTW offers no way to wait for.

    Goes before the measurement of plans (lockFftPlannerAfterOthers): waits at most for the one
    planner call in progress, which a measurement may make last up to its planning bound. Never on
    the audio thread. */
std::unique_lock<std::mutex> lockFftPlanner();

/** The planner lock for the measurement of plans beside the audio, which takes it once per planner
    call: it waits while anyone in the process waits in lockFftPlanner() and while any FftSetUpScope
    is open, in any copy, so that a set-up made while plans are measured waits for one measuring call
    at most, never for the calls after it. */
std::unique_lock<std::mutex> lockFftPlannerAfterOthers();

/** Around a batch of FFT set-ups made together (an engine build): while one is open anywhere in the
    process, in any copy of this code, the measurement of plans starts no planner call, so that the
    batch's set-ups wait, all together, at most for the one measuring call in progress when it
    opened, not for one between each two of them. For a build only: the measurement waits for it.
    Neither locks nor waits itself. */
class FftSetUpScope
{
  public:
    FftSetUpScope() noexcept;
    ~FftSetUpScope();
    FftSetUpScope(const FftSetUpScope&) = delete;
    FftSetUpScope& operator=(const FftSetUpScope&) = delete;
};

/** For tests: how many the measurement lets go first now: threads of the process that wait in
    lockFftPlanner(), and set-up scopes open. */
int fftPlannerUsersAhead() noexcept;

/** The planner lock when no one holds it, else a lock that owns nothing: for what must never wait for
    the planner, such as releasing plans while an instance closes. */
std::unique_lock<std::mutex> tryLockFftPlanner();

/** FFTW's wisdom is one per precision in the process, and each copy of this code plans from wisdom of
    its own. Under the planner lock: whether the wisdom of a precision is still what `holder` last
    put there (see holdFftWisdom). */
bool fftWisdomHeldBy(bool doublePrecision, const void* holder) noexcept;

/** Under the planner lock, after changing FFTW's wisdom of a precision: records who it now belongs
    to; null when it is nobody's planning wisdom (a measurement's, or emptied). */
void holdFftWisdom(bool doublePrecision, const void* holder) noexcept;

} // namespace accel
