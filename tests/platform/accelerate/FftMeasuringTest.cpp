// Measuring estimated FFT plans into the cache, across processes: a process after one that finished
// measuring measures nothing and writes nothing, also when the planning bound cut the measurements
// short; a cache holding FFTW's records of measurements cut short heals; the settled-plans file; and set-ups
// released while another thread holds the planner.
#include "platform/accelerate/FftPlannerLock.h"
#include "platform/accelerate/FftPlanning.h"
#include "platform/accelerate/FftSetup.h"
#include "platform/accelerate/FftWisdom.h"
#include "support/FftWisdomLookup.h"
#include "support/ScratchCacheFolder.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using accel::planning::PlanKind;

/** Runs body in a process of its own, forked from this one: ctest runs each test in a process of its
    own that has not used FFTW or the set-ups before, so the child starts as a new process of the
    plug-in would. The child says on the error output what went wrong; returns its exit status. */
int inNewProcess(const std::function<int()>& body)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
    {
        int status = 99;
        try
        {
            status = body();
        }
        catch (...)
        {
        }
        std::fflush(nullptr);
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/** Set-ups as an engine makes them: every transform of one float length, the inverse real transform
    of one double length and the complex transform of another. Short lengths, which measure in
    milliseconds. */
std::vector<std::function<void()>> makeEngineLikeSetUps()
{
    auto* floats = accel::createFftSetup<float>(5, accel::FftUse::all);
    auto* inverse = accel::createFftSetup<double>(6, accel::FftUse::realInverseOwnLength);
    auto* complex = accel::createFftSetup<double>(7, accel::FftUse::complexOwnLength);
    return {[=] { accel::destroyFftSetup(floats); }, [=] { accel::destroyFftSetup(inverse); },
            [=] { accel::destroyFftSetup(complex); }};
}

/** Lines of the plan list of the process's set-ups that contain the word. */
int planLinesWith(const std::string& word)
{
    const std::string list = accel::describeFftPlans();
    int count = 0;
    for (size_t at = 0; (at = list.find(word, at)) != std::string::npos; at += word.size())
        ++count;
    return count;
}
} // namespace

// Two processes in turn on one cache: once the first has measured every length its set-ups estimated,
// the second finds them all (measured, or settled on the estimate where the planning bound cut every
// measurement short, as on a machine loaded far beyond its processors) and measures nothing, and both
// cache files stay as they were to the byte.
TEST(FftMeasuring, AProcessAfterOneThatFinishedMeasuringMeasuresNothingAndWritesNothing)
{
    struct Case
    {
        const char* name;
        double limitSeconds;
        // What the second process's own-length plans are, and the settled-plans files' texts.
        const char* ownPlans;
        std::string settledFloats, settledDoubles;
    };
    const Case cases[] = {
        {"measured within the bound", 2.0, " measured: ", "", ""},
        {"every measurement cut short by the bound", 1e-9,
         " estimated: ", "complex 32\nreal-forward 32\nreal-inverse 32\n", "complex 128\nreal-inverse 64\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const quandrel::test::ScratchCacheFolder cache("processes");
        const int first = inNewProcess(
            [&]
            {
                accel::setFftMeasuringTimeLimit(c.limitSeconds);
                const auto release = makeEngineLikeSetUps();
                if (!accel::hasEstimatedFftPlans())
                    return std::fprintf(stderr, "an empty cache gave measured plans\n"), 10;
                if (const int measured = accel::measureEstimatedFftPlans(); measured != 3)
                    return std::fprintf(stderr, "%d lengths measured, not 3\n", measured), 11;
                for (const auto& r : release)
                    r();
                return accel::hasEstimatedFftPlans() ? 12 : 0;
            });
        ASSERT_EQ(first, 0);
        const auto before = cache.files();
        const auto settled = [&](bool doublePrecision) -> std::string
        {
            const auto file = before.find(accel::fftSettledPlansFile(doublePrecision));
            return file == before.end() ? "" : file->second;
        };
        EXPECT_EQ(settled(false), c.settledFloats);
        EXPECT_EQ(settled(true), c.settledDoubles);
        for (const bool doublePrecision : {false, true})
            EXPECT_EQ(before.count(accel::fftWisdomFile(doublePrecision)), 1u);

        const int second = inNewProcess(
            [&]
            {
                accel::setFftMeasuringTimeLimit(c.limitSeconds);
                const auto release = makeEngineLikeSetUps();
                if (accel::hasEstimatedFftPlans())
                    return std::fprintf(stderr, "lengths were noted for measuring again\n"), 20;
                // The own lengths' plans: float 32 (3), double 64 inverse and 128 complex.
                if (const int own = planLinesWith(std::string("32") + c.ownPlans) +
                                    planLinesWith(std::string("64") + c.ownPlans) +
                                    planLinesWith(std::string("128") + c.ownPlans);
                    own != 5)
                    return std::fprintf(stderr, "%d own-length plans%s\n%s", own, c.ownPlans,
                                        accel::describeFftPlans().c_str()),
                           21;
                if (accel::measureEstimatedFftPlans() != 0)
                    return 22;
                for (const auto& r : release)
                    r();
                return 0;
            });
        EXPECT_EQ(second, 0);
        EXPECT_EQ(cache.files(), before) << "the second process changed the cache";
    }
}

// Another process saves its measured plans while this one measures (its file appears between this
// process's reading of the cache and its saving): this process's save keeps them.
TEST(FftMeasuring, WhatAnotherProcessSavedWhileThisOneMeasuredIsKept)
{
    const quandrel::test::ScratchCacheFolder cache("meanwhile");
    const std::string file = accel::fftWisdomFile(false);
    const int other = inNewProcess(
        [&]
        {
            auto* setup = accel::createFftSetup<float>(8, accel::FftUse::all);
            const int measured = accel::measureEstimatedFftPlans();
            accel::destroyFftSetup(setup);
            return measured == 1 ? 0 : 50;
        });
    ASSERT_EQ(other, 0);
    std::string othersPlans;
    ASSERT_TRUE(accel::readWisdomText(file, othersPlans));
    fs::remove(file);

    bool saved = false;
    accel::setFftMeasuringHook(
        [&](const accel::FftMeasuringStep&)
        {
            if (!saved)
                saved = accel::writeWisdomTextAtomically(file, othersPlans);
        });
    auto* setup = accel::createFftSetup<float>(5, accel::FftUse::all);
    EXPECT_EQ(accel::measureEstimatedFftPlans(), 1);
    accel::setFftMeasuringHook({});
    accel::destroyFftSetup(setup);
    ASSERT_TRUE(saved);
    std::string text;
    ASSERT_TRUE(accel::readWisdomText(file, text));
    EXPECT_TRUE(quandrel::test::measuredInWisdom(text, 256)) << "the other process's plans are gone:\n"
                                                             << text;
    EXPECT_TRUE(quandrel::test::measuredInWisdom(text, 32)) << "this process's plans are missing:\n" << text;
}

// A cache written before measurements cut short were told apart holds FFTW's record of one ("TIMEOUT"),
// under which FFTW refuses every later measurement of that transform at once: a process measured it
// again in every session and rewrote the file with another plan each time. The measurement takes the
// record out, measures the transform and keeps it; the process after measures nothing.
TEST(FftMeasuring, ACacheWithRecordsOfMeasurementsCutShortIsMeasuredOnceAndHeals)
{
    const quandrel::test::ScratchCacheFolder cache("timeout-records");
    using F = accel::planning::Fftw<float>;
    const int poisoned = inNewProcess(
        [&]
        {
            // The three transforms of a float set-up of 32 points, on its scratch block's layout, each
            // measured under a bound nothing finishes within; FFTW's records then say that each was cut
            // short by the 2 s bound the plug-in measures under, as a loaded machine left them. (FFTW
            // writes the bound as an impatience, round(log(one year / bound) / log(1.05)): #x154 for
            // 2 s; a record of a shorter bound would not stop a measurement under a longer one.)
            const size_t n = 32;
            float* scratch = F::alloc(accel::planning::realRegionOffset(n) + n);
            float* complexOut = scratch + accel::planning::complexOutOffset(n);
            float* real = scratch + accel::planning::realRegionOffset(n);
            F::limitPlanningTime(1e-9);
            for (const auto plan :
                 {F::c2c(int(n), scratch, complexOut, FFTW_FORWARD, FFTW_MEASURE),
                  F::r2c(int(n), real, scratch, FFTW_MEASURE), F::c2r(int(n), scratch, real, FFTW_MEASURE)})
                F::destroy(plan);
            std::string text = accel::planning::exportedWisdom<float>();
            F::release(scratch);
            int records = 0;
            for (size_t at = 0; (at = text.find("(TIMEOUT 0 ", at)) != std::string::npos; ++records)
            {
                // "(TIMEOUT 0 #x<l> #x<u> #x<impatience> ...": the fifth field.
                size_t field = at;
                for (int i = 0; i < 4; ++i)
                    field = text.find(' ', field) + 1;
                const size_t end = text.find(' ', field);
                text.replace(field, end - field, "#x154");
                at = end;
            }
            if (records != 3)
                return std::fprintf(stderr, "FFTW recorded %d measurements cut short:\n%s", records,
                                    text.c_str()),
                       30;
            return accel::writeWisdomTextAtomically(accel::fftWisdomFile(false), text) ? 0 : 31;
        });
    ASSERT_EQ(poisoned, 0);

    const auto measureOnce = [&](int expectedLengths)
    {
        return inNewProcess(
            [&]
            {
                auto* setup = accel::createFftSetup<float>(5, accel::FftUse::all);
                const int measured = accel::measureEstimatedFftPlans();
                accel::destroyFftSetup(setup);
                return measured == expectedLengths
                           ? 0
                           : (std::fprintf(stderr, "%d lengths measured\n", measured), 40);
            });
    };
    EXPECT_EQ(measureOnce(1), 0) << "the length is measured once";
    const auto healed = cache.files();
    std::string text;
    ASSERT_TRUE(accel::readWisdomText(accel::fftWisdomFile(false), text));
    EXPECT_EQ(text.find("TIMEOUT"), std::string::npos) << text;
    EXPECT_EQ(healed.count(accel::fftSettledPlansFile(false)), 0u) << "nothing was settled";
    EXPECT_EQ(measureOnce(0), 0) << "and never again";
    EXPECT_EQ(cache.files(), healed);
}

// The records of measurements cut short are taken out of FFTW's text line by line; what is left is
// FFTW's text with every other record, which FFTW reads back.
TEST(FftMeasuring, RecordsOfMeasurementsCutShortAreTakenOutAndTheRestReadsBack)
{
    const std::string wisdom = "(fftw-3.3.10 fftwf_wisdom #x1 #x2 #x3 #x4\n"
                               "  (fftwf_codelet_r2cf_32 2 #x10bdd #x10bdd #x0 #x1 #x2 #x3 #x4)\n"
                               "  (TIMEOUT 0 #x40 #x10bdd #x154 #x5 #x6 #x7 #x8)\n"
                               "\t(TIMEOUT 0 #x40 #x10bdd #x154 #x9 #xa #xb #xc)\n"
                               "  (fftwf_dft_r2hc_register 0 #x10bdd #x10bdd #x0 #xd #xe #xf #x10)\n"
                               ")\n";
    EXPECT_EQ(accel::planning::withoutTimeoutRecords(wisdom),
              "(fftw-3.3.10 fftwf_wisdom #x1 #x2 #x3 #x4\n"
              "  (fftwf_codelet_r2cf_32 2 #x10bdd #x10bdd #x0 #x1 #x2 #x3 #x4)\n"
              "  (fftwf_dft_r2hc_register 0 #x10bdd #x10bdd #x0 #xd #xe #xf #x10)\n"
              ")\n");
    EXPECT_EQ(accel::planning::withoutTimeoutRecords(""), "");

    // FFTW's own text with such a record.
    fftwf_forget_wisdom();
    fftwf_set_timelimit(1e-9);
    float* data = fftwf_alloc_real(128);
    fftwf_destroy_plan(fftwf_plan_dft_r2c_1d(64, data, reinterpret_cast<fftwf_complex*>(data), FFTW_MEASURE));
    fftwf_free(data);
    char* exported = fftwf_export_wisdom_to_string();
    ASSERT_NE(exported, nullptr);
    const std::string recorded = exported;
    fftw_free(exported);
    ASSERT_NE(recorded.find("(TIMEOUT "), std::string::npos) << recorded;
    const std::string kept = accel::planning::withoutTimeoutRecords(recorded);
    EXPECT_EQ(kept.find("TIMEOUT"), std::string::npos);
    fftwf_forget_wisdom();
    EXPECT_NE(fftwf_import_wisdom_from_string(kept.c_str()), 0) << kept;
    fftwf_forget_wisdom();
    fftwf_set_timelimit(-1.0);
}

// The settled-plans file names one transform per line; a line that is not "<kind> <power of two>"
// (a damaged or foreign file) is skipped, and what is written reads back the same.
TEST(FftMeasuring, TheSettledPlansFileKeepsItsOwnLinesAndSkipsTheRest)
{
    using Shapes = std::set<accel::planning::PlanShape>;
    struct Case
    {
        const char* text;
        Shapes shapes;
    };
    const Case cases[] = {
        {"complex 1024\nreal-forward 2\nreal-inverse 16384\n",
         {{PlanKind::complexForward, 1024}, {PlanKind::realForward, 2}, {PlanKind::realInverse, 16384}}},
        {"complex 64", {{PlanKind::complexForward, 64}}},
        {"", {}},
        {"complex\ncomplex 1000\ncomplex 0\ncomplex -64\nreal-forward 64 extra\nfourier 64\n"
         "complex 2147483648\ncomplex 64x\n\xff\xfe 32\n",
         {}},
        {"junk\nreal-inverse 8\n\n  complex   4  \n",
         {{PlanKind::realInverse, 8}, {PlanKind::complexForward, 4}}},
    };
    for (const auto& c : cases)
    {
        const auto shapes = accel::planning::parseSettledPlans(c.text);
        EXPECT_EQ(shapes, c.shapes) << c.text;
        EXPECT_EQ(accel::planning::parseSettledPlans(accel::planning::formatSettledPlans(shapes)), shapes)
            << c.text;
    }
    EXPECT_EQ(
        accel::planning::formatSettledPlans({{PlanKind::realInverse, 64}, {PlanKind::complexForward, 128}}),
        "complex 128\nreal-inverse 64\n");
}

// Releasing a set-up never waits for the planner, which a measurement may hold for seconds: its plans
// wait for the next user of the planner, who destroys them.
TEST(FftMeasuring, ReleasingASetUpWhileThePlannerIsHeldReturnsAndItsPlansGoLater)
{
    const quandrel::test::ScratchCacheFolder cache("release");
    auto* setup = accel::createFftSetup<float>(6, accel::FftUse::all);
    ASSERT_NE(setup, nullptr);
    ASSERT_NE(accel::describeFftPlans(), "");

    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, released = false;
    std::thread holder(
        [&]
        {
            const auto planner = accel::lockFftPlanner();
            std::unique_lock<std::mutex> lock(mutex);
            held = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    // With the planner held until the release below, a release that waited for it would never return.
    accel::destroyFftSetup(setup);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    changed.notify_all();
    holder.join();
    EXPECT_EQ(accel::describeFftPlans(), "") << "the plans went with the next use of the planner";
}
