// A probe inside FFTW's planner, to see whether two threads ever use it at the same time. The test
// program defines two of FFTW's own internal functions: fftw_the_planner (and fftwf_), which every FFTW
// call that reads or changes the planner calls first (making a plan, inside FFTW's planner lock where
// one is installed; importing, exporting and forgetting wisdom; the time limit), and fftw_plan_awake,
// which plan creation and destruction call inside that lock. The FFTW libraries call both through their
// symbol tables, so the program's definitions, exported, take every call from any library in the
// process (the plug-in modules included); each passes the call on to FFTW's own.
//
// A call held at a probe point stays inside the planner: another thread that reaches a probe point
// meanwhile overlaps it, which is the fault. A thread that waits for the planner lock instead sleeps,
// so the held call lets go once no other thread of the process runs: what it waited for is decided
// by the threads' states, never by time.
#pragma once

#include <sys/types.h>

namespace probe
{

/** Holds the next call that reaches a probe point on thread `holder` (only at fftw_plan_awake, that
    is inside plan creation or destruction, with `insidePlanLock`), until another thread reaches a
    probe point (an overlap) or no other thread of the process is running or ready to run. */
void holdNextOn(pid_t holder, bool insidePlanLock = false);

/** Holds every call that reaches a probe point, one at a time, in the same way. */
void holdEvery();

/** Holds nothing more; a call held now still waits as above. */
void holdNothing();

/** True while a call is held at a probe point. */
bool holding();

/** How many calls were held so far. */
long held();

/** How many calls reached a probe point while another thread's call was held there. */
long overlaps();

/** How many calls reached a probe point on a thread. */
long callsOn(pid_t thread);

} // namespace probe
