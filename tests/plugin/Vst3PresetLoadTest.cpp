// The built VST3 bundle loading a preset in a host that holds its plug-in's process lock around the
// state calls and takes it again in restartComponent off its audio thread (as Ardour 7.3 does): the
// plug-in never calls restartComponent from inside those calls, and after them the host hears that the
// values changed and, once the other engine runs, that the latency changed; the values read back are
// the preset's. With the editor shown the host's thread is the plug-in's message thread too, where the
// framework's wrapper otherwise sends restarts at once.
#include "support/Vst3ModuleHost.h"
#include "support/Waiting.h"

#include "tests/plugin/RealTimeSchedule.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace Steinberg;
using quandrel::test::Vst3ModuleHost;
using quandrel::test::realtime::hqModeId;

constexpr int driveId = 1;
constexpr int tubeAmountId = 2;
// The plug-in keeps its values in single precision.
constexpr double valueTolerance = 1e-6;

/** The component handler of a host whose restartComponent takes the plug-in's process lock when it is
    not called on the audio thread. The host's thread holds that lock around its state calls: where
    the real host would wait there for good, this one records the re-entry and returns. */
class LockingHandler final : public Vst::IComponentHandler
{
  public:
    struct Restart
    {
        int32 flags = 0;
        std::thread::id thread;
    };

    /** Set once the host is made: the controller may be told the component's state before. */
    std::atomic<Vst3ModuleHost*> host = nullptr;
    /** The thread holding the process lock for a state call, while it does. */
    std::atomic<std::thread::id> stateCallThread;

    tresult PLUGIN_API restartComponent(int32 flags) override
    {
        auto* const lockingHost = host.load();
        if (lockingHost == nullptr)
        {
            record(flags, mRestarts);
            return kResultOk;
        }
        if (lockingHost->isAudioThread())
        {
            record(flags, mOnAudioThread);
            return kResultOk;
        }
        std::unique_lock lock(lockingHost->processLock(), std::try_to_lock);
        if (!lock.owns_lock())
        {
            if (stateCallThread.load() == std::this_thread::get_id())
            {
                record(flags, mReentries);
                return kResultFalse;
            }
            // Another thread holds it (a state call, or a block in progress): wait, as the host does.
            lock.lock();
        }
        record(flags, mRestarts);
        return kResultOk;
    }

    tresult PLUGIN_API beginEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return kResultOk; }

    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Vst::IComponentHandler::iid))
        {
            *object = static_cast<Vst::IComponentHandler*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    void clear()
    {
        const std::scoped_lock lock(mRecordLock);
        mRestarts.clear();
        mReentries.clear();
        mOnAudioThread.clear();
    }

    std::vector<Restart> restarts() const { return copy(mRestarts); }
    std::vector<Restart> reentries() const { return copy(mReentries); }
    std::vector<Restart> onAudioThread() const { return copy(mOnAudioThread); }

    /** Whether the restarts after the state calls carried all of the flags. */
    bool received(int32 flags) const
    {
        int32 all = 0;
        for (const auto& restart : restarts())
            all |= restart.flags;
        return (all & flags) == flags;
    }

  private:
    void record(int32 flags, std::vector<Restart>& where)
    {
        const std::scoped_lock lock(mRecordLock);
        where.push_back({flags, std::this_thread::get_id()});
    }
    std::vector<Restart> copy(const std::vector<Restart>& restarts) const
    {
        const std::scoped_lock lock(mRecordLock);
        return restarts;
    }

    mutable std::mutex mRecordLock;
    std::vector<Restart> mRestarts, mReentries, mOnAudioThread;
};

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

    LockingHandler handler;
    Vst3ModuleHost host(handler, param.transportRolling);
    handler.host = &host;
    ASSERT_TRUE(host.ok());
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
    ASSERT_TRUE(host.runUntil([&] { return handler.received(Vst::kLatencyChanged); }, limit));
    handler.clear();

    {
        std::unique_lock lock(host.processLock());
        handler.stateCallThread = std::this_thread::get_id();
        EXPECT_TRUE(host.loadState(preset));
        handler.stateCallThread = std::thread::id();
    }

    for (const auto& reentry : handler.reentries())
        ADD_FAILURE() << "restartComponent (" << reentry.flags
                      << ") was called inside the host's state call, which holds the lock it takes: the "
                         "host would wait for good";
    EXPECT_TRUE(handler.onAudioThread().empty());
    // After the calls: the values changed, and the latency once the high-quality engine took over.
    EXPECT_TRUE(host.runUntil([&] { return handler.received(Vst::kParamValuesChanged | Vst::kLatencyChanged); },
                              limit))
        << "restarts after the load: " << handler.restarts().size();
    EXPECT_TRUE(host.runUntil([&] { return host.latency() == hqLatency; }, limit));
    EXPECT_NEAR(host.parameter(driveId), 0.8, valueTolerance);
    EXPECT_NEAR(host.parameter(tubeAmountId), 0.25, valueTolerance);
    EXPECT_NEAR(host.parameter(hqModeId), 1.0, valueTolerance);
    // The processor holds the preset's values too: its state is the preset's again.
    EXPECT_TRUE(host.saveState() == preset);
    if (param.editorShown)
    {
        // The host's run loop served the plug-in: every restart came on the host's thread.
        for (const auto& restart : handler.restarts())
            EXPECT_EQ(restart.thread, std::this_thread::get_id()) << "flags " << restart.flags;
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, Vst3PresetLoad,
                         ::testing::Values(Case{"WindowClosedStopped", false, false},
                                           Case{"WindowClosedRolling", false, true},
                                           Case{"EditorShownStopped", true, false},
                                           Case{"EditorShownRolling", true, true}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
