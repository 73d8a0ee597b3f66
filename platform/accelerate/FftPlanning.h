// What the FFT set-ups, the plan cache and the measurement of plans share inside the vector library:
// FFTW's calls per precision, the layout of a set-up's scratch block, the plans set-ups share, and each
// precision's planning state in this copy of the code. Each copy in a process (the VST3 and the LV2
// plug-in) has its own state; none of it is ever destroyed: set-ups are made and plans measured beside
// the audio, which may go on while a host's exit handlers run.
#pragma once

#include "platform/accelerate/FftSetup.h"

#include <fftw3.h>

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace accel
{
namespace planning
{

template <typename T> struct Fftw;

template <> struct Fftw<double>
{
    using Plan = fftw_plan;
    using Complex = fftw_complex;
    static Plan c2c(int n, double* in, double* out, int sign, unsigned flags)
    {
        return fftw_plan_dft_1d(n, reinterpret_cast<Complex*>(in), reinterpret_cast<Complex*>(out), sign,
                                flags);
    }
    static Plan r2c(int n, double* in, double* out, unsigned flags)
    {
        return fftw_plan_dft_r2c_1d(n, in, reinterpret_cast<Complex*>(out), flags);
    }
    static Plan c2r(int n, double* in, double* out, unsigned flags)
    {
        return fftw_plan_dft_c2r_1d(n, reinterpret_cast<Complex*>(in), out, flags);
    }
    static void runC2c(Plan p, double* in, double* out)
    {
        fftw_execute_dft(p, reinterpret_cast<Complex*>(in), reinterpret_cast<Complex*>(out));
    }
    static void runR2c(Plan p, const double* in, double* out)
    {
        fftw_execute_dft_r2c(p, const_cast<double*>(in), reinterpret_cast<Complex*>(out));
    }
    static void runC2r(Plan p, double* in, double* out)
    {
        fftw_execute_dft_c2r(p, reinterpret_cast<Complex*>(in), out);
    }
    static void destroy(Plan p) { fftw_destroy_plan(p); }
    static void limitPlanningTime(double seconds) { fftw_set_timelimit(seconds); }
    static bool importWisdom(const char* text) { return fftw_import_wisdom_from_string(text) != 0; }
    static void forgetWisdom() { fftw_forget_wisdom(); }
    static char* exportWisdom() { return fftw_export_wisdom_to_string(); }
    static void freeText(char* text) { fftw_free(text); }
    static char* sprintPlan(Plan p) { return fftw_sprint_plan(p); }
    static void execute(Plan p) { fftw_execute(p); }
    static constexpr bool isDouble = true;
    static bool aligned(const double* p) { return fftw_alignment_of(const_cast<double*>(p)) == 0; }
    static double* alloc(size_t n) { return fftw_alloc_real(n); }
    static void release(double* p) { fftw_free(p); }
};

template <> struct Fftw<float>
{
    using Plan = fftwf_plan;
    using Complex = fftwf_complex;
    static Plan c2c(int n, float* in, float* out, int sign, unsigned flags)
    {
        return fftwf_plan_dft_1d(n, reinterpret_cast<Complex*>(in), reinterpret_cast<Complex*>(out), sign,
                                 flags);
    }
    static Plan r2c(int n, float* in, float* out, unsigned flags)
    {
        return fftwf_plan_dft_r2c_1d(n, in, reinterpret_cast<Complex*>(out), flags);
    }
    static Plan c2r(int n, float* in, float* out, unsigned flags)
    {
        return fftwf_plan_dft_c2r_1d(n, reinterpret_cast<Complex*>(in), out, flags);
    }
    static void runC2c(Plan p, float* in, float* out)
    {
        fftwf_execute_dft(p, reinterpret_cast<Complex*>(in), reinterpret_cast<Complex*>(out));
    }
    static void runR2c(Plan p, const float* in, float* out)
    {
        fftwf_execute_dft_r2c(p, const_cast<float*>(in), reinterpret_cast<Complex*>(out));
    }
    static void runC2r(Plan p, float* in, float* out)
    {
        fftwf_execute_dft_c2r(p, reinterpret_cast<Complex*>(in), out);
    }
    static void destroy(Plan p) { fftwf_destroy_plan(p); }
    static void limitPlanningTime(double seconds) { fftwf_set_timelimit(seconds); }
    static bool importWisdom(const char* text) { return fftwf_import_wisdom_from_string(text) != 0; }
    static void forgetWisdom() { fftwf_forget_wisdom(); }
    static char* exportWisdom() { return fftwf_export_wisdom_to_string(); }
    static void freeText(char* text) { fftw_free(text); }
    static char* sprintPlan(Plan p) { return fftwf_sprint_plan(p); }
    static void execute(Plan p) { fftwf_execute(p); }
    static constexpr bool isDouble = false;
    static bool aligned(const float* p) { return fftwf_alignment_of(const_cast<float*>(p)) == 0; }
    static float* alloc(size_t n) { return fftwf_alloc_real(n); }
    static void release(float* p) { fftwf_free(p); }
};

/** FFTW's wisdom as it stands, as text. */
template <typename T> std::string exportedWisdom()
{
    std::string text;
    if (char* exported = Fftw<T>::exportWisdom())
    {
        text = exported;
        Fftw<T>::freeText(exported);
    }
    return text;
}

/** FFTW's description of a plan, to tell whether two plans are the same. */
template <typename T> std::string planText(typename Fftw<T>::Plan plan);

// The set-up's own length is planned by measurement up to this length; beyond it, and for the shorter
// lengths a set-up also serves, FFTW's estimate is used: measuring costs tens of milliseconds per plan
// at set-up and gains little there.
constexpr unsigned kMeasuredLog2nLimit = 14;
// A safety bound on measuring one plan. A measurement cut short keeps the best plan found so far, and
// that can run several times slower than a complete one (2.5x at 2^14 points), so the bound sits well
// above what a complete measurement takes (about 0.1 s at 2^12, 0.3-0.6 s at 2^14 on a loaded machine).
// Set-ups ask FFTW for known plans under the same bound.
constexpr double kPlanningSecondsPerPlan = 2.0;

// The scratch block: two interleaved complex regions of 2N values each (input and output of the
// complex transforms, which FFTW runs much faster out of place), then the real region of N values.
// Each region starts on a multiple of 16 values, so that every region of every set-up has the SIMD
// alignment the shared plans were made for (a set-up of 1 float point would otherwise put its second
// region 8 bytes off).
inline size_t complexOutOffset(size_t maxN)
{
    return (2 * maxN + 15) & ~size_t(15);
}
inline size_t realRegionOffset(size_t maxN)
{
    return 2 * complexOutOffset(maxN);
}

enum class PlanKind : int
{
    complexForward,
    realForward,
    realInverse
};

/** One transform of one length, whichever set-up asks for it. */
using PlanShape = std::pair<PlanKind, int>;

struct PlanKey
{
    PlanKind kind;
    int n;
    // Made for a set-up's own length (measured where FFTW knows how) or for a shorter length.
    bool wanted;
    bool operator<(const PlanKey& o) const noexcept
    {
        return kind != o.kind ? kind < o.kind : n != o.n ? n < o.n : wanted < o.wanted;
    }
};

// One FFTW plan, destroyed (under the planner lock) with the last set-up that holds it.
template <typename T> struct SharedPlan
{
    typename Fftw<T>::Plan plan;
    explicit SharedPlan(typename Fftw<T>::Plan p) : plan(p) {}
    SharedPlan(const SharedPlan&) = delete;
    SharedPlan& operator=(const SharedPlan&) = delete;
    ~SharedPlan() { Fftw<T>::destroy(plan); }
};

/** A set-up's own length whose wanted plans FFTW could only estimate: it waits to be measured for the
    processes that follow. */
struct PendingLength
{
    bool doublePrecision;
    unsigned log2n;
    FftUse use;
    bool operator==(const PendingLength&) const = default;
};

/** A transform none of whose measurements finished within the planning bound: how many processes
    tried it, and how busy the machine was (its load average per processor) when the last of them
    did; NaN where that is not known. */
struct UnmeasurablePlan
{
    int tries = 1;
    double loadPerProcessor = std::nan("");
    bool operator==(const UnmeasurablePlan& o) const noexcept
    {
        return tries == o.tries && (loadPerProcessor == o.loadPerProcessor ||
                                    (std::isnan(loadPerProcessor) && std::isnan(o.loadPerProcessor)));
    }
};
using UnmeasurablePlans = std::map<PlanShape, UnmeasurablePlan>;

/** One precision's planning in this copy of the code. */
template <typename T> struct PlanningState
{
    // Under the planner lock.
    /** Whether the cache has been read (at the first set-up of the precision that plans). */
    bool cacheRead = false;
    /** The cache's wisdom as this copy read it then (empty when there was none or FFTW refused it):
        the copy plans from it alone for its whole life, so that the plan a transform gets, and with
        it every rounding of its output, never depends on whether the measurement beside the audio,
        or another copy's, has finished yet. FFTW holds it while the copy plans (planFromLoadedWisdom). */
    std::string loadedWisdom;
    /** What this copy measured, to be saved with what the cache holds. */
    std::string measuredWisdom;

    // Under `mutex`, held for look-ups and bookkeeping only, never across a planner call, so that a
    // set-up that finds every plan it needs here takes no planner lock at all.
    std::mutex mutex;
    /** The plans set-ups share, one per transform, kind and rigour; an entry whose plan is gone is
        replaced when asked for. */
    std::map<PlanKey, std::weak_ptr<SharedPlan<T>>> shared;
    /** The shared plans held on for a later set-up while an FftPlanKeeper lives. */
    std::map<PlanKey, std::shared_ptr<SharedPlan<T>>> kept;
    /** Transforms the loaded wisdom holds no measured plan of: the set-ups that want one run the
        estimate instead. */
    std::set<PlanShape> withoutMeasuredPlan;
    /** Transforms the measurement has dealt with in this process (found measured in the cache,
        measured and saved, or found unmeasurable): set-ups that run their estimate never note them
        again. */
    std::set<PlanShape> doneSince;
    /** The cache's transforms that could not be measured within the planning bound, with those this
        process failed to measure. */
    UnmeasurablePlans unmeasurable;
};

/** This copy's planning state of a precision. */
template <typename T> PlanningState<T>& planningState();

/** Whether plans are measured as set-ups are made (setFftPlansMeasuredAtOnce). */
extern std::atomic<bool> plansMeasuredAtOnce;

/** The planner lock (FftPlannerLock.h), after which the plan sets that set-ups released while it was
    taken are destroyed. Every user of the planner in this copy takes it through here. */
std::unique_lock<std::mutex> lockPlanner();
/** The same for the measurement: lockFftPlannerAfterOthers. */
std::unique_lock<std::mutex> lockPlannerAfterOthers();

/** Under the planner lock: makes FFTW's wisdom of the precision the one this copy loaded, unless it
    holds it still. Another copy's set-ups or a measurement may have changed it since. */
template <typename T> void planFromLoadedWisdom(PlanningState<T>& state);

/** Under the state's mutex: whether a transform this copy runs the estimate of is worth measuring for
    the processes that follow (not dealt with since, and not unmeasurable unless it may be measured
    again at the machine's load now). */
template <typename T> bool worthMeasuring(const PlanningState<T>& state, const PlanShape& shape);

// The measuring's side of the set-ups (FftMeasuring.cpp).

/** Notes a length whose wanted plans a set-up could only estimate, unless it is pending already, and
    wakes the measuring thread. Not on the audio thread. */
void notePendingLength(const PendingLength& length) noexcept;
/** The pending lengths replaced by `lengths`; the old ones are returned. For planning rule scopes,
    while nothing measures. */
std::vector<PendingLength> exchangePendingLengths(std::vector<PendingLength> lengths);
/** The machine's load average over a minute per processor online (or what a test set). */
double machineLoadPerProcessor() noexcept;
/** For tests: no length pending, and no transform done so far. */
void forgetMeasuringForTests() noexcept;

} // namespace planning

/** The plans of one length: the complex forward transform between the scratch block's two complex
    regions (the inverse runs it on exchanged parts); real-to-complex into and complex-to-real out of
    its first complex region, for real arrays at FFTW's SIMD alignment. (Plans for arrays at any
    address would buffer, and allocate, as they run: a misaligned caller array goes through the
    scratch block's real region instead.) */
template <typename T> struct FftPlanSet
{
    using Plan = typename planning::Fftw<T>::Plan;
    Plan forward = nullptr;
    Plan realForward = nullptr, realInverse = nullptr;
    // Ownership of the three plans, shared with the other set-ups that use them.
    std::shared_ptr<planning::SharedPlan<T>> owners[3];
};

} // namespace accel
