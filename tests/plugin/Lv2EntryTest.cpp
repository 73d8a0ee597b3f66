// The built LV2 bundle as LV2 hosts meet it, through the tests' own minimal host: activating again
// forgets the audio from before the deactivation, patch:Get is answered with the values the plug-in
// holds, a restored state and a value the plug-in holds other than the host sent reach the host
// unasked, and no host lists a preset without a name.
#include "support/HostedFormats.h"
#include "support/Lv2TestHost.h"

#include "tools/host/DemoSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace
{
using quandrel::test::Lv2TestHost;
constexpr int parameterCount = 57;
constexpr int hqModeId = 44;

/** Runs frames of the given stereo signal (silence without one) in blocks; returns both output
    channels one after the other. */
std::vector<float> play(Lv2TestHost& host, int frames, const juce::AudioBuffer<float>* signal = nullptr)
{
    std::vector<float> left, right;
    for (int done = 0; done < frames; done += int(Lv2TestHost::maxBlock))
    {
        const auto n = std::uint32_t(std::min(frames - done, int(Lv2TestHost::maxBlock)));
        if (signal != nullptr)
            host.run(n, signal->getReadPointer(0, done), signal->getReadPointer(1, done));
        else
            host.run(n);
        left.insert(left.end(), host.outputLeft(), host.outputLeft() + n);
        right.insert(right.end(), host.outputRight(), host.outputRight() + n);
    }
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

/** The normalised values a saved state holds ("_0" to "_56" of the plug-in's own block, which the
    framework keeps base64-encoded under its state key). Empty when the state cannot be read. */
std::map<int, float> valuesOf(const Lv2TestHost::State& state, const std::string& pluginUri)
{
    const auto it = state.find(pluginUri + ":StateString");
    if (it == state.end())
        return {};
    juce::MemoryBlock block;
    block.fromBase64Encoding(juce::String(it->second.bytes.data()));
    if (block.getSize() < 9 || std::memcmp(block.getData(), "VC2!", 4) != 0)
        return {};
    const auto xml = juce::parseXML(juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8,
                                                          int(block.getSize()) - 9));
    std::map<int, float> values;
    for (int i = 0; xml != nullptr && i < parameterCount; ++i)
        values[i] = float(xml->getDoubleAttribute("_" + juce::String(i)));
    return values;
}

/** Activates the host's instance and sets three values away from their defaults through the host. */
void activateWithValuesSet(Lv2TestHost& host)
{
    host.activate();
    host.sendSet(host.parameterUri(11), 0.8f);
    host.sendSet(host.parameterUri(25), 0.25f);
    host.sendSet(host.parameterUri(1), 0.1f);
    host.run(64);
}

/** The reports of a block by parameter index (the last one where a parameter is reported twice). */
std::map<int, float> byIndex(const Lv2TestHost& host, const std::vector<Lv2TestHost::Report>& reports)
{
    std::map<int, float> result;
    for (const auto& report : reports)
        for (int i = 0; i < parameterCount; ++i)
            if (report.property == host.parameterUri(i))
                result[i] = report.value;
    return result;
}
} // namespace

TEST(Lv2Entry, ActivatingAgainForgetsTheAudioFromBeforeTheDeactivation)
{
    const auto demo = quandrel::host::makeDemoSignal(48000.0, 1.0);
    for (const bool hq : {false, true})
    {
        SCOPED_TRACE(hq ? "HQ Mode" : "normal mode");
        // Two instances take the same path but for what they hear before the deactivation: the demo,
        // or silence. Offline, so that the engine of the high-quality mode is waited for.
        const auto afterReactivation = [&](bool withAudio) {
            Lv2TestHost host;
            EXPECT_TRUE(host.ok());
            if (!host.ok())
                return std::vector<float>();
            host.setFreeWheeling(true);
            host.activate();
            host.sendSet(host.parameterUri(hqModeId), hq ? 1.0f : 0.0f);
            play(host, 48000);
            play(host, demo.getNumSamples(), withAudio ? &demo : nullptr);
            host.deactivate();
            host.activate();
            return play(host, 2048);
        };
        const auto heard = afterReactivation(true);
        const auto quiet = afterReactivation(false);
        ASSERT_EQ(heard.size(), quiet.size());
        float largest = 0.0f;
        for (std::size_t i = 0; i < heard.size(); ++i)
            largest = std::max(largest, std::abs(heard[i] - quiet[i]));
        EXPECT_LT(largest, 1.0e-5f) << "the reactivated instance differs by "
                                    << juce::Decibels::gainToDecibels(largest) << " dBFS";
    }
}

TEST(Lv2Entry, PatchGetIsAnsweredWithTheValuesThePluginHolds)
{
    Lv2TestHost host;
    ASSERT_TRUE(host.ok());
    activateWithValuesSet(host);
    const auto held = valuesOf(host.saveState(), host.pluginUri());
    ASSERT_EQ(held.size(), std::size_t(parameterCount));

    struct Case
    {
        const char* name;
        std::string property; // empty: all
        std::vector<int> answered;
    };
    std::vector<int> all(parameterCount);
    for (int i = 0; i < parameterCount; ++i)
        all[std::size_t(i)] = i;
    const Case cases[] = {{"every parameter", "", all},
                          {"one parameter", host.parameterUri(25), {25}},
                          {"a property that is no parameter", host.pluginUri() + ":nothing", {}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        host.sendGet(c.property);
        const auto reports = host.run(64);
        ASSERT_EQ(reports.size(), c.answered.size());
        for (std::size_t k = 0; k < reports.size(); ++k)
        {
            const auto index = c.answered[k];
            EXPECT_EQ(reports[k].property, host.parameterUri(index));
            EXPECT_NEAR(reports[k].value, held.at(index), 1.0e-6f) << "parameter " << index;
        }
    }
    EXPECT_NEAR(held.at(11), 0.8f, 0.01f);
}

TEST(Lv2Entry, ARestoredStateReachesTheHostUnasked)
{
    Lv2TestHost source;
    ASSERT_TRUE(source.ok());
    activateWithValuesSet(source);
    const auto state = source.saveState();
    const auto saved = valuesOf(state, source.pluginUri());
    ASSERT_EQ(saved.size(), std::size_t(parameterCount));

    Lv2TestHost target;
    ASSERT_TRUE(target.ok());
    target.activate();
    target.sendGet();
    const auto before = byIndex(target, target.run(64));
    ASSERT_EQ(before.size(), std::size_t(parameterCount));

    ASSERT_TRUE(target.restoreState(state));
    const auto reported = byIndex(target, target.run(64));
    int changes = 0;
    for (int i = 0; i < parameterCount; ++i)
    {
        if (std::abs(saved.at(i) - before.at(i)) <= 1.0e-6f)
            continue;
        ++changes;
        ASSERT_EQ(reported.count(i), 1u) << "parameter " << i << " was not reported";
        EXPECT_NEAR(reported.at(i), saved.at(i), 1.0e-6f) << "parameter " << i;
    }
    EXPECT_GE(changes, 3);
    EXPECT_TRUE(target.run(64).empty());
}

TEST(Lv2Entry, AValueThePluginHoldsOtherThanTheHostSentIsReported)
{
    Lv2TestHost host;
    ASSERT_TRUE(host.ok());
    host.activate();
    host.run(64);
    // "HQ Mode" is a switch: a value between its two steps is held as one of them.
    host.sendSet(host.parameterUri(hqModeId), 0.3f);
    const auto reported = byIndex(host, host.run(64));
    const auto held = valuesOf(host.saveState(), host.pluginUri());
    ASSERT_EQ(held.size(), std::size_t(parameterCount));
    EXPECT_TRUE(held.at(hqModeId) == 0.0f || held.at(hqModeId) == 1.0f);
    ASSERT_EQ(reported.count(hqModeId), 1u);
    EXPECT_EQ(reported.at(hqModeId), held.at(hqModeId));

    // A value held as sent is not sent back.
    host.sendSet(host.parameterUri(hqModeId), 1.0f);
    EXPECT_EQ(byIndex(host, host.run(64)).count(hqModeId), 0u);
}

TEST(Lv2Entry, NoHostListsAPresetWithoutAName)
{
    juce::ScopedJuceInitialiser_GUI framework;
    auto hosted = quandrel::test::loadBundle(quandrel::test::Kind::lv2);
    ASSERT_NE(hosted.instance, nullptr);
    int blank = 0;
    for (int i = 0; i < hosted.instance->getNumPrograms(); ++i)
        blank += hosted.instance->getProgramName(i).isEmpty() ? 1 : 0;
    EXPECT_EQ(blank, 0) << "of " << hosted.instance->getNumPrograms() << " presets";
}
