/*
 * Writes a benchmark process's FFT plans and wisdom to files, each output switched on by its own
 * environment variable; with neither set, no file is opened here.
 */
#include "engine/ZYLEnginePlanRecord.h"

#include "platform/accelerate/FftPlanCache.h"
#include "platform/accelerate/FftMeasuring.h"
#include "platform/accelerate/FftPlanningRule.h"

#include <fftw3.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif

#include <cstdlib>
#include <fstream>

void recordEnginePlans(const std::string& row)
{
#ifdef CALLGRIND_DUMP_STATS_AT
    static std::string previous = "before the first row";
    CALLGRIND_DUMP_STATS_AT(previous.c_str());
    // Replaced only after the dump, which must carry the earlier row's name: for rows A then B,
    // the second call dumps under A.
    previous = row;
#endif
    if (const char* dump = std::getenv("QUANDREL_BENCH_PLAN_DUMP"))
    {
        std::ofstream file(dump, std::ios::app);
        file << "# " << row << (accel::hasPendingFftPlans() ? ", estimated plans waiting" : "") << "\n"
             << accel::describeFftPlans();
    }
    keepProcessWisdom();
}

void keepProcessWisdom()
{
    if (std::getenv("QUANDREL_BENCH_SAVE_WISDOM") == nullptr)
        return;
    // A null export skips the write, leaving that precision's file as it was; false picks the
    // float file, true the double one.
    if (char* text = fftwf_export_wisdom_to_string())
    {
        accel::writePlanCacheFile(accel::fftWisdomFile(false), text);
        fftw_free(text);
    }
    if (char* text = fftw_export_wisdom_to_string())
    {
        accel::writePlanCacheFile(accel::fftWisdomFile(true), text);
        fftw_free(text);
    }
}
