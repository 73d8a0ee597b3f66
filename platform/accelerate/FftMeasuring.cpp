// Measuring the FFT plans that set-ups estimated, for the processes that follow: each transform is
// measured several times by FFTW and, where the measurements chose differently, the choices are timed
// in turns; the one kept goes into the user's cache together with what the cache held, as soon as that
// transform is done. A measurement that FFTW's planning bound cut short is never kept: when none of a
// transform's measurements finished, it is settled on FFTW's estimate, and no later process measures
// it again.
#include "platform/NeverDestroyed.h"
#include "platform/accelerate/FftPlanning.h"
#include "platform/accelerate/FftWisdom.h"
#include "platform/files/FileLock.h"
#include "platform/files/RegularFile.h"

#include <fftw3.h>
#include <time.h>
#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace accel
{
namespace planning
{

std::string withoutTimeoutRecords(const std::string& wisdom)
{
    std::string kept;
    kept.reserve(wisdom.size());
    for (size_t at = 0; at < wisdom.size();)
    {
        const size_t end = std::min(wisdom.find('\n', at), wisdom.size());
        const size_t first = wisdom.find_first_not_of(" \t", at);
        const bool timeout = first < end && wisdom.compare(first, 9, "(TIMEOUT ") == 0;
        if (!timeout)
            kept.append(wisdom, at, end + 1 - at);
        at = end + 1;
    }
    return kept;
}

namespace
{

constexpr const char* kPlanKindNames[] = {"complex", "real-forward", "real-inverse"};

} // namespace

std::string formatSettledPlans(const std::set<PlanShape>& shapes)
{
    std::string text;
    for (const auto& [kind, n] : shapes)
        text += std::string(kPlanKindNames[int(kind)]) + " " + std::to_string(n) + "\n";
    return text;
}

std::set<PlanShape> parseSettledPlans(const std::string& text)
{
    std::set<PlanShape> shapes;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string name, rest;
        long long n = 0;
        if (!(words >> name >> n) || (words >> rest) || n < 1 || n > (1ll << 30) || (n & (n - 1)) != 0)
            continue;
        for (int kind = 0; kind < 3; ++kind)
            if (name == kPlanKindNames[kind])
                shapes.insert({PlanKind(kind), int(n)});
    }
    return shapes;
}

} // namespace planning

using namespace planning;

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

// The measurements' planning bound (the set-ups' one unless a test lowers it), the hook tests hold a
// measurement in, and how many transforms this copy has measured or settled and saved.
std::atomic<double> measuringTimeLimit{kPlanningSecondsPerPlan};
std::mutex hookMutex;
std::function<void(const FftMeasuringStep&)>& measuringHook()
{
    static NeverDestroyed<std::function<void(const FftMeasuringStep&)>> hook;
    return hook.get();
}
std::atomic<int> transformsDone{0};
// Lengths taken from the waiting list and not yet done. Under the planner lock.
int lengthsInProgress = 0;

// The hook runs under its mutex, so that once a test has set another one, no call of the old one is
// still under way.
void runMeasuringHook(bool doublePrecision, unsigned log2n)
{
    const std::lock_guard<std::mutex> lock(hookMutex);
    if (measuringHook())
        measuringHook()({doublePrecision, log2n, transformsDone.load()});
}

// FFTW's wisdom from two texts as text: what the first holds, and what the second adds to it. A text
// FFTW refuses (damaged, or from another FFTW) adds nothing: FFTW takes a text whole or not at all.
// Under the planner lock; FFTW is put back to the wisdom the process loaded.
template <typename T> std::string mergedWisdom(const std::string& first, const std::string& second)
{
    Fftw<T>::forgetWisdom();
    for (const auto* text : {&first, &second})
        if (!text->empty())
            Fftw<T>::importWisdom(text->c_str());
    std::string merged = exportedWisdom<T>();
    restoreLoadedWisdom<T>();
    return merged;
}

// Whether a process planning from this wisdom gets a measured plan for the transform, as a set-up
// asks for it. Under the planner lock, with FFTW's wisdom as the caller set it.
template <typename T, typename Plan> bool knownAsMeasured(Plan plan)
{
    Fftw<T>::limitPlanningTime(kPlanningSecondsPerPlan);
    const auto known = plan(FFTW_MEASURE | FFTW_WISDOM_ONLY);
    if (known == nullptr)
        return false;
    Fftw<T>::destroy(known);
    return true;
}

// Replaces the cache file of this precision with what it holds now and what this copy measured, and
// adds the transforms settled here to the settled-plans file, under the file's writers' lock: other
// processes and the other copies in this one save their lengths into the same files, and each
// keeps what the others saved. A file that cannot be locked or written keeps what it held; the
// measured wisdom stays for the next save.
template <typename T> void saveToCache(const std::vector<PlanShape>& settledNow)
{
    const bool isDouble = Fftw<T>::isDouble;
    const std::string folder = fftWisdomFolder(), file = fftWisdomFile(isDouble),
                      settledFile = fftSettledPlansFile(isDouble);
    if (folder.empty() || file.empty())
        return;
    // Something else than a regular file in a file's place is left as it is, and no lock file is
    // made beside it.
    for (const auto& path : {file, settledFile})
        if (files::readWholeFile(path, 0).status == files::ReadStatus::unreadable)
            return;
    if (!files::makeFolders(folder).ok)
        return;
    const files::ExclusiveFileLock lock(file);
    if (!lock.locked())
        return;
    for (const auto& path : {file, settledFile})
        files::removeStaleTemporaries(folder, path.substr(folder.size() + 1));

    std::string current;
    readWisdomText(file, current);
    std::string merged;
    {
        const auto planner = lockPlanner();
        merged = mergedWisdom<T>(withoutTimeoutRecords(current), measuredWisdom<T>());
    }
    if (merged != current)
        writeWisdomTextAtomically(file, merged);
    if (settledNow.empty())
        return;
    std::string settledText;
    readWisdomText(settledFile, settledText);
    auto settled = parseSettledPlans(settledText);
    settled.insert(settledNow.begin(), settledNow.end());
    if (const auto text = formatSettledPlans(settled); text != settledText)
        writeWisdomTextAtomically(settledFile, text);
}

// Measures the plans a set-up of this length makes, on a scratch block laid out as the set-up's, so
// that FFTW's wisdom then holds exactly the problems later set-ups ask for. Each plan is measured
// several times and, where the measurements chose differently, the one that runs fastest in turns is
// kept: FFTW times each candidate once, and on a busy machine (the audio rendering beside it, other
// programs) a candidate timed in a quiet moment can win although it runs slower, which every later
// process on the machine would then pay for. A measurement counts only when a later process finds its
// plan as a measured one: one that the planning bound cut short leaves a record that FFTW refuses every
// later measurement of the transform with, and a plan no set-up can look up. When no measurement of a
// transform counts, the transform is settled on FFTW's estimate. Each transform is saved in the cache
// as soon as it is done. goOn is asked before each planner call and before the timing; when it says
// stop, the transform in hand is dropped.
template <typename T>
MeasuringStep measureLength(unsigned log2n, FftUse use, const std::function<bool()>& goOn)
{
    using F = Fftw<T>;
    const size_t maxN = size_t(1) << log2n;
    T* scratch = F::alloc(realRegionOffset(maxN) + maxN);
    if (scratch == nullptr)
        return MeasuringStep::abandoned;
    T* complexRegion = scratch;
    T* complexOut = scratch + complexOutOffset(maxN);
    T* realRegion = scratch + realRegionOffset(maxN);
    const int n = int(maxN);

    // What is known now: the cache as this and other processes and copies left it, without records of
    // measurements cut short, under what this copy measured. A transform measured or settled there is
    // not measured again.
    std::string cached, settledText;
    readWisdomText(fftWisdomFile(F::isDouble), cached);
    readWisdomText(fftSettledPlansFile(F::isDouble), settledText);
    std::string gathered;
    {
        const auto lock = lockPlanner();
        loadWisdomOnce<T>();
        gathered = mergedWisdom<T>(withoutTimeoutRecords(cached), measuredWisdom<T>());
        for (const auto& shape : parseSettledPlans(settledText))
            settledPlans<T>().insert(shape);
    }

    ProcessorRotation rotation;
    const unsigned tries = measurementsFor(log2n, rotation.places());
    bool done = false, abandoned = false;
    // One plan per hold of the lock, so that a set-up made meanwhile waits for one measurement at
    // most: FFTW gets the wisdom gathered so far, measures, hands its wisdom over, and is put back to
    // the wisdom the process loaded before the lock is let go. The plans run outside it.
    const auto measure = [&](PlanKind kind, auto plan, T* input, size_t count)
    {
        const PlanShape shape{kind, n};
        {
            const auto lock = lockPlanner();
            if (settledPlans<T>().count(shape) != 0)
                return;
            F::forgetWisdom();
            if (!gathered.empty())
                F::importWisdom(gathered.c_str());
            const bool known = knownAsMeasured<T>(plan);
            restoreLoadedWisdom<T>();
            if (known)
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
            const auto lock = lockPlanner();
            F::forgetWisdom();
            if (!gathered.empty())
                F::importWisdom(gathered.c_str());
            F::limitPlanningTime(measuringTimeLimit.load());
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
            restoreLoadedWisdom<T>();
        }
        abandoned = abandoned || (distinct.size() > 1 && !goOn());
        const size_t kept =
            !abandoned && distinct.size() > 1 ? fastestPlan<T>(distinct, input, count, maxN, rotation) : 0;
        {
            const auto lock = lockPlanner();
            for (auto p : made)
                F::destroy(p);
            if (abandoned)
                return;
            if (distinct.empty())
                settledPlans<T>().insert(shape);
            else
                measuredWisdom<T>() = gathered = std::move(wisdom[kept]);
        }
        // Each transform is kept as soon as it is done, so that a short session still leaves its
        // part of the work to the processes that follow.
        saveToCache<T>(distinct.empty() ? std::vector<PlanShape>{shape} : std::vector<PlanShape>{});
        ++transformsDone;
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
    F::release(scratch);
    if (abandoned)
        return MeasuringStep::abandoned;
    return done ? MeasuringStep::measured : MeasuringStep::known;
}

} // namespace

namespace planning
{

MeasuringStep measureNextEstimatedLength(const std::function<bool()>& goOn) noexcept
{
    EstimatedLength length{};
    {
        const auto lock = lockPlanner();
        auto& lengths = estimatedLengths();
        if (lengths.empty())
        {
            anyEstimated = lengthsInProgress > 0;
            return MeasuringStep::none;
        }
        length = lengths.front();
        lengths.erase(lengths.begin());
        ++lengthsInProgress;
    }
    MeasuringStep result = MeasuringStep::abandoned;
    try
    {
        result = length.doublePrecision ? measureLength<double>(length.log2n, length.use, goOn)
                                        : measureLength<float>(length.log2n, length.use, goOn);
    }
    catch (const std::bad_alloc&)
    {
    }
    const auto lock = lockPlanner();
    --lengthsInProgress;
    auto& lengths = estimatedLengths();
    // Left for a later measurement in this process, or for a later process.
    if (result == MeasuringStep::abandoned &&
        std::find(lengths.begin(), lengths.end(), length) == lengths.end())
        lengths.insert(lengths.begin(), length);
    anyEstimated = !lengths.empty() || lengthsInProgress > 0;
    return result;
}

} // namespace planning

int measureEstimatedFftPlans() noexcept
{
    int measured = 0;
    for (;;)
    {
        const auto step = measureNextEstimatedLength([] { return true; });
        if (step == MeasuringStep::none || step == MeasuringStep::abandoned)
            return measured;
        measured += step == MeasuringStep::measured ? 1 : 0;
    }
}

void setFftMeasuringTimeLimit(double seconds) noexcept
{
    measuringTimeLimit = seconds;
}

void setFftMeasuringHook(std::function<void(const FftMeasuringStep&)> hook)
{
    const std::lock_guard<std::mutex> lock(hookMutex);
    measuringHook() = std::move(hook);
}

} // namespace accel
