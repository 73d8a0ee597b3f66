// What the FFT set-ups and the measurement of their plans share inside the vector library: FFTW's calls
// per precision, the plans set-ups share, and this copy's planning state (the wisdom it loaded and the
// wisdom it measured, the lengths waiting to be measured, the plans settled on FFTW's estimate). Each
// copy of this code in a process (the VST3 and the LV2 plug-in) has its own state; all of it is used
// under the planner lock unless a comment says otherwise, and none of it is ever destroyed: set-ups are
// made and plans measured beside the audio, which may go on while a host's exit handlers run.
#pragma once

#include "platform/accelerate/FftSetup.h"

#include <fftw3.h>

#include <atomic>
#include <functional>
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

// A set-up's own length that no measured plan was known for: planned by estimate, to be measured later
// for the set-ups that follow.
struct EstimatedLength
{
    bool doublePrecision;
    unsigned log2n;
    FftUse use;
    bool operator==(const EstimatedLength&) const = default;
};

/** The lengths waiting to be measured, oldest first. */
std::vector<EstimatedLength>& estimatedLengths();
/** Whether a length waits or is being measured; read without the lock. */
extern std::atomic<bool> anyEstimated;
extern std::atomic<bool> measuredAtOnce;

/** The planner lock (FftPlannerLock.h), after which the plan sets that set-ups released while it was
    taken are destroyed. Every user of the planner in this copy takes it through here. */
std::unique_lock<std::mutex> lockPlanner();

/** The cache's wisdom as the process read it at its first set-up of this precision (empty when there
    was none or FFTW refused it); the process plans from it alone for its whole life, so that the plan
    a transform gets, and with it every rounding of its output, does not depend on whether a
    measurement that runs beside the audio has finished yet. */
template <typename T> std::string& loadedWisdom();
/** Reads the cache (the wisdom and the plans settled on the estimate) into FFTW and this copy once
    per precision. */
template <typename T> void loadWisdomOnce();
/** Puts FFTW's wisdom back to what the process loaded. */
template <typename T> void restoreLoadedWisdom();
/** The wisdom to keep in the cache: measured in this process on top of what the cache held, kept
    apart from the process's own planning. */
template <typename T> std::string& measuredWisdom();
/** The transforms whose measurement could not finish within the planning bound: the cache says so,
    and they run FFTW's estimate without being measured again in every process. */
template <typename T> std::set<PlanShape>& settledPlans();
/** The plans every set-up shares, one per transform, kind and rigour. */
template <typename T> std::map<PlanKey, std::weak_ptr<SharedPlan<T>>>& sharedPlans();

/** FFTW's wisdom text without its records of measurements cut short by the planning bound ("TIMEOUT"):
    FFTW refuses every later measurement of such a transform under that bound at once, so a record
    kept in the cache would stop the transform from ever being measured. */
std::string withoutTimeoutRecords(const std::string& wisdom);

/** The settled-plans file's text: one "<kind> <points>" line per transform, in order. */
std::string formatSettledPlans(const std::set<PlanShape>& shapes);
/** Reads that text; a line it does not know is skipped. */
std::set<PlanShape> parseSettledPlans(const std::string& text);

/** FFTW's description of a plan, to tell whether two plans are the same. */
template <typename T> std::string planText(typename Fftw<T>::Plan plan);

enum class MeasuringStep
{
    /** No length waited. */
    none,
    /** A length was measured (or settled), each transform saved in the cache as it was done. */
    measured,
    /** A length was found measured or settled in the cache already. */
    known,
    /** A length was left with a transform unmeasured and waits again: goOn said stop, or memory ran
        out. */
    abandoned
};

/** Measures the length that has waited longest, saving each of its transforms in the cache as soon
    as it is done. goOn is asked before each planner call and before the choices are timed; when it
    answers false, the transform in hand is dropped and the length waits again. Takes the planner lock for one
   planner call at a time. Not on the audio thread. */
MeasuringStep measureNextEstimatedLength(const std::function<bool()>& goOn) noexcept;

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
