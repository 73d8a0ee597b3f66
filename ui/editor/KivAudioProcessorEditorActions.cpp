// The editor's toolbar and task-button actions: undo and redo, preset stepping and the browser, A/B,
// the banner menus, the manual, the setting URL, the window size steps and the advanced pane.
#include "core/KivAudioProcessor.h"
#include "platform/system/Browser.h"
#include "platform/system/Clipboard.h"
#include "ui/editor/KivAudioProcessorEditor.h"
#include "ui/editor/KivSettingURL.h"
#include "ui/editor/KivWindowSize.h"
#include "ui/menus/KivWebAddresses.h"
#include "ui/presets/KivPresetController.h"

namespace juce
{

namespace
{

/** The top-left corner of a button's row, in layout units; nothing for an id without a row. */
std::optional<Point<int>> rowCorner(KiTaskButtonId id, bool below)
{
    const auto row = Ki_TaskButtons.find(id);
    if (row == Ki_TaskButtons.end())
        return std::nullopt;
    const auto& b = row->second.bounds;
    return Point<int>(int(b.x), int(b.y + (below ? b.height : 0.0f)));
}

} // namespace

void KivAudioProcessorEditor::toolbarButtonClicked(KiTaskButtonId id, int value)
{
    switch (id)
    {
    case AdvancedControls:
        setAdvancedPaneOpen(value != 0, false);
        break;
    case ShowPluginOptions:
        if (const auto at = rowCorner(id, true))
            triggerContextMenu(ContextMenuData{*at, nullptr});
        break;
    case GetCurrentSettings:
    case SettingsURL:
        browser::open(buildStateRepresentationURLStringFromValues(KivSettingURL::currentValues(audioProcessor)));
        break;
    case Undo:
        audioProcessor.getUndoManager().undo();
        break;
    case Redo:
        audioProcessor.getUndoManager().redo();
        break;
    case PrevPreset:
        // Without a current preset there is nothing to step from.
        if (presetController->mCurrentSelection.isValid() && presetController->getNumPresets() > 0)
        {
            auto i = presetController->mCurrentSelection.get();
            if (i == 0)
                i = presetController->getNumPresets();
            presetController->SelectPresetAt(i - 1, KivPresetControllerBase::Broadcast, true);
        }
        break;
    case NextPreset:
        // SelectNextPreset does nothing without a current preset.
        presetController->SelectNextPreset(true);
        break;
    case Presets:
        if (value == 1)
            changeModalState(PresetViewOpen, true, KivModalViewer::ModalSettings());
        else
            closeModal();
        break;
    case ToggleA:
    case CopyAB:
    case ToggleB: {
        const auto mode = id == CopyAB ? KivParameterManager::Copy : KivParameterManager::Toggle;
        const auto uuid = presetController->GetCurrentPresetUUID();
        mainToolbar->setABState(audioProcessor.getParameterManager().ToggleABState(uuid, mode));
        break;
    }
    case Preferences:
        if (const auto at = rowCorner(id, false))
            triggerSubMenu(ContextMenuData{*at, nullptr}, buildPrefSubMenu());
        break;
    case Diagnostics:
        if (const auto at = rowCorner(id, false))
            triggerSubMenu(ContextMenuData{*at, nullptr}, buildDiagSubMenu());
        break;
    case Language:
        // The table has no Language row, so no button reports this id today.
        if (const auto at = rowCorner(id, false))
            triggerSubMenu(ContextMenuData{*at, nullptr}, buildLangSubMenu());
        break;
    case Manual:
        browser::open(ManualPageAddress);
        break;
    case EnlargeInterface:
    case ShrinkInterface: {
        const int now = userPrefs.mUIScale.value();
        const bool enlarge = id == EnlargeInterface;
        int next = KivWindowSize::sizeStep(now, enlarge);
        // Where the screen holds the window smaller than the size chosen, a step down to a size
        // the screen holds as well changes nothing on screen: Shrink goes on to the first step
        // that fits.
        while (!enlarge && next != KivWindowSize::sizeStep(next, false) && !fitsOnScreen(next))
            next = KivWindowSize::sizeStep(next, false);
        if (next == now)
            break;
        setUIScale(float(next));
        break;
    }
    }
}

void KivAudioProcessorEditor::toolbarOptionClicked(KiTaskButtonId id)
{
    if (id == Presets)
        reloadCurrentPreset();
}

void KivAudioProcessorEditor::toolbarCommandClicked(KiTaskButtonId id)
{
    if (id == SettingsURL)
        clipboard::setText(
            buildStateRepresentationURLStringFromValues(KivSettingURL::currentValues(audioProcessor)));
}

void KivAudioProcessorEditor::taskButtonClicked(KiTaskButtonId id, int value)
{
    toolbarButtonClicked(id, value);
}

void KivAudioProcessorEditor::reloadCurrentPreset()
{
    presetController->SetCurrentSelection(presetController->GetCurrentPresetUUID().toStdString());
}

String KivAudioProcessorEditor::buildStateRepresentationURLStringFromValues(const std::array<float, 57>& values)
{
    return KivSettingURL::write(values);
}

} // namespace juce
