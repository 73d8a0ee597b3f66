// The channel layouts the plug-in accepts on its main buses, per plug-in wrapper.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace KivBusLayouts
{

/** Whether a main input and main output channel set are accepted: one input with one output, one with
    two, or two with two; under the VST3 wrapper the counts must also be equal. A set made only of
    discrete (untyped) channels is refused. */
bool isSupported(const juce::AudioChannelSet& input, const juce::AudioChannelSet& output,
                 juce::AudioProcessor::WrapperType wrapper);

} // namespace KivBusLayouts
