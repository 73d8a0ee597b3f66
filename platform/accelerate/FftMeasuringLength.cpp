// Measuring one pending length: each transform a set-up of the length wants is measured several times
// by FFTW and, where the tries chose differently, the choices are timed in turns on each processor the
// thread may use; the one kept goes into the plan cache as soon as that transform is done. A try that
// FFTW's planning bound cut short never counts; a transform none of whose tries counted is unmeasurable.
#include "platform/accelerate/FftMeasuringLength.h"

#include "platform/accelerate/FftPlanCache.h"
#include "platform/accelerate/FftPlannerLock.h"

#include <fftw3.h>
#include <time.h>
#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace accel
{
namespace planning
{
namespace
{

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


// Whether a process planning from FFTW's wisdom as the caller set it gets a measured plan for the
// transform, as a set-up asks for it. Under the planner lock.
template <typename T, typename Plan> bool knownAsMeasured(Plan plan)
{
    Fftw<T>::limitPlanningTime(kPlanningSecondsPerPlan);
    const auto known = plan(FFTW_MEASURE | FFTW_WISDOM_ONLY);
    if (known == nullptr)
        return false;
    Fftw<T>::destroy(known);
    return true;
}

// Under the planner lock: FFTW's wisdom made the given text, which is nobody's planning wisdom.
template <typename T> void useWisdom(const std::string& text)
{
    Fftw<T>::forgetWisdom();
    holdFftWisdom(Fftw<T>::isDouble, nullptr);
    if (!text.empty())
        Fftw<T>::importWisdom(text.c_str());
}

// Measures the plans a set-up of this length makes, on a scratch block laid out as the set-up's, so
// that FFTW's wisdom then holds exactly the problems later set-ups ask for. Each plan is measured
// several times and, where the tries chose differently, the one that runs fastest in turns is kept:
// FFTW times each candidate once, and on a busy machine (the audio rendering beside it, other
// programs) a candidate timed in a quiet moment can win although it runs slower, which every later
// process on the machine would then pay for. A try counts only when a later process finds its plan
// as a measured one: one that the planning bound cut short leaves a record that FFTW refuses every
// later measurement of the transform with, and a plan no set-up can look up.
template <typename T> MeasuringStep measureLengthOf(unsigned log2n, FftUse use, const std::function<bool()>& goOn)
{
    using F = Fftw<T>;
    auto& state = planningState<T>();
    const size_t maxN = size_t(1) << log2n;
    const std::unique_ptr<T, void (*)(T*)> scratch(F::alloc(realRegionOffset(maxN) + maxN), F::release);
    if (scratch == nullptr)
        return MeasuringStep::abandoned;
    T* complexRegion = scratch.get();
    T* complexOut = complexRegion + complexOutOffset(maxN);
    T* realRegion = complexRegion + realRegionOffset(maxN);
    const int n = int(maxN);

    // What is known now: the cache as this and other processes and copies left it, under what this
    // copy measured. A transform measured there is not measured again, nor one listed as unmeasurable
    // unless the machine is now less busy than when it failed.
    const auto cache = readPlanCache(F::isDouble);
    std::string gathered;
    {
        const auto lock = lockPlannerAfterOthers();
        loadPlanCacheOnce(state);
        gathered = mergedWisdom<T>(cache.wisdom, state.measuredWisdom);
    }
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        mergeUnmeasurablePlans(state.unmeasurable, cache.unmeasurable);
    }
    const double load = machineLoadPerProcessor();

    ProcessorRotation rotation;
    const unsigned tries = measurementsFor(log2n, rotation.places());
    bool done = false, abandoned = false;
    // One planner call per hold of the lock, so that a set-up made meanwhile waits for one at most:
    // FFTW gets the wisdom gathered so far, measures, and hands its wisdom over. The plans run outside
    // it.
    const auto measure = [&](PlanKind kind, auto plan, T* input, size_t count)
    {
        const PlanShape shape{kind, n};
        std::optional<UnmeasurablePlan> failedBefore;
        {
            const std::lock_guard<std::mutex> lock(state.mutex);
            if (state.doneSince.count(shape) != 0)
                return;
            if (const auto listed = state.unmeasurable.find(shape); listed != state.unmeasurable.end())
                failedBefore = listed->second;
        }
        bool known = false;
        {
            const auto lock = lockPlannerAfterOthers();
            useWisdom<T>(gathered);
            known = knownAsMeasured<T>(plan);
        }
        if (known || (failedBefore && !worthMeasuringAgain(*failedBefore, load)))
        {
            const std::lock_guard<std::mutex> lock(state.mutex);
            state.doneSince.insert(shape);
            return;
        }
        // Every plan kept as a candidate, and of each distinct choice (by its printed plan) the first
        // and its wisdom.
        std::vector<typename F::Plan> made, distinct;
        std::vector<std::string> text, wisdom;
        for (unsigned k = 0; k < tries && !abandoned; ++k)
        {
            if (!goOn())
            {
                abandoned = true;
                break;
            }
            if (tries > 2)
                rotation.moveTo(k);
            const auto lock = lockPlannerAfterOthers();
            useWisdom<T>(gathered);
            F::limitPlanningTime(measuringTimeLimit());
            runMeasuringHook(F::isDouble, log2n);
            const auto p = plan(FFTW_MEASURE);
            if (p != nullptr && knownAsMeasured<T>(plan))
            {
                made.push_back(p);
                std::string printed = planText<T>(p);
                if (std::find(text.begin(), text.end(), printed) == text.end())
                {
                    text.push_back(std::move(printed));
                    distinct.push_back(p);
                    wisdom.push_back(withoutTimeoutRecords(exportedWisdom<T>()));
                }
            }
            else if (p != nullptr)
                F::destroy(p);
        }
        abandoned = abandoned || (distinct.size() > 1 && !goOn());
        const size_t kept =
            !abandoned && distinct.size() > 1 ? fastestPlan<T>(distinct, input, count, maxN, rotation) : 0;
        std::string measured;
        {
            const auto lock = lockPlannerAfterOthers();
            for (auto p : made)
                F::destroy(p);
            if (abandoned)
                return;
            if (!distinct.empty())
                measured = state.measuredWisdom = gathered = std::move(wisdom[kept]);
            else
                measured = state.measuredWisdom;
        }
        UnmeasurablePlans unmeasurableNow;
        std::vector<PlanShape> measuredNow;
        {
            const std::lock_guard<std::mutex> lock(state.mutex);
            state.doneSince.insert(shape);
            if (distinct.empty())
            {
                const UnmeasurablePlan failed{failedBefore ? failedBefore->tries + 1 : 1, load};
                state.unmeasurable[shape] = failed;
                unmeasurableNow[shape] = failed;
            }
            else
            {
                state.unmeasurable.erase(shape);
                measuredNow.push_back(shape);
            }
        }
        // Each transform is kept as soon as it is done, so that a short session still leaves its
        // part of the work to the processes that follow.
        savePlanCache<T>(measured, unmeasurableNow, measuredNow);
        countTransformDone();
        done = true;
    };
    const bool complexWanted =
        use == FftUse::complex || use == FftUse::all || use == FftUse::complexOwnLength;
    const bool forwardRealWanted = use == FftUse::real || use == FftUse::all;
    const bool inverseRealWanted = forwardRealWanted || use == FftUse::realInverseOwnLength;
    if (complexWanted)
        measure(
            PlanKind::complexForward,
            [&](unsigned flags) { return F::c2c(n, complexRegion, complexOut, FFTW_FORWARD, flags); },
            complexRegion, 2 * maxN);
    if (forwardRealWanted && log2n >= 1 && !abandoned)
        measure(
            PlanKind::realForward,
            [&](unsigned flags) { return F::r2c(n, realRegion, complexRegion, flags); }, realRegion, maxN);
    if (inverseRealWanted && log2n >= 1 && !abandoned)
        measure(
            PlanKind::realInverse,
            [&](unsigned flags) { return F::c2r(n, complexRegion, realRegion, flags); }, complexRegion,
            maxN + 2);
    if (abandoned)
        return MeasuringStep::abandoned;
    return done ? MeasuringStep::measured : MeasuringStep::known;
}

} // namespace

MeasuringStep measureLength(const PendingLength& length, const std::function<bool()>& goOn)
{
    return length.doublePrecision ? measureLengthOf<double>(length.log2n, length.use, goOn)
                                  : measureLengthOf<float>(length.log2n, length.use, goOn);
}

} // namespace planning
} // namespace accel
