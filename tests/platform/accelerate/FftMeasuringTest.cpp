// Measuring pending FFT plans into the cache, across processes: a process after one that finished
// measuring measures nothing and writes nothing, also when the planning bound cut the measurements
// short; a cache holding FFTW's records of measurements cut short heals; the unmeasurable-plans file;
// and set-ups released while another thread holds the planner.
#include "platform/accelerate/FftPlannerLock.h"
#include "platform/accelerate/FftPlanning.h"
#include "platform/accelerate/FftSetup.h"
#include "platform/accelerate/FftPlanCache.h"
#include "platform/accelerate/FftMeasuring.h"
#include "platform/accelerate/FftPlanningRule.h"
#include "support/FftWisdomLookup.h"
#include "support/ScratchCacheFolder.h"
#include "support/Waiting.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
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

/** In a new process, makes the float set-up of 2^log2n points and measures what is pending: 0 when
    that measured `expectedLengths` lengths, else a status the child explains on the error output. */
int measureFloatLengthInNewProcess(unsigned log2n, int expectedLengths)
{
    return inNewProcess(
        [&]
        {
            auto* setup = accel::createFftSetup<float>(log2n, accel::FftUse::all);
            const int measured = accel::measurePendingFftPlans();
            accel::destroyFftSetup(setup);
            return measured == expectedLengths
                       ? 0
                       : (std::fprintf(stderr, "%d lengths measured\n", measured), 40);
        });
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
// the second finds them all (measured, or unmeasurable where the planning bound cut every try short,
// as on a machine loaded far beyond its processors, while the machine is as busy as then) and measures
// nothing, and both cache files stay as they were to the byte.
TEST(FftMeasuring, AProcessAfterOneThatFinishedMeasuringMeasuresNothingAndWritesNothing)
{
    struct Case
    {
        const char* name;
        double limitSeconds;
        // What the second process's own-length plans are, and the unmeasurable-plans files' texts.
        const char* ownPlans;
        std::string unmeasurableFloats, unmeasurableDoubles;
    };
    const Case cases[] = {
        {"measured within the bound", 2.0, " measured: ", "", ""},
        {"every measurement cut short by the bound", 1e-9,
         " estimated: ", "complex 32 1 3.00\nreal-forward 32 1 3.00\nreal-inverse 32 1 3.00\n",
         "complex 128 1 3.00\nreal-inverse 64 1 3.00\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const quandrel::test::ScratchCacheFolder cache("processes");
        const int first = inNewProcess(
            [&]
            {
                accel::setFftMeasuringTimeLimit(c.limitSeconds);
                accel::setFftMachineLoadForTests(3.0);
                const auto release = makeEngineLikeSetUps();
                if (!accel::hasPendingFftPlans())
                    return std::fprintf(stderr, "an empty cache gave measured plans\n"), 10;
                if (const int measured = accel::measurePendingFftPlans(); measured != 3)
                    return std::fprintf(stderr, "%d lengths measured, not 3\n", measured), 11;
                for (const auto& r : release)
                    r();
                return accel::hasPendingFftPlans() ? 12 : 0;
            });
        ASSERT_EQ(first, 0);
        const auto before = cache.files();
        const auto unmeasurable = [&](bool doublePrecision) -> std::string
        {
            const auto file = before.find(accel::fftUnmeasurablePlansFile(doublePrecision));
            return file == before.end() ? "" : file->second;
        };
        EXPECT_EQ(unmeasurable(false), c.unmeasurableFloats);
        EXPECT_EQ(unmeasurable(true), c.unmeasurableDoubles);
        for (const bool doublePrecision : {false, true})
            EXPECT_EQ(before.count(accel::fftWisdomFile(doublePrecision)), 1u);

        const int second = inNewProcess(
            [&]
            {
                accel::setFftMeasuringTimeLimit(c.limitSeconds);
                accel::setFftMachineLoadForTests(3.0);
                const auto release = makeEngineLikeSetUps();
                if (accel::hasPendingFftPlans())
                    return std::fprintf(stderr, "lengths were noted for measuring again\n"), 20;
                // The own lengths' plans: float 32 (3), double 64 inverse and 128 complex.
                if (const int own = planLinesWith(std::string("32") + c.ownPlans) +
                                    planLinesWith(std::string("64") + c.ownPlans) +
                                    planLinesWith(std::string("128") + c.ownPlans);
                    own != 5)
                    return std::fprintf(stderr, "%d own-length plans%s\n%s", own, c.ownPlans,
                                        accel::describeFftPlans().c_str()),
                           21;
                if (accel::measurePendingFftPlans() != 0)
                    return 22;
                for (const auto& r : release)
                    r();
                return 0;
            });
        EXPECT_EQ(second, 0);
        EXPECT_EQ(cache.files(), before) << "the second process changed the cache";
    }
}

// A cache first made on a busy machine, where no try of a transform finished within the planning
// bound: later processes try it again only on a machine at most half as busy as when it last failed,
// three tries in all, and a machine that is not writes nothing. Each row is a process after the row
// before on one cache, at a load per processor and a planning bound (1e-9 s: every try is cut short),
// with whether its set-up's transforms were pending and the unmeasurable list it leaves.
TEST(FftMeasuring, AnUnmeasurablePlanIsTriedAgainOnALessBusyMachineAFewTimes)
{
    struct Row
    {
        double load, limitSeconds;
        bool pending;
        // The list after the process: its three transforms with these tries and load (0: none).
        int tries;
        const char* listedLoad;
    };
    const auto listAt = [](const char* load, int tries)
    {
        std::string text;
        for (const char* kind : {"complex", "real-forward", "real-inverse"})
            text += std::string(kind) + " 32 " + std::to_string(tries) + " " + load + "\n";
        return text;
    };
    const struct
    {
        const char* name;
        std::vector<Row> rows;
    } cases[] = {
        {"still busy, then tried as less busy three times in all",
         {{12.0, 1e-9, true, 1, "12.00"},
          {12.0, 2.0, false, 1, "12.00"},
          {6.5, 2.0, false, 1, "12.00"},
          {6.0, 1e-9, true, 2, "6.00"},
          {3.0, 1e-9, true, 3, "3.00"},
          {0.1, 2.0, false, 3, "3.00"}}},
        {"measured once the machine is quiet",
         {{12.0, 1e-9, true, 1, "12.00"}, {0.5, 2.0, true, 0, ""}, {0.5, 2.0, false, 0, ""}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const quandrel::test::ScratchCacheFolder cache("unmeasurable");
        for (size_t r = 0; r < c.rows.size(); ++r)
        {
            const auto& row = c.rows[r];
            SCOPED_TRACE("row " + std::to_string(r));
            const auto before = cache.files();
            const int status = inNewProcess(
                [&]
                {
                    accel::setFftMeasuringTimeLimit(row.limitSeconds);
                    accel::setFftMachineLoadForTests(row.load);
                    auto* setup = accel::createFftSetup<float>(5, accel::FftUse::all);
                    if (accel::hasPendingFftPlans() != row.pending)
                        return std::fprintf(stderr, "pending: %d\n", int(accel::hasPendingFftPlans())), 60;
                    const int measured = accel::measurePendingFftPlans();
                    accel::destroyFftSetup(setup);
                    return measured == (row.pending ? 1 : 0) ? 0 : 61;
                });
            ASSERT_EQ(status, 0);
            const auto after = cache.files();
            if (!row.pending)
            {
                EXPECT_EQ(after, before) << "a process with nothing to measure changed the cache";
            }
            const std::string expected = row.tries == 0 ? std::string() : listAt(row.listedLoad, row.tries);
            const auto listed = after.find(accel::fftUnmeasurablePlansFile(false));
            EXPECT_EQ(listed == after.end() ? std::string() : listed->second, expected);
            EXPECT_EQ(listed != after.end(), row.tries != 0) << "an empty list keeps its file";
        }
        std::string wisdom;
        ASSERT_TRUE(accel::readPlanCacheFile(accel::fftWisdomFile(false), wisdom));
        EXPECT_EQ(quandrel::test::measuredInWisdom(wisdom, 32), c.rows.back().tries == 0);
    }
}

// Another process saves its measured plans while this one measures (its file appears between this
// process's reading of the cache and its saving): this process's save keeps them.
TEST(FftMeasuring, WhatAnotherProcessSavedWhileThisOneMeasuredIsKept)
{
    const quandrel::test::ScratchCacheFolder cache("meanwhile");
    const std::string file = accel::fftWisdomFile(false);
    ASSERT_EQ(measureFloatLengthInNewProcess(8, 1), 0);
    std::string othersPlans;
    ASSERT_TRUE(accel::readPlanCacheFile(file, othersPlans));
    fs::remove(file);

    bool saved = false;
    accel::setFftMeasuringHook(
        [&](const accel::FftMeasuringStep&)
        {
            if (!saved)
                saved = accel::writePlanCacheFile(file, othersPlans);
        });
    auto* setup = accel::createFftSetup<float>(5, accel::FftUse::all);
    EXPECT_EQ(accel::measurePendingFftPlans(), 1);
    accel::setFftMeasuringHook({});
    accel::destroyFftSetup(setup);
    ASSERT_TRUE(saved);
    std::string text;
    ASSERT_TRUE(accel::readPlanCacheFile(file, text));
    EXPECT_TRUE(quandrel::test::measuredInWisdom(text, 256)) << "the other process's plans are gone:\n"
                                                             << text;
    EXPECT_TRUE(quandrel::test::measuredInWisdom(text, 32)) << "this process's plans are missing:\n" << text;
}

// A transform the unmeasurable-plans list holds while the wisdom saved holds its measured plan leaves
// the list at the next save, whatever that save measured: when another process (or the other copy in
// this one) saves the transform measured while this one's tries are all cut short, this one's save does
// not list it; and a list that already holds such a transform (left by a version that kept it) loses
// it at a later process's save of another length. The list keeps what the wisdom does not hold.
TEST(FftMeasuring, ASaveDropsEveryListedTransformTheWisdomItWritesHoldsMeasured)
{
    const std::string notHeld = "complex 16384 1 9.00\n";
    const struct
    {
        const char* name;
        bool savedMeanwhile;
        std::string listed;
        unsigned log2n;
        double limitSeconds;
    } cases[] = {
        {"listed by a save whose tries were cut short while another saved it measured", true, notHeld, 5, 1e-9},
        {"listed before, by a later save of another length", false,
         "complex 32 2 3.00\nreal-forward 32 1 3.00\nreal-inverse 32 3 unknown\n" + notHeld, 6, 2.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const quandrel::test::ScratchCacheFolder cache("listed-and-measured");
        const std::string file = accel::fftWisdomFile(false), listFile = accel::fftUnmeasurablePlansFile(false);
        ASSERT_EQ(measureFloatLengthInNewProcess(5, 1), 0);
        std::string othersPlans;
        ASSERT_TRUE(accel::readPlanCacheFile(file, othersPlans));
        ASSERT_TRUE(quandrel::test::measuredInWisdom(othersPlans, 32));
        if (c.savedMeanwhile)
            fs::remove(file);
        ASSERT_TRUE(accel::writePlanCacheFile(listFile, c.listed));

        bool saved = !c.savedMeanwhile;
        accel::setFftMeasuringHook(
            [&](const accel::FftMeasuringStep&)
            {
                if (!saved)
                    saved = accel::writePlanCacheFile(file, othersPlans);
            });
        accel::setFftMeasuringTimeLimit(c.limitSeconds);
        accel::setFftMachineLoadForTests(3.0);
        auto* setup = accel::createFftSetup<float>(c.log2n, accel::FftUse::all);
        EXPECT_EQ(accel::measurePendingFftPlans(), 1);
        accel::setFftMeasuringHook({});
        accel::setFftMeasuringTimeLimit(2.0);
        accel::setFftMachineLoadForTests(-1.0);
        accel::destroyFftSetup(setup);
        ASSERT_TRUE(saved);

        std::string text, listed;
        ASSERT_TRUE(accel::readPlanCacheFile(file, text));
        EXPECT_TRUE(quandrel::test::measuredInWisdom(text, 32)) << text;
        ASSERT_TRUE(accel::readPlanCacheFile(listFile, listed));
        EXPECT_EQ(listed, notHeld);
    }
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
            return accel::writePlanCacheFile(accel::fftWisdomFile(false), text) ? 0 : 31;
        });
    ASSERT_EQ(poisoned, 0);

    EXPECT_EQ(measureFloatLengthInNewProcess(5, 1), 0) << "the length is measured once";
    const auto healed = cache.files();
    std::string text;
    ASSERT_TRUE(accel::readPlanCacheFile(accel::fftWisdomFile(false), text));
    EXPECT_EQ(text.find("TIMEOUT"), std::string::npos) << text;
    EXPECT_EQ(healed.count(accel::fftUnmeasurablePlansFile(false)), 0u) << "nothing was found unmeasurable";
    EXPECT_EQ(measureFloatLengthInNewProcess(5, 0), 0) << "and never again";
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

// The unmeasurable-plans file names one transform per line with how many processes tried it and the
// machine's load per processor when the last did; a line of an earlier file (kind and points alone) is
// one try at an unknown load, and a line that is neither (a damaged or foreign file), or that gives a
// load beyond any machine's, is skipped. What is written reads back the same, and every figure is
// written whole.
TEST(FftMeasuring, TheUnmeasurablePlansFileKeepsItsOwnLinesAndSkipsTheRest)
{
    using accel::planning::UnmeasurablePlan;
    using Plans = accel::planning::UnmeasurablePlans;
    const double unknown = std::nan("");
    struct Case
    {
        const char* text;
        Plans plans;
    };
    const Case cases[] = {
        {"complex 1024 1 12.50\nreal-forward 2 2 0.25\nreal-inverse 16384 3 unknown\n",
         {{{PlanKind::complexForward, 1024}, {1, 12.5}},
          {{PlanKind::realForward, 2}, {2, 0.25}},
          {{PlanKind::realInverse, 16384}, {3, unknown}}}},
        {"complex 64\nreal-inverse 8192\n",
         {{{PlanKind::complexForward, 64}, {1, unknown}}, {{PlanKind::realInverse, 8192}, {1, unknown}}}},
        {"complex 64 2 1.5", {{{PlanKind::complexForward, 64}, {2, 1.5}}}},
        {"", {}},
        {"complex\ncomplex 1000\ncomplex 0\ncomplex -64\nreal-forward 64 extra\nfourier 64\n"
         "complex 2147483648\ncomplex 64x\n\xff\xfe 32\ncomplex 64 1\ncomplex 64 0 1.0\n"
         "complex 64 1 -2\ncomplex 64 1 nan\ncomplex 64 1 inf\ncomplex 64 1 1.0 more\ncomplex 64 x 1.0\n",
         {}},
        {"junk\nreal-inverse 8\n\n  complex   4  1   2.00  \n",
         {{{PlanKind::realInverse, 8}, {1, unknown}}, {{PlanKind::complexForward, 4}, {1, 2.0}}}},
        // A load beyond any machine's (above a million per processor) is a damaged line.
        {"complex 64 1 1e308\nreal-forward 64 1 1000000.01\ncomplex 128 1 2e6\nreal-inverse 64 2 1000000.00\n",
         {{{PlanKind::realInverse, 64}, {2, 1e6}}}},
    };
    for (const auto& c : cases)
    {
        const auto plans = accel::planning::parseUnmeasurablePlans(c.text);
        EXPECT_EQ(plans, c.plans) << c.text;
        EXPECT_EQ(accel::planning::parseUnmeasurablePlans(accel::planning::formatUnmeasurablePlans(plans)), plans)
            << c.text;
    }
    EXPECT_EQ(accel::planning::formatUnmeasurablePlans(
                  {{{PlanKind::realInverse, 64}, {2, 11.754}}, {{PlanKind::complexForward, 128}, {1, unknown}}}),
              "complex 128 1 unknown\nreal-inverse 64 2 11.75\n");

    // The writer never cuts a figure short: whatever the load, the line holds that number.
    for (const double load : {1e308, 1.5e20, 1e6, 12.5})
    {
        const auto text = accel::planning::formatUnmeasurablePlans({{{PlanKind::complexForward, 64}, {1, load}}});
        ASSERT_EQ(text.rfind("complex 64 1 ", 0), 0u) << text;
        ASSERT_EQ(text.back(), '\n');
        EXPECT_EQ(std::strtod(text.substr(13, text.size() - 14).c_str(), nullptr), load) << text;
    }
}

// A transform that could not be measured is tried again by a later process only while it has had
// fewer than three tries, and only on a machine at most half as busy as when it last failed; where
// that load is not known (a file of an earlier version), once more at any load.
TEST(FftMeasuring, WhetherAnUnmeasurablePlanIsWorthAnotherTryAndWhichRecordTwoListsKeep)
{
    const double unknown = std::nan("");
    const struct
    {
        int tries;
        double loadThen, loadNow;
        bool again;
    } cases[] = {
        {1, 12.0, 0.5, true},  {1, 12.0, 6.0, true},  {1, 12.0, 6.1, false}, {1, 12.0, 12.0, false},
        {2, 12.0, 0.5, true},  {3, 12.0, 0.5, false}, {5, 12.0, 0.0, false}, {1, unknown, 40.0, true},
        {3, unknown, 0.0, false}, {1, 0.0, 0.0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(accel::planning::worthMeasuringAgain({c.tries, c.loadThen}, c.loadNow), c.again)
            << c.tries << " tries, load " << c.loadThen << " then, " << c.loadNow << " now";

    // Two processes' lists: of a transform in both, the record of more tries counts.
    accel::planning::UnmeasurablePlans into{{{PlanKind::complexForward, 64}, {1, 9.0}},
                                            {{PlanKind::realForward, 64}, {3, 2.0}}};
    accel::planning::mergeUnmeasurablePlans(into, {{{PlanKind::complexForward, 64}, {2, 4.0}},
                                                   {{PlanKind::realForward, 64}, {1, 8.0}},
                                                   {{PlanKind::realInverse, 64}, {1, 7.0}}});
    EXPECT_EQ(into, (accel::planning::UnmeasurablePlans{{{PlanKind::complexForward, 64}, {2, 4.0}},
                                                        {{PlanKind::realForward, 64}, {3, 2.0}},
                                                        {{PlanKind::realInverse, 64}, {1, 7.0}}}));
}

// A set-up that needs a new plan while plans are measured waits for the planner call in progress and
// for no call after it: the measurement takes the planner lock for each call after anyone who waits
// for it. Here the measurement's side holds the lock until a set-up's side waits, lets it go and at
// once asks again: the set-up's side has it first. (A plain mutex hands it back to the thread that
// asks again at once, before the waiting one even runs.)
TEST(FftMeasuring, TheMeasurementTakesThePlannerAfterAnyoneWhoWaits)
{
    const auto bound = quandrel::test::generousWait(std::chrono::seconds(60));
    for (int round = 0; round < 20; ++round)
    {
        std::mutex mutex;
        std::vector<const char*> order;
        auto measuring = accel::lockFftPlannerAfterOthers();
        std::thread setUp(
            [&]
            {
                const auto planner = accel::lockFftPlanner();
                const std::lock_guard<std::mutex> lock(mutex);
                order.push_back("set-up");
            });
        ASSERT_TRUE(quandrel::test::waitFor([] { return accel::fftPlannerUsersAhead() == 1; }, bound));
        measuring.unlock();
        measuring = accel::lockFftPlannerAfterOthers();
        {
            const std::lock_guard<std::mutex> lock(mutex);
            order.push_back("measurement");
        }
        measuring.unlock();
        setUp.join();
        EXPECT_EQ(order, (std::vector<const char*>{"set-up", "measurement"})) << "round " << round;
    }
    EXPECT_EQ(accel::fftPlannerUsersAhead(), 0);
}

// An engine build opens a set-up scope around its set-ups: while it is open, the measurement starts
// no planner call, though nobody waits for the planner at that moment (between two set-ups), so that
// the build waits at most for the one call in progress when it began. Here the measurement's side asks
// while a scope is open: a set-up made in the scope has the planner first, and the measurement has it
// once the scope closes.
TEST(FftMeasuring, TheMeasurementWaitsForAnOpenSetUpScope)
{
    std::mutex mutex;
    std::vector<const char*> order;
    std::atomic<pid_t> measuringThread{0};
    std::optional<accel::FftSetUpScope> scope(std::in_place);
    std::thread measuring(
        [&]
        {
            measuringThread = ::gettid();
            const auto planner = accel::lockFftPlannerAfterOthers();
            const std::lock_guard<std::mutex> lock(mutex);
            order.push_back("measurement");
        });
    // The measuring side asked and sleeps (or, were the scope not respected, already has the lock).
    const auto asleepOrDone = [&]
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (!order.empty())
                return true;
        }
        std::string stat;
        std::getline(std::ifstream("/proc/self/task/" + std::to_string(measuringThread.load()) + "/stat"), stat);
        return measuringThread.load() != 0 && stat.size() > stat.rfind(')') + 2 && stat[stat.rfind(')') + 2] == 'S';
    };
    ASSERT_TRUE(quandrel::test::waitFor(asleepOrDone, quandrel::test::generousWait(std::chrono::seconds(60))));
    {
        const auto planner = accel::lockFftPlanner();
        const std::lock_guard<std::mutex> lock(mutex);
        order.push_back("set-up");
    }
    scope.reset();
    measuring.join();
    EXPECT_EQ(order, (std::vector<const char*>{"set-up", "measurement"}));
    EXPECT_EQ(accel::fftPlannerUsersAhead(), 0);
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
    // With the planner held until the release below, a release that waited for it would not return
    // until then: it runs on a thread of its own, so that such a fault fails the test instead of
    // hanging it.
    auto destroyed = std::async(std::launch::async, [setup] { accel::destroyFftSetup(setup); });
    EXPECT_EQ(destroyed.wait_for(quandrel::test::generousWait(std::chrono::seconds(60))), std::future_status::ready)
        << "releasing the set-up waited for the planner";
    {
        const std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    changed.notify_all();
    holder.join();
    destroyed.wait();
    EXPECT_EQ(accel::describeFftPlans(), "") << "the plans went with the next use of the planner";
}

// While a plan keeper lives, a transform whose last set-up was released is made again from the kept
// plan, with no planner lock: here another thread holds the planner. Once the keeper is gone, plans go
// with their last set-up again, and making the transform anew takes the planner.
TEST(FftMeasuring, AKeeperKeepsReleasedPlansForTheNextSetUpAndLetsThemGoAtItsEnd)
{
    const quandrel::test::ScratchCacheFolder cache("kept");
    constexpr unsigned log2n = 10;
    const auto makeAndRelease = []
    {
        auto* setup = accel::createFftSetup<double>(log2n, accel::FftUse::real);
        const bool made = setup != nullptr;
        accel::destroyFftSetup(setup);
        return made;
    };
    {
        const accel::FftPlanKeeper keeper;
        ASSERT_TRUE(makeAndRelease());
        auto planner = accel::lockFftPlanner();
        auto again = std::async(std::launch::async, makeAndRelease);
        const bool done = again.wait_for(quandrel::test::generousWait(std::chrono::seconds(60))) ==
                          std::future_status::ready;
        EXPECT_TRUE(done) << "a kept transform waited for the planner";
        planner.unlock();
        EXPECT_TRUE(again.get());
    }
    auto planner = accel::lockFftPlanner();
    auto anew = std::async(std::launch::async, makeAndRelease);
    EXPECT_EQ(anew.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the plans outlived the last keeper";
    planner.unlock();
    EXPECT_TRUE(anew.get());
}
