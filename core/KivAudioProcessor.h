// The audio processor that each plug-in wrapper creates: buses, parameters, state and the block routine.
#pragma once

#include "core/manager/KivParameterManager.h"
#include "core/manager/KivPresetControllerBase.h"
#include "core/messaging/MessageFifo.h"
#include "core/parameters/KivAudioParameter.h"
#include "core/parameters/KivDSPParameter.h"
#include "core/signals/KivSignals.h"
#include "core/state/KivPluginState.h"
#include "core/undo/KivUndoManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace juce
{

class KivAudioProcessorEditor;

/** The plug-in's processor. For now it publishes its buses and passes audio through unchanged. */
class KivAudioProcessor : public AudioProcessor, public KivSignals::Trackable
{
public:
    using KivPluginState = juce::KivPluginState;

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

    /** Stores the preset controller in the parameter manager, connects its preset-change bracket to the
        parameter manager and its current-preset announcement to "LastPresetRecorded". */
    void attachPresetController(const std::shared_ptr<KivPresetControllerBase>& presets);

    KivPluginState& getPluginState() noexcept { return mPluginState; }
    KivUndoManager& getUndoManager() noexcept { return mUndoManager; }
    KivParameterManager& getParameterManager() noexcept { return mParameterManager; }

    // Rings towards the editor drop posts while no editor is attached, and release what a message
    // captured on the editor's side; rings towards the processor keep posts. The editor drains
    // mEditorFifo on its timer and mEditorGLFifo on the render thread; the processor drains its two at
    // the start of every block.
    using EditorFifo = MessageFifo<KivAudioProcessorEditor* const>;
    EditorFifo mEditorFifo{true, EditorFifo::Release::afterRun};
    EditorFifo mEditorGLFifo{true, EditorFifo::Release::afterRun};
    MessageFifo<KivAudioProcessor* const> mProcessorFifo{false};
    MessageFifo<KivAudioProcessor* const> mProcessorFifo2{false};

private:
    std::array<KivAudioParameter*, ZYL0717ParameterCount> mParameters{};
    KivPluginState mPluginState;
    KivUndoManager mUndoManager;
    KivParameterManager mParameterManager{*this, mUndoManager};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KivAudioProcessor)
};

} // namespace juce
