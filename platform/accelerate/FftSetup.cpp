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
#include "platform/accelerate/FftMeasuringThread.h"
#include "platform/accelerate/FftPlannerLock.h"
#include "platform/accelerate/FftPlanning.h"
#include "platform/accelerate/FftWisdom.h"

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

std::vector<EstimatedLength>& estimatedLengths()
{
    static NeverDestroyed<std::vector<EstimatedLength>> lengths;
    return lengths.get();
}
std::atomic<bool> anyEstimated{false};
std::atomic<bool> measuredAtOnce{false};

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

// Under the planner lock.
void releaseLeftovers() noexcept
{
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

// A file that cannot be read is ignored; wisdom FFTW refuses (damaged, or from another FFTW) leaves no
// wisdom behind, and the next save replaces it.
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
    std::string settled;
    if (readWisdomText(fftSettledPlansFile(Fftw<T>::isDouble), settled))
        settledPlans<T>() = parseSettledPlans(settled);
    std::string text;
    if (!readWisdomText(fftWisdomFile(Fftw<T>::isDouble), text) || text.empty())
        return;
    if (Fftw<T>::importWisdom(text.c_str()))
        loadedWisdom<T>() = std::move(text);
    else
        Fftw<T>::forgetWisdom();
}

template <typename T> void restoreLoadedWisdom()
{
    Fftw<T>::forgetWisdom();
    if (!loadedWisdom<T>().empty())
        Fftw<T>::importWisdom(loadedWisdom<T>().c_str());
}

template <typename T> std::string& measuredWisdom()
{
    static NeverDestroyed<std::string> text;
    return text.get();
}

template <typename T> std::set<PlanShape>& settledPlans()
{
    static NeverDestroyed<std::set<PlanShape>> shapes;
    return shapes.get();
}

// Planning the same transform again for each of the dozens of set-ups an engine makes costs most of an
// engine's build time, and FFTW's new-array execution lets one plan serve any arrays of the same
// alignment. Entries whose plan is gone are replaced when asked for.
template <typename T> std::map<PlanKey, std::weak_ptr<SharedPlan<T>>>& sharedPlans()
{
    static NeverDestroyed<std::map<PlanKey, std::weak_ptr<SharedPlan<T>>>> plans;
    return plans.get();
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
    template std::string& loadedWisdom<T>();                                                                 \
    template void loadWisdomOnce<T>();                                                                       \
    template void restoreLoadedWisdom<T>();                                                                  \
    template std::string& measuredWisdom<T>();                                                               \
    template std::set<PlanShape>& settledPlans<T>();                                                         \
    template std::map<PlanKey, std::weak_ptr<SharedPlan<T>>>& sharedPlans<T>();                              \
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
            const auto lock = lockPlanner();
            mPlans.clear();
        }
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

        auto lock = lockPlanner();
        loadWisdomOnce<T>();
        F::limitPlanningTime(kPlanningSecondsPerPlan);
        bool estimated = false;
        auto& shared = sharedPlans<T>();
        // A plan of this kind and length as another set-up already uses it; else a new one: the
        // measured plan where FFTW knows one (measured earlier, here or in the cache), else the
        // estimate for now, and the length is noted for measuring later (unless the cache says that its
        // measurement cannot finish within the planning bound). Measuring here would cost the first
        // engine of every process up to seconds. An estimated plan stands in for a wanted one until a
        // set-up made after the measuring finds the measured plan.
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
                estimated = estimated || settledPlans<T>().count({kind, n}) == 0;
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
            lock.unlock();
            wakeFftMeasuring();
        }
        return setup.release();
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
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
    std::set<PlanShape> settled;
    std::map<PlanKey, std::weak_ptr<SharedPlan<T>>> shared;
};

// Under the planner lock. Returns false when a non-empty wisdom text was refused.
template <typename T> bool enterRule(SavedPlanning<T>& saved, const std::string& wisdom)
{
    // Loaded now, so that the cache is never read over the rule's wisdom later.
    loadWisdomOnce<T>();
    saved.fftwWisdom = exportedWisdom<T>();
    saved.loaded = loadedWisdom<T>();
    saved.measured = measuredWisdom<T>();
    saved.settled.swap(settledPlans<T>());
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
    settledPlans<T>().swap(saved.settled);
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
    const auto lock = lockPlanner();
    const bool floatsAccepted = enterRule(mSaved->floats, fromWisdom ? floatWisdom : std::string());
    const bool doublesAccepted = enterRule(mSaved->doubles, fromWisdom ? doubleWisdom : std::string());
    mWisdomAccepted = floatsAccepted && doublesAccepted;
    mSaved->measuredAtOnce = measuredAtOnce.exchange(!fromWisdom);
    mSaved->anyEstimated = anyEstimated.exchange(false);
    mSaved->estimatedLengths.swap(estimatedLengths());
}

ScopedFftPlanningRule::~ScopedFftPlanningRule()
{
    const auto lock = lockPlanner();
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
    const auto lock = lockPlanner();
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
