// The built VST3 bundle in a host that holds a lock around every one of its calls into the component
// and the edit controller and takes it again in its component handler off its audio thread (as Ardour
// 7.3 does with its plug-in's process lock), with the plug-in's editor in the host's window, so that the
// host's thread is the plug-in's message thread, where the framework's wrapper calls the host at once:
// a change of engine completed inside setProcessing (false) or an activation, a change of rate with
// HQ Mode on, and a state load call the handler from none of those calls, and each restart they raise
// reaches the host once after them, on the host's thread.
#include "support/Vst3HostLock.h"
#include "support/Vst3LockingHandler.h"
#include "support/Vst3ModuleHost.h"
#include "support/Waiting.h"

#include "tests/plugin/RealTimeSchedule.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

namespace
{
using namespace Steinberg;
using quandrel::test::Vst3HostLock;
using quandrel::test::Vst3LockingHandler;
using quandrel::test::Vst3ModuleHost;
using quandrel::test::realtime::hqModeId;

constexpr int driveId = 1;

/** Processes block after block, serving the host's run loop between them, until done() or the limit;
    done()'s last value. An engine change in real time waits for its build on the plug-in's work thread
    and then for its fade, however fast the blocks come. */
bool runBlocksUntil(Vst3ModuleHost& host, const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const quandrel::test::Deadline deadline(limit);
    while (!done())
    {
        if (deadline.passed())
            return done();
        host.runBlocks(1);
        host.runTurns(1);
    }
    return true;
}

struct Case
{
    const char* name;
    /** What happens before the host's calls: HQ Mode switched on in one block, so that its engine
        change is still in progress; or completed (the high-quality engine runs); or a preset saved
        with HQ Mode on and a value moved, then HQ Mode off again. */
    enum class Before
    {
        hqModeChanging,
        hqModeOn,
        presetSaved
    } before;
    /** The host's calls, each under its lock. */
    std::function<void(Vst3ModuleHost&, const std::string& preset)> calls;
    /** The restarts the calls raise, each of which must reach the host once after them. */
    std::vector<int32> restarts;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class Vst3HostCalls : public ::testing::TestWithParam<Case>
{
};

TEST_P(Vst3HostCalls, NeverCallTheHandlerInsideAHostCallAndEachRestartReachesTheHostOnceAfterIt)
{
    const auto& param = GetParam();
    if (std::getenv("DISPLAY") == nullptr)
    {
        GTEST_SKIP() << "the editor needs a display";
    }
    const auto limit = quandrel::test::generousWait(std::chrono::seconds(30));

    Vst3HostLock lock;
    Vst3LockingHandler handler(lock);
    Vst3ModuleHost host(handler, lock, {.freeRunning = false});
    ASSERT_TRUE(host.ok());
    ASSERT_TRUE(host.showEditor());
    host.runBlocks(4);
    const int normalLatency = host.latency();

    std::string preset;
    switch (param.before)
    {
    case Case::Before::hqModeChanging:
        host.setParameter(hqModeId, 1.0);
        host.runBlocks(1);
        ASSERT_EQ(host.latency(), normalLatency) << "the engine changed within one block";
        break;
    case Case::Before::hqModeOn:
        host.setParameter(hqModeId, 1.0);
        ASSERT_TRUE(runBlocksUntil(
            host, [&] { return host.latency() != normalLatency; }, limit))
            << "the high-quality engine never ran";
        break;
    case Case::Before::presetSaved:
        host.setParameter(driveId, 0.8);
        host.setParameter(hqModeId, 1.0);
        ASSERT_TRUE(runBlocksUntil(
            host, [&] { return host.latency() != normalLatency; }, limit))
            << "the high-quality engine never ran";
        preset = host.saveState();
        host.setParameter(driveId, 0.2);
        host.setParameter(hqModeId, 0.0);
        ASSERT_TRUE(runBlocksUntil(
            host, [&] { return host.latency() == normalLatency; }, limit))
            << "the normal engine never ran again";
        break;
    }
    // Whatever that raised has reached the host before the calls.
    host.runTurns(50);
    handler.clear();

    param.calls(host, preset);

    for (const auto& reentry : handler.reentries())
        ADD_FAILURE()
            << describe(reentry)
            << " was called inside one of the host's calls, which holds the lock it takes: the host "
               "would wait for good";
    EXPECT_TRUE(handler.onAudioThread().empty());
    // The blocks that follow (a loaded state's engine change completes there), and the host's message
    // loop.
    for (const auto flags : param.restarts)
        EXPECT_TRUE(runBlocksUntil(
            host, [&] { return handler.restartsWith(flags) > 0; }, limit))
            << "restart " << flags << " never came";
    // Anything sent twice would come with the next turns.
    host.runTurns(50);
    for (const auto flags : param.restarts)
        EXPECT_EQ(handler.restartsWith(flags), 1) << "restart " << flags;
    // The host's run loop served the plug-in: every call came on the host's thread.
    for (const auto& call : handler.calls())
        EXPECT_EQ(call.thread, std::this_thread::get_id()) << describe(call);
}

INSTANTIATE_TEST_SUITE_P(Hosts, Vst3HostCalls,
                         ::testing::Values(Case{"HQModeThenStopProcessing",
                                                Case::Before::hqModeChanging,
                                                [](Vst3ModuleHost& host, const std::string&)
                                                {
                                                    host.setProcessing(false);
                                                    host.setProcessing(true);
                                                },
                                                {Vst::kLatencyChanged}},
                                           Case{"HQModeThenDeactivateAndActivate",
                                                Case::Before::hqModeChanging,
                                                [](Vst3ModuleHost& host, const std::string&)
                                                {
                                                    host.setActive(false);
                                                    host.setActive(true);
                                                },
                                                {Vst::kLatencyChanged}},
                                           Case{"SampleRateChangeWithHQMode",
                                                Case::Before::hqModeOn,
                                                [](Vst3ModuleHost& host, const std::string&)
                                                {
                                                    host.setProcessing(false);
                                                    host.setActive(false);
                                                    EXPECT_TRUE(
                                                        host.setupProcessing(96000.0, Vst::kRealtime));
                                                    host.setActive(true);
                                                    host.setProcessing(true);
                                                },
                                                {Vst::kLatencyChanged}},
                                           Case{"StateLoad",
                                                Case::Before::presetSaved,
                                                [](Vst3ModuleHost& host, const std::string& preset)
                                                { EXPECT_TRUE(host.loadState(preset)); },
                                                {Vst::kParamValuesChanged, Vst::kLatencyChanged}}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
