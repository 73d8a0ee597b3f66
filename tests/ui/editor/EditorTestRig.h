// A processor and its editor for the editor's tests, optionally on the desktop (then the OpenGL
// context starts its render thread); the framework's message loop is not run, so tests tick by hand.
#pragma once

#include "core/KivAudioProcessor.h"
#include "support/MessageLoopWait.h"
#include "support/XWindowState.h"
#include "tools/gltest/GLTestWindow.h"
#include "ui/editor/KivAudioProcessorEditor.h"
#include "ui/menus/KivUserPrefs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace editortest
{

/** Gives the editors a screen work area (in the editors' units) while it lives, and the source that
    was there before afterwards. */
struct ScopedWorkArea
{
    explicit ScopedWorkArea(juce::Rectangle<int> area) : previous(juce::KivAudioProcessorEditor::workAreaSource())
    {
        set(area);
    }
    ~ScopedWorkArea() { juce::KivAudioProcessorEditor::workAreaSource() = previous; }
    ScopedWorkArea(const ScopedWorkArea&) = delete;
    ScopedWorkArea& operator=(const ScopedWorkArea&) = delete;

    void set(juce::Rectangle<int> area)
    {
        juce::KivAudioProcessorEditor::workAreaSource() = [area](const juce::Component&) { return area; };
    }

    std::function<juce::Rectangle<int>(const juce::Component&)> previous;
};

/** A screen that holds every window the editor can ask for: the rig's editors keep the sizes the
    window size rule gives whatever the display the tests run on (tests of the screen's limit give
    a screen of their own; the plug-in's hosted tests meet the real display's). */
inline juce::Rectangle<int> unlimitedScreen()
{
    return {0, 0, 1 << 15, 1 << 15};
}

/** The window the framework's plug-in wrappers (LV2 and VST3 alike) show the editor in: a component
    of their own on the desktop that holds the editor, comes to the front on a click and leaves the
    keyboard focus to its own focus traverser, the framework's. With a host's window (its native
    handle) it lies in that window, as a host embeds it. */
struct WrapperWindow : juce::Component
{
    explicit WrapperWindow(juce::Component& editorIn, void* hostWindow = nullptr) : editor(editorIn)
    {
        setOpaque(true);
        setBroughtToFrontOnMouseClick(true);
        setSize(editor.getWidth(), editor.getHeight());
        addAndMakeVisible(editor);
        setTopLeftPosition(0, 0);
        addToDesktop(0, hostWindow);
        setVisible(true);
    }
    ~WrapperWindow() override { removeChildComponent(&editor); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }

    juce::Component& editor;
};

/** A press and release of the left button at a point of a component, delivered through its window's
    peer as the display's events are; each click a second after the one before, so that none of them
    counts as a double click. */
inline void clickAt(juce::Component& component, juce::Point<float> at)
{
    static std::int64_t time = juce::Time::currentTimeMillis();
    time += 1000;
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return;
    const auto inWindow = peer->getComponent().getLocalPoint(&component, at);
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, inWindow,
                           juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                           juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation, time);
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, inWindow, {},
                           juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation, time + 50);
}

struct Rig
{
    Rig() : display(quandrel::gltest::ensureDisplay()) {}
    ~Rig() { close(); }

    juce::KivAudioProcessorEditor& open(bool onDesktop)
    {
        editor.reset(static_cast<juce::KivAudioProcessorEditor*>(processor.createEditor()));
        if (onDesktop)
        {
            editor->setTopLeftPosition(0, 0);
            editor->addToDesktop(0);
            editor->setVisible(true);
        }
        return *editor;
    }

    /** Opens the editor in a window as the plug-in wrappers show it (WrapperWindow), in the host's
        window given (its native handle) or on the desktop. */
    juce::KivAudioProcessorEditor& openInWrapper(void* hostWindow = nullptr)
    {
        open(false);
        editor->setTopLeftPosition(0, 0);
        wrapper = std::make_unique<WrapperWindow>(*editor, hostWindow);
        return *editor;
    }

    void close()
    {
        wrapper.reset();
        editor.reset();
    }

    /** Gives the open editor's window the keyboard focus through the display, as a window manager
        does when the user clicks it, and lets the framework handle the focus event: its answer to
        that event (the editor takes the focus when no component of the window had it) then comes
        before the test's own focus changes instead of in some later tick. False when the focus did
        not come. */
    bool takeWindowFocus()
    {
        return quandrel::test::takeKeyboardFocus(*editor) && quandrel::test::settleMessages();
    }

    /** Ticks until done() or about 30 s passed; true when done. */
    bool tickUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 3000; ++i)
        {
            if (done())
                return true;
            editor->timerCallback();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }

    /** Ticks for at least the time given and until the render thread completed at least the frames
        given since the call: on a loaded machine frames come slower than the time alone suggests.
        The editor draws only when its picture changes, so a component asks for a repaint before
        every tick, as one that animates does. False when the frames did not come within the tick
        limit. */
    bool tickFor(double seconds, int frames)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        const int start = editor->framesCompleted.load();
        return tickUntil(
            [&] {
                if (std::chrono::steady_clock::now() >= until && editor->framesCompleted.load() - start >= frames)
                    return true;
                editor->mainToolbar->skiaRepaint();
                return false;
            });
    }

    /** Ticks until the render thread completed the frames given since the call, asking for each
        as tickFor does. False when they did not come within the tick limit. */
    bool drawFrames(int frames) { return tickFor(0.0, frames); }

    ScopedWorkArea screen{unlimitedScreen()};
    bool display;
    juce::ScopedJuceInitialiser_GUI framework;
    juce::KivAudioProcessor processor;
    std::unique_ptr<juce::KivAudioProcessorEditor> editor;
    std::unique_ptr<WrapperWindow> wrapper;
};

/** A rig whose editor lies, in the wrapper window, inside a top-level window of the test's own at the
    screen's top-left corner, as a host embeds it. */
struct EmbeddedRig : Rig
{
    ~EmbeddedRig() { close(); }

    /** Shows the host's window, opens the editor in it and waits until the server shows the wrapper's
        window; false without a display or when it never showed. */
    bool openEmbedded()
    {
        if (!display)
            return false;
        host.setBounds(0, 0, 600, 500);
        host.addToDesktop(0);
        host.setVisible(true);
        openInWrapper(host.getWindowHandle());
        return quandrel::test::runMessagesUntil(
            [&] { return quandrel::test::isViewableOnDisplay(wrapper->getWindowHandle()); });
    }

    juce::Component host;
};

/** Opens the rig's editor on the desktop as `editor` and waits for its first frame; skips the test
    without a display or an OpenGL context that starts. */
#define OPEN_RUNNING_EDITOR(rig, editor)                                                                    \
    if (!rig.display)                                                                                       \
        GTEST_SKIP() << "no display";                                                                       \
    auto& editor = rig.open(true);                                                                          \
    if (!rig.tickUntil([&] { return editor.glStatus.load() != juce::KivAudioProcessorEditor::glNotStarted; })) \
        GTEST_SKIP() << "the OpenGL context did not start";                                                 \
    ASSERT_EQ(editor.glStatus.load(), juce::KivAudioProcessorEditor::glRunning)

/** Sets a preference in the scratch store for the test's length and puts the default back. */
struct ScopedPrefs
{
    ~ScopedPrefs()
    {
        juce::KivUserPrefs prefs;
        prefs.mAlwaysOpenAdvPane.set(juce::KivUserPrefs::AlwaysOpenAdvPane::Off);
        prefs.setGPUAcceleration(juce::KivUserPrefs::GPUAcceleration::Enabled);
        prefs.setUIScale(100);
        prefs.mDarkMode.set(juce::KivUserPrefs::DarkMode::Auto);
        prefs.mDoubleClickKeyEntry.set(juce::KivUserPrefs::DoubleClickKeyEntry::SingleClick);
    }
};

} // namespace editortest
