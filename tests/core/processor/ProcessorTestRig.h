// A processor for tests: built as a given wrapper would build it, reading its preset files from a
// scratch home folder (never the real one), with helpers to prepare it for a layout and run blocks.
#pragma once

#include "core/KivAudioProcessor.h"
#include "ui/presets/KivPresetLocations.h"
#include "ui/presets/PresetTestFolder.h"

#include <memory>
#include <string>

namespace ProcessorTestRig
{

/** Preset places in a scratch folder: the user file (if any) is written there, the factory text is
    the given one (empty: no factory presets). */
inline KivPresetLocations locations(const PresetTestFolder& folder, const std::string& factoryText = {})
{
    KivPresetLocations places;
    places.homeFolder = folder.file("home");
    places.builtInFactoryText = factoryText.empty() ? std::string("{}") : factoryText;
    return places;
}

/** A processor created as the wrapper of the given type creates it. */
inline std::unique_ptr<juce::KivAudioProcessor>
make(const PresetTestFolder& folder,
     juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_AudioUnit,
     const std::string& factoryText = {})
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper);
    auto processor = std::make_unique<juce::KivAudioProcessor>(locations(folder, factoryText));
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

inline juce::AudioProcessor::BusesLayout layout(int inputs, int outputs)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add(juce::AudioChannelSet::canonicalChannelSet(inputs));
    l.outputBuses.add(juce::AudioChannelSet::canonicalChannelSet(outputs));
    return l;
}

/** Sets the layout and prepares, as a host does when it initialises the plug-in. */
inline bool prepare(juce::AudioProcessor& processor, int inputs, int outputs, double rate, int block)
{
    if (!processor.setBusesLayout(layout(inputs, outputs)))
        return false;
    processor.setRateAndBufferSizeDetails(rate, block);
    processor.prepareToPlay(rate, block);
    return true;
}

/** A deterministic test signal, different on every channel and frame. */
inline float sample(int channel, int frame)
{
    // Unsigned: a long test passes frames whose product would overflow an int.
    return float(int((unsigned(frame) * 7919u + unsigned(channel) * 104729u) % 2001u) - 1000) / 1013.0f;
}

inline void fill(juce::AudioBuffer<float>& buffer, int firstFrame = 0)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, sample(c, firstFrame + i));
}

} // namespace ProcessorTestRig
