// The preset controller's view of the plug-in's processor: its host parameters and buses, and the
// current preset and lock flags kept in its plug-in state.
#pragma once

#include "core/KivAudioProcessor.h"
#include "ui/presets/KivPresetController.h"

#include <memory>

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
    const std::array<juce::KivAudioParameter*, ZYL0717ParameterCount>* getOwnParameters() override
    {
        return &mProcessor.getKivParameters();
    }

    /** Builds the processor's preset controller: connects its preset-change bracket to the parameter
        manager and its current-preset announcement to the plug-in state, names the user file and
        then the factory file, and reads them. The host must outlive the controller. */
    static std::shared_ptr<KivPresetController>
    createController(juce::KivAudioProcessor& processor, KivPresetProcessorHost& host,
                     KivPresetLocations locations = KivPresetLocations::standard())
    {
        auto controller = std::make_shared<KivPresetController>(host, std::move(locations));
        processor.attachPresetController(controller);
        controller->mPresetFiles = KivPresetController::standardPresetFiles();
        controller->ReparseCurrentFiles();
        return controller;
    }

  private:
    juce::KivAudioProcessor& mProcessor;
};
