// The VST3 edit controller leaves the values to the process calls from the moment the host sets up an
// offline render, and passes them on again once the host has set up real time or deactivated the
// plug-in after one, through the built bundle in a host of the tests' own: values told to the controller
// from other threads while the host sets up an offline render and starts it leave every render equal
// to the same render made without them; a value told to the controller alone between an offline render
// and real-time processing reaches the processor, unless the host changed the mode only in its process
// calls.
#include "core/parameters/ParameterLaws.h"
#include "support/RenderDifference.h"
#include "support/Vst3HostLock.h"
#include "support/Vst3LockingHandler.h"
#include "support/Vst3ModuleHost.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace Steinberg;
using quandrel::test::Render;
using quandrel::test::Vst3HostLock;
using quandrel::test::Vst3LockingHandler;
using quandrel::test::Vst3ModuleHost;

constexpr int driveId = 1;
constexpr int outputGainId = 11;
constexpr std::size_t blockFrames = 256;
constexpr double rate = 48000.0;

float outputGain(float db)
{
    return ZYL0717ParameterFloatValueToPercentage(outputGainId, db);
}

/** A host of its own with the blocks only the test asks for, the transport stopped as a host that
    renders without playing leaves it (while it plays, the framework's controller keeps its values
    anyway). */
struct Host
{
    Vst3HostLock lock;
    Vst3LockingHandler handler{lock};
    Vst3ModuleHost host{handler, lock, {.freeRunning = false}};
};

std::string difference(const Render& a, const Render& b)
{
    if (a.size() != b.size() || a.empty() || a[0].size() != b[0].size())
        return "renders of different lengths";
    return quandrel::test::renderDifference(a, b, blockFrames);
}

/** Renders 40 blocks offline, as a host's export that follows real-time processing: processing stops,
    the plug-in is set up offline and activated, and the blocks carry "Drive" at 0.6, then from block 4
    at 0.3. setUp runs once the host has set up offline processing, started once four blocks are
    rendered. */
Render renderOffline(Vst3ModuleHost& host, const std::function<void()>& setUp = {},
                     const std::function<void()>& started = {})
{
    host.setProcessing(false);
    host.setActive(false);
    EXPECT_TRUE(host.setupProcessing(rate, Vst::kOffline));
    if (setUp)
        setUp();
    host.setActive(true);
    host.setProcessing(true);
    host.setParameter(driveId, 0.6);
    host.runBlocks(4, Vst::kOffline);
    if (started)
        started();
    host.setParameter(driveId, 0.3);
    host.runBlocks(36, Vst::kOffline);
    return host.takeOutput();
}

TEST(Vst3OfflineValues, ValuesToldWhileTheHostSetsUpAnOfflineRenderAndStartsItLeaveTheRenderAsItIs)
{
    Host clean;
    ASSERT_TRUE(clean.host.ok());
    const auto expected = renderOffline(clean.host);
    ASSERT_EQ(expected.size(), 2u);
    ASSERT_EQ(expected[0].size(), 40 * blockFrames);

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        Host told;
        ASSERT_TRUE(told.host.ok());
        // Two threads of the host's user-interface side tell the controller values they show, other
        // than the render's, over and over from the set-up on; the host goes on once each has told one,
        // and they stop once four blocks are rendered.
        std::atomic<bool> stop{false};
        std::array<std::atomic<int>, 2> toldCount{};
        const auto tell = [&](std::size_t which, int id, float a, float b)
        {
            for (int i = 0; !stop.load(); ++i, ++toldCount[which])
                told.host.tellController(id, i % 2 == 0 ? a : b);
        };
        std::vector<std::thread> threads;
        const auto render = renderOffline(
            told.host,
            [&]
            {
                threads.emplace_back(tell, 0, driveId, 0.9f, 0.1f);
                threads.emplace_back(tell, 1, outputGainId, outputGain(-12.0f), outputGain(-6.0f));
                EXPECT_TRUE(quandrel::test::waitFor([&] { return toldCount[0] > 0 && toldCount[1] > 0; }));
            },
            [&]
            {
                stop = true;
                for (auto& thread : threads)
                    thread.join();
            });
        EXPECT_EQ(difference(render, expected), "");
    }
}

// A host that goes from an offline render to real-time processing without stopping processing in
// between, telling the controller alone a value in the gap (as a host's user-interface thread does):
// once the host has deactivated the plug-in or set it up for real time, the value reaches the
// processor; a host that changes the mode only in its process calls gets the framework's rule while the
// transport plays, and the process calls alone bring values. Seen on the output: an instance told
// "Output Gain" at -12 dB against its twin that was not.
TEST(Vst3OfflineValues,
     AValueToldBetweenAnOfflineRenderAndRealTimeReachesTheProcessorOnceTheHostSetUpRealTime)
{
    enum class Step
    {
        deactivate,
        activate,
        setUpOffline,
        setUpRealTime,
        tell
    };
    struct Case
    {
        const char* name;
        std::vector<Step> gap;
        bool taken;
    };
    const Case cases[] = {
        {"deactivated, set up for real time, activated, then told",
         {Step::deactivate, Step::setUpRealTime, Step::activate, Step::tell},
         true},
        {"told while deactivated", {Step::deactivate, Step::tell, Step::setUpRealTime, Step::activate}, true},
        {"set up offline again, then for real time, then told",
         {Step::deactivate, Step::setUpOffline, Step::setUpRealTime, Step::tell, Step::activate},
         true},
        {"the mode changed in the process calls alone", {Step::tell}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::array<std::unique_ptr<Host>, 2> twins{std::make_unique<Host>(), std::make_unique<Host>()};
        std::array<Render, 2> outputs;
        for (std::size_t t = 0; t < twins.size(); ++t)
        {
            auto& host = twins[t]->host;
            ASSERT_TRUE(host.ok());
            host.setProcessing(false);
            host.setActive(false);
            ASSERT_TRUE(host.setupProcessing(rate, Vst::kOffline));
            host.setActive(true);
            host.setProcessing(true);
            host.runBlocks(10, Vst::kOffline);
            for (const auto step : c.gap)
                switch (step)
                {
                case Step::deactivate:
                    host.setActive(false);
                    break;
                case Step::activate:
                    host.setActive(true);
                    break;
                case Step::setUpOffline:
                    ASSERT_TRUE(host.setupProcessing(rate, Vst::kOffline));
                    break;
                case Step::setUpRealTime:
                    ASSERT_TRUE(host.setupProcessing(rate, Vst::kRealtime));
                    break;
                case Step::tell:
                    if (t == 0)
                        host.tellController(outputGainId, outputGain(-12.0f));
                    break;
                }
            host.takeOutput();
            host.runBlocks(40, Vst::kRealtime);
            outputs[t] = host.takeOutput();
        }
        ASSERT_EQ(outputs[0][0].size(), 40 * blockFrames);
        EXPECT_EQ(difference(outputs[0], outputs[1]).empty(), !c.taken) << difference(outputs[0], outputs[1]);
    }
}

} // namespace
