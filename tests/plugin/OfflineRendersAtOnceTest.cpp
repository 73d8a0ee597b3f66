// The built VST3 and LV2 plug-ins rendering offline in one process, as a host's export does on many
// threads: every instance on a thread of its own, changing "HQ Mode", "Tube Mode" and "Tape Mode"
// between blocks on a schedule of its own, beside busy loops, while the test's main thread plays the
// host's user-interface thread (it made the instances): it runs the framework's message loop and
// tells a second edit controller of each VST3 instance the values late, as a host's user-interface
// thread tells its edit controller the values it shows. Each render must equal the same render made
// by one instance alone, to the bit.
#include "core/parameters/ParameterLaws.h"
#include "support/HostedFormats.h"
#include "support/RenderDifference.h"
#include "support/Vst3LateController.h"
#include "tools/host/DemoSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace juce
{
// The framework's Linux message queue: delivers one pending message from this thread.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using quandrel::test::Kind;

constexpr double rate = 48000.0;
constexpr int block = 61;
constexpr int instancesPerFormat = 8;
constexpr std::uint32_t hqMode = 44, tubeMode = 3, tapeMode = 8;
constexpr std::array<std::uint32_t, 3> scheduled{hqMode, tubeMode, tapeMode};

using quandrel::test::Render;

/** The raw value a scheduled parameter takes in a block: "HQ Mode" switches every 44 to 56 blocks,
    "Tube Mode" steps through its nine modes and "Tape Mode" through its seven, each on a period and
    from an offset of the instance's own. */
float scheduledValue(std::uint32_t id, int instance, int b)
{
    const auto k = unsigned(instance), n = unsigned(b);
    if (id == hqMode)
        return ((n + (k * 7) % 23) / (44 + (k * 5) % 13)) % 2 == 1 ? 1.0f : 0.0f;
    if (id == tubeMode)
        return float((n / (17 + (k * 3) % 11)) % 9);
    return float((n / (29 + (k * 2) % 9)) % 7);
}

/** The scheduled values as normalised ones, by index in `scheduled`: the one before the last change and
    the one in force, published by the rendering thread for the host's user-interface thread. */
struct Published
{
    std::array<std::atomic<float>, 3> before{};
    std::array<std::atomic<float>, 3> current{};
};

struct Instance
{
    Kind kind;
    int number;
    quandrel::test::Hosted hosted;
    std::unique_ptr<quandrel::test::Vst3LateController> lateController;
    Published published;
    Render output;
};

std::unique_ptr<Instance> load(Kind kind, int number)
{
    auto instance = std::make_unique<Instance>();
    instance->kind = kind;
    instance->number = number;
    instance->hosted = quandrel::test::loadBundle(kind);
    if (instance->hosted.instance == nullptr)
        return nullptr;
    auto& plugin = *instance->hosted.instance;
    plugin.setNonRealtime(true);
    plugin.prepareToPlay(rate, block);
    for (std::size_t p = 0; p < scheduled.size(); ++p)
    {
        const float value =
            ZYL0717ParameterFloatValueToPercentage(scheduled[p], scheduledValue(scheduled[p], number, 0));
        instance->published.before[p] = value;
        instance->published.current[p] = value;
    }
    return instance;
}

/** Renders the input offline in blocks of 61, the scheduled values set through the format before
    every block in which they change. */
void render(Instance& instance, const juce::AudioBuffer<float>& input)
{
    auto& plugin = *instance.hosted.instance;
    std::array<juce::AudioProcessorParameter*, 3> parameters{};
    for (std::size_t p = 0; p < scheduled.size(); ++p)
        parameters[p] = quandrel::test::parameterAt(instance.kind, plugin, int(scheduled[p]));
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    instance.output.assign(2, {});
    const int frames = input.getNumSamples();
    for (int done = 0, b = 0; done < frames; done += block, ++b)
    {
        for (std::size_t p = 0; p < scheduled.size(); ++p)
        {
            const float value = ZYL0717ParameterFloatValueToPercentage(
                scheduled[p], scheduledValue(scheduled[p], instance.number, b));
            if (b == 0 || value != instance.published.current[p].load())
            {
                parameters[p]->setValue(value);
                if (b > 0)
                    instance.published.before[p] = instance.published.current[p].load();
                instance.published.current[p] = value;
            }
        }
        const int n = std::min(block, frames - done);
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, n);
        for (int c = 0; c < 2; ++c)
            view.copyFrom(c, 0, input, c, done, n);
        plugin.processBlock(view, midi);
        for (int c = 0; c < 2; ++c)
            instance.output[std::size_t(c)].insert(instance.output[std::size_t(c)].end(),
                                                   view.getReadPointer(c), view.getReadPointer(c) + n);
    }
}

std::string difference(const Render& a, const Render& b)
{
    return quandrel::test::renderDifference(a, b, block);
}
} // namespace

TEST(OfflineRendersAtOnce, EveryInstanceRendersAsItDoesAloneWhileTheHostsThreadTellsValuesLate)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto input = quandrel::host::makeDemoSignal(rate, 0.5);

    std::vector<Render> alone;
    for (const Kind kind : {Kind::vst3, Kind::lv2})
        for (int k = 0; k < instancesPerFormat; ++k)
        {
            auto instance = load(kind, k);
            ASSERT_NE(instance, nullptr);
            render(*instance, input);
            alone.push_back(std::move(instance->output));
        }

    std::vector<std::unique_ptr<Instance>> instances;
    for (const Kind kind : {Kind::vst3, Kind::lv2})
        for (int k = 0; k < instancesPerFormat; ++k)
        {
            instances.push_back(load(kind, k));
            ASSERT_NE(instances.back(), nullptr);
            if (kind == Kind::vst3)
            {
                auto& instance = *instances.back();
                instance.lateController =
                    std::make_unique<quandrel::test::Vst3LateController>(*instance.hosted.instance);
                ASSERT_TRUE(instance.lateController->ok());
            }
        }

    std::atomic<int> finished{0};
    std::atomic<bool> busy{true};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(
            [&busy]
            {
                while (busy.load(std::memory_order_relaxed))
                {
                }
            });
    for (auto& instance : instances)
        threads.emplace_back(
            [&, which = instance.get()]
            {
                render(*which, input);
                ++finished;
            });
    // The host's user-interface thread: its message loop, and each VST3 instance's edit controller told
    // the value before the last change of every scheduled parameter and then the one in force, in turns,
    // until the renders end. The framework's wrapper hands each on to the processor: a late one, after
    // the host sent a newer value with its process call, is the value of an earlier block.
    for (bool late = true; finished.load() < int(instances.size()); late = !late)
    {
        while (juce::dispatchNextMessageOnSystemQueue(true))
        {
        }
        for (auto& instance : instances)
            if (instance->lateController != nullptr)
                for (std::size_t p = 0; p < scheduled.size(); ++p)
                    instance->lateController->setParamNormalized(
                        int(scheduled[p]),
                        (late ? instance->published.before[p] : instance->published.current[p]).load());
        std::this_thread::yield();
    }
    busy = false;
    for (auto& thread : threads)
        thread.join();

    for (std::size_t i = 0; i < instances.size(); ++i)
    {
        const auto& instance = *instances[i];
        EXPECT_EQ(difference(instance.output, alone[i]), "")
            << (instance.kind == Kind::vst3 ? "VST3" : "LV2") << " instance " << instance.number;
    }
    // The second controllers go before the instances they are connected to.
    for (auto& instance : instances)
        instance->lateController.reset();
}

// What the edit controller is told reaches the processor as before while the host processes in real
// time with its transport stopped, and again once a host that rendered offline stopped processing;
// while it renders offline, the process calls alone bring values. Seen on the output: an instance whose
// controller was told "Output Gain" at -12 dB against its twin that was not.
TEST(OfflineRendersAtOnce, TheControllersValuesWaitForTheProcessCallsOnlyWhileTheHostRendersOffline)
{
    juce::ScopedJuceInitialiser_GUI gui;
    constexpr std::uint32_t outputGain = 11;
    const auto input = quandrel::host::makeDemoSignal(rate, 0.5);
    struct Case
    {
        const char* name;
        bool offline;
        bool stopProcessingFirst;
        bool taken;
    };
    const Case cases[] = {
        {"offline", true, false, false},
        {"in real time, the transport stopped", false, false, true},
        {"offline, after the host stopped processing", true, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::array<quandrel::test::Hosted, 2> twins{quandrel::test::loadBundle(Kind::vst3),
                                                    quandrel::test::loadBundle(Kind::vst3)};
        std::array<Render, 2> outputs;
        for (auto& twin : twins)
        {
            ASSERT_NE(twin.instance, nullptr);
            twin.instance->setNonRealtime(c.offline);
            twin.instance->prepareToPlay(rate, block);
        }
        quandrel::test::Vst3LateController controller(*twins[0].instance);
        ASSERT_TRUE(controller.ok());
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        const auto run = [&](int firstBlock, int blocks)
        {
            for (std::size_t t = 0; t < twins.size(); ++t)
            {
                outputs[t].resize(2);
                for (int b = firstBlock; b < firstBlock + blocks; ++b)
                {
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.copyFrom(ch, 0, input, ch, b * block, block);
                    twins[t].instance->processBlock(buffer, midi);
                    for (int ch = 0; ch < 2; ++ch)
                        outputs[t][std::size_t(ch)].insert(outputs[t][std::size_t(ch)].end(),
                                                           buffer.getReadPointer(ch),
                                                           buffer.getReadPointer(ch) + block);
                }
            }
        };
        run(0, 10);
        if (c.stopProcessingFirst)
            for (auto& twin : twins)
                twin.instance->releaseResources();
        controller.setParamNormalized(int(outputGain),
                                      ZYL0717ParameterFloatValueToPercentage(outputGain, -12.0f));
        if (c.stopProcessingFirst)
            for (auto& twin : twins)
                twin.instance->prepareToPlay(rate, block);
        run(10, 40);
        EXPECT_EQ(difference(outputs[0], outputs[1]).empty(), !c.taken) << difference(outputs[0], outputs[1]);
    }
}
