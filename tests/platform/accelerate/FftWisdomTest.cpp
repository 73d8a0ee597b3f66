// FFT plans kept in the cache: where the files live and what they are named, atomic replacement, and a
// process that starts with an empty (or damaged) cache estimating its plans, then measuring and keeping
// them for the processes that follow while the process itself keeps its plans.
#include "platform/accelerate/FftSetup.h"
#include "platform/accelerate/FftPlanCache.h"
#include "platform/accelerate/FftMeasuring.h"
#include "platform/accelerate/FftPlanningRule.h"
#include "platform/files/RegularFile.h"

#include "support/FftWisdomLookup.h"
#include "support/NonRegularFiles.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

/** Sets an environment variable for the life of the object, restoring it afterwards. */
class ScopedEnv
{
  public:
    ScopedEnv(const char* name, const char* value) : mName(name)
    {
        if (const char* old = std::getenv(name))
            mOld = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (mOld)
            ::setenv(mName, mOld->c_str(), 1);
        else
            ::unsetenv(mName);
    }

  private:
    const char* mName;
    std::optional<std::string> mOld;
};

/** The plan cache in a folder while the object lives: XDG_CACHE_HOME names it, and the process's
    planning starts afresh on it and again afterwards, so that each test plans as a new process of the
    plug-in would, whatever ran before it in the process. */
class CacheAt
{
  public:
    explicit CacheAt(const char* folder) : mEnv("XDG_CACHE_HOME", folder) { accel::restartFftPlanningForTests(); }
    ~CacheAt() { accel::restartFftPlanningForTests(); }

  private:
    ScopedEnv mEnv;
};

/** The length of the tests that check where measured plans go. Measuring a plan stops at a bound on
    its time (FftSetup.cpp), and a later process does not take a measurement cut short as measured: a
    complete measurement of 32 points takes a few milliseconds, which even a machine loaded many
    times over finishes well within the bound, where one of thousands of points can take seconds. */
constexpr unsigned shortLog2n = 5;
constexpr size_t shortN = size_t(1) << shortLog2n;

fs::path scratchFolder(const std::string& name)
{
    const fs::path folder = fs::temp_directory_path() / ("quandrel-wisdom-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}
} // namespace

TEST(FftWisdom, TheCacheFolderFollowsXdgCacheHomeElseHome)
{
    struct Case
    {
        const char* cacheHome;
        const char* home;
        std::string folder;
    };
    const Case cases[] = {
        {"/scratch/cache", "/home/someone", "/scratch/cache/Vantrelle"},
        {nullptr, "/home/someone", "/home/someone/.cache/Vantrelle"},
        {"", "/home/someone", "/home/someone/.cache/Vantrelle"},
        // A relative value is not a base directory by the XDG rules.
        {"relative/cache", "/home/someone", "/home/someone/.cache/Vantrelle"},
        {nullptr, nullptr, ""},
        {"relative/cache", "relative/home", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(accel::fftPlanCacheFolderFor(c.cacheHome, c.home), c.folder)
            << (c.cacheHome ? c.cacheHome : "(unset)") << ", " << (c.home ? c.home : "(unset)");

    // The process reads its environment once: a change made later (by a host, on any thread) changes
    // nothing, until a test starts the planning afresh.
    const ScopedEnv home("HOME", "/home/someone");
    const ScopedEnv cache("XDG_CACHE_HOME", "/scratch/cache");
    accel::restartFftPlanningForTests();
    const std::string floats = accel::fftWisdomFile(false), doubles = accel::fftWisdomFile(true);
    EXPECT_EQ(floats.rfind("/scratch/cache/Vantrelle/fftw-3", 0), 0u) << floats;
    EXPECT_NE(floats, doubles);
    EXPECT_EQ(floats.find_first_of(" :/", std::string("/scratch/cache/Vantrelle/").size()), std::string::npos)
        << "the processor's name is made safe for a file name: " << floats;
    {
        const ScopedEnv later("XDG_CACHE_HOME", "/elsewhere");
        EXPECT_EQ(accel::fftPlanCacheFolder(), "/scratch/cache/Vantrelle");
    }
    accel::restartFftPlanningForTests();
}

TEST(FftWisdom, AFileIsReplacedWholeAndItsFolderMade)
{
    const fs::path folder = scratchFolder("atomic");
    const std::string file = (folder / "a" / "b" / "plans.wisdom").string();
    ASSERT_TRUE(accel::writePlanCacheFile(file, "first"));
    ASSERT_TRUE(accel::writePlanCacheFile(file, "second, longer"));
    std::string text;
    ASSERT_TRUE(accel::readPlanCacheFile(file, text));
    EXPECT_EQ(text, "second, longer");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "a" / "b"), fs::directory_iterator()), 1);
    EXPECT_FALSE(accel::readPlanCacheFile((folder / "missing").string(), text));
    EXPECT_FALSE(accel::writePlanCacheFile("/proc/no/such/place/plans.wisdom", "x"));
    fs::remove_all(folder);
}

TEST(FftWisdom, ADamagedCacheIsIgnoredThenMeasuredPlansReplaceIt)
{
    const fs::path folder = scratchFolder("process");
    const CacheAt cache(folder.c_str());
    const std::string file = accel::fftWisdomFile(false);
    ASSERT_TRUE(accel::writePlanCacheFile(file, "(fftw-3.3 damaged ((#x12 nonsense"));

    auto* first = accel::createFftSetup<float>(shortLog2n, accel::FftUse::real);
    ASSERT_NE(first, nullptr) << "a damaged cache never stops a set-up";
    ASSERT_TRUE(accel::hasPendingFftPlans()) << "an empty cache gives estimated plans";
    EXPECT_GT(accel::measurePendingFftPlans(), 0);
    EXPECT_FALSE(accel::hasPendingFftPlans());
    std::string text;
    ASSERT_TRUE(accel::readPlanCacheFile(file, text));
    EXPECT_EQ(text.rfind("(fftw-3", 0), 0u) << text.substr(0, 80);
    EXPECT_EQ(text.find("damaged"), std::string::npos);

    // The same length again in this process, first beside the set-up above, then after it is gone:
    // the process goes on planning from what it loaded, so the measurement that ran beside it changes
    // no plan and no output bit, and the length it measured is not pending again, nor read again.
    const int reads = accel::fftPlanCacheReads();
    auto* second = accel::createFftSetup<float>(shortLog2n, accel::FftUse::real);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(accel::hasPendingFftPlans()) << "a length measured in this process is pending again";
    accel::destroyFftSetup(first);
    first = accel::createFftSetup<float>(shortLog2n, accel::FftUse::real);
    accel::destroyFftSetup(second);
    second = accel::createFftSetup<float>(shortLog2n, accel::FftUse::real);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(accel::hasPendingFftPlans()) << "a length measured in this process is pending again";
    EXPECT_EQ(accel::measurePendingFftPlans(), 0);
    EXPECT_EQ(accel::fftPlanCacheReads(), reads) << "the cache was read again";
    std::vector<float> signal(shortN), re1(shortN / 2), im1(shortN / 2), re2(shortN / 2), im2(shortN / 2);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = float(std::sin(0.37 * double(i)) + 0.25 * std::cos(1.3 * double(i)));
    accel::fftRealForwardFromSignal(*first, signal.data(), re1.data(), im1.data(), shortLog2n);
    accel::fftRealForwardFromSignal(*second, signal.data(), re2.data(), im2.data(), shortLog2n);
    EXPECT_EQ(re1, re2);
    EXPECT_EQ(im1, im2);
    accel::destroyFftSetup(first);
    accel::destroyFftSetup(second);

    // A process started later finds the measured plans in the cache.
    fftwf_forget_wisdom();
    ASSERT_NE(fftwf_import_wisdom_from_string(text.c_str()), 0);
    float* in = fftwf_alloc_real(shortN);
    fftwf_complex* out = fftwf_alloc_complex(shortN / 2 + 1);
    fftwf_plan known = fftwf_plan_dft_r2c_1d(int(shortN), in, out, FFTW_MEASURE | FFTW_WISDOM_ONLY);
    EXPECT_NE(known, nullptr);
    if (known != nullptr)
        fftwf_destroy_plan(known);
    fftwf_free(in);
    fftwf_free(out);
    fftwf_forget_wisdom();
    fs::remove_all(folder);
}

// The plan list that benchmarks print to compare planning rules: one line per plan the set-ups hold,
// saying how it was made, and nothing once they are released.
TEST(FftWisdom, ThePlanListNamesEachHeldPlanAndHowItWasMade)
{
    const fs::path folder = scratchFolder("list");
    const CacheAt cache(folder.c_str());
    auto* estimated = accel::createFftSetup<float>(3, accel::FftUse::real);
    accel::setFftPlansMeasuredAtOnce(true);
    auto* measured = accel::createFftSetup<double>(2, accel::FftUse::complex);
    accel::setFftPlansMeasuredAtOnce(false);
    ASSERT_NE(estimated, nullptr);
    ASSERT_NE(measured, nullptr);
    const std::string list = "\n" + accel::describeFftPlans();
    for (const char* line : {"float real forward 8 estimated: (", "float real inverse 8 estimated: (",
                             "float complex 8 estimated: (", "double complex 4 measured: (",
                             "double real inverse 4 estimated: ("})
        EXPECT_NE(list.find(std::string("\n") + line), std::string::npos) << line << " in" << list;
    EXPECT_EQ(list.find("double complex 8"), std::string::npos) << "no plan beyond a set-up's length";
    accel::destroyFftSetup(estimated);
    accel::destroyFftSetup(measured);
    EXPECT_EQ(accel::describeFftPlans(), "");
    fs::remove_all(folder);
}

// Each transform of a set-up is measured (several times, keeping the fastest where they differ) and every one
// of them reaches the cache, not only the last.
TEST(FftWisdom, EveryTransformOfASetUpIsKeptInTheCache)
{
    const fs::path folder = scratchFolder("every");
    const CacheAt cache(folder.c_str());
    auto* setup = accel::createFftSetup<float>(shortLog2n, accel::FftUse::all);
    ASSERT_NE(setup, nullptr);
    ASSERT_TRUE(accel::hasPendingFftPlans()) << "an empty cache gives estimated plans";
    EXPECT_EQ(accel::measurePendingFftPlans(), 1);
    accel::destroyFftSetup(setup);
    std::string text;
    ASSERT_TRUE(accel::readPlanCacheFile(accel::fftWisdomFile(false), text));

    fftwf_forget_wisdom();
    ASSERT_NE(fftwf_import_wisdom_from_string(text.c_str()), 0);
    float* real = fftwf_alloc_real(shortN);
    fftwf_complex* in = fftwf_alloc_complex(shortN);
    fftwf_complex* out = fftwf_alloc_complex(shortN);
    const unsigned known = FFTW_MEASURE | FFTW_WISDOM_ONLY;
    const int n = int(shortN);
    const struct
    {
        const char* transform;
        fftwf_plan plan;
    } cases[] = {{"complex", fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, known)},
                 {"real forward", fftwf_plan_dft_r2c_1d(n, real, in, known)},
                 {"real inverse", fftwf_plan_dft_c2r_1d(n, in, real, known)}};
    for (const auto& c : cases)
    {
        EXPECT_NE(c.plan, nullptr) << c.transform << " of " << n << " points is in the cache";
        if (c.plan != nullptr)
            fftwf_destroy_plan(c.plan);
    }
    fftwf_free(real);
    fftwf_free(in);
    fftwf_free(out);
    fftwf_forget_wisdom();
    fs::remove_all(folder);
}

// Measuring times the short transforms' plans on each processor the thread may use, moving the thread
// between them; afterwards the thread may run where it could before, no more and no fewer, whether it
// had every processor or one.
TEST(FftWisdom, MeasuringLeavesTheThreadOnTheProcessorsItHad)
{
    const fs::path folder = scratchFolder("processors");
    const CacheAt cache(folder.c_str());
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    int firstProcessor = 0;
    while (!CPU_ISSET(firstProcessor, &all))
        ++firstProcessor;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(firstProcessor, &one);
    const struct
    {
        const char* name;
        cpu_set_t processors;
        unsigned log2n;
    } cases[] = {{"every processor", all, 6}, {"one processor", one, 7}};
    for (const auto& c : cases)
    {
        ASSERT_EQ(sched_setaffinity(0, sizeof(c.processors), &c.processors), 0);
        auto* setup = accel::createFftSetup<float>(c.log2n, accel::FftUse::all);
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ(accel::measurePendingFftPlans(), 1) << c.name;
        cpu_set_t after;
        CPU_ZERO(&after);
        ASSERT_EQ(sched_getaffinity(0, sizeof(after), &after), 0);
        EXPECT_TRUE(CPU_EQUAL(&after, &c.processors))
            << c.name << ": " << CPU_COUNT(&after) << " processors after, " << CPU_COUNT(&c.processors)
            << " before";
        accel::destroyFftSetup(setup);
    }
    sched_setaffinity(0, sizeof(all), &all);
    fs::remove_all(folder);
}

// Benchmarks build engines under two planning rules in one process: set-ups made under a rule's scope
// get that rule's plans, keep them after it, and the process plans by its own rule again afterwards.
TEST(FftWisdom, APlanningRuleScopePlansByItsRuleThenPutsTheProcessRuleBack)
{
    const fs::path folder = scratchFolder("rule");
    const CacheAt cache(folder.c_str());
    const auto holds = [](const std::string& line)
    { return ("\n" + accel::describeFftPlans()).find("\n" + line) != std::string::npos; };
    auto* before = accel::createFftSetup<float>(5, accel::FftUse::real);
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(holds("float real forward 32 estimated: (")) << "an empty cache estimates";

    std::string wisdom;
    accel::FftSetup<float>* measured = nullptr;
    {
        const accel::ScopedFftPlanningRule rule(accel::FftPlanningRule::measuredAfresh);
        EXPECT_FALSE(accel::hasPendingFftPlans());
        EXPECT_EQ(accel::describeFftPlans(), "") << "no plan is shared with set-ups made outside";
        measured = accel::createFftSetup<float>(6, accel::FftUse::real);
        ASSERT_NE(measured, nullptr);
        EXPECT_TRUE(holds("float real forward 64 measured: ("));
        EXPECT_FALSE(accel::hasPendingFftPlans());
        char* text = fftwf_export_wisdom_to_string();
        ASSERT_NE(text, nullptr);
        wisdom = text;
        fftw_free(text);
    }
    EXPECT_TRUE(accel::hasPendingFftPlans()) << "the length waiting to be measured is back";
    EXPECT_TRUE(holds("float real forward 32 estimated: ("));
    EXPECT_FALSE(holds("float real forward 64")) << "the rule's plans are not shared after it";
    auto* after = accel::createFftSetup<float>(7, accel::FftUse::real);
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(holds("float real forward 128 estimated: (")) << "plans are no longer measured at once";

    struct Case
    {
        const char* name;
        std::string wisdom;
        bool accepted;
        const char* plan;
    };
    const Case cases[] = {
        {"measured wisdom", wisdom, true, "float real forward 64 measured: ("},
        {"no wisdom", "", true, "float real forward 64 estimated: ("},
        {"damaged wisdom", "(fftw-3.3 damaged ((#x12 nonsense", false, "float real forward 64 estimated: ("},
    };
    for (const auto& c : cases)
    {
        const accel::ScopedFftPlanningRule rule(accel::FftPlanningRule::fromWisdom, c.wisdom);
        EXPECT_EQ(rule.wisdomAccepted(), c.accepted) << c.name;
        auto* setup = accel::createFftSetup<float>(6, accel::FftUse::real);
        ASSERT_NE(setup, nullptr) << c.name;
        EXPECT_TRUE(holds(c.plan)) << c.name << ":\n" << accel::describeFftPlans();
        accel::destroyFftSetup(setup);
    }

    // The set-up made under the measuring rule still runs its plans: a constant's spectrum is 2N at DC.
    std::vector<float> signal(64, 1.0f), re(32), im(32);
    accel::fftRealForwardFromSignal(*measured, signal.data(), re.data(), im.data(), 6);
    EXPECT_NEAR(re[0], 128.0f, 1e-4f);
    EXPECT_NEAR(re[5], 0.0f, 1e-4f);
    for (auto* setup : {before, measured, after})
        accel::destroyFftSetup(setup);
    fs::remove_all(folder);
}

// The cache is read when the first transform is set up, and written when plans were measured: a named
// pipe, a folder or a device in the cache file's place is refused at once and left there, and the
// transforms work as with an empty cache. The set-up here is the first since the planning started
// afresh, so it reads the cache.
TEST(FftWisdom, ANonRegularFileInPlaceOfTheCacheFileIsRefusedAtOnceAndLeftThere)
{
    for (const auto& c : nonregular::cases)
    {
        SCOPED_TRACE(c.name);
        nonregular::ScratchFolder folder("wisdom-nonregular");
        const CacheAt cache(folder.path().c_str());
        const fs::path file = accel::fftWisdomFile(false);
        nonregular::plant(file, c.kind);
        const auto before = folder.names(file.parent_path());
        std::string text = "kept";
        bool read = true, written = true;
        nonregular::returnsWithoutWaitingOnAPipe([&] {
            read = accel::readPlanCacheFile(file, text);
            written = accel::writePlanCacheFile(file, "(fftw-3.3.10 fftwf_wisdom)");
            auto* setup = accel::createFftSetup<float>(10, accel::FftUse::real);
            EXPECT_NE(setup, nullptr);
            accel::measurePendingFftPlans();
            accel::destroyFftSetup(setup);
        }, {file});
        EXPECT_FALSE(read);
        EXPECT_EQ(text, "kept");
        EXPECT_FALSE(written);
        EXPECT_TRUE(nonregular::intact(file, c.kind));
        EXPECT_EQ(folder.names(file.parent_path()), before) << "no temporary file is left beside it";
    }
}

// Whatever lies in the cache folder, the plan cache reads and writes nothing outside it: a link in
// place of a cache file or of the lock file, whether it leads to a file or nowhere, is left as it is,
// read as no cache, and nothing is saved, so that no file or folder outside the cache folder is read,
// made or changed; a damaged file larger than the cache's bound is not read (the plans are estimated as
// with no cache) and is replaced whole by the next save.
TEST(FftWisdom, TheCacheStaysInItsFolderAndReadsWithinItsBound)
{
    enum class Planted
    {
        wisdomLinkedNowhere,
        wisdomLinkedToAFile,
        unmeasurableLinkedNowhere,
        lockLinkedNowhere,
        hugeWisdom
    };
    const struct
    {
        const char* name;
        Planted planted;
        double limitSeconds;
    } cases[] = {
        {"wisdom file linked to a missing folder", Planted::wisdomLinkedNowhere, 2.0},
        {"wisdom file linked to a file outside", Planted::wisdomLinkedToAFile, 2.0},
        {"unmeasurable-plans file linked to a missing folder", Planted::unmeasurableLinkedNowhere, 1e-9},
        {"lock file linked to a missing file", Planted::lockLinkedNowhere, 2.0},
        {"wisdom file larger than the bound", Planted::hugeWisdom, 2.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path folder = scratchFolder("bounds");
        const fs::path outside = folder / "outside";
        fs::create_directories(outside);
        const CacheAt cache((folder / "cache").c_str());
        const fs::path wisdom = accel::fftWisdomFile(false);
        const fs::path unmeasurable = accel::fftUnmeasurablePlansFile(false);
        fs::create_directories(wisdom.parent_path());
        const fs::path nowhere = outside / "missing" / "file";
        const fs::path outsideFile = outside / "plans";
        // A file outside holding the cache's own measured plans of the set-up's length: read through
        // the link, it would give measured plans.
        std::string outsideText;
        {
            const CacheAt elsewhere((folder / "elsewhere").c_str());
            auto* setup = accel::createFftSetup<float>(shortLog2n, accel::FftUse::all);
            accel::measurePendingFftPlans();
            accel::destroyFftSetup(setup);
            ASSERT_TRUE(accel::readPlanCacheFile(accel::fftWisdomFile(false), outsideText));
        }
        accel::restartFftPlanningForTests();
        switch (c.planted)
        {
        case Planted::wisdomLinkedNowhere:
            fs::create_symlink(nowhere, wisdom);
            break;
        case Planted::wisdomLinkedToAFile:
            std::ofstream(outsideFile) << outsideText;
            fs::create_symlink(outsideFile, wisdom);
            break;
        case Planted::unmeasurableLinkedNowhere:
            fs::create_symlink(nowhere, unmeasurable);
            break;
        case Planted::lockLinkedNowhere:
            fs::create_symlink(nowhere, wisdom.string() + ".lock");
            break;
        case Planted::hugeWisdom:
            std::ofstream(wisdom) << "(fftw-3.3.10 fftwf_wisdom #x0 #x0 #x0 #x0\n"
                                  << std::string(accel::kMaxPlanCacheFileBytes, 'x') << ")\n";
            break;
        }
        const auto outsideBefore = [&]
        {
            std::vector<std::string> names;
            for (const auto& entry : fs::recursive_directory_iterator(outside))
                names.push_back(entry.path().string());
            return names;
        }();

        accel::setFftMeasuringTimeLimit(c.limitSeconds);
        auto* setup = accel::createFftSetup<float>(shortLog2n, accel::FftUse::all);
        ASSERT_NE(setup, nullptr);
        EXPECT_TRUE(accel::hasPendingFftPlans()) << "the plans were not estimated";
        EXPECT_EQ(accel::measurePendingFftPlans(), 1);
        accel::destroyFftSetup(setup);
        accel::setFftMeasuringTimeLimit(2.0);

        std::vector<std::string> outsideAfter;
        for (const auto& entry : fs::recursive_directory_iterator(outside))
            outsideAfter.push_back(entry.path().string());
        EXPECT_EQ(outsideAfter, outsideBefore) << "something was made outside the cache folder";
        for (const auto& entry : fs::directory_iterator(wisdom.parent_path()))
            EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary file was left: " << entry.path();
        std::string text;
        switch (c.planted)
        {
        case Planted::wisdomLinkedNowhere:
            EXPECT_EQ(fs::read_symlink(wisdom), nowhere);
            break;
        case Planted::wisdomLinkedToAFile:
            EXPECT_EQ(fs::read_symlink(wisdom), outsideFile);
            ASSERT_TRUE(accel::readPlanCacheFile(outsideFile.string() + "", text));
            EXPECT_EQ(text, outsideText) << "the file outside was written";
            break;
        case Planted::unmeasurableLinkedNowhere:
            EXPECT_EQ(fs::read_symlink(unmeasurable), nowhere);
            EXPECT_FALSE(fs::exists(fs::symlink_status(wisdom))) << "saved beside a link";
            break;
        case Planted::lockLinkedNowhere:
            EXPECT_EQ(fs::read_symlink(wisdom.string() + ".lock"), nowhere);
            EXPECT_FALSE(fs::exists(wisdom)) << "saved without its lock";
            break;
        case Planted::hugeWisdom:
            ASSERT_TRUE(accel::readPlanCacheFile(wisdom, text)) << "the damaged file was not replaced";
            EXPECT_LT(text.size(), 100000u);
            EXPECT_TRUE(quandrel::test::measuredInWisdom(text, int(shortN)));
            break;
        }
        fs::remove_all(folder);
    }
}

// A link made in place of a cache file while it is saved, after the save has looked at the place and
// before it renames the new file there (as another process might make one), is never followed: the
// rename puts the file in the link's place, so nothing outside the cache folder is written or made,
// whether the link leads to a file there or to a missing one, and whether a file stood in the place
// before.
TEST(FftWisdom, ALinkMadeInACacheFilesPlaceWhileItIsSavedIsNotFollowed)
{
    enum class Place
    {
        wisdom,
        unmeasurable
    };
    const struct
    {
        const char* name;
        Place place;
        bool fileBefore;
        bool toAFile;
    } cases[] = {
        {"wisdom file, new, linked to a file outside", Place::wisdom, false, true},
        {"wisdom file, new, linked to a missing file outside", Place::wisdom, false, false},
        {"wisdom file, replaced, linked to a file outside", Place::wisdom, true, true},
        {"unmeasurable-plans file, new, linked to a file outside", Place::unmeasurable, false, true},
        {"unmeasurable-plans file, replaced, linked to a missing file outside", Place::unmeasurable, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path folder = scratchFolder("planted");
        const fs::path outside = folder / "outside";
        fs::create_directories(outside);
        const fs::path outsideFile = outside / "plans", missing = outside / "missing";
        std::ofstream(outsideFile) << "not the cache's";
        const CacheAt cache((folder / "cache").c_str());
        const fs::path file =
            c.place == Place::wisdom ? accel::fftWisdomFile(false) : accel::fftUnmeasurablePlansFile(false);
        fs::create_directories(file.parent_path());
        // A line the save keeps, in a list that stood there before.
        const std::string listedBefore = "complex 16384 1 9.00\n";
        if (c.fileBefore)
            std::ofstream(file) << (c.place == Place::wisdom ? "(fftw-3.3 damaged" : listedBefore.c_str());
        const auto outsideNow = [&]
        {
            std::vector<std::pair<std::string, std::string>> found;
            for (const auto& entry : fs::recursive_directory_iterator(outside))
            {
                std::string text;
                accel::readPlanCacheFile(entry.path().string(), text);
                found.emplace_back(entry.path().string(), text);
            }
            return found;
        };
        const auto outsideBefore = outsideNow();

        bool planted = false;
        struct HookCleared
        {
            ~HookCleared() { files::setPlaceLookedAtHookForTests({}); }
        } cleared;
        files::setPlaceLookedAtHookForTests(
            [&](const std::string& path)
            {
                if (planted || path != file.string())
                    return;
                std::error_code ignored;
                fs::remove(file, ignored);
                fs::create_symlink(c.toAFile ? outsideFile : missing, file);
                planted = true;
            });
        // Every try cut short, for a save of the unmeasurable list.
        accel::setFftMeasuringTimeLimit(c.place == Place::wisdom ? 2.0 : 1e-9);
        accel::setFftMachineLoadForTests(3.0);
        auto* setup = accel::createFftSetup<float>(shortLog2n, accel::FftUse::all);
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ(accel::measurePendingFftPlans(), 1);
        accel::destroyFftSetup(setup);
        accel::setFftMeasuringTimeLimit(2.0);
        accel::setFftMachineLoadForTests(-1.0);

        EXPECT_TRUE(planted) << "the save never wrote the file";
        EXPECT_EQ(outsideNow(), outsideBefore) << "something was written outside the cache folder";
        EXPECT_FALSE(fs::exists(missing));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << "the saved file is not in the link's place";
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary file was left: " << entry.path();
        std::string text;
        EXPECT_TRUE(accel::readPlanCacheFile(file.string(), text));
        if (c.place == Place::wisdom)
            EXPECT_TRUE(quandrel::test::measuredInWisdom(text, int(shortN))) << text;
        else
            EXPECT_EQ(text, "complex 32 1 3.00\n" + (c.fileBefore ? listedBefore : std::string()) +
                                "real-forward 32 1 3.00\nreal-inverse 32 1 3.00\n");
        fs::remove_all(folder);
    }
}
