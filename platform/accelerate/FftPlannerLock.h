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
    limit) and the set-ups' own planning state are used under it. All copies of this code in the process
    hold the same lock, so no two of them ever use the planner at once.

    The first call in a copy also makes FFTW's planners thread-safe (fftw_make_planner_thread_safe and
    fftwf_make_planner_thread_safe, from FFTW's threads libraries): FFTW then takes a lock of its own
    inside every plan creation and destruction, whoever calls them, so that the host or another plug-in
    making or destroying plans waits for the planning here and the other way round. FFTW's lock does
    not cover wisdom or the time limit: those are safe from every copy of this code, not from another
    program's planning at the same moment, which FFTW offers no way to wait for.

    May wait for another copy's planning, or one plan measured by measureEstimatedFftPlans() (up to a
    few seconds): never on the audio thread. */
std::unique_lock<std::mutex> lockFftPlanner();

/** The planner lock when no one holds it, else a lock that owns nothing: for what must never wait for
    the planner, such as releasing plans while an instance closes. */
std::unique_lock<std::mutex> tryLockFftPlanner();

} // namespace accel
