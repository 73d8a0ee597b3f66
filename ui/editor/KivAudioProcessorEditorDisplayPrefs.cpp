// The editor's dark mode and the display preferences it hands to the controls.
#include "ui/editor/KivAudioProcessorEditor.h"

namespace juce
{

void KivAudioProcessorEditor::setDarkMode(KivUserPrefs::DarkMode) {}

void KivAudioProcessorEditor::updateControlDisplayPrefs() {}

} // namespace juce
