// The editor's modal state machine: the preset browser or one preset dialog over the controls.
#include "ui/editor/KivAudioProcessorEditor.h"

namespace juce
{

void KivAudioProcessorEditor::changeModalState(KivModalState state, bool, const KivModalViewer::ModalSettings& settings)
{
    modalRequests.emplace_back(state, settings);
}

void KivAudioProcessorEditor::openModal(KivModalState state, KivModalViewer::ModalSettings settings)
{
    changeModalState(state, true, settings);
}

void KivAudioProcessorEditor::closeModal()
{
    ++closeModalRequests;
}

void KivAudioProcessorEditor::closeMultipleModals(unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        closeModal();
}

void KivAudioProcessorEditor::hideModal() {}

void KivAudioProcessorEditor::showModalViewer(std::shared_ptr<KivComponent>, KivModalViewer::ModalSettings) {}

} // namespace juce
