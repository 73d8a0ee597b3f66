// The built LV2 and VST3 bundles closed and unloaded twice, and the host ended with exit() in a third
// round, while the plug-in measures its FFT plans on a thread that outlives its instances: a host
// program of the tests' own (exit/PlanMeasuringHost.cpp) does so on an empty cache folder, with freed
// memory overwritten. A module the framework unloaded must stay mapped while its thread measures; the
// program must end by its own exit(), and every cache file it leaves must be whole.
// (Three rounds leave most of the measurement undone, so that exit() comes while it runs: the rounds'
// measuring adds up across them, and a run that found nothing left would end without a thread at work.)
#include "platform/accelerate/FftPlanning.h"
#include "platform/accelerate/FftPlanCache.h"
#include "support/HostProgram.h"
#include "support/ScratchCacheFolder.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

TEST(PlanMeasuringAtClose, UnloadingAndExitWhileMeasuringCrashNothingAndLeaveWholeCacheFiles)
{
    namespace fs = std::filesystem;
    const quandrel::test::ScratchCacheFolder scratch("measuring-at-close");
    const fs::path& cache = scratch.folder();
    const auto outcome = quandrel::test::runHostProgram(
        "quandrel_plan_measuring_host", {"2"},
        {"XDG_CACHE_HOME=" + cache.string(), "MALLOC_PERTURB_=165", "GLIBC_TUNABLES=glibc.malloc.tcache_count=0"},
        std::chrono::seconds(300));
    ASSERT_TRUE(outcome.ended) << outcome.errors;
    EXPECT_TRUE(outcome.clean()) << outcome.how() << "\n" << outcome.errors;
    std::printf("%s", outcome.errors.c_str());

    int wisdomFiles = 0;
    ASSERT_TRUE(fs::is_directory(cache / "Vantrelle")) << "nothing was saved";
    for (const auto& entry : fs::directory_iterator(cache / "Vantrelle"))
    {
        const auto name = entry.path().filename().string();
        std::string text;
        if (name.ends_with(".wisdom"))
        {
            ASSERT_TRUE(accel::readPlanCacheFile(entry.path().string(), text)) << name;
            ++wisdomFiles;
            const bool doubles = name.ends_with("_double.wisdom");
            (doubles ? fftw_forget_wisdom : fftwf_forget_wisdom)();
            EXPECT_NE(doubles ? fftw_import_wisdom_from_string(text.c_str())
                              : fftwf_import_wisdom_from_string(text.c_str()),
                      0)
                << name << " is not whole:\n"
                << text;
            (doubles ? fftw_forget_wisdom : fftwf_forget_wisdom)();
        }
        else if (name.ends_with(".settled"))
        {
            ASSERT_TRUE(accel::readPlanCacheFile(entry.path().string(), text)) << name;
            EXPECT_EQ(accel::planning::formatUnmeasurablePlans(accel::planning::parseUnmeasurablePlans(text)), text)
                << name << " is not whole";
        }
    }
    EXPECT_GT(wisdomFiles, 0);
}
