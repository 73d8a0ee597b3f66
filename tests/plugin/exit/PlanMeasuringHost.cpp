// A host that closes and unloads the plug-in, and in the end calls exit(), while the plug-in measures its
// FFT plans on a thread that outlives the instances. Run by PlanMeasuringAtCloseTest on an empty cache
// folder, so that there are plans to measure.
//
// Each round loads the built LV2 and VST3 bundles through the framework's hosting, runs audio through
// both until a measuring thread works (the plug-in asks for the measurement after 2 s of audio; in the
// first round also until a transform is saved in the cache, so that there are files to check),
// destroys the instances and makes the framework unload the modules while that thread is inside its
// measurement. A module the framework has unloaded must stay mapped: the thread goes on running its code
// until its next planner call. Then it loads both once more, runs audio until a measuring thread works,
// and calls exit() while it does.
//
// Exit status: 0 when every round ran and exit() came while a thread measured; 1 for a bad command line,
// 2 when a bundle did not load, 4 when no measuring thread worked (or saved) within a generous time, 5
// when a module was unmapped while its thread measured; a signal when something crashed.
#include "support/CrashReport.h"
#include "support/HostedFormats.h"

#include <dirent.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using quandrel::test::Kind;

enum Status
{
    done = 0,
    badCommandLine = 1,
    notLoaded = 2,
    noMeasuring = 4,
    unmapped = 5
};

/** Processor ticks so far of each thread of this process named as the plug-in names its measuring
    thread. */
std::map<std::string, long> measuringThreadTicks()
{
    std::map<std::string, long> ticks;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr)
        return ticks;
    while (const dirent* task = ::readdir(tasks))
    {
        const std::string id = task->d_name;
        if (id == "." || id == "..")
            continue;
        std::string name;
        std::getline(std::ifstream("/proc/self/task/" + id + "/comm"), name);
        if (name != "fft-plans")
            continue;
        // The fields after the name in parentheses: utime and stime are the 12th and 13th of those.
        std::string stat;
        std::getline(std::ifstream("/proc/self/task/" + id + "/stat"), stat);
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long used = 0;
        for (int i = 1; i <= 13 && fields >> field; ++i)
            if (i >= 12)
                used += std::atol(field.c_str());
        ticks[id] = used;
    }
    ::closedir(tasks);
    return ticks;
}

/** Whether the cache folder holds a wisdom file. */
bool savedInCache()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    DIR* folder = cache == nullptr ? nullptr : ::opendir((std::string(cache) + "/Vantrelle").c_str());
    if (folder == nullptr)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(folder))
        found = found || std::string(entry->d_name).ends_with(".wisdom");
    ::closedir(folder);
    return found;
}

/** Runs blocks of a sine through the instances, paced at real time once the measurement has been
    asked for, until a measuring thread takes processor time (with untilSaved, one that does so after a
    transform was saved in the cache); false when none does within a minute. */
bool runUntilMeasuring(const std::vector<juce::AudioPluginInstance*>& plugins, bool untilSaved)
{
    constexpr int blockFrames = 256;
    constexpr double rate = 48000.0;
    juce::AudioBuffer<float> buffer(2, blockFrames);
    juce::MidiBuffer midi;
    const auto start = std::chrono::steady_clock::now();
    std::map<std::string, long> before;
    for (long block = 0; std::chrono::steady_clock::now() - start < std::chrono::minutes(1); ++block)
    {
        for (auto* plugin : plugins)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockFrames; ++i)
                    buffer.setSample(channel, i, 0.25f * float(std::sin(0.13 * double(block * blockFrames + i))));
            plugin->processBlock(buffer, midi);
        }
        if (double(block * blockFrames) < 2.5 * rate)
            continue;
        const auto now = measuringThreadTicks();
        const bool saved = !untilSaved || savedInCache();
        for (const auto& [id, used] : now)
            if (saved && before.count(id) != 0 && used > before[id])
                return true;
        before = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

/** Whether a module of the bundle of that format is mapped into the process. */
bool mapped(const char* bundle)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(bundle) != std::string::npos)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc == 2 ? std::atoi(argv[1]) : 0;
    if (rounds < 1)
    {
        std::fprintf(stderr, "usage: %s ROUNDS\n", argv[0]);
        return badCommandLine;
    }
    quandrel::test::reportCrashes();

    // Stays initialised through exit, as in a host that never got to shut the framework down.
    new juce::ScopedJuceInitialiser_GUI();
    for (int round = 0; round <= rounds; ++round)
    {
        auto lv2 = quandrel::test::loadBundle(Kind::lv2);
        auto vst3 = quandrel::test::loadBundle(Kind::vst3);
        if (lv2.instance == nullptr || vst3.instance == nullptr)
        {
            std::fprintf(stderr, "a bundle did not load in round %d\n", round);
            return notLoaded;
        }
        for (auto* plugin : {lv2.instance.get(), vst3.instance.get()})
            quandrel::test::settle(*plugin);
        if (!runUntilMeasuring({lv2.instance.get(), vst3.instance.get()}, round == 0))
        {
            std::fprintf(stderr, "no measuring thread worked in round %d\n", round);
            return noMeasuring;
        }
        if (round == rounds)
        {
            // Ends while the plug-in measures, its instances still open, as a host that quits does.
            std::fflush(stderr);
            std::exit(done);
        }
        for (auto* hosted : {&lv2, &vst3})
        {
            hosted->instance.reset();
            hosted->format.reset();
        }
        // The framework keeps VST3 modules loaded until it shuts down: this unloads them now.
        juce::DeletedAtShutdown::deleteAll();
        const bool lv2Mapped = mapped("Quandrel.lv2"), vst3Mapped = mapped("Quandrel.vst3");
        std::fprintf(stderr, "round %d closed and unloaded; measuring threads: %zu; modules still mapped: LV2 %s, VST3 %s\n",
                     round, measuringThreadTicks().size(), lv2Mapped ? "yes" : "no", vst3Mapped ? "yes" : "no");
        if (!lv2Mapped || !vst3Mapped)
            return unmapped;
    }
    return done;
}
