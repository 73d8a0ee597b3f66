// BenchPresetHost: a bare processor with 57 plain parameters that hosts a preset controller, shared by
// the preset benchmarks so that they measure the presets' code and no processor of their own.
#pragma once

#include "ui/presets/KivPresetController.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"

#include <juce_audio_processors/juce_audio_processors.h>

struct BenchPresetHost : juce::AudioProcessor, KivPresetController::Host
{
    /** Parameters start at their records' defaults, or all at 0.5 when recordDefaults is false. */
    explicit BenchPresetHost(bool recordDefaults)
        : AudioProcessor(BusesProperties()
                             .withInput("Input", juce::AudioChannelSet::stereo(), true)
                             .withOutput("Output", juce::AudioChannelSet::stereo(), true))
    {
        for (std::uint32_t i = 0; i < ZYL0717ParameterCount; ++i)
            addParameter(new juce::AudioParameterFloat(
                juce::ParameterID{juce::String(i), 1}, juce::String(i), juce::NormalisableRange<float>(0.0f, 1.0f),
                recordDefaults ? ZYL0717ParameterFloatValueToPercentage(i, Ki_Parameters[i].defaultValue) : 0.5f));
    }
    juce::AudioProcessor& getPresetProcessor() override { return *this; }
    juce::String getLastPresetRecorded() const override { return {}; }
    std::array<bool, ZYL0717ParameterCount> getParameterLockStates() const override { return {}; }
    const juce::String getName() const override { return "bench"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};
