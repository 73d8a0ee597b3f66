// The built VST3 bundle loading a preset in a host that holds its plug-in's process lock around its
// calls and takes it again in its component handler off its audio thread (as Ardour 7.3 does): the
// plug-in never calls the handler from inside the state calls, and after them the host hears that the
// values changed and, once the other engine runs, that the latency changed; the values read back are
// the preset's. With the editor shown the host's thread is the plug-in's message thread too, where the
// framework's wrapper otherwise sends restarts at once.
#include "support/Vst3HostLock.h"
#include "support/Vst3LockingHandler.h"
#include "support/Vst3ModuleHost.h"
#include "support/Waiting.h"

#include "tests/plugin/RealTimeSchedule.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <cstdlib>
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
constexpr int tubeAmountId = 2;
// The plug-in keeps its values in single precision.
constexpr double valueTolerance = 1e-6;

struct Case
{
    const char* name;
    bool editorShown;
    bool transportRolling;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class Vst3PresetLoad : public ::testing::TestWithParam<Case>
{
};

TEST_P(Vst3PresetLoad, NeverRestartsInsideTheHostsStateCallsAndTellsTheHostAfterThem)
{
    const auto& param = GetParam();
    if (param.editorShown && std::getenv("DISPLAY") == nullptr)
    {
        GTEST_SKIP() << "the editor needs a display";
    }
    const auto limit = quandrel::test::generousWait(std::chrono::seconds(30));

    Vst3HostLock lock;
    Vst3LockingHandler handler(lock);
    Vst3ModuleHost host(handler, lock, {.transportRolling = param.transportRolling});
    ASSERT_TRUE(host.ok());
    const auto received = [&](int32 flags) { return handler.restartsWith(flags) > 0; };
    if (param.editorShown)
    {
        ASSERT_TRUE(host.showEditor());
    }
    const int normalLatency = host.latency();
    const auto latencyIs = [&](bool hq) { return (host.latency() != normalLatency) == hq; };

    // The preset: values moved and HQ Mode on, saved once the high-quality engine runs.
    host.setParameter(driveId, 0.8);
    host.setParameter(tubeAmountId, 0.25);
    host.setParameter(hqModeId, 1.0);
    ASSERT_TRUE(host.runUntil([&] { return latencyIs(true); }, limit)) << "the high-quality engine never ran";
    const int hqLatency = host.latency();
    const auto preset = host.saveState();

    // Other values, HQ Mode off, as the user moves the controls.
    host.setParameter(driveId, 0.2);
    host.setParameter(tubeAmountId, 0.75);
    host.setParameter(hqModeId, 0.0);
    ASSERT_TRUE(host.runUntil([&] { return latencyIs(false); }, limit)) << "the normal engine never ran";
    ASSERT_NEAR(host.parameter(driveId), 0.2, valueTolerance);
    // Whatever the changes raised has reached the host before the preset loads.
    ASSERT_TRUE(host.runUntil([&] { return received(Vst::kLatencyChanged); }, limit));
    handler.clear();

    // The host holds its lock around both state calls.
    EXPECT_TRUE(host.loadState(preset));

    for (const auto& reentry : handler.reentries())
        ADD_FAILURE() << describe(reentry)
                      << " was called inside the host's state call, which holds the lock it takes: the host "
                         "would wait for good";
    EXPECT_TRUE(handler.onAudioThread().empty());
    // After the calls: the values changed, and the latency once the high-quality engine took over.
    EXPECT_TRUE(
        host.runUntil([&] { return received(Vst::kParamValuesChanged) && received(Vst::kLatencyChanged); }, limit))
        << "calls after the load: " << handler.calls().size();
    EXPECT_TRUE(host.runUntil([&] { return host.latency() == hqLatency; }, limit));
    EXPECT_NEAR(host.parameter(driveId), 0.8, valueTolerance);
    EXPECT_NEAR(host.parameter(tubeAmountId), 0.25, valueTolerance);
    EXPECT_NEAR(host.parameter(hqModeId), 1.0, valueTolerance);
    // The processor holds the preset's values too: its state is the preset's again.
    EXPECT_TRUE(host.saveState() == preset);
    if (param.editorShown)
    {
        // The host's run loop served the plug-in: every restart came on the host's thread.
        for (const auto& call : handler.calls())
            EXPECT_EQ(call.thread, std::this_thread::get_id()) << describe(call);
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, Vst3PresetLoad,
                         ::testing::Values(Case{"WindowClosedStopped", false, false},
                                           Case{"WindowClosedRolling", false, true},
                                           Case{"EditorShownStopped", true, false},
                                           Case{"EditorShownRolling", true, true}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
