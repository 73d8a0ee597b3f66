// KivMessageModal: the modal viewer's dialog that tells the user of a failure in no dialog of their
// own (a preference the store could not keep): a title, the message in the preset dialogs' error
// line and an OK button, made with the preset dialogs' row makers so that it looks like them.
#pragma once

#include "ui/presets/KivPresetModal.h"

#include <memory>
#include <string>

namespace juce
{

/** Message thread. OK, Return, the viewer's close button and Escape close it; it is built anew from
    its request, which holds everything it shows, whenever the modal states return to it. */
class KivMessageModal : public KivPresetModal
{
  public:
    /** The request for a message: closable, with the texts under Title and Message. */
    static KivModalViewer::ModalSettings getModalSettings(const std::string& title, const std::string& message);

    /** The dialog of a request; null when the request holds no Message. */
    static std::shared_ptr<KivMessageModal> makeModal(const KivModalViewer::ModalSettings& settings);

    explicit KivMessageModal(const KivModalViewer::ModalSettings& settings);
    ~KivMessageModal() override;

    /** OK: asks to close one level. */
    void handleActionClick() override;
};

} // namespace juce
