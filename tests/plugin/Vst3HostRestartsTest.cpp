// The restarts the VST3 controller sends its host, around a handler of the test's own: at once outside
// the host's state calls; raised on the thread of a state call, kept (merged, nested calls included)
// until the message loop runs after it returned; at once when another thread raises them meanwhile;
// dropped when the host takes its handler back, the controller ends or goes; the dirty flag as
// setDirty, before the restart.
#include "plugin/Vst3HostRestarts.h"

#include "support/MessageLoopWait.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace Steinberg;
using quandrel::Vst3HostRestarts;
using quandrel::test::runMessagesUntil;
using quandrel::test::settleMessages;

constexpr int32 dirtyFlag = 1 << 16;

/** Records what it is sent, and counts the references the restarts hold on it. */
class RecordingHandler final : public Vst::IComponentHandler, public Vst::IComponentHandler2
{
  public:
    std::vector<std::string> calls;
    int references = 0;

    tresult PLUGIN_API restartComponent(int32 flags) override
    {
        calls.push_back("restart " + std::to_string(flags));
        return kResultOk;
    }
    tresult PLUGIN_API setDirty(TBool state) override
    {
        calls.push_back(state ? "dirty" : "clean");
        return kResultOk;
    }
    tresult PLUGIN_API beginEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API requestOpenEditor(FIDString) override { return kResultOk; }
    tresult PLUGIN_API startGroupEdit() override { return kResultOk; }
    tresult PLUGIN_API finishGroupEdit() override { return kResultOk; }

    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Vst::IComponentHandler::iid))
            *object = static_cast<Vst::IComponentHandler*>(this);
        else if (FUnknownPrivate::iidEqual(iid, Vst::IComponentHandler2::iid))
            *object = static_cast<Vst::IComponentHandler2*>(this);
        else
        {
            *object = nullptr;
            return kNoInterface;
        }
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return uint32(++references); }
    uint32 PLUGIN_API release() override { return uint32(--references); }
};

struct Fixture
{
    juce::ScopedJuceInitialiser_GUI gui;
    RecordingHandler handler;
    std::optional<Vst3HostRestarts> restarts{std::in_place, dirtyFlag};

    Fixture() { restarts->setHandler(&handler); }
};

TEST(Vst3HostRestarts, OutsideAStateCallSendsAtOnceTheDirtyMarkFirst)
{
    Fixture f;
    f.restarts->restart(Vst::kLatencyChanged);
    f.restarts->restart(dirtyFlag | Vst::kParamValuesChanged);
    f.restarts->restart(dirtyFlag);
    EXPECT_EQ(f.handler.calls, (std::vector<std::string>{"restart " + std::to_string(Vst::kLatencyChanged), "dirty",
                                                          "restart " + std::to_string(Vst::kParamValuesChanged),
                                                          "dirty", "restart 0"}));
}

TEST(Vst3HostRestarts, WhatAStateCallRaisesIsSentMergedOnceFromTheMessageLoopAfterItReturned)
{
    Fixture f;
    {
        const Vst3HostRestarts::StateCall call(&*f.restarts);
        f.restarts->restart(Vst::kParamValuesChanged);
        {
            const Vst3HostRestarts::StateCall nested(&*f.restarts);
            f.restarts->restart(Vst::kLatencyChanged);
        }
        f.restarts->restart(dirtyFlag | Vst::kParamTitlesChanged);
        // A host that runs the message loop inside its call still gets nothing there.
        ASSERT_TRUE(settleMessages());
        EXPECT_TRUE(f.handler.calls.empty());
    }
    EXPECT_TRUE(f.handler.calls.empty()) << "sent before the message loop ran";
    ASSERT_TRUE(runMessagesUntil([&] { return !f.handler.calls.empty(); }));
    ASSERT_TRUE(settleMessages());
    EXPECT_EQ(f.handler.calls,
              (std::vector<std::string>{
                  "dirty", "restart " + std::to_string(Vst::kParamValuesChanged | Vst::kLatencyChanged |
                                                       Vst::kParamTitlesChanged)}));
}

TEST(Vst3HostRestarts, WhatAnotherThreadRaisesDuringAStateCallIsSentAtOnce)
{
    // The host's thread of the call is the only one its lock would stop.
    Fixture f;
    const Vst3HostRestarts::StateCall call(&*f.restarts);
    std::thread([&] { f.restarts->restart(Vst::kLatencyChanged); }).join();
    EXPECT_EQ(f.handler.calls, (std::vector<std::string>{"restart " + std::to_string(Vst::kLatencyChanged)}));
}

TEST(Vst3HostRestarts, WhatWaitsIsDroppedWhenTheHostTakesItsHandlerBackOrTheControllerEndsOrGoes)
{
    const std::vector<std::pair<std::string, std::function<void(Fixture&)>>> endings{
        {"handler taken back", [](Fixture& f) { f.restarts->setHandler(nullptr); }},
        {"controller ended", [](Fixture& f) { f.restarts->cancel(); }},
        {"controller destroyed", [](Fixture& f) { f.restarts.reset(); }},
    };
    for (const auto& [name, end] : endings)
    {
        SCOPED_TRACE(name);
        Fixture f;
        {
            const Vst3HostRestarts::StateCall call(&*f.restarts);
            f.restarts->restart(Vst::kParamValuesChanged);
        }
        end(f);
        ASSERT_TRUE(settleMessages());
        EXPECT_TRUE(f.handler.calls.empty());
        if (f.restarts)
            f.restarts->setHandler(nullptr);
        EXPECT_EQ(f.handler.references, 0) << "references to the handler kept";
    }
}

} // namespace
