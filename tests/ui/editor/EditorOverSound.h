// An editor on a window of the display with the keyboard focus while a host's audio thread runs a
// sine (silence unless an amplitude is given) through its processor, the advanced pane open or
// closed as it opens, the audio running or held until a test lets it run: the state the rest and
// storm tests start from.
#pragma once

#include "EditorTestRig.h"
#include "ui/sketches/SineAudioThread.h"

#include "core/processor/ProcessorTestRig.h"
#include "core/state/KivPluginState.h"

#include <memory>

namespace editortest
{
struct EditorOverSound
{
    explicit EditorOverSound(bool paneOpen = false, float amplitude = 0.0f, bool audioHeld = false)
    {
        if (!rig.display)
            return;
        ProcessorTestRig::prepare(rig.processor, 2, 2, SineAudioThread::rate, SineAudioThread::blockSize);
        audio = std::make_unique<SineAudioThread>(rig.processor, amplitude, audioHeld);
        rig.processor.getPluginState().setAttribute(juce::KivPluginState::Attributes::advancedPaneIsOpen,
                                                    paneOpen ? "1" : "0");
        editor = &rig.open(true);
        if (!rig.tickUntil([&] { return editor->glStatus.load() != juce::KivAudioProcessorEditor::glNotStarted; }))
            return;
        started = editor->glStatus.load() == juce::KivAudioProcessorEditor::glRunning;
        focused = rig.takeWindowFocus();
    }
    ~EditorOverSound()
    {
        audio.reset();
        rig.close();
    }
    EditorOverSound(const EditorOverSound&) = delete;
    EditorOverSound& operator=(const EditorOverSound&) = delete;

    Rig rig;
    std::unique_ptr<SineAudioThread> audio;
    juce::KivAudioProcessorEditor* editor = nullptr;
    /** Whether OpenGL runs, and whether the window took the keyboard focus. */
    bool started = false;
    bool focused = false;
};
} // namespace editortest
