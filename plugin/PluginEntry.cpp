// The framework's plug-in creation hook: every wrapper (VST3, LV2, Standalone) builds its processor here.
#include "plugin/PluginEntry.h"

#include "core/KivAudioProcessor.h"

namespace quandrel::plugin
{
namespace
{
thread_local juce::AudioProcessor* createdOnThisThread = nullptr;
} // namespace

juce::AudioProcessor* processorCreatedOnThisThread() noexcept
{
    return createdOnThisThread;
}

void forgetProcessorCreatedOnThisThread() noexcept
{
    createdOnThisThread = nullptr;
}

} // namespace quandrel::plugin

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new juce::KivAudioProcessor();
    quandrel::plugin::createdOnThisThread = processor;
    return processor;
}
