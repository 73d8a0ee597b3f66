// One instance of the plug-in behind the component interface: owns the processor (created as an
// Audio Unit-type instance), its channel layout, sample rate and slice size, and renders through it.
#pragma once

#include "platform/component/ZYLComponentAPI.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The component interface's instance. Every method returns a ZYLStatus; none throws. */
class ZYLComponentInstance
{
public:
    /** The interface record comes first so that a pointer to it is a pointer to the instance. */
    ZYLComponentPlugInInterface interface;

    ZYLComponentInstance();
    ~ZYLComponentInstance();

    ZYLStatus initialize();
    ZYLStatus uninitialize();
    ZYLStatus reset();

    ZYLStatus getPropertyInfo(uint32_t property, uint32_t scope, uint32_t element, uint32_t* size,
                              uint8_t* writable);
    ZYLStatus getProperty(uint32_t property, uint32_t scope, uint32_t element, void* data, uint32_t* size);
    ZYLStatus setProperty(uint32_t property, uint32_t scope, uint32_t element, const void* data,
                          uint32_t size);

    ZYLStatus getParameter(uint32_t parameter, float* value);
    ZYLStatus setParameter(uint32_t parameter, float value);

    /** Refuses blocks longer than the maximum frames per slice, and buffers that don't match. */
    ZYLStatus render(uint32_t frames, const ZYLBufferList* input, ZYLBufferList* output) noexcept;

    /** The saved-state dictionary: the unit's identity and its state under "jucePluginState". */
    juce::MemoryBlock getClassInfo();
    ZYLStatus setClassInfo(const void* data, uint32_t size);

    static constexpr uint32_t defaultMaximumFramesPerSlice = 1156;

private:
    juce::AudioProcessorParameter* findParameter(uint32_t id) const;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<juce::AudioProcessor> processor;
    double sampleRate = 44100.0;
    uint32_t maximumFrames = defaultMaximumFramesPerSlice;
    uint32_t inputChannels = 2;
    uint32_t outputChannels = 2;
    bool initialized = false;
    bool bypassed = false;
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer midi;
};
