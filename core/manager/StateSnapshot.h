// A captured moment of the parameters: (index, normalised value) pairs with the preset selection of
// that moment, and the undo actions that move between two such moments.
#pragma once

#include "core/manager/KivPresetControllerBase.h"
#include "core/parameters/KivAudioParameter.h"
#include "core/parameters/KivDSPParameter.h"
#include "core/undo/KivUndoableAction.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

/** Values of the processor's parameters at one moment, with the current preset's UUID and dirty flag.
    The same index may be recorded more than once; restoring sets them in the recorded order. */
class StateSnapshot
{
  public:
    using Entry = std::pair<int, float>;

    StateSnapshot(juce::AudioProcessor& processor, std::weak_ptr<KivPresetControllerBase> presets);

    /** Appends the current value of every parameter and records the UUID and the dirty flag. */
    void CaptureState(const juce::String& presetUUID);

    /** Sets the recorded values through the host (without gestures), then restores the preset
        selection and the dirty flag on the preset controller, if it still exists. */
    void RestoreState() const;

    /** Appends the current value of one parameter. */
    void appendCurrentValue(int index);
    /** Overwrites the first entry of the index with its current value, or appends one. */
    void recordCurrentValue(int index);
    bool holdsIndex(int index) const;

    /** The normalised value of a parameter as the host sees it now. */
    float currentValue(int index) const;

    /** The controller's dirty flag, or true when there is no controller. */
    bool controllerDirtyFlag() const;

    const std::vector<Entry>& values() const noexcept { return mValues; }
    const juce::String& presetUUID() const noexcept { return mPresetUUID; }
    bool dirty() const noexcept { return mDirty; }
    void setDirty(bool dirty) noexcept { mDirty = dirty; }

  private:
    juce::AudioProcessor& mProcessor;
    std::vector<Entry> mValues;
    juce::String mPresetUUID;
    bool mDirty = false;
    std::weak_ptr<KivPresetControllerBase> mPresets;
};

/** The undo action of a gesture or a preset change: Do restores the after state, Undo the before state. */
class ChangeAction : public KivUndoableAction
{
  public:
    ChangeAction(juce::AudioProcessor& processor, std::weak_ptr<KivPresetControllerBase> presets);

    bool Do() override;
    bool Undo() override;

    StateSnapshot mBefore;
    StateSnapshot mAfter;
};

/** Sets the preset selection and dirty flag of a moment back on the controller, if it still exists:
    with no UUID only the dirty flag (telling of a change); with the UUID of a listed preset, that
    preset selected without a broadcast, its flag, name and UUID told; an unlisted UUID (a deleted
    user preset) leaves selection and flag as they are. */
void RestorePresetSelection(const std::weak_ptr<KivPresetControllerBase>& presets,
                            const juce::String& presetUUID, bool dirty);

/** The plug-in's own parameters among a processor's first 57, found once and checked again cheaply:
    while parameter i of the list is the KivAudioParameter of id i for every i, a moment can be taken
    as the raw values those parameters hold, one load each, instead of asking each for its
    normalised value through the law of its id. */
class KivOwnParameters
{
  public:
    using Table = std::array<juce::KivAudioParameter*, ZYL0717ParameterCount>;

    /** The own parameters in id order, or nullptr when any of the first 57 listed parameters is
        missing, of another class or of another id. The list is compared pointer by pointer with
        the one last seen; the parameters are examined again only when it differs. */
    const Table* find(const juce::AudioProcessor& processor);

  private:
    std::array<const juce::AudioProcessorParameter*, ZYL0717ParameterCount> mListed{};
    Table mOwn{};
    bool mAllOwn = false;
};

/** The undo action of a change of every value at once (a preset chosen, a setting pasted): the
    value of each of the 57 parameters before and after, in parameter order, held in the action
    itself, so that a step costs one allocation of a fixed size. Do restores the after moment, Undo
    the before moment: values through the host (without gestures), then the preset selection. */
class PresetChangeAction : public KivUndoableAction
{
  public:
    /** The values of one moment: the raw values of the plug-in's own parameters where the processor
        has them all (rawValues), else each parameter's normalised value. Either way a restore hands
        the host exactly the normalised value the parameter reported at the capture. */
    struct Moment
    {
        std::array<float, ZYL0717ParameterCount> values{};
        bool rawValues = false;
        juce::String presetUUID;
        bool dirty = false;
    };

    PresetChangeAction(juce::AudioProcessor& processor, std::weak_ptr<KivPresetControllerBase> presets);

    /** Records every current value (0 for a parameter the processor does not have), the UUID and
        the controller's dirty flag (true without a controller). With own, the processor's own
        parameters as KivOwnParameters found them, their raw values are copied. */
    void Capture(Moment& moment, const juce::String& presetUUID,
                 const KivOwnParameters::Table* own = nullptr) const;

    bool Do() override;
    bool Undo() override;

    Moment mBefore;
    Moment mAfter;

  private:
    void Restore(const Moment& moment) const;

    juce::AudioProcessor& mProcessor;
    std::weak_ptr<KivPresetControllerBase> mPresets;
};
