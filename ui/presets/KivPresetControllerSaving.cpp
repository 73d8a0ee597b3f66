// KivPresetController: saving the current setting as a user preset, replacing a preset of the same
// name and updating a user preset's values.
#include "ui/presets/KivPresetController.h"

#include "ui/presets/KivPresetUserFile.h"
#include "ui/presets/KivPresetUuid.h"

KivPresetWriteResult KivPresetController::SavePreset(const juce::String& name, const juce::String& note,
                                                     const juce::String& url, const juce::String& uuid,
                                                     const Values& values)
{
    std::set<std::string> taken;
    for (const auto& preset : mPresets)
        if (preset.source == PresetSource::Factory)
            taken.insert(preset.uuid.toStdString());

    auto savedUuid = uuid;
    const auto written = KivPresetUserFile::modify(
        getUserPresetFile(), KivPresetUserFile::WhenMissing::create, [&](nlohmann::json& document) {
            KivPresetUserFile::ensureUserSection(document);
            // Every preset keeps a uuid of its own: saving under the name of a factory preset, or
            // of a user preset outside the entry being replaced, must not copy that preset's uuid.
            const auto others = KivPresetUserFile::uuidsOfOtherEntries(document, name.toStdString());
            if (taken.count(savedUuid.toStdString()) != 0 || others.count(savedUuid.toStdString()) != 0)
                savedUuid = KivPresetUuid::make();
            KivPresetUserFile::putPresetByName(
                document, KivPresetUserFile::makePresetEntry(name, note, url, savedUuid, values));
        });
    if (written.failed())
        return {written, {}};
    return selectSaved(savedUuid);
}

KivPresetWriteResult KivPresetController::SaveCurrent(const juce::String& name, const juce::String& note,
                                                      const juce::String& url, const Values& values)
{
    return SavePreset(name, note, url, KivPresetUuid::make(), values);
}

KivPresetWriteResult KivPresetController::ReplacePreset(const juce::String& uuid, const juce::String& name,
                                                        const juce::String& note, const juce::String& url,
                                                        const Values& values)
{
    return SavePreset(name, note, url, uuid, values);
}

KivPresetWriteResult KivPresetController::UpdatePresetSettings(const juce::String& uuid, const juce::String& url,
                                                               const Values& values)
{
    const auto index = findPreset(uuid);
    if (!index || mPresets[*index].source != PresetSource::User)
        return {};
    const auto preset = mPresets[*index];

    // The entry is found by its uuid wherever it lies, so an update changes that preset and no
    // same-named one, and never adds a copy.
    const auto written = KivPresetUserFile::modify(
        getUserPresetFile(), KivPresetUserFile::WhenMissing::fail, [&](nlohmann::json& document) {
            auto* entry = KivPresetUserFile::findEntryByUuid(document, uuid.toStdString());
            if (entry == nullptr)
                throw std::runtime_error("the preset is no longer in the file");
            *entry = KivPresetUserFile::makePresetEntry(preset.name, preset.note, url, uuid, values);
        });
    if (written.failed())
        return {written, {}};
    return selectSaved(uuid);
}

KivPresetWriteResult KivPresetController::selectSaved(const juce::String& uuid)
{
    ReparseCurrentFiles();
    const auto index = findPreset(uuid);
    if (!index)
        return {juce::Result::fail("The preset was written but the user preset file " +
                                   getUserPresetFile().getFullPathName() + " cannot be read back"),
                uuid};
    SelectPresetAt(*index, SelectionBroadcast::Broadcast, true);
    // Either the selection applied the saved values, or the saved preset was already current and
    // clean: both leave the flag clear.
    OnDirtyChanged(false);
    return {juce::Result::ok(), uuid};
}
