// Planning rules in scopes of their own, the list of held plans, and the fresh start of tests: each
// swaps or clears the precisions' planning states, the pending lengths, and whether plans are
// measured at once.
#include "platform/accelerate/FftPlanningRule.h"

#include "platform/accelerate/FftPlanCache.h"
#include "platform/accelerate/FftPlannerLock.h"
#include "platform/accelerate/FftPlanning.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace accel
{

using namespace planning;

void setFftPlansMeasuredAtOnce(bool atOnce) noexcept
{
    plansMeasuredAtOnce = atOnce;
}

namespace
{

// One precision's planning state, as a planning rule's scope found it.
template <typename T> struct SavedPlanning
{
    std::string loaded, measured;
    std::map<PlanKey, std::weak_ptr<SharedPlan<T>>> shared;
    std::map<PlanKey, std::shared_ptr<SharedPlan<T>>> kept;
    std::set<PlanShape> withoutMeasuredPlan, doneSince;
    UnmeasurablePlans unmeasurable;

    // Under the planner lock: swaps these with the state's (this copy's wisdom given up by FFTW).
    void swapWith(PlanningState<T>& state)
    {
        loaded.swap(state.loadedWisdom);
        measured.swap(state.measuredWisdom);
        const std::lock_guard<std::mutex> lock(state.mutex);
        shared.swap(state.shared);
        kept.swap(state.kept);
        withoutMeasuredPlan.swap(state.withoutMeasuredPlan);
        doneSince.swap(state.doneSince);
        unmeasurable.swap(state.unmeasurable);
        holdFftWisdom(Fftw<T>::isDouble, nullptr);
    }
};

// Under the planner lock. Returns false when a non-empty wisdom text was refused.
template <typename T> bool enterRule(SavedPlanning<T>& saved, const std::string& wisdom)
{
    auto& state = planningState<T>();
    // Read now, so that the cache is never read over the rule's wisdom later.
    loadPlanCacheOnce(state);
    saved.swapWith(state);
    Fftw<T>::forgetWisdom();
    if (wisdom.empty())
        return true;
    const bool accepted = Fftw<T>::importWisdom(wisdom.c_str());
    Fftw<T>::forgetWisdom();
    if (accepted)
        state.loadedWisdom = wisdom;
    return accepted;
}

// Under the planner lock: clears a precision's planning, as a new process starts.
template <typename T> void forgetPlanning()
{
    auto& state = planningState<T>();
    SavedPlanning<T> dropped;
    dropped.swapWith(state);
    state.cacheRead = false;
    Fftw<T>::forgetWisdom();
}

} // namespace

struct ScopedFftPlanningRule::Saved
{
    SavedPlanning<float> floats;
    SavedPlanning<double> doubles;
    bool measuredAtOnce;
    std::vector<PendingLength> pending;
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
    mSaved->measuredAtOnce = plansMeasuredAtOnce.exchange(!fromWisdom);
    mSaved->pending = exchangePendingLengths({});
}

ScopedFftPlanningRule::~ScopedFftPlanningRule()
{
    // The rule's shared plans go from the map; they live on in the set-ups that hold them.
    const auto lock = lockPlanner();
    mSaved->floats.swapWith(planningState<float>());
    mSaved->doubles.swapWith(planningState<double>());
    plansMeasuredAtOnce = mSaved->measuredAtOnce;
    exchangePendingLengths(std::move(mSaved->pending));
}

void restartFftPlanningForTests()
{
    const auto lock = lockPlanner();
    forgetPlanning<float>();
    forgetPlanning<double>();
    forgetPlanCacheFolder();
    forgetMeasuringForTests();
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
    auto& state = planningState<T>();
    const std::lock_guard<std::mutex> lock(state.mutex);
    for (const auto& [key, weak] : state.shared)
    {
        const auto owner = weak.lock();
        if (owner == nullptr)
            continue;
        text += std::string(Fftw<T>::isDouble ? "double " : "float ") + planKindName(key.kind) + " " +
                std::to_string(key.n) + (key.wanted ? " measured" : " estimated") + ": ";
        text += planText<T>(owner->plan);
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

} // namespace accel
