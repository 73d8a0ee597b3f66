// KivPresetController: choosing a preset, tracking whether the parameters still match it, and the
// favourite (default) preset.
#include "ui/presets/KivPresetController.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "ui/presets/KivPresetUserFile.h"

#include <algorithm>
#include <bit>
#include <cmath>

// Makes a row of the preset list current, copies its stored values into the processor's
// parameters, and keeps the dirty flag and the favourite in step with the list and the user's
// file. Selection by index, by uuid or by stepping forward all ends in SelectPresetAt, which
// updates the controller's state and then emits the signals. Later parameter changes come in
// through PossibleDirtyChange, which compares values with the selected preset and reports only a
// change of the flag. Those comparisons go through two per-parameter caches, so an unchanged pair
// of values is not converted again.
void KivPresetController::SetCurrentSelection(unsigned int index, SelectionBroadcast broadcast,
                                              bool applyValues)
{
    SelectPresetAt(index, broadcast, applyValues);
}

// Returns false, with nothing emitted, for an index past the list or for the current preset while
// it is clean. Choosing the current preset again while it is dirty goes through, which puts its
// stored values back. With applyValues false, the parameters and the dirty flag stay as they are.
bool KivPresetController::SelectPresetAt(unsigned int index, SelectionBroadcast broadcast, bool applyValues)
{
    if (index >= mPresets.size())
        return false;
    const bool hadSelection = hasSelection();
    const auto previous = hadSelection ? mCurrentSelection.get() : 0u;
    if (hadSelection && previous == index && !mIsDirty)
        return false;

    // Set before any signal goes out, because the rows read the selection from the controller
    // inside their dirty slot. The old index was saved above for the uuid lookup.
    mCurrentSelection = index;
    // Slots may re-read the files, so the preset is copied before anything is emitted.
    const KivPreset preset = mPresets[index];
    const auto previousUuid = hadSelection ? mPresets[previous].uuid : juce::String();

    if (preset.section < mSections.size() && !mSections[preset.section].isOpen)
    {
        mSections[preset.section].isOpen = true;
        OnSectionOpened(preset.section);
    }

    // Start and end share this one condition, so listeners get both or neither. The first
    // selection has no previous uuid to report and is not bracketed.
    const bool bracket = broadcast == SelectionBroadcast::Broadcast && hadSelection;
    if (bracket)
        OnPresetChangeStart(previousUuid);

    if (applyValues)
    {
        const auto locks = mProcessor.getParameterLockStates();
        const auto& parameters = mProcessor.getPresetProcessor().getParameters();
        const auto count = std::min<std::size_t>(ZYL0717ParameterCount, std::size_t(parameters.size()));
        for (std::uint32_t i = 0; i < count; ++i)
        {
            // A locked parameter keeps its value, and so does one for which the preset holds no
            // valid value.
            if (locks[i] || i >= preset.values.size() || !preset.values[i].isValid())
                continue;
            const auto atMin = ZYL0717ParameterFloatValueToPercentage(i, Ki_Parameters[i].minValue);
            const auto atMax = ZYL0717ParameterFloatValueToPercentage(i, Ki_Parameters[i].maxValue);
            // The bounds are sorted first because std::clamp needs the lower one first. If a law
            // maps the minimum to 1 and the maximum to 0, the range is still 0 to 1.
            const auto value =
                std::clamp(preset.values[i].get(), std::min(atMin, atMax), std::max(atMin, atMax));
            parameters[int(i)]->setValueNotifyingHost(value);
        }
        // Cleared after the last value is set. The signal goes out even if the preset was already
        // clean.
        mIsDirty = false;
        OnDirtyChanged(false);
    }

    OnPresetNameChanged(preset.name, true);
    OnPresetUUIDChanged(preset.uuid);
    OnSelectionChanged(index);
    if (bracket)
        OnPresetChangeEnd(preset.uuid);
    return true;
}

bool KivPresetController::SetCurrentSelection(const std::string& uuid)
{
    const auto index = findPreset(juce::String::fromUTF8(uuid.c_str()));
    if (!index)
        return false;
    return SelectPresetAt(*index, SelectionBroadcast::Broadcast, true);
}

bool KivPresetController::SelectNextPreset(bool wrap)
{
    if (!hasSelection())
        return false;
    // With five presets and index 4 selected, next is 5: wrapping selects 0, otherwise the call
    // returns false.
    auto next = mCurrentSelection.get() + 1;
    if (next >= mPresets.size())
    {
        if (!wrap)
            return false;
        next = 0;
    }
    return SelectPresetAt(next, SelectionBroadcast::Broadcast, true);
}

bool KivPresetController::IsValueDirty(unsigned parameter, float normalisedValue) const
{
    if (!hasSelection())
        return false;
    return differsFromPreset(parameter, normalisedValue, mPresets[mCurrentSelection.get()].values);
}

namespace
{
/** Whether a parameter's value can make the preset dirty: the master switch never does, nor does a
    parameter whose engine receives its previous value as well. */
bool countsForDirty(unsigned parameter) noexcept
{
    // Built once, on first use. The table starts all false and the loop begins at 1, so entry 0
    // stays false.
    static const auto counts = []
    {
        std::array<bool, ZYL0717ParameterCount> table{};
        for (std::uint32_t i = 1; i < ZYL0717ParameterCount; ++i)
            table[i] = Ki_Parameters[i].sendsPreviousValue != 1;
        return table;
    }();
    return parameter < ZYL0717ParameterCount && counts[parameter];
}
} // namespace

bool KivPresetController::differsFromPreset(unsigned parameter, float normalisedValue,
                                            const std::vector<ZYLChecked<float>>& stored) const
{
    if (!countsForDirty(parameter))
        return false;
    if (parameter >= stored.size() || !stored[parameter].isValid())
        return false;
    // Decided before the cache, so a NaN is neither converted nor stored.
    if (std::isnan(normalisedValue))
        return true;
    // The cache is keyed on exact bit patterns. Another preset's stored value has other bits and
    // misses the cache, so a selection change needs no explicit reset.
    const auto currentBits = std::bit_cast<std::uint32_t>(normalisedValue);
    const auto storedBits = std::bit_cast<std::uint32_t>(stored[parameter].get());
    auto& pair = mComparedPairs[parameter];
    if (!pair.known || pair.current != currentBits || pair.stored != storedBits)
    {
        // Compared after conversion to the parameter's own units: if the law maps 0.50 and 0.51 to
        // the same value, they do not differ. The negated equality makes a NaN result count as
        // different.
        const auto current = ZYL0717PercentageToParameterFloatValue(parameter, normalisedValue);
        const auto preset = ZYL0717PercentageToParameterFloatValue(parameter, stored[parameter].get());
        pair = {currentBits, storedBits, true, !(current == preset)};
    }
    return pair.differ;
}

bool KivPresetController::hostValueDiffers(unsigned parameter,
                                           const juce::AudioProcessorParameter& hostParameter,
                                           const juce::KivAudioParameter* own,
                                           const std::vector<ZYLChecked<float>>& stored) const
{
    // The raw value is used only when own is the very object the host list holds. In other cases
    // the host parameter's normalised value is compared directly.
    if (own == nullptr || static_cast<const juce::AudioProcessorParameter*>(own) != &hostParameter)
        return differsFromPreset(parameter, hostParameter.getValue(), stored);
    if (!countsForDirty(parameter) || parameter >= stored.size() || !stored[parameter].isValid())
        return false;
    // The raw value is read once; its normalised value is what the parameter's getValue() gives
    // for it.
    const float raw = own->getRawValue();
    const auto rawBits = std::bit_cast<std::uint32_t>(raw);
    const auto storedBits = std::bit_cast<std::uint32_t>(stored[parameter].get());
    auto& read = mReadPairs[parameter];
    if (!read.known || read.raw != rawBits || read.stored != storedBits)
    {
        // Reached only when the raw or the stored value has changed, so a repeated scan over
        // steady parameters skips this conversion as well as those in differsFromPreset.
        const float normalised = ZYL0717ParameterFloatValueToPercentage(own->getId(), raw);
        read = {rawBits, storedBits, true, differsFromPreset(parameter, normalised, stored)};
    }
    return read.differ;
}

void KivPresetController::PossibleDirtyChange(ZYLChecked<unsigned> changedParameter,
                                              ZYLChecked<float> normalisedValue)
{
    // The reported value is tested first, and a difference there settles the answer without a
    // scan. If it matches, another parameter may still differ, so the rest are checked up to the
    // first difference.
    bool dirty = false;
    if (changedParameter.isValid() && normalisedValue.isValid() &&
        IsValueDirty(changedParameter.get(), normalisedValue.get()))
    {
        dirty = true;
    }
    else if (hasSelection())
    {
        // Without a selection no value is dirty, so only a selected preset's values are scanned.
        const auto& stored = mPresets[mCurrentSelection.get()].values;
        const auto& parameters = mProcessor.getPresetProcessor().getParameters();
        const auto* own = mProcessor.getOwnParameters();
        const auto count = std::min<std::size_t>(ZYL0717ParameterCount, std::size_t(parameters.size()));
        for (std::uint32_t i = 0; i < count && !dirty; ++i)
        {
            // The reported value was already judged above, so the host's own reading of this
            // parameter is not consulted.
            if (changedParameter.isValid() && changedParameter.get() == i)
                continue;
            dirty = hostValueDiffers(i, *parameters[int(i)], own != nullptr ? (*own)[i] : nullptr, stored);
        }
    }
    const bool changed = dirty != mIsDirty;
    // Stored before the signal, since the rows read the flag from the controller when it arrives.
    mIsDirty = dirty;
    if (changed)
        OnDirtyChanged(dirty);
}

juce::Result KivPresetController::SetFavoritePreset(unsigned index)
{
    // An empty list or the present favourite counts as success without writing the file.
    if (mPresets.empty() || index == mFavoriteIndex)
        return juce::Result::ok();
    if (index >= mPresets.size())
        return juce::Result::fail("No preset at index " + juce::String(index));

    const auto uuid = mPresets[index].uuid.toStdString();
    const auto written = KivPresetUserFile::modify(
        getUserPresetFile(), KivPresetUserFile::WhenMissing::create,
        [&](nlohmann::json& document) { document[KivPresetKeys::root][KivPresetKeys::favorite] = uuid; });
    // The favourite moves only once the file holds it; a failed write leaves it where it was.
    if (written.failed())
        return written;
    // Must precede OnFavoriteChanged, whose slots in the rows copy this index.
    mFavoriteIndex = index;
    ReparseCurrentFiles();
    OnFavoriteChanged();
    return juce::Result::ok();
}

// An unknown uuid is no error. Clearing the mark on the favourite moves it to the first factory
// preset, and clearing it on another preset changes nothing.
juce::Result KivPresetController::SetFavoritePreset(const juce::String& uuid, bool favorite)
{
    const auto index = findPreset(uuid);
    if (!index)
        return juce::Result::ok();
    if (favorite)
        return SetFavoritePreset(*index);
    if (*index == mFavoriteIndex)
        return SetFavoritePreset(firstFactoryIndex());
    return juce::Result::ok();
}
