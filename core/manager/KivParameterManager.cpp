// Undo steps for gestures and preset changes, and the A/B comparison states.
#include "core/manager/KivParameterManager.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"

#include <algorithm>

namespace
{
// Guards the listener callbacks: an index outside the table has no record in Ki_Parameters, so it
// must not reach the lookups there.
bool isParameterIndex(int index)
{
    return index >= 0 && index < int(ZYL0717ParameterCount);
}

/** The value one parameter's relation allows another to take, given the first one's snapped raw
    value. A record that declares no relation allows anything. */
float relatedValue(const KiParameter& record, float ownRaw, float otherRaw)
{
    // An exclusive parameter forces the others to 0 only while it is exactly 1; at any other value
    // it leaves them alone, so switching it off switches nothing else on.
    if (!record.exclusiveParameters.empty())
        return ownRaw == 1.0f ? 0.0f : otherRaw;
    // An index of -1 means no such relation. With a factor of 0.5 and an own value of 100, another
    // at 80 comes down to 50, while one at 30 stays.
    if (record.keptBelowParameter != -1)
        return std::min(otherRaw, record.relationFactor * ownRaw);
    if (record.keptAboveParameter != -1)
        return std::max(otherRaw, record.relationFactor * ownRaw);
    return otherRaw;
}
} // namespace

// Lists the parameters that a change of this one may move. The exclusive list counts only when
// neither the kept-below nor the kept-above index is set, and an index past the table gives an
// empty list.
std::vector<ZYLChecked<unsigned int>> ParametersEffectedByChangeInParameter(unsigned int parameterIndex)
{
    std::vector<ZYLChecked<unsigned int>> related;
    if (parameterIndex >= ZYL0717ParameterCount)
        return related;
    const auto& record = Ki_Parameters[parameterIndex];
    if (record.keptBelowParameter != -1)
        related.emplace_back(unsigned(record.keptBelowParameter));
    else if (record.keptAboveParameter != -1)
        related.emplace_back(unsigned(record.keptAboveParameter));
    else
        for (auto id : record.exclusiveParameters)
            related.emplace_back(unsigned(id));
    return related;
}

KivParameterManager::KivParameterManager(juce::AudioProcessor& processor, KivUndoManager& undoManager)
    : mProcessor(processor), mUndoManager(undoManager)
{
    mDrivingSet.reserve(10);
    mProcessor.addListener(this);
}

// The processor holds this manager as a member, so its AudioProcessor base, which keeps the
// listener list, still exists when the manager leaves it.
KivParameterManager::~KivParameterManager()
{
    mProcessor.removeListener(this);
}

// Connects the controller's start and end signals, whose argument, the preset UUID, is passed on
// through the placeholder. A null controller is stored but connects nothing.
void KivParameterManager::setPresetController(const std::shared_ptr<KivPresetControllerBase>& presets)
{
    mPresets = presets;
    if (presets == nullptr)
        return;
    presets->mPresetChangeStart.connectWithArgs(&KivParameterManager::PresetChangeStart, this,
                                                ArgPlaceholder<1>{});
    presets->mPresetChangeEnd.connectWithArgs(&KivParameterManager::PresetChangeEnd, this,
                                              ArgPlaceholder<1>{});
}

std::unique_ptr<ChangeAction> KivParameterManager::makeAction() const
{
    return std::make_unique<ChangeAction>(mProcessor, mPresets);
}

void KivParameterManager::audioProcessorParameterChanged(juce::AudioProcessor*, int parameterIndex,
                                                         float newValue)
{
    if (!isParameterIndex(parameterIndex))
        return;
    mValueChanged(parameterIndex, newValue);

    // While a gesture drives a parameter with related parameters, keep them consistent with it.
    if (mDrivingSet.count(parameterIndex) == 0)
        return;
    const auto own = unsigned(parameterIndex);
    // The listener receives a normalised value, while relations are declared on raw ones, so it is
    // converted first and then snapped.
    const float ownRaw = ZYL0717CoerceValue(own, ZYL0717PercentageToRawParameterFloatValue(own, newValue));
    for (const auto& entry : ParametersEffectedByChangeInParameter(own))
    {
        const auto other = entry.get();
        if (other >= ZYL0717ParameterCount)
            continue;
        const float otherRaw = ZYL0717CoerceValue(other, rawValueOf(other));
        const float allowed = ZYL0717CoerceValue(other, relatedValue(Ki_Parameters[own], ownRaw, otherRaw));
        // Both sides are snapped, so this exact comparison ignores differences that snapping
        // removes. That also lets the chain of writes settle, since each write calls this listener
        // again.
        if (allowed != otherRaw)
        {
            setThroughHost(other, ZYL0717ParameterFloatValueToPercentage(other, allowed));
            continue;
        }
        // The related parameter stays: the driving one is held back by the related one's relation.
        const float held = ZYL0717CoerceValue(own, relatedValue(Ki_Parameters[other], otherRaw, ownRaw));
        // Take a driving parameter that keeps another below it with factor 1, and the reverse
        // relation on the other. Lowering the first to 5 while the second is at 6 asks the second
        // for 5; if snapping turns that back into 6, the first is pushed up to 6 instead.
        if (held != ownRaw)
            setThroughHost(own, ZYL0717ParameterFloatValueToPercentage(own, held));
    }
}

// Reads the raw value directly where the parameter type offers it, and otherwise converts the
// normalised one. An index past the processor's list reads as 0.
float KivParameterManager::rawValueOf(unsigned int index) const
{
    const auto& parameters = mProcessor.getParameters();
    if (int(index) >= parameters.size())
        return 0.0f;
    if (auto* kiv = dynamic_cast<juce::KivAudioParameter*>(parameters[int(index)]))
        return kiv->getRawValue();
    return ZYL0717PercentageToRawParameterFloatValue(index, parameters[int(index)]->getValue());
}

void KivParameterManager::setThroughHost(unsigned int index, float normalisedValue)
{
    const auto& parameters = mProcessor.getParameters();
    if (int(index) < parameters.size())
        parameters[int(index)]->setValueNotifyingHost(normalisedValue);
}

// Captures the values from before the gesture. Overlapping gestures share one pending action and
// so end up in one undo step.
void KivParameterManager::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int parameterIndex)
{
    if (!isParameterIndex(parameterIndex))
        return;

    if (mPendingAction == nullptr)
    {
        mPendingAction = makeAction();
        mPendingAction->mBefore.setDirty(mPendingAction->mBefore.controllerDirtyFlag());
    }

    // A second begin for a parameter already in gesture keeps the value from before the first one. A
    // second entry would never be matched by the one entry a gesture end records, so the action would
    // stay pending for good and swallow every later gesture instead of making undo steps.
    auto& before = mPendingAction->mBefore;
    if (!before.holdsIndex(parameterIndex))
        before.appendCurrentValue(parameterIndex);

    // Related parameters are captured too, because audioProcessorParameterChanged() may move them
    // during the gesture and undo has to bring them back with the driving one.
    for (const auto& entry : ParametersEffectedByChangeInParameter(unsigned(parameterIndex)))
    {
        if (!entry.isValid())
            continue;
        const int related = int(entry.get());
        if (!before.holdsIndex(related))
            before.appendCurrentValue(related);
        mDrivingSet.insert(parameterIndex);
    }
}

void KivParameterManager::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int parameterIndex)
{
    // Without a pending action there is nothing to close, for example when PresetChangeStart()
    // dropped it while the gesture was open.
    if (!isParameterIndex(parameterIndex) || mPendingAction == nullptr)
        return;
    auto& before = mPendingAction->mBefore;
    auto& after = mPendingAction->mAfter;
    if (before.values().empty() || !before.holdsIndex(parameterIndex))
        return;

    // With gestures open on two unrelated parameters, the before side holds two entries. Ending
    // the first gives the after side one, so the action waits; ending the second evens the sizes
    // and completes it.
    after.recordCurrentValue(parameterIndex);
    if (mDrivingSet.count(parameterIndex) != 0)
    {
        for (const auto& entry : ParametersEffectedByChangeInParameter(unsigned(parameterIndex)))
            if (entry.isValid())
                after.recordCurrentValue(int(entry.get()));
        mDrivingSet.erase(parameterIndex);
    }

    // Other gestures of this action are still open.
    if (before.values().size() != after.values().size())
        return;

    // A gesture that ends where it began leaves no undo step.
    if (before.values() == after.values() && before.presetUUID() == after.presetUUID())
    {
        mPendingAction.reset();
        return;
    }

    after.setDirty(after.controllerDirtyFlag());
    if (before.presetUUID().isEmpty())
    {
        // The age of the newest undo set decides whether this step joins it. Were the window 0.5
        // s, a set 400 ms old would take the step, and one 500 ms old would not.
        const auto elapsedMs = mUndoManager.nowMs() - mUndoManager.newestDoneSetCreationTimeMs();
        if (double(elapsedMs) / 1000.0 >= groupingWindowSeconds)
            mUndoManager.setNewSetFlag();
    }
    recordPendingAction();
}

void KivParameterManager::recordPendingAction()
{
    // Releasing the pointer hands the action over and leaves the member null, so the next gesture
    // begins a fresh one.
    mUndoManager.addToUndoStack(mPendingAction.release(), false);
}

KivParameterManager::ABState KivParameterManager::ToggleABState(juce::String presetUUID, ToggleABMode mode)
{
    const int previous = mABState;
    mABState = previous == A ? B : A;

    // Copy writes the present values into both slots and restores nothing, so the letter changes
    // while the values stay.
    if (mode == Copy)
    {
        CreateStateOutsideUndoStack("A", presetUUID);
        CreateStateOutsideUndoStack("B", presetUUID);
        return getABState();
    }

    const std::string from = previous == A ? "A" : "B";
    const std::string to = previous == A ? "B" : "A";
    // The state being left is stored before the other is restored, or its latest edits would be
    // lost. If the target was never stored, the current values simply carry over into it.
    CreateStateOutsideUndoStack(from, presetUUID);
    if (const auto stored = mNamedStates.find(to); stored != mNamedStates.end())
    {
        // Hold the state while it restores: its signals may reach code that stores named states.
        const auto state = stored->second;
        state->RestoreState();
    }
    return getABState();
}

void KivParameterManager::CreateStateOutsideUndoStack(juce::String name, juce::String presetUUID)
{
    auto state = std::make_shared<StateSnapshot>(mProcessor, mPresets);
    state->CaptureState(presetUUID);
    // Replaces the pointer rather than the snapshot behind it, so a holder of the earlier state,
    // such as a running restore, keeps it intact.
    mNamedStates[name.toStdString()] = std::move(state);
}

std::shared_ptr<const StateSnapshot> KivParameterManager::getNamedState(const std::string& name) const
{
    // Looks up with find(), so asking for an unknown name returns null and adds no empty entry.
    const auto found = mNamedStates.find(name);
    return found != mNamedStates.end() ? found->second : nullptr;
}

void KivParameterManager::PresetChangeStart(juce::String presetUUID)
{
    // Gives the preset change an undo set of its own, apart from the gestures before it.
    mUndoManager.setNewSetFlag();
    // A gesture still open is given up: the change replaces what it was changing.
    mPendingAction.reset();
    mPendingPresetChange = std::make_shared<PresetChangeAction>(mProcessor, mPresets);
    // Must run before the controller changes any value, since this is the state undo returns to;
    // PresetChangeEnd() captures the other side.
    mPendingPresetChange->Capture(mPendingPresetChange->mBefore, presetUUID, mOwnParameters.find(mProcessor));
}

void KivParameterManager::PresetChangeEnd(juce::String presetUUID)
{
    // An end without a matching start has no before state and is ignored.
    if (mPendingPresetChange == nullptr)
        return;
    mPendingPresetChange->Capture(mPendingPresetChange->mAfter, presetUUID, mOwnParameters.find(mProcessor));
    mUndoManager.addToUndoStack(std::move(mPendingPresetChange), false);
}
