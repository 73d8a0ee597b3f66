// KivMessageModal: building the message dialog from its request.
#include "ui/editor/KivMessageModal.h"

namespace juce
{

// Turns a title and message into a request, and a request into a dialog. The texts travel only in
// the settings entries, so makeModal can build the same dialog again from a kept request.
KivModalViewer::ModalSettings KivMessageModal::getModalSettings(const std::string& title, const std::string& message)
{
    KivModalViewer::ModalSettings settings;
    settings.closable = true;
    settings.insertStringForKey(Key::Title, title);
    settings.insertStringForKey(Key::Message, message);
    return settings;
}

std::shared_ptr<KivMessageModal> KivMessageModal::makeModal(const KivModalViewer::ModalSettings& settings)
{
    // A missing title only drops the title row, but without a message there is no dialog.
    if (settings.entries.count(Key::Message) == 0)
        return nullptr;
    auto dialog = std::make_shared<KivMessageModal>(settings);
    if (settings.entries.count(Key::Title) != 0)
        dialog->addTitle(dialog->requestString(Key::Title));
    dialog->addErrorMessageBox();
    dialog->addActionButton("OK");
    dialog->addComponents(dialog->mComponents);
    // The text is set once the message box exists and the rows are added.
    dialog->setErrorMessage(dialog->requestString(Key::Message).toStdString());
    return dialog;
}

KivMessageModal::KivMessageModal(const KivModalViewer::ModalSettings& settings)
    : KivPresetModal(nullptr, Values{}, String(), settings)
{
}

KivMessageModal::~KivMessageModal() = default;

void KivMessageModal::handleActionClick()
{
    // Only emits the signal; the dialog does not remove itself.
    closeModalsSignal(1u);
}

} // namespace juce
