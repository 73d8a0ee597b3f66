// The preset dialogs' actions: Save, Update and Replace through the preset controller; Edit and
// Delete rewrite the user preset file themselves and have the controller read both files again.
// Every failure keeps the dialog open with its message and leaves the user file as it was.
#include "ui/presets/KivPresetModal.h"

#include "ui/presets/KivPresetController.h"
#include "ui/presets/KivPresetUserFile.h"

#include <stdexcept>

namespace juce
{
namespace
{
using json = nlohmann::json;

constexpr const char* nameRequired = "Preset name is required";

bool isOn(const std::shared_ptr<KivComponentWithLabel<KivTextButton>>& toggle)
{
    return toggle != nullptr && toggle->mComponent != nullptr && toggle->mComponent->value == 1;
}

String textOf(const std::shared_ptr<KivTextEditorWithLabel>& field)
{
    return field != nullptr && field->mEditor != nullptr ? field->mEditor->text : String();
}

/** Whether element is a preset object whose "uuid" is the string uuid; other entries (a hand-edited
    file may hold any) are never matched. */
bool carriesUuid(const json& element, const std::string& uuid)
{
    if (!element.is_object())
        return false;
    const auto found = element.find(KivPresetKeys::uuid);
    return found != element.end() && found->is_string() && found->get_ref<const std::string&>() == uuid;
}
} // namespace

void KivPresetSaveModal::handleActionClick()
{
    const auto name = textOf(mNameEditor);
    if (name.isEmpty())
    {
        setErrorMessage(nameRequired);
        return;
    }
    const auto note = textOf(mNoteEditor);
    const bool makeDefault = isOn(mMakeDefaultToggle);

    // A listed preset of exactly that name (factory or user, first in list order) is replaced
    // only after the user confirms it in the Replace dialog.
    for (const auto& preset : mController->mPresets)
        if (preset.name == name)
        {
            auto request = getModalSettingsForType(ModalType::Replace);
            request.insertStringForKey(Key::UUID, preset.uuid.toStdString());
            request.insertStringForKey(Key::Name, name.toStdString());
            request.insertStringForKey(Key::Note, note.toStdString());
            request.entries[Key::MakeDefault] = var(makeDefault);
            openModalSignal(request);
            return;
        }

    const auto saved = mController->SaveCurrent(name, note, mSettingURL, mValues);
    if (!saved.wasOk())
    {
        showFailure(saved.result.getErrorMessage());
        return;
    }
    const auto favourite = mController->SetFavoritePreset(saved.uuid, makeDefault);
    if (favourite.failed())
    {
        showFailure(favourite.getErrorMessage());
        return;
    }
    closeModalsSignal(1u);
}

void KivPresetUpdateModal::handleActionClick()
{
    const auto uuid = requestString(Key::UUID);
    const auto updated = mController->UpdatePresetSettings(uuid, mSettingURL, mValues);
    if (!updated.wasOk())
    {
        showFailure(updated.result.getErrorMessage());
        return;
    }
    closeModalsSignal(1u);
}

void KivPresetReplaceModal::handleActionClick()
{
    const auto uuid = requestString(Key::UUID);
    const auto name = requestString(Key::Name);
    const auto note = requestString(Key::Note);
    // Every key is read before anything is written, so a request without one changes nothing.
    const auto makeDefaultEntry = mSettings.entries.find(Key::MakeDefault);
    if (makeDefaultEntry == mSettings.entries.end())
        throw std::runtime_error("ZYLChecked: value not valid");
    const bool makeDefault = bool(makeDefaultEntry->second);

    const auto replaced = mController->ReplacePreset(uuid, name, note, mSettingURL, mValues);
    if (!replaced.wasOk())
    {
        showFailure(replaced.result.getErrorMessage());
        return;
    }
    // The save gives the preset a uuid of its own when the asked one is taken (a factory preset's).
    const auto favourite = mController->SetFavoritePreset(replaced.uuid, makeDefault);
    if (favourite.failed())
    {
        showFailure(favourite.getErrorMessage());
        return;
    }
    closeModalsSignal(2u);
}

void KivPresetEditModal::handleActionClick()
{
    const auto uuid = requestString(Key::UUID);
    const auto name = textOf(mNameEditor);
    if (name.isEmpty())
    {
        setErrorMessage(nameRequired);
        return;
    }
    const auto note = textOf(mNoteEditor);
    const auto oldName = mController->GetPresetNameForUUID(uuid);
    const auto oldNote = mController->GetPresetNoteForUUID(uuid);
    if (!oldNote.isValid())
    {
        showFailure("The preset is no longer listed");
        return;
    }

    if (name != oldName.get() || note != oldNote.get())
    {
        const auto uuidText = uuid.toStdString();
        const auto written = KivPresetUserFile::modify(
            mController->getUserPresetFile(), KivPresetUserFile::WhenMissing::fail, [&](json& document) {
                // Only the first section holds the presets this dialog edits.
                auto& presets = document.at(KivPresetKeys::root).at(KivPresetKeys::sections).at(0).at(KivPresetKeys::presets);
                for (auto& element : presets)
                    if (carriesUuid(element, uuidText))
                    {
                        element[KivPresetKeys::name] = name.toStdString();
                        element[KivPresetKeys::note] = note.toStdString();
                        return;
                    }
                throw std::runtime_error("the preset is not in the first user section");
            });
        if (written.failed())
        {
            showFailure(written.getErrorMessage());
            return;
        }
        // The toolbar follows only a rename that reached the file.
        if (mController->GetCurrentPresetUUID() == uuid)
            mController->OnPresetNameChanged(name, false);
        mController->ReparseCurrentFiles();
    }

    const auto favourite = mController->SetFavoritePreset(uuid, isOn(mMakeDefaultToggle));
    if (favourite.failed())
    {
        showFailure(favourite.getErrorMessage());
        return;
    }
    closeModalsSignal(1u);
}

void KivPresetDeleteModal::handleActionClick()
{
    const auto uuid = requestString(Key::UUID);
    // Only user presets live in the user file; a uuid listed only from the factory file (or not
    // at all) leaves nothing to delete.
    bool listed = false;
    for (const auto& preset : mController->mPresets)
        listed = listed || (preset.uuid == uuid && preset.source == PresetSource::User);
    // With no user file there is nothing to delete; anything else in its place (a folder, a named
    // pipe, a device) is the writer's to refuse, with its message.
    const auto file = mController->getUserPresetFile();
    if (!listed || file == File() || !file.exists())
    {
        closeModalsSignal(1u);
        return;
    }

    const auto uuidText = uuid.toStdString();
    const auto written =
        KivPresetUserFile::modifyIf(file, KivPresetUserFile::WhenMissing::fail, [&](json& document) {
            // The preset was listed from this file, so a document without the sections list was
            // damaged since: that is a failure, not a deletion.
            if (!document.is_object() || !document.contains(KivPresetKeys::root))
                throw std::runtime_error("the file holds no preset sections");
            auto& sections = document[KivPresetKeys::root].at(KivPresetKeys::sections);
            if (!sections.is_array())
                throw std::runtime_error("the file's preset sections are not a list");
            bool removed = false;
            for (auto& section : sections)
            {
                if (!section.is_object() || !section.contains(KivPresetKeys::presets))
                    continue;
                auto& presets = section[KivPresetKeys::presets];
                if (!presets.is_array())
                    throw std::runtime_error("a section's presets are not a list");
                for (std::size_t i = presets.size(); i-- > 0;)
                    if (carriesUuid(presets[i], uuidText))
                    {
                        presets.erase(i);
                        removed = true;
                    }
            }
            // Nothing to remove: the file is left exactly as it is.
            return removed;
        });
    if (written.failed())
    {
        showFailure(written.getErrorMessage());
        return;
    }
    mController->ReparseCurrentFiles();
    closeModalsSignal(1u);
}

} // namespace juce
