// The editor's toolbar and task-button actions.
#include "ui/editor/KivAudioProcessorEditor.h"
#include "ui/editor/KivSettingURL.h"

namespace juce
{

void KivAudioProcessorEditor::toolbarButtonClicked(KiTaskButtonId id, int value)
{
    receivedRequests.emplace_back(id, value);
}

void KivAudioProcessorEditor::toolbarOptionClicked(KiTaskButtonId id)
{
    receivedRequests.emplace_back(id, -1);
}

void KivAudioProcessorEditor::toolbarCommandClicked(KiTaskButtonId id)
{
    receivedRequests.emplace_back(id, -2);
}

void KivAudioProcessorEditor::taskButtonClicked(KiTaskButtonId id, int value)
{
    receivedRequests.emplace_back(id, value);
}

void KivAudioProcessorEditor::reloadCurrentPreset() {}

String KivAudioProcessorEditor::buildStateRepresentationURLStringFromValues(const std::array<float, 57>& values)
{
    return KivSettingURL::write(values);
}

} // namespace juce
