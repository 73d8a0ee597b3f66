// Captured parameter states and the undo action between two of them.
#include "core/manager/StateSnapshot.h"

#include "core/parameters/KivDSPParameter.h"
#include "core/parameters/ParameterLaws.h"

#include <algorithm>
#include <cstring>

// Records parameter values with the preset UUID and dirty flag, and later plays them back through
// the host. ChangeAction does this with two snapshots of (index, value) pairs, PresetChangeAction
// with two fixed-size moments that may hold raw values found through KivOwnParameters. Both
// restore paths set the values first and then call RestorePresetSelection. The processor is held
// by reference and must outlive these objects, while the preset controller is held weakly and may
// vanish first.
StateSnapshot::StateSnapshot(juce::AudioProcessor& processor, std::weak_ptr<KivPresetControllerBase> presets)
    : mProcessor(processor), mPresets(std::move(presets))
{
}

float StateSnapshot::currentValue(int index) const
{
    const auto& parameters = mProcessor.getParameters();
    // The range test runs before the indexing, so index -1, or 57 in a list of 57, yields 0.
    return index >= 0 && index < parameters.size() ? parameters[index]->getValue() : 0.0f;
}

bool StateSnapshot::controllerDirtyFlag() const
{
    const auto presets = mPresets.lock();
    return presets == nullptr || presets->isDirty();
}

void StateSnapshot::CaptureState(const juce::String& presetUUID)
{
    // Every value is written into storage grown once to its final size: appending one by one would
    // reallocate the entries several times over for each snapshot.
    const auto& parameters = mProcessor.getParameters();
    const int available = std::min(int(ZYL0717ParameterCount), parameters.size());
    // Earlier entries stay and the new block goes behind them, so a second capture leaves 114
    // entries and its values win on restore. The entry pointer is taken after the resize, which
    // may move the storage.
    const std::size_t first = mValues.size();
    mValues.resize(first + ZYL0717ParameterCount);
    Entry* entry = mValues.data() + first;
    // With 10 parameters, indices 10 to 56 are recorded as 0; RestoreState skips them while the
    // processor still lacks them.
    for (int index = 0; index < int(ZYL0717ParameterCount); ++index, ++entry)
        *entry = {index, index < available ? parameters.getUnchecked(index)->getValue() : 0.0f};
    mPresetUUID = presetUUID;
    mDirty = controllerDirtyFlag();
}

void StateSnapshot::appendCurrentValue(int index)
{
    mValues.emplace_back(index, currentValue(index));
}

void StateSnapshot::recordCurrentValue(int index)
{
    const float value = currentValue(index);
    for (auto& entry : mValues)
    {
        if (entry.first == index)
        {
            entry.second = value;
            return;
        }
    }
    mValues.emplace_back(index, value);
}

bool StateSnapshot::holdsIndex(int index) const
{
    for (const auto& entry : mValues)
        if (entry.first == index)
            return true;
    return false;
}

void StateSnapshot::RestoreState() const
{
    const auto& parameters = mProcessor.getParameters();
    for (const auto& [index, value] : mValues)
        if (index >= 0 && index < parameters.size())
            parameters[index]->setValueNotifyingHost(value);

    // Comes after the values, so a flag set here replaces whatever listeners made of it while the
    // values changed.
    RestorePresetSelection(mPresets, mPresetUUID, mDirty);
}

void RestorePresetSelection(const std::weak_ptr<KivPresetControllerBase>& weakPresets,
                            const juce::String& presetUUID, bool dirty)
{
    const auto presets = weakPresets.lock();
    if (presets == nullptr)
        return;

    if (presetUUID.isEmpty())
    {
        // Compared before the flag is overwritten, since afterwards the two would always be equal
        // and no change would be told.
        const bool changed = presets->isDirty() != dirty;
        presets->setDirty(dirty);
        if (changed)
            presets->mDirtyChanged(dirty);
        return;
    }

    // A preset that no longer exists (a deleted user preset) leaves selection and flag as they are.
    for (unsigned int position = 0; position < presets->getNumPresets(); ++position)
    {
        if (presets->getPresetUUID(position) != presetUUID)
            continue;
        // The values are already in place, so applying the preset would overwrite edits made on
        // top of it. A broadcast would emit the bracket that the parameter manager turns into a
        // new undo step.
        presets->SetCurrentSelection(position, KivPresetControllerBase::NoBroadcast, false);
        // Must follow the selection, which clears the flag.
        presets->setDirty(dirty);
        presets->mDirtyChanged(dirty);
        presets->mPresetName(presets->getPresetName(position), false);
        presets->mLastPreset(presets->getPresetUUID(position));
        return;
    }
}

ChangeAction::ChangeAction(juce::AudioProcessor& processor, std::weak_ptr<KivPresetControllerBase> presets)
    : mBefore(processor, presets), mAfter(processor, std::move(presets))
{
}

bool ChangeAction::Do()
{
    mAfter.RestoreState();
    return true;
}

bool ChangeAction::Undo()
{
    mBefore.RestoreState();
    return true;
}

PresetChangeAction::PresetChangeAction(juce::AudioProcessor& processor,
                                       std::weak_ptr<KivPresetControllerBase> presets)
    : mProcessor(processor), mPresets(std::move(presets))
{
}

const KivOwnParameters::Table* KivOwnParameters::find(const juce::AudioProcessor& processor)
{
    const auto& parameters = processor.getParameters();
    // Guards the memcmp and the copy below, which both read a full 57 pointers from the list.
    if (parameters.size() < int(ZYL0717ParameterCount))
        return nullptr;
    // One comparison of the two pointer lists' bytes.
    if (std::memcmp(mListed.data(), parameters.begin(), sizeof mListed) == 0)
        return mAllOwn ? &mOwn : nullptr;

    std::copy_n(parameters.begin(), ZYL0717ParameterCount, mListed.begin());
    mAllOwn = true;
    for (std::size_t id = 0; id < ZYL0717ParameterCount; ++id)
    {
        auto* own = dynamic_cast<juce::KivAudioParameter*>(parameters.getUnchecked(int(id)));
        mAllOwn = mAllOwn && own != nullptr && own->getId() == id;
        mOwn[id] = own;
    }
    // The loop runs on after a mismatch and may leave null entries in mOwn, so the table is handed
    // out only when all 57 matched.
    return mAllOwn ? &mOwn : nullptr;
}

void PresetChangeAction::Capture(Moment& moment, const juce::String& presetUUID,
                                 const KivOwnParameters::Table* own) const
{
    // Restore relies on this flag to know whether the stored numbers still need converting.
    moment.rawValues = own != nullptr;
    if (own != nullptr)
    {
        for (std::size_t id = 0; id < ZYL0717ParameterCount; ++id)
            moment.values[id] = (*own)[id]->getRawValue();
    }
    else
    {
        const auto& parameters = mProcessor.getParameters();
        const int available = std::min(int(ZYL0717ParameterCount), parameters.size());
        for (int index = 0; index < available; ++index)
            moment.values[std::size_t(index)] = parameters.getUnchecked(index)->getValue();
        // Written explicitly so that a moment captured again keeps no older values here.
        for (int index = available; index < int(ZYL0717ParameterCount); ++index)
            moment.values[std::size_t(index)] = 0.0f;
    }
    moment.presetUUID = presetUUID;
    const auto presets = mPresets.lock();
    moment.dirty = presets == nullptr || presets->isDirty();
}

void PresetChangeAction::Restore(const Moment& moment) const
{
    const auto& parameters = mProcessor.getParameters();
    const int available = std::min(int(ZYL0717ParameterCount), parameters.size());
    for (int index = 0; index < available; ++index)
    {
        const float value = moment.values[std::size_t(index)];
        // An own parameter reports its raw value through the law of its id: the same value again.
        parameters.getUnchecked(index)->setValueNotifyingHost(
            moment.rawValues ? ZYL0717ParameterFloatValueToPercentage(std::uint32_t(index), value) : value);
    }
    RestorePresetSelection(mPresets, moment.presetUUID, moment.dirty);
}

bool PresetChangeAction::Do()
{
    // Needs a captured mAfter: a default Moment holds zeros with rawValues false, so restoring it
    // would set the parameters to 0.
    Restore(mAfter);
    return true;
}

bool PresetChangeAction::Undo()
{
    Restore(mBefore);
    return true;
}
