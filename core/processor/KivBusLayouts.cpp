// Accepted layouts: channel count pairs, the VST3 rule and the refusal of discrete layouts.
#include "core/processor/KivBusLayouts.h"

#include "core/processor/KivFrameworkTypes.h"

namespace KivBusLayouts
{

namespace
{
// Accepts a pair of main buses by channel counts, then wrapper, then channel types, where a single
// channel that is not discrete is enough for a set to pass.
bool isDiscreteLayout(const juce::AudioChannelSet& set)
{
    for (const auto type : set.getChannelTypes())
        if (!KivFrameworkTypes::isDiscreteChannel(type))
            return false;
    return true;
}
} // namespace

bool isSupported(const juce::AudioChannelSet& input, const juce::AudioChannelSet& output,
                 juce::AudioProcessor::WrapperType wrapper)
{
    const int in = input.size();
    const int out = output.size();
    const bool countsAccepted = (in == 1 && out == 1) || (in == 1 && out == 2) || (in == 2 && out == 2);
    if (!countsAccepted)
        return false;
    // Of the three accepted pairs only 1 in, 2 out differs in count, so this refuses just mono to
    // stereo.
    if (wrapper == juce::AudioProcessor::wrapperType_VST3 && in != out)
        return false;
    return !isDiscreteLayout(input) && !isDiscreteLayout(output);
}

} // namespace KivBusLayouts
