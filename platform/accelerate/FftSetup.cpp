// FFT set-ups over FFTW3: interleaved plans per power of two, made under one planner lock and executed
// on the set-up's own aligned scratch block, so that FFTW's new-array rules (same alignment, same
// in-place-ness, and for split arrays the same distance between real and imaginary parts) hold whatever
// arrays the caller passes. Split arrays are gathered into and scattered out of the scratch block;
// scaling rides on the scatter pass. The inverse complex transform is the forward one with real and
// imaginary parts exchanged on the way in and out (B(x) = swap(F(swap(x)))), which the two passes do
// for nothing, so one complex plan per length serves both directions.
#include "platform/accelerate/FftSetup.h"

#include "platform/NeverDestroyed.h"
#include "platform/TargetClones.h"
#include "platform/accelerate/FftPlannerLock.h"
#include "platform/accelerate/FftWisdom.h"

#include <fftw3.h>
#include <time.h>
#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace accel
{
namespace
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

// The set-up's own length is planned by measurement up to this length; beyond it, and for the shorter
// lengths a set-up also serves, FFTW's estimate is used: measuring costs tens of milliseconds per plan
// at set-up and gains little there.
constexpr unsigned kMeasuredLog2nLimit = 14;
// A safety bound on measuring one plan. A measurement cut short keeps the best plan found so far, and
// that can run several times slower than a complete one (2.5x at 2^14 points), so the bound sits well
// above what a complete measurement takes (about 0.1 s at 2^12, 0.3-0.6 s at 2^14 on a loaded machine).
constexpr double kPlanningSecondsPerPlan = 2.0;

// A set-up's own length that no measured plan was known for: planned by estimate, to be measured later
// for the set-ups that follow.
struct EstimatedLength
{
    bool doublePrecision;
    unsigned log2n;
    FftUse use;
    bool operator==(const EstimatedLength&) const = default;
};

// Guarded by the planner lock. This record, the wisdom texts and the shared plans below are never
// destroyed: set-ups are made and plans measured beside the audio, which may go on while the exit
// handlers run.
std::vector<EstimatedLength>& estimatedLengths()
{
    static NeverDestroyed<std::vector<EstimatedLength>> lengths;
    return lengths.get();
}
std::atomic<bool> anyEstimated{false};
std::atomic<bool> measuredAtOnce{false};

// Reads the cache's wisdom into FFTW once per process and precision, under the planner lock. A file
// that cannot be read is ignored; one FFTW refuses (damaged, or from another FFTW) leaves no wisdom
// behind, and the next save replaces it.
// What the process plans from stays this wisdom for its whole life: plans measured later in the
// process go to the cache for the processes that follow, never into this one's planning, so that the
// plan a transform gets, and with it every rounding of its output, does not depend on whether a
// measurement that runs beside the audio has finished yet.
template <typename T> std::string& loadedWisdom()
{
    static NeverDestroyed<std::string> text;
    return text.get();
}

template <typename T> void loadWisdomOnce()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    std::string text;
    if (!readWisdomText(fftWisdomFile(Fftw<T>::isDouble), text) || text.empty())
        return;
    if (Fftw<T>::importWisdom(text.c_str()))
        loadedWisdom<T>() = std::move(text);
    else
        Fftw<T>::forgetWisdom();
}

// Puts FFTW's wisdom back to what the process loaded. Under the planner lock.
template <typename T> void restoreLoadedWisdom()
{
    Fftw<T>::forgetWisdom();
    if (!loadedWisdom<T>().empty())
        Fftw<T>::importWisdom(loadedWisdom<T>().c_str());
}

// The wisdom measured in this process on top of what it loaded, kept apart from its planning. Under
// the planner lock.
template <typename T> std::string& measuredWisdom()
{
    static NeverDestroyed<std::string> text;
    return text.get();
}

// The scratch block: two interleaved complex regions of 2N values each (input and output of the
// complex transforms, which FFTW runs much faster out of place), then the real region of N values.
// Each region starts on a multiple of 16 values, so that every region of every set-up has the SIMD
// alignment the shared plans were made for (a set-up of 1 float point would otherwise put its second
// region 8 bytes off).
size_t complexOutOffset(size_t maxN)
{
    return (2 * maxN + 15) & ~size_t(15);
}
size_t realRegionOffset(size_t maxN)
{
    return 2 * complexOutOffset(maxN);
}

// One FFTW plan, destroyed (under the planner lock) with the last set-up that holds it.
template <typename T> struct SharedPlan
{
    typename Fftw<T>::Plan plan;
    explicit SharedPlan(typename Fftw<T>::Plan p) : plan(p) {}
    SharedPlan(const SharedPlan&) = delete;
    SharedPlan& operator=(const SharedPlan&) = delete;
    ~SharedPlan() { Fftw<T>::destroy(plan); }
};

enum class PlanKind : int
{
    complexForward,
    realForward,
    realInverse
};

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

// The plans every set-up in the process shares, one per transform, kind and rigour: planning the same
// transform again for each of the dozens of set-ups an engine makes costs most of an engine's build
// time, and FFTW's new-array execution lets one plan serve any arrays of the same alignment. Entries
// whose plan is gone are replaced when asked for. Guarded by the planner lock.
template <typename T> std::map<PlanKey, std::weak_ptr<SharedPlan<T>>>& sharedPlans()
{
    static NeverDestroyed<std::map<PlanKey, std::weak_ptr<SharedPlan<T>>>> plans;
    return plans.get();
}

} // namespace

/** The plans of one length: the complex forward transform between the scratch block's two complex
    regions (the inverse runs it on exchanged parts); real-to-complex into and complex-to-real out of
    its first complex region, for real arrays at FFTW's SIMD alignment. (Plans for arrays at any
    address would buffer, and allocate, as they run: a misaligned caller array goes through the
    scratch block's real region instead.) */
template <typename T> struct FftPlanSet
{
    using Plan = typename Fftw<T>::Plan;
    Plan forward = nullptr;
    Plan realForward = nullptr, realInverse = nullptr;
    // Ownership of the three plans, shared with the other set-ups that use them.
    std::shared_ptr<SharedPlan<T>> owners[3];
};

template <typename T> FftSetup<T>::~FftSetup()
{
    {
        const auto lock = lockFftPlanner();
        mPlans.clear();
    }
    Fftw<T>::release(mScratch);
}

template <typename T> FftSetup<T>* createFftSetup(unsigned log2n, FftUse use) noexcept
{
    using F = Fftw<T>;
    if (log2n > 30)
        return nullptr;
    try
    {
        std::unique_ptr<FftSetup<T>> setup(new FftSetup<T>(log2n));
        const size_t maxN = size_t(1) << log2n;
        setup->mScratch = F::alloc(realRegionOffset(maxN) + maxN);
        if (setup->mScratch == nullptr)
            return nullptr;
        T* complexRegion = setup->mScratch;
        T* complexOut = setup->mScratch + complexOutOffset(maxN);
        T* realRegion = setup->mScratch + realRegionOffset(maxN);

        const auto lock = lockFftPlanner();
        loadWisdomOnce<T>();
        F::limitPlanningTime(kPlanningSecondsPerPlan);
        bool estimated = false;
        auto& shared = sharedPlans<T>();
        // A plan of this kind and length as another set-up already uses it; else a new one: the
        // measured plan where FFTW knows one (measured earlier, here or in the cache), else the
        // estimate for now, and the length is noted for measuring later. Measuring here would cost
        // the first engine of every process up to seconds. An estimated plan stands in for a wanted
        // one until a set-up made after the measuring finds the measured plan.
        const auto planFor = [&](PlanKind kind, int n, bool wanted,
                                 auto plan) -> std::shared_ptr<SharedPlan<T>>
        {
            const PlanKey key{kind, n, wanted};
            if (auto known = shared[key].lock())
                return known;
            typename F::Plan made = nullptr;
            if (!wanted)
                made = plan(FFTW_ESTIMATE);
            else if (measuredAtOnce.load())
                made = plan(FFTW_MEASURE);
            else if ((made = plan(FFTW_MEASURE | FFTW_WISDOM_ONLY)) == nullptr)
            {
                estimated = true;
                // Served to the set-ups that want this length until it has been measured.
                const PlanKey stopGap{kind, n, false};
                if (auto known = shared[stopGap].lock())
                    return known;
                made = plan(FFTW_ESTIMATE);
                if (made == nullptr)
                    return nullptr;
                auto owner = std::make_shared<SharedPlan<T>>(made);
                shared[stopGap] = owner;
                return owner;
            }
            if (made == nullptr)
                return nullptr;
            auto owner = std::make_shared<SharedPlan<T>>(made);
            shared[key] = owner;
            return owner;
        };
        const bool ownLengthOnly = use == FftUse::complexOwnLength || use == FftUse::realInverseOwnLength;
        for (unsigned k = 0; k <= log2n; ++k)
        {
            const int n = 1 << k;
            const bool measure = k == log2n && k <= kMeasuredLog2nLimit;
            setup->mPlans.push_back(std::make_unique<FftPlanSet<T>>());
            FftPlanSet<T>& set = *setup->mPlans.back();
            if (ownLengthOnly)
            {
                // The shorter lengths keep empty plan sets: their transforms do nothing.
                if (k < log2n)
                    continue;
                const bool complexUse = use == FftUse::complexOwnLength;
                if (!complexUse && k == 0)
                    continue;
                auto owner =
                    complexUse
                        ? planFor(PlanKind::complexForward, n, measure,
                                  [&](unsigned rigour)
                                  { return F::c2c(n, complexRegion, complexOut, FFTW_FORWARD, rigour); })
                        : planFor(PlanKind::realInverse, n, measure,
                                  [&](unsigned rigour)
                                  { return F::c2r(n, complexRegion, realRegion, rigour); });
                if (owner == nullptr)
                {
                    setup->mPlans.clear();
                    return nullptr;
                }
                (complexUse ? set.forward : set.realInverse) = owner->plan;
                set.owners[complexUse ? 0 : 2] = std::move(owner);
                continue;
            }
            set.owners[0] = planFor(PlanKind::complexForward, n, measure && use != FftUse::real,
                                    [&](unsigned rigour)
                                    { return F::c2c(n, complexRegion, complexOut, FFTW_FORWARD, rigour); });
            bool ok = set.owners[0] != nullptr;
            if (k >= 1)
            {
                const bool real = measure && use != FftUse::complex;
                set.owners[1] =
                    planFor(PlanKind::realForward, n, real,
                            [&](unsigned rigour) { return F::r2c(n, realRegion, complexRegion, rigour); });
                set.owners[2] =
                    planFor(PlanKind::realInverse, n, real,
                            [&](unsigned rigour) { return F::c2r(n, complexRegion, realRegion, rigour); });
                ok = ok && set.owners[1] != nullptr && set.owners[2] != nullptr;
            }
            if (!ok)
            {
                setup->mPlans.clear();
                return nullptr;
            }
            set.forward = set.owners[0]->plan;
            if (k >= 1)
            {
                set.realForward = set.owners[1]->plan;
                set.realInverse = set.owners[2]->plan;
            }
        }
        if (estimated)
        {
            const EstimatedLength length{F::isDouble, log2n, use};
            auto& lengths = estimatedLengths();
            if (std::find(lengths.begin(), lengths.end(), length) == lengths.end())
                lengths.push_back(length);
            anyEstimated = true;
        }
        return setup.release();
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

namespace
{

// FFTW's description of a plan, to tell whether two plans are the same. Under the planner lock.
template <typename T> std::string planText(typename Fftw<T>::Plan plan)
{
    std::string text;
    if (char* described = Fftw<T>::sprintPlan(plan))
    {
        text = described;
        std::free(described);
    }
    return text;
}

double threadNanoseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e9 * double(t.tv_sec) + double(t.tv_nsec);
}

// The processors this thread may run on, and the thread moved to one of them at a time. Which plan of
// a transform runs fastest differs between the processors of one machine (on a virtual machine two
// groups of processors ranked the short inverse real transforms in opposite orders, 1.2x apart), and a
// later process can run on any of them: a plan measured and timed on one processor alone can be the
// slow one everywhere else. Only the background measuring thread moves; its processors are put back
// when this goes. Without the means to move (or with one processor) it stays where it is.
class ProcessorRotation
{
  public:
    ProcessorRotation()
    {
#ifdef __linux__
        CPU_ZERO(&mOriginal);
        if (sched_getaffinity(0, sizeof(mOriginal), &mOriginal) != 0)
            return;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &mOriginal))
                mProcessors.push_back(cpu);
        if (mProcessors.size() < 2)
            mProcessors.clear();
#endif
    }
    ~ProcessorRotation()
    {
#ifdef __linux__
        if (mMoved)
            sched_setaffinity(0, sizeof(mOriginal), &mOriginal);
#endif
    }
    ProcessorRotation(const ProcessorRotation&) = delete;
    ProcessorRotation& operator=(const ProcessorRotation&) = delete;

    // How many places the rotation has: the processors, or 1 where the thread stays.
    size_t places() const noexcept
    {
        return std::max<size_t>(1, mProcessors.size());
    }

    // Moves the thread to place i (modulo places()).
    void moveTo(size_t i) noexcept
    {
#ifdef __linux__
        if (mProcessors.empty())
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(mProcessors[i % mProcessors.size()], &one);
        mMoved = sched_setaffinity(0, sizeof(one), &one) == 0 || mMoved;
#else
        (void)i;
#endif
    }

  private:
#ifdef __linux__
    cpu_set_t mOriginal;
#endif
    std::vector<int> mProcessors;
    bool mMoved = false;
};

// Which of the plans runs fastest wherever a process may run: all made for the same arrays and run
// there in turns on each processor of the rotation, the order rotated every turn, each run on the
// same input (copied in before it, since an inverse real transform overwrites its input). On each
// processor the medians of the processor time of each plan's batches are compared with the best
// plan's there; the plan kept is the one whose mean of these ratios is least, so the one a process
// loses least with on whichever processor it runs. Taking turns makes a change of the machine's
// load weigh on all alike.
template <typename T>
size_t fastestPlan(const std::vector<typename Fftw<T>::Plan>& plans, T* input, size_t count, size_t n,
                   ProcessorRotation& rotation)
{
    std::vector<T> pattern(count);
    for (size_t i = 0; i < count; ++i)
        pattern[i] = T(std::sin(0.37 * double(i)) + 0.25 * std::cos(1.3 * double(i)));
    const int batch = int(std::max<size_t>(4, (size_t(1) << 15) / n));
    // Turns on each processor: 21 where the thread stays, at least 7 on each of several.
    const int turns = int(std::max<size_t>(7, 21 / rotation.places()));
    std::vector<double> meanRatio(plans.size(), 0.0);
    std::vector<std::vector<double>> times(plans.size());
    const auto timeBatch = [&](size_t k)
    {
        const double start = threadNanoseconds();
        for (int i = 0; i < batch; ++i)
        {
            std::memcpy(input, pattern.data(), count * sizeof(T));
            Fftw<T>::execute(plans[k]);
        }
        times[k].push_back(threadNanoseconds() - start);
    };
    for (size_t place = 0; place < rotation.places(); ++place)
    {
        rotation.moveTo(place);
        for (auto& t : times)
            t.clear();
        for (int turn = 0; turn < turns; ++turn)
            for (size_t k = 0; k < plans.size(); ++k)
                timeBatch((size_t(turn) + k) % plans.size());
        std::vector<double> medians;
        for (auto& t : times)
        {
            std::nth_element(t.begin(), t.begin() + turns / 2, t.end());
            medians.push_back(t[size_t(turns / 2)]);
        }
        const double best = std::max(1.0, *std::min_element(medians.begin(), medians.end()));
        for (size_t k = 0; k < plans.size(); ++k)
            meanRatio[k] += medians[k] / best;
    }
    return size_t(std::min_element(meanRatio.begin(), meanRatio.end()) - meanRatio.begin());
}

// How often a plan is measured before the fastest of the distinct choices is kept. The short lengths,
// which the chain runs on every block and which measure in milliseconds, get more tries, at least one
// on each processor of the rotation (up to 12): each try on a busy machine can choose another plan, a
// try on each processor finds the plans that run fastest there, and more tries make it likelier that
// the fastest is among those timed in turns. The long ones (filter design at set-up) cost up to a
// second a try.
unsigned measurementsFor(unsigned log2n, size_t places)
{
    return log2n <= 10 ? unsigned(std::clamp<size_t>(places, 6, 12)) : 2u;
}

// Measures the plans a set-up of this length makes, on a scratch block laid out as the set-up's, so
// that FFTW's wisdom then holds exactly the problems later set-ups ask for. Each plan is measured
// several times and, where the measurements chose differently, the one that runs fastest in turns is
// kept: FFTW times each candidate once, and on a busy machine (the audio rendering beside it, other
// programs) a candidate timed in a quiet moment can win although it runs slower, which every later
// process on the machine would then pay for.
template <typename T> bool measureLength(unsigned log2n, FftUse use)
{
    using F = Fftw<T>;
    const size_t maxN = size_t(1) << log2n;
    T* scratch = F::alloc(realRegionOffset(maxN) + maxN);
    if (scratch == nullptr)
        return false;
    T* complexRegion = scratch;
    T* complexOut = scratch + complexOutOffset(maxN);
    T* realRegion = scratch + realRegionOffset(maxN);
    const int n = int(maxN);
    ProcessorRotation rotation;
    const unsigned tries = measurementsFor(log2n, rotation.places());
    bool ok = true;
    // One plan per hold of the lock, so that a set-up made meanwhile waits for one measurement at
    // most: FFTW gets the measured wisdom gathered so far, measures, hands its wisdom over, and is put
    // back to the wisdom the process loaded before the lock is let go. The plans run outside it.
    const auto measure = [&](auto plan, T* input, size_t count)
    {
        // Every plan made, and of each distinct choice (by its printed plan) the first and its wisdom.
        std::vector<typename F::Plan> made, distinct;
        std::vector<std::string> text, wisdom;
        for (unsigned k = 0; k < tries; ++k)
        {
            if (tries > 2)
                rotation.moveTo(k);
            const auto lock = lockFftPlanner();
            loadWisdomOnce<T>();
            F::forgetWisdom();
            const std::string& gathered =
                measuredWisdom<T>().empty() ? loadedWisdom<T>() : measuredWisdom<T>();
            if (!gathered.empty())
                F::importWisdom(gathered.c_str());
            F::limitPlanningTime(kPlanningSecondsPerPlan);
            const auto p = plan();
            if (p != nullptr)
            {
                made.push_back(p);
                std::string printed = planText<T>(p);
                if (std::find(text.begin(), text.end(), printed) == text.end())
                {
                    text.push_back(std::move(printed));
                    distinct.push_back(p);
                    wisdom.emplace_back();
                    if (char* exported = F::exportWisdom())
                    {
                        wisdom.back() = exported;
                        F::freeText(exported);
                    }
                }
            }
            restoreLoadedWisdom<T>();
        }
        const size_t kept = distinct.size() > 1 ? fastestPlan<T>(distinct, input, count, maxN, rotation) : 0;
        const auto lock = lockFftPlanner();
        ok = ok && !distinct.empty();
        if (!distinct.empty() && !wisdom[kept].empty())
            measuredWisdom<T>() = wisdom[kept];
        for (auto p : made)
            F::destroy(p);
    };
    const bool complexWanted =
        use == FftUse::complex || use == FftUse::all || use == FftUse::complexOwnLength;
    const bool forwardRealWanted = use == FftUse::real || use == FftUse::all;
    const bool inverseRealWanted = forwardRealWanted || use == FftUse::realInverseOwnLength;
    if (complexWanted)
        measure([&] { return F::c2c(n, complexRegion, complexOut, FFTW_FORWARD, FFTW_MEASURE); },
                complexRegion, 2 * maxN);
    if (forwardRealWanted && log2n >= 1)
        measure([&] { return F::r2c(n, realRegion, complexRegion, FFTW_MEASURE); }, realRegion, maxN);
    if (inverseRealWanted && log2n >= 1)
        measure([&] { return F::c2r(n, complexRegion, realRegion, FFTW_MEASURE); }, complexRegion, maxN + 2);
    F::release(scratch);
    return ok;
}

template <typename T> void saveWisdom()
{
    std::string text;
    {
        const auto lock = lockFftPlanner();
        text = measuredWisdom<T>();
    }
    if (text.empty())
        return;
    const std::string file = fftWisdomFile(Fftw<T>::isDouble);
    if (!file.empty())
        writeWisdomTextAtomically(file, text);
}

} // namespace

int measureEstimatedFftPlans() noexcept
{
    try
    {
        std::vector<EstimatedLength> lengths;
        {
            const auto lock = lockFftPlanner();
            lengths.swap(estimatedLengths());
            anyEstimated = false;
        }
        int measured = 0;
        bool doubles = false, floats = false;
        for (const auto& length : lengths)
        {
            const bool ok = length.doublePrecision ? measureLength<double>(length.log2n, length.use)
                                                   : measureLength<float>(length.log2n, length.use);
            measured += ok ? 1 : 0;
            doubles = doubles || (ok && length.doublePrecision);
            floats = floats || (ok && !length.doublePrecision);
        }
        if (doubles)
            saveWisdom<double>();
        if (floats)
            saveWisdom<float>();
        return measured;
    }
    catch (const std::bad_alloc&)
    {
        return 0;
    }
}

bool hasEstimatedFftPlans() noexcept
{
    return anyEstimated.load();
}

void setFftPlansMeasuredAtOnce(bool atOnce) noexcept
{
    measuredAtOnce = atOnce;
}

namespace
{

// One precision's planning state, as a planning rule's scope found it.
template <typename T> struct SavedPlanning
{
    std::string fftwWisdom, loaded, measured;
    std::map<PlanKey, std::weak_ptr<SharedPlan<T>>> shared;
};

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

// Under the planner lock. Returns false when a non-empty wisdom text was refused.
template <typename T> bool enterRule(SavedPlanning<T>& saved, const std::string& wisdom)
{
    // Loaded now, so that the cache is never read over the rule's wisdom later.
    loadWisdomOnce<T>();
    saved.fftwWisdom = exportedWisdom<T>();
    saved.loaded = loadedWisdom<T>();
    saved.measured = measuredWisdom<T>();
    saved.shared.swap(sharedPlans<T>());
    measuredWisdom<T>().clear();
    loadedWisdom<T>().clear();
    Fftw<T>::forgetWisdom();
    if (wisdom.empty())
        return true;
    if (!Fftw<T>::importWisdom(wisdom.c_str()))
    {
        Fftw<T>::forgetWisdom();
        return false;
    }
    loadedWisdom<T>() = wisdom;
    return true;
}

// Under the planner lock. The rule's map goes; its plans live on in the set-ups that hold them.
template <typename T> void leaveRule(SavedPlanning<T>& saved)
{
    Fftw<T>::forgetWisdom();
    if (!saved.fftwWisdom.empty())
        Fftw<T>::importWisdom(saved.fftwWisdom.c_str());
    loadedWisdom<T>() = std::move(saved.loaded);
    measuredWisdom<T>() = std::move(saved.measured);
    sharedPlans<T>().swap(saved.shared);
}

} // namespace

struct ScopedFftPlanningRule::Saved
{
    SavedPlanning<float> floats;
    SavedPlanning<double> doubles;
    bool measuredAtOnce;
    bool anyEstimated;
    std::vector<EstimatedLength> estimatedLengths;
};

ScopedFftPlanningRule::ScopedFftPlanningRule(FftPlanningRule rule, const std::string& floatWisdom,
                                             const std::string& doubleWisdom)
    : mSaved(std::make_unique<Saved>())
{
    const bool fromWisdom = rule == FftPlanningRule::fromWisdom;
    const auto lock = lockFftPlanner();
    const bool floatsAccepted = enterRule(mSaved->floats, fromWisdom ? floatWisdom : std::string());
    const bool doublesAccepted = enterRule(mSaved->doubles, fromWisdom ? doubleWisdom : std::string());
    mWisdomAccepted = floatsAccepted && doublesAccepted;
    mSaved->measuredAtOnce = measuredAtOnce.exchange(!fromWisdom);
    mSaved->anyEstimated = anyEstimated.exchange(false);
    mSaved->estimatedLengths.swap(estimatedLengths());
}

ScopedFftPlanningRule::~ScopedFftPlanningRule()
{
    const auto lock = lockFftPlanner();
    leaveRule(mSaved->floats);
    leaveRule(mSaved->doubles);
    measuredAtOnce = mSaved->measuredAtOnce;
    anyEstimated = mSaved->anyEstimated;
    estimatedLengths().swap(mSaved->estimatedLengths);
}

namespace
{

const char* planKindName(PlanKind kind)
{
    switch (kind)
    {
    case PlanKind::complexForward:
        return "complex";
    case PlanKind::realForward:
        return "real forward";
    case PlanKind::realInverse:
        return "real inverse";
    }
    return "?";
}

template <typename T> void describePlans(std::string& text)
{
    for (const auto& [key, weak] : sharedPlans<T>())
    {
        const auto owner = weak.lock();
        if (owner == nullptr)
            continue;
        text += std::string(Fftw<T>::isDouble ? "double " : "float ") + planKindName(key.kind) + " " +
                std::to_string(key.n) + (key.wanted ? " measured" : " estimated") + ": ";
        if (char* plan = Fftw<T>::sprintPlan(owner->plan))
        {
            text += plan;
            std::free(plan);
        }
        text += "\n";
    }
}

} // namespace

std::string describeFftPlans()
{
    const auto lock = lockFftPlanner();
    std::string text;
    describePlans<float>(text);
    describePlans<double>(text);
    return text;
}

template <typename T> void destroyFftSetup(FftSetup<T>* setup) noexcept
{
    delete setup;
}

namespace
{

// The gather and scatter passes between split arrays and FFTW's interleaved layout run on every
// transform, so they are built for AVX2 as well and the loader picks the variant the processor runs.
// (A 512-bit variant measured no faster inside the transforms and made the forward real transform of
// 256 float points 1.6x slower.)
QUANDREL_CLONES_AVX2 void joinPairs(const float* __restrict re, const float* __restrict im,
                                    float* __restrict out, size_t n, float scale)
{
    for (size_t i = 0; i < n; ++i)
    {
        out[2 * i] = re[i] * scale;
        out[2 * i + 1] = im[i] * scale;
    }
}

QUANDREL_CLONES_AVX2 void joinPairs(const double* __restrict re, const double* __restrict im,
                                    double* __restrict out, size_t n, double scale)
{
    for (size_t i = 0; i < n; ++i)
    {
        out[2 * i] = re[i] * scale;
        out[2 * i + 1] = im[i] * scale;
    }
}

QUANDREL_CLONES_AVX2 void splitPairs(const float* __restrict in, float* __restrict re, float* __restrict im,
                                     size_t n, float scale)
{
    for (size_t i = 0; i < n; ++i)
    {
        re[i] = in[2 * i] * scale;
        im[i] = in[2 * i + 1] * scale;
    }
}

QUANDREL_CLONES_AVX2 void splitPairs(const double* __restrict in, double* __restrict re,
                                     double* __restrict im, size_t n, double scale)
{
    for (size_t i = 0; i < n; ++i)
    {
        re[i] = in[2 * i] * scale;
        im[i] = in[2 * i + 1] * scale;
    }
}

template <typename T> T* realRegionOf(const FftSetup<T>& setup)
{
    return setup.scratch() + realRegionOffset(size_t(1) << setup.maxLog2n());
}

// Spreads the r2c result C[0 .. N/2] into the packed pair, times 2 * scale (the platform convention
// returns twice the DFT): DC to re[0], Nyquist to im[0].
template <typename T> void unpackHalfSpectrum(const T* c, T* re, T* im, size_t half, T scale)
{
    const T s = T(2) * scale;
    const T nyquist = c[2 * half] * s;
    splitPairs(c, re, im, half, s);
    im[0] = nyquist;
}

// The reverse, for c2r: bins 0 .. N/2 with real DC and Nyquist, times scale.
template <typename T> void packHalfSpectrum(const T* re, const T* im, T* c, size_t half, T scale)
{
    joinPairs(re, im, c, half, scale);
    c[1] = T(0);
    c[2 * half] = im[0] * scale;
    c[2 * half + 1] = T(0);
}

} // namespace

template <typename T>
void fftComplex(const FftSetup<T>& setup, const T* inRe, const T* inIm, T* outRe, T* outIm, unsigned log2n,
                FftDirection direction, T scale) noexcept
{
    if (log2n > setup.maxLog2n())
        return;
    const size_t n = size_t(1) << log2n;
    T* in = setup.scratch();
    T* c = in + complexOutOffset(size_t(1) << setup.maxLog2n());
    const auto plan = setup.plans(log2n).forward;
    if (plan == nullptr)
        return;
    const bool forward = direction == FftDirection::forward;
    joinPairs(forward ? inRe : inIm, forward ? inIm : inRe, in, n, T(1));
    Fftw<T>::runC2c(plan, in, c);
    splitPairs(c, forward ? outRe : outIm, forward ? outIm : outRe, n, scale);
}

template <typename T>
void fftReal(const FftSetup<T>& setup, const T* inRe, const T* inIm, T* outRe, T* outIm, unsigned log2n,
             FftDirection direction, T scale) noexcept
{
    if (log2n < 1 || log2n > setup.maxLog2n())
        return;
    const size_t half = size_t(1) << (log2n - 1);
    T* c = setup.scratch();
    T* x = realRegionOf(setup);
    const auto& plans = setup.plans(log2n);
    if ((direction == FftDirection::forward ? plans.realForward : plans.realInverse) == nullptr)
        return;
    if (direction == FftDirection::forward)
    {
        joinPairs(inRe, inIm, x, half, T(1));
        Fftw<T>::runR2c(plans.realForward, x, c);
        unpackHalfSpectrum(c, outRe, outIm, half, scale);
    }
    else
    {
        packHalfSpectrum(inRe, inIm, c, half, scale);
        Fftw<T>::runC2r(plans.realInverse, c, x);
        splitPairs(x, outRe, outIm, half, T(1));
    }
}

template <typename T>
void fftRealInPlace(const FftSetup<T>& setup, T* re, T* im, unsigned log2n, FftDirection direction,
                    T scale) noexcept
{
    fftReal(setup, re, im, re, im, log2n, direction, scale);
}

template <typename T>
void fftRealForwardFromSignal(const FftSetup<T>& setup, const T* signal, T* re, T* im, unsigned log2n,
                              T scale) noexcept
{
    if (log2n < 1 || log2n > setup.maxLog2n())
        return;
    const auto& plans = setup.plans(log2n);
    if (plans.realForward == nullptr)
        return;
    T* c = setup.scratch();
    if (!Fftw<T>::aligned(signal))
    {
        T* x = realRegionOf(setup);
        std::memcpy(x, signal, (size_t(1) << log2n) * sizeof(T));
        signal = x;
    }
    Fftw<T>::runR2c(plans.realForward, signal, c);
    unpackHalfSpectrum(c, re, im, size_t(1) << (log2n - 1), scale);
}

template <typename T>
void fftRealInverseToSignal(const FftSetup<T>& setup, const T* re, const T* im, T* signal, unsigned log2n,
                            T scale) noexcept
{
    if (log2n < 1 || log2n > setup.maxLog2n())
        return;
    const auto& plans = setup.plans(log2n);
    if (plans.realInverse == nullptr)
        return;
    T* c = setup.scratch();
    packHalfSpectrum(re, im, c, size_t(1) << (log2n - 1), scale);
    if (Fftw<T>::aligned(signal))
    {
        Fftw<T>::runC2r(plans.realInverse, c, signal);
        return;
    }
    T* x = realRegionOf(setup);
    Fftw<T>::runC2r(plans.realInverse, c, x);
    std::memcpy(signal, x, (size_t(1) << log2n) * sizeof(T));
}

template <typename T>
void deinterleave(const T* in, long inStride, T* re, T* im, long splitStride, unsigned long n) noexcept
{
    if (inStride == 2 && splitStride == 1)
    {
        splitPairs(in, re, im, n, T(1));
        return;
    }
    for (unsigned long i = 0; i < n; ++i)
    {
        re[long(i) * splitStride] = in[long(i) * inStride];
        im[long(i) * splitStride] = in[long(i) * inStride + 1];
    }
}

template <typename T>
void interleave(const T* re, const T* im, long splitStride, T* out, long outStride, unsigned long n) noexcept
{
    if (outStride == 2 && splitStride == 1)
    {
        joinPairs(re, im, out, n, T(1));
        return;
    }
    for (unsigned long i = 0; i < n; ++i)
    {
        out[long(i) * outStride] = re[long(i) * splitStride];
        out[long(i) * outStride + 1] = im[long(i) * splitStride];
    }
}

#define ACCEL_FFT_INSTANTIATE(T)                                                                             \
    template class FftSetup<T>;                                                                              \
    template FftSetup<T>* createFftSetup<T>(unsigned, FftUse) noexcept;                                      \
    template void destroyFftSetup<T>(FftSetup<T>*) noexcept;                                                 \
    template void fftComplex<T>(const FftSetup<T>&, const T*, const T*, T*, T*, unsigned, FftDirection,      \
                                T) noexcept;                                                                 \
    template void fftReal<T>(const FftSetup<T>&, const T*, const T*, T*, T*, unsigned, FftDirection,         \
                             T) noexcept;                                                                    \
    template void fftRealInPlace<T>(const FftSetup<T>&, T*, T*, unsigned, FftDirection, T) noexcept;         \
    template void fftRealForwardFromSignal<T>(const FftSetup<T>&, const T*, T*, T*, unsigned, T) noexcept;   \
    template void fftRealInverseToSignal<T>(const FftSetup<T>&, const T*, const T*, T*, unsigned,            \
                                            T) noexcept;                                                     \
    template void deinterleave<T>(const T*, long, T*, T*, long, unsigned long) noexcept;                     \
    template void interleave<T>(const T*, const T*, long, T*, long, unsigned long) noexcept;

ACCEL_FFT_INSTANTIATE(float)
ACCEL_FFT_INSTANTIATE(double)

} // namespace accel
