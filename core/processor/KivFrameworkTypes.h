// Translations from the framework's wrapper types, channel types and frame rates to the numbers the
// engines use. Every translation goes by enumerator name, so a framework release that renumbers its
// enumerations changes nothing here.
#pragma once

#include "dsp/engine/ZYLAbstractDSP.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace KivFrameworkTypes
{

/** The engines' wrapper numbers: 0 none, 1 VST, 2 VST3, 3 Audio Unit, 4 Audio Unit v3, 6 AAX,
    7 Standalone, 8 Unity. Wrappers without a number (LV2) give 0. */
ZYLAbstractDSP::KivWrapperType wrapperTypeFor(juce::AudioProcessor::WrapperType type) noexcept;

/** The engines' channel numbers: the named speaker channels from left (1) to wide right (23) keep
    their numbers, the first-order ambisonic channels are numbered W 24, X 25, Y 26, Z 27; every other
    channel gives 0. */
ZYLAbstractDSP::KivChannelType channelTypeFor(juce::AudioChannelSet::ChannelType type) noexcept;

/** Whether a channel is one of the discrete (untyped) channels rather than a named speaker or an
    ambisonic channel. */
bool isDiscreteChannel(juce::AudioChannelSet::ChannelType type) noexcept;

/** The engines' frame-rate number (1..19) of a base rate with its pull-down and drop-frame flags; 0 for
    a rate the table does not know. */
ZYLAbstractDSP::KivFrameRate frameRateFor(int baseRate, bool pullDown, bool drop) noexcept;
ZYLAbstractDSP::KivFrameRate frameRateFor(const juce::AudioPlayHead::FrameRate& rate) noexcept;

} // namespace KivFrameworkTypes
