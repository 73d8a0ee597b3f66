// The audio processor that each plug-in wrapper creates: buses, parameters, state and the block routine.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KivAudioProcessor)
};

} // namespace juce
