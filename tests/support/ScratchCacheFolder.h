// A cache folder of a test's own: a new empty folder named in XDG_CACHE_HOME while the object lives,
// so that the FFT plan cache a test's engines read and write starts empty and is nobody else's, and
// this process's planning starts as a new process's would, whatever tests ran before it in the
// process.
#pragma once

#include "platform/accelerate/FftMeasuring.h"
#include "platform/accelerate/FftPlanningRule.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

namespace quandrel::test
{

class ScratchCacheFolder
{
  public:
    /** name tells the folders of different tests apart; the process id those of runs side by side. */
    explicit ScratchCacheFolder(const std::string& name)
        : mFolder(std::filesystem::temp_directory_path() /
                  ("quandrel-cache-" + name + "-" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder);
        if (const char* old = std::getenv("XDG_CACHE_HOME"))
            mOld = old;
        ::setenv("XDG_CACHE_HOME", mFolder.c_str(), 1);
        accel::restartFftPlanningForTests();
    }
    /** Waits for this copy's measuring thread to end (the test has closed its engine hosts), which
        may still save into the folder, before the folder goes. */
    ~ScratchCacheFolder()
    {
        const Deadline deadline(generousWait(std::chrono::seconds(60)));
        while (accel::fftMeasuringThreadRuns() && !deadline.passed())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_FALSE(accel::fftMeasuringThreadRuns()) << "the measuring thread outlived the test's engine hosts";
        if (mOld.empty())
            ::unsetenv("XDG_CACHE_HOME");
        else
            ::setenv("XDG_CACHE_HOME", mOld.c_str(), 1);
        accel::restartFftPlanningForTests();
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    ScratchCacheFolder(const ScratchCacheFolder&) = delete;
    ScratchCacheFolder& operator=(const ScratchCacheFolder&) = delete;

    const std::filesystem::path& folder() const noexcept { return mFolder; }

    /** Every file below the folder with what it holds. */
    std::map<std::string, std::string> files() const
    {
        std::map<std::string, std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(mFolder))
            if (entry.is_regular_file())
            {
                std::ifstream in(entry.path(), std::ios::binary);
                found[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
            }
        return found;
    }

  private:
    std::filesystem::path mFolder;
    std::string mOld;
};

} // namespace quandrel::test
