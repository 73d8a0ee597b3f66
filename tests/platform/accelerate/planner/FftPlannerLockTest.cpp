// FFTW's planner used by two copies of the FFT set-ups in one process (the VST3 and the LV2 plug-in in
// one host), and by the host's own FFTW calls: a call held inside the planner by the probe
// (FftwPlannerProbe.h) must keep every other thread out of it until it goes on. Before the planner
// lock was shared, each copy locked only its own planning, and the two met inside FFTW's planner, which
// corrupted its heap (a host aborted loading a session holding both plug-ins).
#include "FftwPlanRecorder.h"
#include "FftwPlannerProbe.h"

#include "support/FftWisdomLookup.h"
#include "support/HostedFormats.h"

#include <dlfcn.h>
#include <fftw3.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace juce
{
// The framework's Linux message queue: delivers one pending message from this thread.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
namespace fs = std::filesystem;

/** A copy of the FFT set-ups, loaded as a host loads a plug-in module. */
struct Copy
{
    int (*makeSetup)(int doublePrecision, unsigned log2n) = nullptr;
    void (*destroySetups)() = nullptr;
    int (*measure)() = nullptr;
    const char* (*wisdomFile)(int doublePrecision) = nullptr;
    int (*hasPending)() = nullptr;
    const char* (*describePlans)() = nullptr;
};

Copy loadCopy(const char* name)
{
    const auto path = fs::read_symlink("/proc/self/exe").parent_path() / name;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << dlerror();
    Copy copy;
    if (module == nullptr)
        return copy;
    copy.makeSetup = reinterpret_cast<int (*)(int, unsigned)>(dlsym(module, "fftCopyMakeSetup"));
    copy.destroySetups = reinterpret_cast<void (*)()>(dlsym(module, "fftCopyDestroySetups"));
    copy.measure = reinterpret_cast<int (*)()>(dlsym(module, "fftCopyMeasure"));
    copy.wisdomFile = reinterpret_cast<const char* (*)(int)>(dlsym(module, "fftCopyWisdomFile"));
    copy.hasPending = reinterpret_cast<int (*)()>(dlsym(module, "fftCopyHasPending"));
    copy.describePlans = reinterpret_cast<const char* (*)()>(dlsym(module, "fftCopyDescribePlans"));
    return copy;
}

/** A private cache folder for the process's measured plans, removed afterwards. */
class ScratchCache
{
  public:
    ScratchCache()
    {
        std::string pattern = (fs::temp_directory_path() / "quandrel-planner-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            mFolder = pattern;
        ::setenv("XDG_CACHE_HOME", mFolder.c_str(), 1);
    }
    ~ScratchCache()
    {
        std::error_code error;
        fs::remove_all(mFolder, error);
    }

  private:
    fs::path mFolder;
};

/** The host's own use of FFTW: one plan of a precision made and destroyed. */
void hostMakesPlan(bool doublePrecision)
{
    if (doublePrecision)
    {
        fftw_complex* data = fftw_alloc_complex(96);
        fftw_destroy_plan(fftw_plan_dft_1d(96, data, data, FFTW_FORWARD, FFTW_ESTIMATE));
        fftw_free(data);
        return;
    }
    fftwf_complex* data = fftwf_alloc_complex(96);
    fftwf_destroy_plan(fftwf_plan_dft_1d(96, data, data, FFTW_FORWARD, FFTW_ESTIMATE));
    fftwf_free(data);
}

/** Measured plans of both precisions as FFTW exports them, kept where the copies look for them. */
void writeCachedPlans(const Copy& copy)
{
    for (const int doublePrecision : {0, 1})
    {
        char* text = nullptr;
        if (doublePrecision != 0)
        {
            fftw_complex* data = fftw_alloc_complex(64);
            fftw_destroy_plan(fftw_plan_dft_1d(64, data, data, FFTW_FORWARD, FFTW_MEASURE));
            fftw_free(data);
            text = fftw_export_wisdom_to_string();
            fftw_forget_wisdom();
        }
        else
        {
            fftwf_complex* data = fftwf_alloc_complex(64);
            fftwf_destroy_plan(fftwf_plan_dft_1d(64, data, data, FFTW_FORWARD, FFTW_MEASURE));
            fftwf_free(data);
            text = fftwf_export_wisdom_to_string();
            fftwf_forget_wisdom();
        }
        const fs::path file = copy.wisdomFile(doublePrecision);
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
        fftw_free(text);
    }
}

using Step = std::function<void(const Copy& a, const Copy& b)>;

/** One case: what copy a does while the probe holds its call in the planner (after what both did
    beforehand), and what the other copy or the host does meanwhile. */
struct Case
{
    const char* id;
    const char* name;
    Step before;
    Step held;
    bool heldInsidePlanLock;
    Step meanwhile;
};

const Step nothing = [](const Copy&, const Copy&) {};

void runCase(const Case& c)
{
    SCOPED_TRACE(c.name);
    ScratchCache cache;
    const Copy a = loadCopy("quandrel_fft_copy_a.so");
    const Copy b = loadCopy("quandrel_fft_copy_b.so");
    ASSERT_NE(a.makeSetup, nullptr);
    ASSERT_NE(b.makeSetup, nullptr);
    c.before(a, b);

    std::atomic<pid_t> holderThread{0};
    std::atomic<bool> go{false}, done{false};
    std::thread holder(
        [&]
        {
            holderThread = ::gettid();
            while (!go.load())
                sched_yield();
            c.held(a, b);
            done = true;
        });
    while (holderThread.load() == 0)
        sched_yield();
    const long heldBefore = probe::held();
    const long overlapsBefore = probe::overlaps();
    probe::holdNextOn(holderThread.load(), c.heldInsidePlanLock);
    go = true;
    // The holder is inside the planner once the probe holds it; it stays there while this thread runs.
    while (!probe::holding() && !done.load())
        sched_yield();
    const long callsBefore = probe::callsOn(::gettid());
    c.meanwhile(a, b);
    holder.join();
    probe::holdNothing();

    EXPECT_EQ(probe::held() - heldBefore, 1) << "the held copy never reached the planner";
    EXPECT_GT(probe::callsOn(::gettid()) - callsBefore, 0) << "what ran meanwhile never used the planner";
    EXPECT_EQ(probe::overlaps() - overlapsBefore, 0) << "another thread used the planner while it was held";
    a.destroySetups();
    b.destroySetups();
}

const Case cases[] = {
    {"FloatSetUps", "both copies make float set-ups", nothing,
     [](const Copy& a, const Copy&) { a.makeSetup(0, 10); }, false,
     [](const Copy&, const Copy& b) { b.makeSetup(0, 9); }},
    {"DoubleSetUps", "both copies make double set-ups", nothing,
     [](const Copy& a, const Copy&) { a.makeSetup(1, 10); }, false,
     [](const Copy&, const Copy& b) { b.makeSetup(1, 9); }},
    {"DestroyWhileTheOtherMakes", "a copy destroys its plans while the other makes a set-up",
     [](const Copy& a, const Copy&) { a.makeSetup(1, 10); },
     [](const Copy& a, const Copy&) { a.destroySetups(); }, false,
     [](const Copy&, const Copy& b) { b.makeSetup(1, 9); }},
    // Releasing set-ups never waits for the planner (a measurement may hold it for seconds): the
    // plans wait for the copy's next use of it, which destroys them there.
    {"MakeWhileTheOtherDestroys", "a copy makes a set-up while the other releases its set-ups",
     [](const Copy&, const Copy& b) { b.makeSetup(0, 9); },
     [](const Copy& a, const Copy&) { a.makeSetup(0, 10); }, false,
     [](const Copy&, const Copy& b)
     {
         b.destroySetups();
         EXPECT_TRUE(probe::holding()) << "releasing the set-ups waited for the planner";
         b.makeSetup(0, 8);
     }},
    // The measuring forgets, imports and exports wisdom around each plan it makes.
    {"MeasureWhileTheOtherMakes", "a copy measures its plans while the other makes a set-up",
     [](const Copy& a, const Copy&) { a.makeSetup(0, 3); }, [](const Copy& a, const Copy&) { a.measure(); },
     false, [](const Copy&, const Copy& b) { b.makeSetup(0, 9); }},
    // The first set-up of a copy imports the cached plans first.
    {"ReadCacheWhileTheOtherMakes", "a copy reads its cached plans while the other makes a set-up",
     [](const Copy& a, const Copy&) { writeCachedPlans(a); },
     [](const Copy& a, const Copy&) { a.makeSetup(1, 6); }, false,
     [](const Copy&, const Copy& b) { b.makeSetup(1, 9); }},
    // FFTW's own planner lock keeps the host out while a copy makes or destroys a plan.
    {"HostPlansWhileACopyMakes", "the host makes a float plan while a copy makes a set-up", nothing,
     [](const Copy& a, const Copy&) { a.makeSetup(0, 10); }, true,
     [](const Copy&, const Copy&) { hostMakesPlan(false); }},
    {"HostPlansWhileACopyDestroys", "the host makes a double plan while a copy destroys its plans",
     [](const Copy& a, const Copy&) { a.makeSetup(1, 10); },
     [](const Copy& a, const Copy&) { a.destroySetups(); }, true,
     [](const Copy&, const Copy&) { hostMakesPlan(true); }},
};

class FftPlannerLock : public testing::TestWithParam<int>
{
};

TEST_P(FftPlannerLock, NoOtherThreadEntersThePlannerWhileACopyIsInIt)
{
    runCase(cases[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P(Cases, FftPlannerLock, testing::Range(0, int(std::size(cases))),
                         [](const testing::TestParamInfo<int>& test)
                         { return std::string(cases[test.param].id); });

// The two copies in one process (the VST3 and the LV2 plug-in in one host) each measure the lengths
// their own set-ups estimated and save them into the same cache file: each keeps what the other saved.
// Before, the copy that saved last replaced the file with what it had loaded and measured itself, and
// the other's lengths were measured again in the next process.
TEST(FftPlannerCopies, EachCopyKeepsWhatTheOtherSavedInTheCache)
{
    ScratchCache cache;
    const Copy a = loadCopy("quandrel_fft_copy_a.so");
    const Copy b = loadCopy("quandrel_fft_copy_b.so");
    ASSERT_NE(a.makeSetup, nullptr);
    ASSERT_NE(b.makeSetup, nullptr);
    // Both read the cache, empty, at their first set-up.
    ASSERT_EQ(a.makeSetup(0, 5), 1);
    ASSERT_EQ(b.makeSetup(0, 6), 1);
    EXPECT_EQ(a.measure(), 1);
    EXPECT_EQ(b.measure(), 1);
    std::ifstream file(a.wisdomFile(0));
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(quandrel::test::measuredInWisdom(text, 32)) << "copy a's length is gone:\n" << text;
    EXPECT_TRUE(quandrel::test::measuredInWisdom(text, 64)) << "copy b's length is missing:\n" << text;
    a.destroySetups();
    b.destroySetups();
}

// FFTW's wisdom is one per process, and each copy plans from the wisdom it loaded at its first set-up:
// copy a, started on an empty cache, measures a length and saves it; copy b starts from that cache and
// plans it measured; then a measures another length. Before, the measurement put FFTW's wisdom back to
// a's own (empty), and b's next set-up of the same length found no measured plan, ran the estimate and
// was pending again, so b's rounding depended on when a's measurement ran.
TEST(FftPlannerCopies, OneCopysMeasurementChangesNoPlanOfTheOther)
{
    ScratchCache cache;
    const Copy a = loadCopy("quandrel_fft_copy_a.so");
    const Copy b = loadCopy("quandrel_fft_copy_b.so");
    ASSERT_NE(a.describePlans, nullptr);
    ASSERT_NE(b.describePlans, nullptr);
    ASSERT_EQ(a.makeSetup(0, 5), 1);
    ASSERT_EQ(a.measure(), 1);
    ASSERT_EQ(b.makeSetup(0, 5), 1);
    const std::string plans = b.describePlans();
    for (const char* line : {"float complex 32 measured: (", "float real forward 32 measured: (",
                             "float real inverse 32 measured: ("})
        ASSERT_NE(plans.find(line), std::string::npos) << line << " in\n" << plans;
    EXPECT_EQ(b.hasPending(), 0);

    ASSERT_EQ(a.makeSetup(0, 6), 1);
    ASSERT_EQ(a.measure(), 1);
    b.destroySetups();
    ASSERT_EQ(b.describePlans(), std::string()) << "copy b's plans outlived its set-ups";
    ASSERT_EQ(b.makeSetup(0, 5), 1);
    EXPECT_EQ(b.describePlans(), plans) << "copy b plans otherwise after copy a measured";
    EXPECT_EQ(b.hasPending(), 0) << "copy b's length is pending again";
    a.destroySetups();
    b.destroySetups();
}

// A copy of the code stays loaded from its first load: the planner lock's unique symbol makes the
// loader keep every library that brings it, which the measuring thread relies on when it outlives the
// instance that started it (and asks for again before it starts).
TEST(FftPlannerCopies, ACopyStaysLoadedAfterItsOnlyClose)
{
    const auto path = fs::read_symlink("/proc/self/exe").parent_path() / "quandrel_fft_copy_a.so";
    const auto mapped = [&]
    {
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);)
            if (line.ends_with(path.string()))
                return true;
        return false;
    };
    ASSERT_FALSE(mapped()) << "another test of this process loaded it";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    dlclose(module);
    EXPECT_TRUE(mapped());
}

/** The cache's wisdom files, each name followed by its text. */
std::string cachedWisdom()
{
    std::string all;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::path(std::getenv("XDG_CACHE_HOME")) / "Vantrelle", error))
        if (entry.path().extension() == ".wisdom")
        {
            std::ifstream file(entry.path());
            all += entry.path().filename().string() + "\n" +
                   std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        }
    return all;
}

/** Runs audio through the plug-in until the cache's wisdom files, as cachedWisdom() gives them, meet
    the condition; what they hold then, or empty when they did not within a generous time. */
std::string runUntilCached(juce::AudioPluginInstance& plugin, const std::function<bool(const std::string&)>& condition)
{
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::minutes(3))
    {
        buffer.clear();
        plugin.processBlock(buffer, midi);
        if (const auto now = cachedWisdom(); condition(now))
            return now;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {};
}

/** A second of a fixed signal through a new instance of the bundle, offline, from its start: every
    output sample. */
std::vector<float> renderFresh(quandrel::test::Kind kind)
{
    auto hosted = quandrel::test::loadBundle(kind);
    if (hosted.instance == nullptr)
        return {};
    auto& plugin = *hosted.instance;
    plugin.setNonRealtime(true);
    plugin.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    std::vector<float> out;
    for (int block = 0; block < 94; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
            {
                const double t = double(block * 512 + i) / 48000.0;
                buffer.setSample(c, i, float(0.3 * std::sin(2.0 * M_PI * (110.0 + 55.0 * c) * t) +
                                             0.1 * std::sin(2.0 * M_PI * 3520.0 * t * t)));
            }
        plugin.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            out.insert(out.end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + 512);
    }
    plugin.releaseResources();
    return out;
}

/** Of the look-ups a bundle's module made, each transform with whether FFTW found a measured plan. */
std::map<std::string, bool> lookupsOf(const char* bundle, const std::vector<recorder::Lookup>& lookups)
{
    std::map<std::string, bool> found;
    for (const auto& lookup : lookups)
        if (lookup.caller.find(bundle) != std::string::npos)
            found[lookup.transform] = lookup.found;
    return found;
}

/** Whether a thread of this process is named as the plug-in names its measuring thread. */
bool anyMeasuringThread()
{
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/self/task", error))
    {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name == "fft-plans")
            return true;
    }
    return false;
}

/** Loads the bundle, runs audio through it until its measurement has saved something else than the
    cache held, and closes it, waiting until its measuring thread has ended: so that nothing holds the
    planner when the other format's instances close, and their plans go with them. What the cache's
    wisdom files hold then; empty when nothing was saved within a generous time. */
std::string measureMore(quandrel::test::Kind kind)
{
    auto hosted = quandrel::test::loadBundle(kind);
    if (hosted.instance == nullptr)
        return {};
    hosted.instance->prepareToPlay(48000.0, 512);
    const std::string before = cachedWisdom();
    const std::string saved =
        runUntilCached(*hosted.instance, [&](const std::string& cached) { return cached != before; });
    hosted.instance.reset();
    const auto start = std::chrono::steady_clock::now();
    while (anyMeasuringThread() && std::chrono::steady_clock::now() - start < std::chrono::minutes(1))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return anyMeasuringThread() ? std::string() : saved;
}

// The VST3 and the LV2 plug-in in one host, on an empty cache: the VST3 one measures its plans and
// saves them one after the other. The LV2 one, started after some were saved, plans from the cache as
// it found it then, for the whole process: an instance of it made after the VST3 one has measured more
// finds the same measured plans and renders the same, to the bit. Before, each measurement put FFTW's
// wisdom back to the VST3 copy's own (empty), and the LV2 copy's later instance ran estimated plans
// instead of the measured ones.
TEST(FftPlannerBundles, OneFormatsMeasurementChangesNoPlanOrRenderOfTheOther)
{
    using quandrel::test::Kind;
    ScratchCache cache;
    juce::ScopedJuceInitialiser_GUI gui;
    ASSERT_FALSE(measureMore(Kind::vst3).empty()) << "the VST3 plug-in saved no plan";

    recorder::takeLookups();
    const auto before = renderFresh(Kind::lv2);
    const auto firstLookups = lookupsOf("Quandrel.lv2", recorder::takeLookups());
    ASSERT_FALSE(before.empty());
    ASSERT_GT(std::count_if(firstLookups.begin(), firstLookups.end(), [](const auto& l) { return l.second; }), 0)
        << "the LV2 plug-in found no plan the VST3 one had saved";

    ASSERT_FALSE(measureMore(Kind::vst3).empty()) << "the VST3 plug-in saved nothing more";
    const auto after = renderFresh(Kind::lv2);
    const auto laterLookups = lookupsOf("Quandrel.lv2", recorder::takeLookups());
    // Plans that outlive an instance (the editor's display keeps its own) are shared, not looked up.
    int measuredAgain = 0;
    for (const auto& [transform, found] : laterLookups)
    {
        const auto first = firstLookups.find(transform);
        ASSERT_NE(first, firstLookups.end()) << transform << " was not planned the first time";
        EXPECT_EQ(found, first->second) << transform << (found ? " measured" : " estimated")
                                        << " after the VST3 plug-in measured more";
        measuredAgain += first->second ? 1 : 0;
    }
    EXPECT_GT(measuredAgain, 0) << "no measured plan was looked up again: this test tests nothing";
    ASSERT_EQ(after.size(), before.size());
    size_t differing = 0;
    for (size_t i = 0; i < before.size(); ++i)
        differing += std::memcmp(&before[i], &after[i], sizeof(float)) != 0 ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "samples of the LV2 render changed with the VST3 plug-in's measurement";
}

// The built VST3 and LV2 plug-ins prepared at the same time over and over, each on a thread of its own
// as two tracks of a host are, every call inside the planner held until no other thread runs.
TEST(FftPlannerBundles, VST3AndLV2PreparedTogetherUseThePlannerInTurns)
{
    using quandrel::test::Kind;
    ScratchCache cache;
    juce::ScopedJuceInitialiser_GUI gui;
    auto vst3 = quandrel::test::loadBundle(Kind::vst3);
    auto lv2 = quandrel::test::loadBundle(Kind::lv2);
    ASSERT_NE(vst3.instance, nullptr);
    ASSERT_NE(lv2.instance, nullptr);
    const long heldBefore = probe::held();
    const long overlapsBefore = probe::overlaps();
    probe::holdEvery();
    std::atomic<int> finished{0};
    const auto cycles = [&finished](juce::AudioPluginInstance& plugin)
    {
        for (const double rate : {44100.0, 48000.0, 96000.0, 44100.0, 88200.0, 48000.0})
        {
            plugin.prepareToPlay(rate, 256);
            plugin.releaseResources();
        }
        ++finished;
    };
    std::thread first([&] { cycles(*vst3.instance); });
    std::thread second([&] { cycles(*lv2.instance); });
    // This is the message thread, which the framework's VST3 hosting locks while it prepares.
    while (finished.load() < 2)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    first.join();
    second.join();
    probe::holdNothing();
    std::printf("calls held inside the planner: %ld, calls that met a held one: %ld\n",
                probe::held() - heldBefore, probe::overlaps() - overlapsBefore);
    EXPECT_GT(probe::held() - heldBefore, 0);
    EXPECT_EQ(probe::overlaps() - overlapsBefore, 0);
}

} // namespace
