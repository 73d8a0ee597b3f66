// The audio processor that each plug-in wrapper creates: buses, parameters, state and the block routine.
#pragma once

#include "core/parameters/KivAudioParameter.h"
#include "core/parameters/KivDSPParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace juce
{

/** The plug-in's processor. For now it publishes its buses and passes audio through unchanged. */
class KivAudioProcessor : public AudioProcessor
{
public:
    KivAudioProcessor();
    ~KivAudioProcessor() override;

    const String getName() const override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(AudioBuffer<float>& buffer, MidiBuffer& midi) override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    bool hasEditor() const override { return false; }
    AudioProcessorEditor* createEditor() override { return nullptr; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const String getProgramName(int) override { return {}; }
    void changeProgramName(int, const String&) override {}

    void getStateInformation(MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    /** The host parameter of an id (0..56); the framework owns it. */
    KivAudioParameter& getKivParameter(std::uint32_t id) const { return *mParameters.at(id); }
    /** The 57 host parameters in id order. */
    const std::array<KivAudioParameter*, ZYL0717ParameterCount>& getKivParameters() const noexcept
    {
        return mParameters;
    }

private:
    std::array<KivAudioParameter*, ZYL0717ParameterCount> mParameters{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KivAudioProcessor)
};

} // namespace juce
