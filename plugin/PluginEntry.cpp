// The framework's plug-in creation hook: every wrapper (VST3, LV2, Standalone) builds its processor here.
#include "core/KivAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new juce::KivAudioProcessor();
}
