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
#include "platform/accelerate/FftPlanCache.h"
#include "platform/accelerate/FftPlannerLock.h"
#include "platform/accelerate/FftPlanning.h"

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace accel
{
namespace planning
{

std::atomic<bool> plansMeasuredAtOnce{false};

template <typename T> PlanningState<T>& planningState()
{
    static NeverDestroyed<PlanningState<T>> state;
    return state.get();
}

namespace
{

// Plan sets of set-ups released while the planner lock was taken, waiting for it. Guarded by their own
// mutex, which is never held for longer than a move.
template <typename T> std::vector<std::unique_ptr<FftPlanSet<T>>>& leftoverPlanSets()
{
    static NeverDestroyed<std::vector<std::unique_ptr<FftPlanSet<T>>>> sets;
    return sets.get();
}
std::mutex leftoversMutex;
std::atomic<bool> anyLeftovers{false};

// The plan keepers alive in this copy, and whether the last one went since the kept plans were last
// let go.
std::atomic<int> planKeepers{0};
std::atomic<bool> keptToLetGo{false};

// Under the state's mutex: holds on to a shared plan while a keeper lives.
template <typename T>
void keepWhileKeepersLive(PlanningState<T>& state, const PlanKey& key, const std::shared_ptr<SharedPlan<T>>& plan)
{
    if (planKeepers.load() > 0)
        state.kept.emplace(key, plan);
}

// Under the planner lock: lets the kept plans go (each with its last set-up) unless a keeper lives
// again.
template <typename T> void letKeptPlansGo()
{
    auto& state = planningState<T>();
    std::map<PlanKey, std::shared_ptr<SharedPlan<T>>> going;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        if (planKeepers.load() == 0)
            going.swap(state.kept);
    }
}

// Under the planner lock.
void releaseLeftovers() noexcept
{
    if (keptToLetGo.exchange(false))
    {
        letKeptPlansGo<float>();
        letKeptPlansGo<double>();
    }
    if (!anyLeftovers.load())
        return;
    std::vector<std::unique_ptr<FftPlanSet<float>>> floats;
    std::vector<std::unique_ptr<FftPlanSet<double>>> doubles;
    {
        const std::lock_guard<std::mutex> lock(leftoversMutex);
        floats.swap(leftoverPlanSets<float>());
        doubles.swap(leftoverPlanSets<double>());
        anyLeftovers = false;
    }
}

} // namespace

std::unique_lock<std::mutex> lockPlanner()
{
    auto lock = lockFftPlanner();
    releaseLeftovers();
    return lock;
}

std::unique_lock<std::mutex> lockPlannerAfterOthers()
{
    auto lock = lockFftPlannerAfterOthers();
    releaseLeftovers();
    return lock;
}

template <typename T> void planFromLoadedWisdom(PlanningState<T>& state)
{
    if (fftWisdomHeldBy(Fftw<T>::isDouble, &state))
        return;
    Fftw<T>::forgetWisdom();
    if (!state.loadedWisdom.empty())
        Fftw<T>::importWisdom(state.loadedWisdom.c_str());
    holdFftWisdom(Fftw<T>::isDouble, &state);
}

template <typename T> bool worthMeasuring(const PlanningState<T>& state, const PlanShape& shape)
{
    if (state.doneSince.count(shape) != 0)
        return false;
    const auto listed = state.unmeasurable.find(shape);
    return listed == state.unmeasurable.end() || worthMeasuringAgain(listed->second, machineLoadPerProcessor());
}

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

#define ACCEL_PLANNING_INSTANTIATE(T)                                                                        \
    template PlanningState<T>& planningState<T>();                                                           \
    template void planFromLoadedWisdom<T>(PlanningState<T>&);                                                \
    template bool worthMeasuring<T>(const PlanningState<T>&, const PlanShape&);                              \
    template std::string planText<T>(Fftw<T>::Plan);

ACCEL_PLANNING_INSTANTIATE(float)
ACCEL_PLANNING_INSTANTIATE(double)

} // namespace planning

using namespace planning;

template <typename T> FftSetup<T>::~FftSetup()
{
    // Never waits for the planner, which a measurement of plans may hold for seconds: closing an
    // instance must not wait for that. While it is taken, the plan sets wait for the next holder in
    // this copy (lockPlanner), who destroys them.
    if (auto lock = tryLockFftPlanner(); lock.owns_lock())
    {
        mPlans.clear();
        releaseLeftovers();
    }
    else if (!mPlans.empty())
    {
        try
        {
            const std::lock_guard<std::mutex> leftovers(leftoversMutex);
            auto& waiting = leftoverPlanSets<T>();
            waiting.insert(waiting.end(), std::make_move_iterator(mPlans.begin()),
                           std::make_move_iterator(mPlans.end()));
            anyLeftovers = true;
        }
        catch (const std::bad_alloc&)
        {
            // No room to leave them: they wait for the planner here instead.
            const auto planner = lockPlanner();
            mPlans.clear();
        }
    }
    Fftw<T>::release(mScratch);
}

namespace
{

// One plan a set-up needs: the length's index, the plan's slot in the length's plan set (its kind:
// complex, real forward, real inverse), and whether it is wanted measured (the set-up's own length).
struct PlanNeed
{
    unsigned k;
    PlanKind kind;
    bool wanted;
};

std::vector<PlanNeed> planNeeds(unsigned log2n, FftUse use)
{
    std::vector<PlanNeed> needs;
    for (unsigned k = 0; k <= log2n; ++k)
    {
        const bool measure = k == log2n && k <= kMeasuredLog2nLimit;
        if (use == FftUse::complexOwnLength || use == FftUse::realInverseOwnLength)
        {
            // The shorter lengths keep empty plan sets: their transforms do nothing.
            if (k < log2n)
                continue;
            if (use == FftUse::complexOwnLength)
                needs.push_back({k, PlanKind::complexForward, measure});
            else if (k >= 1)
                needs.push_back({k, PlanKind::realInverse, measure});
            continue;
        }
        needs.push_back({k, PlanKind::complexForward, measure && use != FftUse::real});
        if (k >= 1)
        {
            const bool real = measure && use != FftUse::complex;
            needs.push_back({k, PlanKind::realForward, real});
            needs.push_back({k, PlanKind::realInverse, real});
        }
    }
    return needs;
}

// Under the state's mutex: the plan of this kind and length that another set-up uses already. A wanted
// plan the loaded wisdom holds no measured plan of is served by the estimate that stands in for it (and
// the transform is noted as pending when worth it) until the process ends.
template <typename T>
std::shared_ptr<SharedPlan<T>> sharedPlan(PlanningState<T>& state, PlanKind kind, int n, bool wanted,
                                          bool& pending)
{
    if (auto known = state.shared[{kind, n, wanted}].lock())
    {
        keepWhileKeepersLive(state, {kind, n, wanted}, known);
        return known;
    }
    if (!wanted || plansMeasuredAtOnce.load() || state.withoutMeasuredPlan.count({kind, n}) == 0)
        return nullptr;
    auto stopGap = state.shared[{kind, n, false}].lock();
    if (stopGap != nullptr)
    {
        keepWhileKeepersLive(state, {kind, n, false}, stopGap);
        pending = pending || worthMeasuring(state, {kind, n});
    }
    return stopGap;
}

} // namespace

template <typename T> FftSetup<T>* createFftSetup(unsigned log2n, FftUse use) noexcept
{
    using F = Fftw<T>;
    if (log2n > 30)
        return nullptr;
    try
    {
        auto& state = planningState<T>();
        std::unique_ptr<FftSetup<T>> setup(new FftSetup<T>(log2n));
        const size_t maxN = size_t(1) << log2n;
        setup->mScratch = F::alloc(realRegionOffset(maxN) + maxN);
        if (setup->mScratch == nullptr)
            return nullptr;
        T* complexRegion = setup->mScratch;
        T* complexOut = setup->mScratch + complexOutOffset(maxN);
        T* realRegion = setup->mScratch + realRegionOffset(maxN);
        for (unsigned k = 0; k <= log2n; ++k)
            setup->mPlans.push_back(std::make_unique<FftPlanSet<T>>());
        const auto place = [&](const PlanNeed& need, std::shared_ptr<SharedPlan<T>> owner)
        {
            FftPlanSet<T>& set = *setup->mPlans[need.k];
            const auto plan = owner->plan;
            set.owners[int(need.kind)] = std::move(owner);
            (need.kind == PlanKind::complexForward ? set.forward
             : need.kind == PlanKind::realForward  ? set.realForward
                                                   : set.realInverse) = plan;
        };

        // Set-ups made after one of the same transforms share its plans: each transform is planned
        // once per process, and a transform runs the same plan in every set-up. Those found here need
        // no planner lock, which a measurement beside the audio may hold for up to its planning bound.
        const auto needs = planNeeds(log2n, use);
        std::vector<const PlanNeed*> missing;
        bool pending = false;
        {
            const std::lock_guard<std::mutex> lock(state.mutex);
            for (const auto& need : needs)
                if (auto owner = sharedPlan(state, need.kind, 1 << need.k, need.wanted, pending))
                    place(need, std::move(owner));
                else
                    missing.push_back(&need);
        }
        if (!missing.empty())
        {
            // The rest is planned from the wisdom this copy loaded: the measured plan where it holds
            // one, else FFTW's estimate for now, and the length is noted for measuring later (unless
            // that has been dealt with, or cannot be done at the machine's load now). Measuring here
            // would cost the first engine of every process up to seconds.
            const auto lock = lockPlanner();
            loadPlanCacheOnce(state);
            planFromLoadedWisdom(state);
            F::limitPlanningTime(kPlanningSecondsPerPlan);
            for (const auto* need : missing)
            {
                const int n = 1 << need->k;
                const auto make = [&](unsigned rigour)
                {
                    switch (need->kind)
                    {
                    case PlanKind::complexForward:
                        return F::c2c(n, complexRegion, complexOut, FFTW_FORWARD, rigour);
                    case PlanKind::realForward:
                        return F::r2c(n, realRegion, complexRegion, rigour);
                    case PlanKind::realInverse:
                        break;
                    }
                    return F::c2r(n, complexRegion, realRegion, rigour);
                };
                std::shared_ptr<SharedPlan<T>> owner;
                {
                    const std::lock_guard<std::mutex> stateLock(state.mutex);
                    owner = sharedPlan(state, need->kind, n, need->wanted, pending);
                }
                if (owner == nullptr)
                {
                    bool wanted = need->wanted;
                    typename F::Plan made = nullptr;
                    if (!wanted)
                        made = make(FFTW_ESTIMATE);
                    else if (plansMeasuredAtOnce.load())
                        made = make(FFTW_MEASURE);
                    else if ((made = make(FFTW_MEASURE | FFTW_WISDOM_ONLY)) == nullptr)
                    {
                        {
                            const std::lock_guard<std::mutex> stateLock(state.mutex);
                            state.withoutMeasuredPlan.insert({need->kind, n});
                            pending = pending || worthMeasuring(state, {need->kind, n});
                            owner = state.shared[{need->kind, n, false}].lock();
                            if (owner != nullptr)
                                keepWhileKeepersLive(state, {need->kind, n, false}, owner);
                        }
                        wanted = false;
                        if (owner == nullptr)
                            made = make(FFTW_ESTIMATE);
                    }
                    if (owner == nullptr)
                    {
                        if (made == nullptr)
                            return nullptr;
                        owner = std::make_shared<SharedPlan<T>>(made);
                        const std::lock_guard<std::mutex> stateLock(state.mutex);
                        state.shared[{need->kind, n, wanted}] = owner;
                        keepWhileKeepersLive(state, {need->kind, n, wanted}, owner);
                    }
                }
                place(*need, std::move(owner));
            }
        }
        if (pending)
            notePendingLength({F::isDouble, log2n, use});
        return setup.release();
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

template <typename T> void destroyFftSetup(FftSetup<T>* setup) noexcept
{
    delete setup;
}

FftPlanKeeper::FftPlanKeeper() noexcept
{
    ++planKeepers;
}

FftPlanKeeper::~FftPlanKeeper()
{
    if (--planKeepers > 0)
        return;
    // The kept plans go now when the planner is free, else with its next user in this copy (the
    // measurement, as it ends): an instance's close never waits for a measurement.
    keptToLetGo = true;
    if (auto lock = tryLockFftPlanner(); lock.owns_lock())
        releaseLeftovers();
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
