/*
 * Finds the built VST3 or LV2 bundle, asks JUCE's format class which plug-ins it holds and creates
 * the first at 48 kHz with blocks of 256 samples. The other functions work on such an instance:
 * they look up parameters by index, read VST3 IDs and the component, or push a silent block and
 * the waiting messages through it. A failed load leaves the instance null, so callers check it
 * before passing it on.
 */
#include "support/HostedFormats.h"

#include "support/BuildPaths.h"

#include <juce_events/juce_events.h>

#include <regex>
#include <string>

namespace juce
{
// The framework's Linux message loop step, used to deliver what a hosted plug-in posted.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace quandrel::test
{
namespace
{
juce::String lv2Uri(const juce::File& bundle)
{
    // A manifest with "<urn:x> a lv2:Plugin" gives "urn:x"; a file that cannot be read gives no
    // text and so an empty URI.
    const auto text = bundle.getChildFile("manifest.ttl").loadFileAsString().toStdString();
    std::smatch match;
    if (std::regex_search(text, match, std::regex(R"(<([^>]+)>\s+a\s+lv2:Plugin\b)")))
        return juce::String(match[1].str());
    return {};
}
} // namespace

Hosted loadBundle(Kind kind)
{
    const juce::File artefacts(artefactsDir().string());
    Hosted hosted;
    juce::String identifier;
    if (kind == Kind::vst3)
    {
        hosted.format = std::make_unique<juce::VST3PluginFormat>();
        identifier = artefacts.getChildFile("VST3/Quandrel.vst3").getFullPathName();
    }
    else
    {
        hosted.format = std::make_unique<juce::LV2PluginFormat>();
        const auto bundle = artefacts.getChildFile("LV2/Quandrel.lv2");
        // The format ignores LV2_PATH: the bundle's folder is searched explicitly.
        hosted.format->searchPathsForPlugins(juce::FileSearchPath(bundle.getParentDirectory().getFullPathName()),
                                             false, false);
        identifier = lv2Uri(bundle);
    }
    juce::OwnedArray<juce::PluginDescription> found;
    hosted.format->findAllTypesForFile(found, identifier);
    if (found.isEmpty())
        return hosted;
    juce::String error;
    hosted.instance = hosted.format->createInstanceFromDescription(*found[0], 48000.0, 256, error);
    return hosted;
}

juce::AudioProcessorParameter* parameterAt(Kind kind, juce::AudioPluginInstance& plugin, int index)
{
    // JUCE's array gives null for an index out of range, which vst3ParameterIds() turns into an
    // empty list.
    if (kind == Kind::vst3)
        return plugin.getParameters()[index];
    // Index 7 looks for an ID ending in ":p07", index 42 for ":p42".
    const auto suffix = ":p" + juce::String(index).paddedLeft('0', 2);
    for (auto* p : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p))
            if (hosted->getParameterID().endsWith(suffix))
                return p;
    return nullptr;
}

std::vector<std::uint32_t> vst3ParameterIds(juce::AudioPluginInstance& plugin, int count)
{
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < count; ++i)
    {
        auto* parameter = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameterAt(Kind::vst3, plugin, i));
        if (parameter == nullptr)
            return {};
        // Parsed as 64 bits first: an ID such as 3000000000 fits an unsigned 32-bit number but not
        // a signed one.
        ids.push_back(std::uint32_t(parameter->getParameterID().getLargeIntValue()));
    }
    return ids;
}

Steinberg::Vst::IComponent* vst3Component(juce::AudioPluginInstance& plugin)
{
    struct ComponentOf final : juce::ExtensionsVisitor
    {
        Steinberg::Vst::IComponent* component = nullptr;
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
    } visitor;
    // Calls back the visitor's function for the plug-in's own format, so the pointer stays null
    // unless that is VST3.
    plugin.getExtensions(visitor);
    return visitor.component;
}

void settle(juce::AudioPluginInstance& plugin)
{
    plugin.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock(buffer, midi);
    // Stops once no message waits; the bound of 1000 ends it for a plug-in that keeps posting.
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
}

} // namespace quandrel::test
