// Undo steps for gestures and preset changes, and the A/B comparison states.
#include "core/manager/KivParameterManager.h"

#include "core/state/KivPluginState.h"

namespace
{
constexpr int lastParameterIndex = juce::KivPluginState::numParameters - 1;

bool isParameterIndex(int index)
{
    return index >= 0 && index <= lastParameterIndex;
}
} // namespace

KivParameterManager::KivParameterManager(juce::AudioProcessor& processor, KivUndoManager& undoManager)
    : mProcessor(processor), mUndoManager(undoManager)
{
    mDrivingSet.reserve(10);
    mProcessor.addListener(this);
}

KivParameterManager::~KivParameterManager()
{
    mProcessor.removeListener(this);
}

void KivParameterManager::setPresetController(const std::shared_ptr<KivPresetControllerBase>& presets)
{
    mPresets = presets;
    if (presets == nullptr)
        return;
    presets->mPresetChangeStart.connectWithArgs(&KivParameterManager::PresetChangeStart, this, ArgPlaceholder<1>{});
    presets->mPresetChangeEnd.connectWithArgs(&KivParameterManager::PresetChangeEnd, this, ArgPlaceholder<1>{});
}

std::unique_ptr<ChangeAction> KivParameterManager::makeAction() const
{
    return std::make_unique<ChangeAction>(mProcessor, mPresets);
}

void KivParameterManager::audioProcessorParameterChanged(juce::AudioProcessor*, int parameterIndex, float newValue)
{
    if (!isParameterIndex(parameterIndex))
        return;
    mValueChanged(parameterIndex, newValue);
}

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
}

void KivParameterManager::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int parameterIndex)
{
    if (!isParameterIndex(parameterIndex) || mPendingAction == nullptr)
        return;
    auto& before = mPendingAction->mBefore;
    auto& after = mPendingAction->mAfter;
    if (before.values().empty() || !before.holdsIndex(parameterIndex))
        return;

    after.recordCurrentValue(parameterIndex);
    mDrivingSet.erase(parameterIndex);

    // Other gestures of this action are still open.
    if (before.values().size() != after.values().size())
        return;

    if (before.values() == after.values() && before.presetUUID() == after.presetUUID())
    {
        mPendingAction.reset();
        return;
    }

    after.setDirty(after.controllerDirtyFlag());
    if (before.presetUUID().isEmpty())
    {
        const auto elapsedMs = mUndoManager.nowMs() - mUndoManager.newestDoneSetCreationTimeMs();
        if (double(elapsedMs) / 1000.0 >= groupingWindowSeconds)
            mUndoManager.setNewSetFlag();
    }
    recordPendingAction();
}

void KivParameterManager::recordPendingAction()
{
    mUndoManager.addToUndoStack(mPendingAction.release(), false);
}

KivParameterManager::ABState KivParameterManager::ToggleABState(juce::String presetUUID, ToggleABMode mode)
{
    const int previous = mABState;
    mABState = previous == A ? B : A;

    if (mode == Copy)
    {
        CreateStateOutsideUndoStack("A", presetUUID);
        CreateStateOutsideUndoStack("B", presetUUID);
        return getABState();
    }

    const std::string from = previous == A ? "A" : "B";
    const std::string to = previous == A ? "B" : "A";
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
    mNamedStates[name.toStdString()] = std::move(state);
}

std::shared_ptr<const StateSnapshot> KivParameterManager::getNamedState(const std::string& name) const
{
    const auto found = mNamedStates.find(name);
    return found != mNamedStates.end() ? found->second : nullptr;
}

void KivParameterManager::PresetChangeStart(juce::String presetUUID)
{
    mUndoManager.setNewSetFlag();
    mPendingAction = makeAction();
    mPendingAction->mBefore.CaptureState(presetUUID);
}

void KivParameterManager::PresetChangeEnd(juce::String presetUUID)
{
    if (mPendingAction == nullptr)
        return;
    mPendingAction->mAfter.CaptureState(presetUUID);
    recordPendingAction();
}
