// The plan cache's files: where they live and what they are named, reading them within a size bound,
// the unmeasurable-plans list, and saving what a copy measured together with what the files hold.
#include "platform/accelerate/FftPlanCache.h"

#include "platform/NeverDestroyed.h"
#include "platform/accelerate/FftPlannerLock.h"
#include "platform/files/FileLock.h"
#include "platform/files/RegularFile.h"

#include <fftw3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>

namespace accel
{
namespace
{

// Letters, digits, '.' and '-' stay; every run of anything else becomes one '-'.
std::string fileNamePart(const std::string& text, std::size_t limit)
{
    std::string out;
    for (const char c : text)
    {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
        if (keep)
            out += c;
        else if (!out.empty() && out.back() != '-')
            out += '-';
        if (out.size() >= limit)
            break;
    }
    while (!out.empty() && out.back() == '-')
        out.pop_back();
    return out.empty() ? std::string("unknown") : out;
}

// The processor's model name from /proc/cpuinfo.
std::string processorName()
{
    std::istringstream cpuinfo(files::readWholeFile("/proc/cpuinfo").bytes);
    std::string line;
    while (std::getline(cpuinfo, line))
        if (line.rfind("model name", 0) == 0)
        {
            const auto colon = line.find(':');
            if (colon != std::string::npos)
                return line.substr(colon + 1);
        }
    return "unknown";
}

// The folder as the process read it. Never destroyed: the measurement beside the audio may still save
// while the exit handlers run.
struct CacheFolder
{
    std::mutex mutex;
    bool read = false;
    std::string path;
};
CacheFolder& cacheFolder()
{
    static NeverDestroyed<CacheFolder> folder;
    return folder.get();
}

std::atomic<int> cacheReads{0};

constexpr const char* kPlanKindNames[] = {"complex", "real-forward", "real-inverse"};

} // namespace

std::string fftPlanCacheFolderFor(const char* xdgCacheHome, const char* home)
{
    if (xdgCacheHome != nullptr && xdgCacheHome[0] == '/')
        return std::string(xdgCacheHome) + "/Vantrelle";
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.cache/Vantrelle";
    return {};
}

std::string fftPlanCacheFolder()
{
    auto& folder = cacheFolder();
    const std::lock_guard<std::mutex> lock(folder.mutex);
    if (!folder.read)
    {
        folder.path = fftPlanCacheFolderFor(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
        folder.read = true;
    }
    return folder.path;
}

std::string fftWisdomFile(bool doublePrecision)
{
    const std::string folder = fftPlanCacheFolder();
    if (folder.empty())
        return {};
    static const NeverDestroyed<std::string> machine{fileNamePart(processorName(), 80)};
    const std::string version = fileNamePart(doublePrecision ? fftw_version : fftwf_version, 60);
    return folder + "/" + version + "_" + machine.get() + (doublePrecision ? "_double" : "_float") +
           ".wisdom";
}

std::string fftUnmeasurablePlansFile(bool doublePrecision)
{
    std::string file = fftWisdomFile(doublePrecision);
    const std::string suffix = ".wisdom";
    if (file.empty())
        return file;
    return file.substr(0, file.size() - suffix.size()) + ".settled";
}

bool readPlanCacheFile(const std::string& path, std::string& text)
{
    cacheReads.fetch_add(1);
    auto read = files::readWholeFile(path, kMaxPlanCacheFileBytes, files::Links::refuse);
    if (read.status != files::ReadStatus::read)
        return false;
    text = std::move(read.bytes);
    return true;
}

bool writePlanCacheFile(const std::string& path, const std::string& text)
{
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !files::makeFolders(path.substr(0, slash)).ok)
        return false;
    return files::writeWholeFileAtomically(path, text, files::Creation::fileInItsFolder).ok;
}

int fftPlanCacheReads() noexcept
{
    return cacheReads.load();
}

namespace planning
{

void forgetPlanCacheFolder()
{
    auto& folder = cacheFolder();
    const std::lock_guard<std::mutex> lock(folder.mutex);
    folder.read = false;
    folder.path.clear();
}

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

bool worthMeasuringAgain(const UnmeasurablePlan& plan, double loadPerProcessorNow) noexcept
{
    if (plan.tries >= kUnmeasurableTries)
        return false;
    return std::isnan(plan.loadPerProcessor) || loadPerProcessorNow <= 0.5 * plan.loadPerProcessor;
}

std::string formatUnmeasurablePlans(const UnmeasurablePlans& plans)
{
    std::string text;
    for (const auto& [shape, plan] : plans)
    {
        // Sized for the figure snprintf writes, however long (a double's largest has 309 digits).
        std::string load = "unknown";
        if (!std::isnan(plan.loadPerProcessor))
        {
            const int length = std::snprintf(nullptr, 0, "%.2f", plan.loadPerProcessor);
            load.assign(std::size_t(std::max(length, 0)), '\0');
            std::snprintf(load.data(), load.size() + 1, "%.2f", plan.loadPerProcessor);
        }
        text += std::string(kPlanKindNames[int(shape.first)]) + " " + std::to_string(shape.second) + " " +
                std::to_string(plan.tries) + " " + load + "\n";
    }
    return text;
}

UnmeasurablePlans parseUnmeasurablePlans(const std::string& text)
{
    UnmeasurablePlans plans;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string name, load, rest;
        long long n = 0, tries = 1;
        if (!(words >> name >> n) || n < 1 || n > (1ll << 30) || (n & (n - 1)) != 0)
            continue;
        UnmeasurablePlan plan;
        if (words >> tries)
        {
            if (!(words >> load) || (words >> rest) || tries < 1 || tries > 1000)
                continue;
            if (load != "unknown")
            {
                char* end = nullptr;
                const double value = std::strtod(load.c_str(), &end);
                if (end == load.c_str() || *end != '\0' || !std::isfinite(value) || value < 0.0 ||
                    value > kMaxListedLoadPerProcessor)
                    continue;
                plan.loadPerProcessor = value;
            }
            plan.tries = int(tries);
        }
        else if (!words.eof())
            continue;
        for (int kind = 0; kind < 3; ++kind)
            if (name == kPlanKindNames[kind])
                plans[{PlanKind(kind), int(n)}] = plan;
    }
    return plans;
}

void mergeUnmeasurablePlans(UnmeasurablePlans& into, const UnmeasurablePlans& from)
{
    for (const auto& [shape, plan] : from)
    {
        const auto [at, added] = into.emplace(shape, plan);
        if (!added && plan.tries > at->second.tries)
            at->second = plan;
    }
}

PlanCacheContents readPlanCache(bool doublePrecision)
{
    PlanCacheContents contents;
    std::string wisdom, unmeasurable;
    if (readPlanCacheFile(fftWisdomFile(doublePrecision), wisdom))
        contents.wisdom = withoutTimeoutRecords(wisdom);
    if (readPlanCacheFile(fftUnmeasurablePlansFile(doublePrecision), unmeasurable))
        contents.unmeasurable = parseUnmeasurablePlans(unmeasurable);
    return contents;
}

template <typename T> void loadPlanCacheOnce(PlanningState<T>& state)
{
    if (state.cacheRead)
        return;
    state.cacheRead = true;
    // A file that cannot be read is ignored; wisdom FFTW refuses (damaged, or from another FFTW) leaves
    // no wisdom behind, and the next save replaces it. The records of measurements cut short stay in
    // what is planned from: a set-up never measures, and planning from the file as it is keeps the
    // plans of a given cache as they have always been.
    std::string wisdom, unmeasurable;
    if (readPlanCacheFile(fftUnmeasurablePlansFile(Fftw<T>::isDouble), unmeasurable))
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        state.unmeasurable = parseUnmeasurablePlans(unmeasurable);
    }
    if (!readPlanCacheFile(fftWisdomFile(Fftw<T>::isDouble), wisdom) || wisdom.empty())
        return;
    Fftw<T>::forgetWisdom();
    if (Fftw<T>::importWisdom(wisdom.c_str()))
    {
        state.loadedWisdom = std::move(wisdom);
        holdFftWisdom(Fftw<T>::isDouble, &state);
        return;
    }
    Fftw<T>::forgetWisdom();
    holdFftWisdom(Fftw<T>::isDouble, nullptr);
}

template <typename T> std::string mergedWisdom(const std::string& first, const std::string& second)
{
    Fftw<T>::forgetWisdom();
    holdFftWisdom(Fftw<T>::isDouble, nullptr);
    for (const auto* text : {&first, &second})
        if (!text->empty())
            Fftw<T>::importWisdom(text->c_str());
    return exportedWisdom<T>();
}

namespace
{

// Under the planner lock, with FFTW holding the wisdom to look in: whether a set-up of the transform's
// length would plan its measured plan from that wisdom. FFTW is asked as a set-up asks, with a
// wisdom-only plan on a scratch block laid out as the set-up's and under the same planning bound: FFTW
// keys its wisdom by a hash of the whole problem (sizes, strides, alignment, in or out of place) and
// of the planner's flags, which its text gives no way to read back, so the answer is exact; and a
// wisdom-only plan measures nothing: it is made from the records alone (about 3 ms for a complex
// transform of 2^14 points), and refused at once where there are none. Lengths beyond those ever
// measured (set-ups estimate them) are not looked up: no.
template <typename T> bool holdsMeasuredPlan(const PlanShape& shape)
{
    using F = Fftw<T>;
    const auto [kind, n] = shape;
    if (n < 1 || n > (1 << kMeasuredLog2nLimit))
        return false;
    const size_t maxN = size_t(n);
    const std::unique_ptr<T, void (*)(T*)> scratch(F::alloc(realRegionOffset(maxN) + maxN), F::release);
    if (scratch == nullptr)
        return false;
    T* complexRegion = scratch.get();
    T* complexOut = complexRegion + complexOutOffset(maxN);
    T* realRegion = complexRegion + realRegionOffset(maxN);
    const unsigned rigour = FFTW_MEASURE | FFTW_WISDOM_ONLY;
    F::limitPlanningTime(kPlanningSecondsPerPlan);
    const auto plan = kind == PlanKind::complexForward ? F::c2c(n, complexRegion, complexOut, FFTW_FORWARD, rigour)
                      : kind == PlanKind::realForward  ? F::r2c(n, realRegion, complexRegion, rigour)
                                                       : F::c2r(n, complexRegion, realRegion, rigour);
    if (plan == nullptr)
        return false;
    F::destroy(plan);
    return true;
}

} // namespace

template <typename T>
void savePlanCache(const std::string& measured, const UnmeasurablePlans& unmeasurableNow,
                   const std::vector<PlanShape>& measuredNow)
{
    const bool isDouble = Fftw<T>::isDouble;
    const std::string folder = fftPlanCacheFolder(), file = fftWisdomFile(isDouble),
                      unmeasurableFile = fftUnmeasurablePlansFile(isDouble);
    if (folder.empty() || file.empty())
        return;
    // Something else than a regular file in a file's place (a link among them: nothing outside the
    // folder is read or written) is left as it is, and no lock file is made beside it.
    for (const auto& path : {file, unmeasurableFile})
        if (files::readWholeFile(path, 0, files::Links::refuse).status == files::ReadStatus::unreadable)
            return;
    if (!files::makeFolders(folder).ok)
        return;
    const files::ExclusiveFileLock lock(file);
    if (!lock.locked())
        return;
    for (const auto& path : {file, unmeasurableFile})
        files::removeStaleTemporaries(folder, path.substr(folder.size() + 1));

    std::string current, listed;
    readPlanCacheFile(file, current);
    readPlanCacheFile(unmeasurableFile, listed);
    auto plans = parseUnmeasurablePlans(listed);
    mergeUnmeasurablePlans(plans, unmeasurableNow);
    for (const auto& shape : measuredNow)
        plans.erase(shape);

    // A listed transform whose measured plan the wisdom saved holds leaves the list, whoever measured
    // it: another process or copy may have saved it measured while this one's tries were cut short,
    // and a transform found measured is never measured, nor saved, again.
    std::string merged;
    std::vector<PlanShape> heldMeasured;
    {
        const auto planner = lockPlannerAfterOthers();
        merged = mergedWisdom<T>(withoutTimeoutRecords(current), measured);
        for (const auto& [shape, plan] : plans)
            if (holdsMeasuredPlan<T>(shape))
                heldMeasured.push_back(shape);
    }
    if (merged == current || writePlanCacheFile(file, merged))
        for (const auto& shape : heldMeasured)
            plans.erase(shape);
    // A list that has become empty goes with its file.
    const auto text = formatUnmeasurablePlans(plans);
    if (text.empty() && !listed.empty())
        ::unlink(unmeasurableFile.c_str());
    else if (text != listed)
        writePlanCacheFile(unmeasurableFile, text);
}

#define ACCEL_PLAN_CACHE_INSTANTIATE(T)                                                                      \
    template void loadPlanCacheOnce<T>(PlanningState<T>&);                                                   \
    template std::string mergedWisdom<T>(const std::string&, const std::string&);                           \
    template void savePlanCache<T>(const std::string&, const UnmeasurablePlans&, const std::vector<PlanShape>&);

ACCEL_PLAN_CACHE_INSTANTIATE(float)
ACCEL_PLAN_CACHE_INSTANTIATE(double)

} // namespace planning
} // namespace accel
