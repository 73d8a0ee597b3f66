// The editor's modal state machine: the preset browser, one preset dialog or a message over the
// controls, with a stack of the states left so that closing returns to what was open before.
#include "core/KivAudioProcessor.h"
#include "ui/editor/KivAudioProcessorEditor.h"
#include "ui/editor/KivMessageModal.h"
#include "ui/editor/KivSettingURL.h"
#include "ui/editor/KivWindowSize.h"
#include "ui/presets/KivPresetModal.h"

#include <exception>

namespace juce
{

void KivAudioProcessorEditor::changeModalState(KivModalState state, bool push,
                                               const KivModalViewer::ModalSettings& settings)
{
    if (state == modalState.load() && settings == modalSettings)
        return;

    // settings may be modalSettings itself or an entry of the stack, both of which change below.
    const auto request = settings;
    const auto left = std::make_pair(modalState.load(), modalSettings);

    // The dialog is made before anything changes: a request it cannot be made from (a type it does
    // not know, a key it needs missing, a preset no longer listed) leaves everything as it was,
    // instead of an exception leaving the click handler that asked for it.
    std::shared_ptr<KivPresetModal> dialog;
    if (state == PresetDialog)
    {
        const auto values = KivSettingURL::currentValues(audioProcessor);
        const auto url = buildStateRepresentationURLStringFromValues(values);
        try
        {
            dialog = KivPresetModal::makeModal(presetController, values, url, request,
                                               KivWindowSize::baseWidth(advancedPaneOpen));
        }
        catch (const std::exception&)
        {
            return;
        }
        if (dialog == nullptr)
            return;
    }
    else if (state == MessageDialog)
    {
        dialog = KivMessageModal::makeModal(request);
        if (dialog == nullptr)
            return;
    }

    switch (state)
    {
    case PresetViewClosed:
        presetView->setVisible(false);
        hideModal();
        mainToolbar->button(Presets).setValue(0, false);
        break;
    case PresetViewOpen:
        hideModal();
        presetView->setVisible(true);
        // The browser lies over the main page only: the sidebar and the advanced pane stay usable.
        for (auto& control : controls)
            if (control->mRecord.pane == KiPane::main)
                control->setCoveredByModal(true);
        break;
    case PresetDialog:
    case MessageDialog: {
        presetView->setVisible(false);
        dialog->closeModalsSignal.connectWithArgs(&KivAudioProcessorEditor::closeMultipleModals, this,
                                                  ArgPlaceholder<1>{});
        dialog->openModalSignal.connectWithArgs(&KivAudioProcessorEditor::openModal, this, PresetDialog,
                                                ArgPlaceholder<1>{});
        showModalViewer(dialog, request);
        break;
    }
    }

    if (push)
        modalStack.push_back(left);
    modalState.exchange(state);
    modalSettings = request;
}

void KivAudioProcessorEditor::openModal(KivModalState state, KivModalViewer::ModalSettings settings)
{
    changeModalState(state, true, settings);
}

void KivAudioProcessorEditor::closeModal()
{
    for (;;)
    {
        if (modalStack.empty())
        {
            changeModalState(PresetViewClosed, false, KivModalViewer::ModalSettings());
            return;
        }
        const auto target = modalStack.back();
        modalStack.pop_back();
        const auto before = std::make_pair(modalState.load(), modalSettings);
        changeModalState(target.first, false, target.second);
        // A dialog below that can no longer be made (its preset was removed meanwhile) is skipped,
        // so a close never leaves the dialog that asked for it on the screen.
        const bool refused = before == std::make_pair(modalState.load(), modalSettings) && before != target;
        if (!refused)
            return;
    }
}

void KivAudioProcessorEditor::closeMultipleModals(unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        closeModal();
}

void KivAudioProcessorEditor::hideModal()
{
    // The viewer retires its dialog: released on a later turn of the message loop, so a dialog that
    // closes from inside its own handler is still alive when the handler returns.
    modalViewer->hideModal();
    modalFocusOwed = false;
    for (auto& control : controls)
        control->setCoveredByModal(false);
}

void KivAudioProcessorEditor::showModalViewer(std::shared_ptr<KivComponent> dialog,
                                              KivModalViewer::ModalSettings settings)
{
    modalViewer->showDialog(dialog, std::move(settings), KivWindowSize::baseWidth(advancedPaneOpen),
                            KivWindowSize::baseHeight);
    // A window not yet showing, or without the focus, gives none: the dialog gets it when the window
    // gives the editor the focus (keepKeysWithDialog), with a click on it (the viewer), or once the
    // host's window around it has the focus (giveOwedModalFocus).
    if (modalViewer->isShowing())
        modalViewer->focusDialog();
    modalFocusOwed = !modalViewer->hasKeyboardFocus(true);
    // A dialog covers the whole window: sidebar and advanced pane included.
    for (auto& control : controls)
        control->setCoveredByModal(true);
}

Component* KivAudioProcessorEditor::modalFocusTarget() const
{
    if (!modalViewer->showing.load() || !modalViewer->isShowing())
        return nullptr;
    if (modalViewer->currentModal != nullptr)
        return modalViewer->currentModal.get();
    return modalViewer.get();
}

void KivAudioProcessorEditor::keepKeysWithDialog(Component* focused)
{
    // The window hands its focus to the editor when it gets it (or, when the component that had it
    // before lies in the editor, back to that one, covered by the dialog or not); the keys of a
    // dialog shown meanwhile would go there. Components of other windows (menus) are left alone.
    if (focused == nullptr || modalFocusTarget() == nullptr)
        return;
    if ((focused != this && !isParentOf(focused)) || focused == modalViewer.get() ||
        modalViewer->isParentOf(focused))
        return;
    modalViewer->focusDialog();
}

void KivAudioProcessorEditor::giveOwedModalFocus(bool canBeSeen)
{
    if (modalViewer->hasKeyboardFocus(true))
    {
        modalFocusOwed = false;
        return;
    }
    // An embedded window gets no focus of its own when its host's window is given it (jalv, Ardour):
    // the host keeps it and the keys go nowhere near the dialog. Taken from the host's window only,
    // and only once it can be seen: taken earlier, the window manager would give the host's window
    // the focus after it, and the dialog lose it again.
    if (!canBeSeen || modalFocusTarget() == nullptr || !windowVisibility.focusIsInTopLevel())
        return;
    modalViewer->focusDialog();
    modalFocusOwed = !modalViewer->hasKeyboardFocus(true);
}

void KivAudioProcessorEditor::preferenceNotStored(const KivUserPrefs::StoreFailure& failure)
{
    if (preferenceFailureTold)
        return;
    preferenceFailureTold = true;
    openModal(MessageDialog, KivMessageModal::getModalSettings(
                                 preferenceFailureTitle, failure.message + ".\n" + preferenceFailureNote));
}

} // namespace juce
