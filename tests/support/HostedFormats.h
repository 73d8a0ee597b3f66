// The built VST3 and LV2 bundles loaded through the framework's own hosting, as a host loads them.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Steinberg::Vst
{
class IComponent;
}

namespace quandrel::test
{

enum class Kind
{
    vst3,
    lv2
};

/** A hosted instance with the format that made it (the format must outlive the instance). */
struct Hosted
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

/** Loads the bundle of that format from the build's artefacts; the instance is null if it fails. */
Hosted loadBundle(Kind kind);

/** The hosted parameter of an index. VST3 hosts list them in index order; the LV2 host names them by
    URI, whose names end in "p" and the index padded to two digits. */
juce::AudioProcessorParameter* parameterAt(Kind kind, juce::AudioPluginInstance& plugin, int index);

/** The VST3 parameter IDs of the first `count` parameters, in index order (the framework's hosting
    names a VST3 parameter by its ID's decimal digits); empty if one of them is missing. */
std::vector<std::uint32_t> vst3ParameterIds(juce::AudioPluginInstance& plugin, int count);

/** The component of a VST3 instance the framework's hosting made (owned by the instance); null for
    any other. */
Steinberg::Vst::IComponent* vst3Component(juce::AudioPluginInstance& plugin);

/** Lets a hosted plug-in settle: values set through the format arrive with a processed block. */
void settle(juce::AudioPluginInstance& plugin);

} // namespace quandrel::test
