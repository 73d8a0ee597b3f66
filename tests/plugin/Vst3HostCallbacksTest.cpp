// The calls the VST3 controller makes to its host's component handler, around a handler of the test's
// own: at once outside the host's calls; raised on the thread of a host call, kept (restarts merged,
// edits in their order, nested calls and calls into another controller included) until the message
// loop runs after the thread's last call returned, also with several host threads in calls at once;
// at once when another thread raises them meanwhile, after what still waits; dropped when the host
// takes its handler back, the controller ends or goes; the dirty flag as setDirty, before the restart.
#include "plugin/Vst3HostCallbacks.h"

#include "support/MessageLoopWait.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace Steinberg;
using quandrel::Vst3HostCallbacks;
using quandrel::test::runMessagesUntil;
using quandrel::test::settleMessages;
using HostCall = Vst3HostCallbacks::HostCall;

constexpr int32 dirtyFlag = 1 << 16;
const std::string latency = "restart " + std::to_string(Vst::kLatencyChanged);
const std::string values = "restart " + std::to_string(Vst::kParamValuesChanged);

/** Records what it is sent, and counts the references the callbacks hold on it. */
class RecordingHandler final : public Vst::IComponentHandler, public Vst::IComponentHandler2
{
  public:
    tresult PLUGIN_API restartComponent(int32 flags) override
    {
        return record("restart " + std::to_string(flags));
    }
    tresult PLUGIN_API setDirty(TBool state) override { return record(state ? "dirty" : "clean"); }
    tresult PLUGIN_API beginEdit(Vst::ParamID id) override { return record("begin " + std::to_string(id)); }
    tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue value) override
    {
        return record("perform " + std::to_string(id) + " " + std::to_string(value));
    }
    tresult PLUGIN_API endEdit(Vst::ParamID id) override { return record("end " + std::to_string(id)); }
    tresult PLUGIN_API requestOpenEditor(FIDString) override { return kResultOk; }
    tresult PLUGIN_API startGroupEdit() override { return kResultOk; }
    tresult PLUGIN_API finishGroupEdit() override { return kResultOk; }

    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
            FUnknownPrivate::iidEqual(iid, Vst::IComponentHandler::iid))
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

    std::vector<std::string> calls() const
    {
        const std::scoped_lock lock(mLock);
        return mCalls;
    }

    std::atomic<int> references = 0;

  private:
    tresult record(std::string call)
    {
        const std::scoped_lock lock(mLock);
        mCalls.push_back(std::move(call));
        return kResultOk;
    }

    mutable std::mutex mLock;
    std::vector<std::string> mCalls;
};

struct Fixture
{
    juce::ScopedJuceInitialiser_GUI gui;
    RecordingHandler handler;
    std::optional<Vst3HostCallbacks> callbacks{std::in_place, dirtyFlag};

    Fixture() { callbacks->setHandler(&handler); }

    /** Runs the message loop until something arrived and then until it settled. */
    std::vector<std::string> delivered()
    {
        EXPECT_TRUE(runMessagesUntil([&] { return !handler.calls().empty(); }));
        EXPECT_TRUE(settleMessages());
        return handler.calls();
    }
};

TEST(Vst3HostCallbacks, OutsideAHostCallSendsAtOnceTheDirtyMarkFirst)
{
    Fixture f;
    f.callbacks->restart(Vst::kLatencyChanged);
    f.callbacks->beginEdit(7);
    f.callbacks->performEdit(7, 0.5);
    f.callbacks->endEdit(7);
    f.callbacks->restart(dirtyFlag | Vst::kParamValuesChanged);
    f.callbacks->restart(dirtyFlag);
    EXPECT_EQ(f.handler.calls(), (std::vector<std::string>{latency, "begin 7", "perform 7 0.500000", "end 7",
                                                           "dirty", values, "dirty", "restart 0"}));
}

TEST(Vst3HostCallbacks, WhatAHostCallRaisesIsSentOnceFromTheMessageLoopAfterItReturnedEditsInOrder)
{
    Fixture f;
    {
        const HostCall call(&*f.callbacks);
        f.callbacks->restart(Vst::kParamValuesChanged);
        EXPECT_EQ(f.callbacks->beginEdit(3), kResultOk);
        f.callbacks->performEdit(3, 0.25);
        {
            const HostCall nested(&*f.callbacks);
            f.callbacks->restart(Vst::kLatencyChanged);
            f.callbacks->performEdit(3, 0.75);
        }
        // Another controller's call on the same thread: this one's call is still in progress.
        Vst3HostCallbacks other(dirtyFlag);
        {
            const HostCall intoOther(&other);
            f.callbacks->endEdit(3);
        }
        f.callbacks->restart(dirtyFlag | Vst::kParamTitlesChanged);
        // A host that runs the message loop inside its call still gets nothing there.
        ASSERT_TRUE(settleMessages());
        EXPECT_TRUE(f.handler.calls().empty());
    }
    EXPECT_TRUE(f.handler.calls().empty()) << "sent before the message loop ran";
    EXPECT_EQ(f.delivered(), (std::vector<std::string>{
                                 "begin 3", "perform 3 0.250000", "perform 3 0.750000", "end 3", "dirty",
                                 "restart " + std::to_string(Vst::kParamValuesChanged | Vst::kLatencyChanged |
                                                             Vst::kParamTitlesChanged)}));
}

TEST(Vst3HostCallbacks, WhatAnotherThreadRaisesDuringAHostCallIsSentAtOnceAfterWhatWaits)
{
    // The host's thread of the call is the only one its lock would stop; an edit made elsewhere (the
    // user's, in the editor) goes at once, and what waits goes before it, so that edits stay in order.
    Fixture f;
    const HostCall call(&*f.callbacks);
    f.callbacks->beginEdit(5);
    std::thread(
        [&]
        {
            f.callbacks->restart(Vst::kLatencyChanged);
            f.callbacks->endEdit(5);
        })
        .join();
    EXPECT_EQ(f.handler.calls(), (std::vector<std::string>{"begin 5", latency, "end 5"}));
}

TEST(Vst3HostCallbacks, HostThreadsInCallsAtOnceEachKeepWhatTheyRaiseUntilTheirOwnCallReturned)
{
    // No thread's call is taken for another's: a host that makes calls on two threads at once (against
    // the rule that state calls come on one) has neither called back inside its call.
    Fixture f;
    std::mutex step;
    std::vector<std::string> seenInsideCalls;
    const auto hostThread = [&](int32 flags, Vst::ParamID id)
    {
        const HostCall call(&*f.callbacks);
        for (int i = 0; i < 100; ++i)
        {
            f.callbacks->restart(flags);
            f.callbacks->performEdit(id, 0.5);
        }
        const std::scoped_lock lock(step);
        const auto calls = f.handler.calls();
        seenInsideCalls.insert(seenInsideCalls.end(), calls.begin(), calls.end());
    };
    {
        std::jthread a(hostThread, Vst::kLatencyChanged, 1);
        std::jthread b(hostThread, Vst::kParamValuesChanged, 2);
    }
    EXPECT_TRUE(seenInsideCalls.empty())
        << seenInsideCalls.size() << " sent inside a call, the first " << seenInsideCalls.front();
    const auto calls = f.delivered();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "perform 1 0.500000"), 100);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "perform 2 0.500000"), 100);
    int32 flags = 0;
    int restarts = 0;
    for (const auto& call : calls)
        if (call.starts_with("restart "))
        {
            ++restarts;
            flags |= std::stoi(call.substr(8));
        }
    EXPECT_EQ(restarts, 1) << "the restarts were not merged";
    EXPECT_EQ(flags, Vst::kLatencyChanged | Vst::kParamValuesChanged);
}

TEST(Vst3HostCallbacks, WhatWaitsIsDroppedWhenTheHostTakesItsHandlerBackOrTheControllerEndsOrGoes)
{
    const std::vector<std::pair<std::string, std::function<void(Fixture&)>>> endings{
        {"handler taken back", [](Fixture& f) { f.callbacks->setHandler(nullptr); }},
        {"another handler given", [](Fixture& f) { f.callbacks->setHandler(&f.handler); }},
        {"controller ended", [](Fixture& f) { f.callbacks->cancel(); }},
        {"controller destroyed", [](Fixture& f) { f.callbacks.reset(); }},
    };
    for (const auto& [name, end] : endings)
    {
        SCOPED_TRACE(name);
        Fixture f;
        RecordingHandler first;
        if (name == "another handler given")
            f.callbacks->setHandler(&first);
        {
            const HostCall call(&*f.callbacks);
            f.callbacks->restart(Vst::kParamValuesChanged);
            f.callbacks->performEdit(1, 0.5);
        }
        end(f);
        ASSERT_TRUE(settleMessages());
        EXPECT_TRUE(f.handler.calls().empty());
        EXPECT_TRUE(first.calls().empty());
        if (f.callbacks)
            f.callbacks->setHandler(nullptr);
        EXPECT_EQ(f.handler.references.load(), 0) << "references to the handler kept";
        EXPECT_EQ(first.references.load(), 0) << "references to the first handler kept";
    }
}

} // namespace
