// The processor's listener for parameter changes and gestures: undo steps for gestures and preset
// changes, the A/B comparison states, and related parameters kept consistent.
#pragma once

#include "core/manager/KivPresetControllerBase.h"
#include "core/manager/StateSnapshot.h"
#include "core/parameters/KivAudioParameter.h"
#include "core/parameters/ZYLChecked.h"
#include "core/signals/KivSignals.h"
#include "core/undo/KivUndoManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

/** The parameters kept in relation with a parameter by its record: the one it keeps below or above
    it, or else those it sets to 0 when it is set to 1. Empty for every parameter of this product. */
std::vector<ZYLChecked<unsigned int>> ParametersEffectedByChangeInParameter(unsigned int parameterIndex);

/** Turns every completed gesture into an undo action and every announced preset change into an undo
    step of its own, and keeps the named comparison states "A" and "B".

    Gestures that end less than half a second after the newest undo step was opened join that step.
    Gesture, A/B and preset-change operations run on the message thread; audioProcessorParameterChanged
    runs on whichever thread changed the value and only emits the value signal. */
class KivParameterManager : public juce::AudioProcessorListener, public KivSignals::Trackable
{
  public:
    enum ABState : int
    {
        A = 0,
        B = 1
    };

    enum ToggleABMode : int
    {
        Toggle = 0,
        Copy = 1
    };

    /** Gestures ending this long after the newest undo step was opened start a new step. */
    static constexpr double groupingWindowSeconds = 0.5;

    /** Registers itself as a listener of the processor; the destructor unregisters it. */
    KivParameterManager(juce::AudioProcessor& processor, KivUndoManager& undoManager);
    ~KivParameterManager() override;

    KivParameterManager(const KivParameterManager&) = delete;
    KivParameterManager& operator=(const KivParameterManager&) = delete;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int parameterIndex) override;

    /** Stores the preset controller (weakly) and connects its preset-change bracket to this manager. */
    void setPresetController(const std::shared_ptr<KivPresetControllerBase>& presets);

    /** Flips between A and B. Toggle: stores the current values under the letter being left and
        restores the other letter's values if it has any. Copy: stores the current values under both.
        Makes no undo step. Returns the new state. */
    ABState ToggleABState(juce::String presetUUID, ToggleABMode mode);
    ABState getABState() const noexcept { return ABState(mABState); }

    /** Captures the current values under a name, replacing any state of that name. */
    void CreateStateOutsideUndoStack(juce::String name, juce::String presetUUID);
    /** The state stored under a name, or nullptr. */
    std::shared_ptr<const StateSnapshot> getNamedState(const std::string& name) const;

    /** Bracket a change of many values that forms one undo step of its own: the UUID of the preset
        selected before the change, then of the one selected after it (empty for a paste). */
    void PresetChangeStart(juce::String presetUUID);
    void PresetChangeEnd(juce::String presetUUID);

    /** The processor's own parameters in id order, or nullptr when its first 57 parameters are not
        all the plug-in's own (a test's plain parameters). */
    const KivOwnParameters::Table* ownParameters() { return mOwnParameters.find(mProcessor); }

    /** Whether a gesture's or a preset change's undo action waits for its end. */
    bool hasPendingAction() const noexcept
    {
        return mPendingAction != nullptr || mPendingPresetChange != nullptr;
    }

    /** (parameter index, new normalised value) for every change of a parameter 0..56. */
    KivSignals::Signal<void(int, float)> mValueChanged;

  private:
    std::unique_ptr<ChangeAction> makeAction() const;
    void recordPendingAction();
    float rawValueOf(unsigned int index) const;
    void setThroughHost(unsigned int index, float normalisedValue);

    juce::AudioProcessor& mProcessor;
    KivUndoManager& mUndoManager;
    std::unique_ptr<ChangeAction> mPendingAction;
    std::shared_ptr<PresetChangeAction> mPendingPresetChange;
    KivOwnParameters mOwnParameters;
    std::map<std::string, std::shared_ptr<StateSnapshot>> mNamedStates;
    std::unordered_set<int> mDrivingSet;
    std::weak_ptr<KivPresetControllerBase> mPresets;
    int mABState = A;
};
