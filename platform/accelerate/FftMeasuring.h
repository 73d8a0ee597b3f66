// Measuring FFT plans beside the audio, for the processes that follow.
//
// A set-up wants FFTW's measured plans for the transforms of its own length (FftSetup.h). Measuring
// costs up to a second a plan, so a set-up never measures: it plans from the wisdom the plan cache held
// when this copy of the code made its first set-up (FftPlanCache.h), and where that holds no measured
// plan it runs FFTW's estimate and notes the length as pending. The process runs those plans for its
// whole life, so its output never depends on when a measurement finished.
//
// Pending lengths are measured on a thread of their own, one per copy of the code in a process (the
// VST3 and the LV2 plug-in each have theirs). No instance owns it: each engine host holds a claim
// (FftMeasuringClaim), and asks for the measurement once it has run a few seconds of audio, so that a
// host's scan, which only opens the plug-in, measures nothing. The thread measures one length at a
// time, one planner call at a time, lets any set-up that waits for the planner go first, and starts
// no call while an engine is being built anywhere in the process (FftSetUpScope). A build of a
// transform the process has planned needs no planner at all: set-ups share their plans, and an engine
// host keeps those its builds made (FftPlanKeeper), also the ones a build made and released again.
// Each transform is measured several times; where the tries chose differently, the choices are timed
// in turns on each processor the thread may use and the one that loses least is kept. It is saved in
// the cache as soon as it is done, and a length this process found measured, or measured itself, is
// never pending again. A transform none of whose tries finished within the planning bound is unmeasurable:
// the cache lists it, it runs the estimate, and later processes try it again only a few times, and
// only on a machine less busy than when it last failed.
//
// The thread goes on while any claim lives, also after the claim that asked for it is gone. When the
// last claim goes, it stops at its next planner call, leaves the lengths not done pending for a later
// engine host in the process or for a later process, and ends by itself: closing an instance never
// waits for it. It is safe to outlive the instance that started it:
// - A host unloads the library (dlclose) once its instances are gone. The library stays mapped: the
//   planner lock's unique symbol (FftPlannerLock.cpp) makes the loader keep it from its first load,
//   and the thread asks for that again before it first starts (loader::keepLibraryLoaded), so the code
//   it runs and the statics it uses stay; where the library cannot be kept, the thread never starts.
// - A host calls exit() while it measures. What it uses outlives the exit handlers: the planning and
//   measuring state are never destroyed, FFTW registers no exit handler, and the cache is read and
//   written through plain system calls; each cache file is replaced by renaming a whole new file over
//   it, so a thread ended at any point leaves every file as it was or whole, and a temporary file it
//   leaves behind is removed by the next writer, under the file's lock.
#pragma once

#include <functional>

namespace accel
{

/** An engine host's claim on the measurement of the pending FFT plans. */
class FftMeasuringClaim
{
  public:
    /** Counts the holder in; starts the thread (which waits until measuring is asked for) when plans
        are pending. Not on the audio thread. */
    FftMeasuringClaim();
    /** Counts the holder out. Never waits for the measurement. */
    ~FftMeasuringClaim();
    FftMeasuringClaim(const FftMeasuringClaim&) = delete;
    FftMeasuringClaim& operator=(const FftMeasuringClaim&) = delete;

    /** Asks for the pending plans to be measured, now and whenever more become pending while claims
        live. Neither locks nor allocates: for the audio thread. */
    void requestMeasuring() noexcept;
};

/** True while a length a set-up ran the estimate of is pending or being measured (a transform that
    cannot be measured now waits for nothing). */
bool hasPendingFftPlans() noexcept;

/** Measures the pending lengths on the calling thread, one after the other, as the measuring thread
    does; returns how many were measured (or found unmeasurable). Not on the audio thread. */
int measurePendingFftPlans() noexcept;

/** For tests: whether the measuring thread of this copy runs. */
bool fftMeasuringThreadRuns() noexcept;

/** For tests: the planning bound of each measurement, in seconds (2 s, the bound under which set-ups
    look plans up, unless a test lowers it so that measurements are cut short). */
void setFftMeasuringTimeLimit(double seconds) noexcept;

/** For tests: the machine's load per processor that unmeasurable plans are judged by; negative: the
    system's load average over a minute, per processor online. */
void setFftMachineLoadForTests(double loadPerProcessor) noexcept;

/** Where a measurement is when the measuring hook is called. */
struct FftMeasuringStep
{
    bool doublePrecision;
    unsigned log2n;
    /** The transforms this copy of the code has measured (or found unmeasurable) and saved so far in
        the process. */
    int transformsDone;
};

/** For tests: called inside every measurement just before FFTW plans, on the thread that measures,
    with the planner lock held; a hook that waits holds the measurement there. Empty: none. Setting
    a hook waits for a call of the one before that is under way: let a hook that holds go first. */
void setFftMeasuringHook(std::function<void(const FftMeasuringStep&)> hook);

} // namespace accel
