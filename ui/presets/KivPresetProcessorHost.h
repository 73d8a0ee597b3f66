// The preset controller's view of the plug-in's processor: its host parameters and buses, and the
// current preset and lock flags kept in its plug-in state.
#pragma once

#include "core/KivAudioProcessor.h"
#include "ui/presets/KivPresetController.h"

/** Lets a preset controller work on a KivAudioProcessor. The processor keeps it beside the
    controller, which holds a reference to it. */
class KivPresetProcessorHost : public KivPresetController::Host
{
public:
    explicit KivPresetProcessorHost(juce::KivAudioProcessor& processor) : mProcessor(processor) {}

    juce::AudioProcessor& getPresetProcessor() override { return mProcessor; }
    juce::String getLastPresetRecorded() const override
    {
        return mProcessor.getPluginState().getLastPresetRecorded();
    }
    std::array<bool, ZYL0717ParameterCount> getParameterLockStates() const override
    {
        return mProcessor.getPluginState().getParameterLockStates();
    }

private:
    juce::KivAudioProcessor& mProcessor;
};
