#include "core/KivAudioProcessor.h"

#include "core/parameters/KiParameters.h"
#include "core/state/KivStateSerializer.h"

namespace juce
{

KivAudioProcessor::KivAudioProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", AudioChannelSet::stereo(), true)
                         .withOutput("Output", AudioChannelSet::stereo(), true))
{
    // The host sees each parameter under its id in decimal, in id order.
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
    {
        auto* parameter = new KivAudioParameter(id, Ki_Parameters[id].defaultValue);
        mParameters[id] = parameter;
        addParameter(parameter);
    }
}

KivAudioProcessor::~KivAudioProcessor() = default;

const String KivAudioProcessor::getName() const
{
    return "Quandrel";
}

bool KivAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const bool monoOrStereoOut = out == AudioChannelSet::mono() || out == AudioChannelSet::stereo();
    return monoOrStereoOut && in.size() >= 1 && in.size() <= out.size();
}

void KivAudioProcessor::prepareToPlay(double, int) {}

void KivAudioProcessor::releaseResources() {}

void KivAudioProcessor::processBlock(AudioBuffer<float>& buffer, MidiBuffer&)
{
    // Mono input into a stereo output feeds both channels.
    const int inputs = getTotalNumInputChannels();
    for (int ch = inputs; ch < buffer.getNumChannels(); ++ch)
        buffer.copyFrom(ch, 0, buffer, 0, 0, buffer.getNumSamples());
}

void KivAudioProcessor::getStateInformation(MemoryBlock& destData)
{
    KivStateSerializer::save(*this, mPluginState, destData);
}

void KivAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    KivStateSerializer::load(data, sizeInBytes, *this, mPluginState);
}

void KivAudioProcessor::attachPresetController(const std::shared_ptr<KivPresetControllerBase>& presets)
{
    mParameterManager.setPresetController(presets);
    if (presets != nullptr)
        presets->mLastPreset.connectWithArgs(&KivPluginState::setLastPresetRecorded, &mPluginState, ArgPlaceholder<1>{});
}

} // namespace juce
