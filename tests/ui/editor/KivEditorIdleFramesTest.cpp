// The editor draws a frame only when its picture changes, and none while its window cannot be seen
// (Xvfb, Mesa): a settled window asks for no frame, a change after a quiet spell is drawn at the next
// tick, a dialog's blinking caret is drawn, a hidden window draws nothing however much changes,
// showing it draws at once, and while audio runs the meters' frames come and stop once they rest.
#include "EditorTestRig.h"
#include "ui/sketches/SineAudioThread.h"

#include "core/processor/ProcessorTestRig.h"
#include "ui/controls/KivTextEditor.h"
#include "ui/presets/KivComponentWithLabel.h"
#include "ui/presets/KivPresetModal.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <string>
#include <thread>

using namespace juce;
using editortest::Rig;

namespace
{
/** The Tube Amount: a slider of the main pane, shown whether or not the advanced pane is open. */
constexpr unsigned tubeAmount = 2;

/** Ticks until no tick asked for a frame for `quiet` ticks in a row (or about 30 s passed). */
bool settle(Rig& rig, int quiet = 25)
{
    int last = rig.editor->framesRequested.load();
    int still = 0;
    return rig.tickUntil(
        [&] {
            const int now = rig.editor->framesRequested.load();
            still = now == last ? still + 1 : 0;
            last = now;
            return still >= quiet;
        });
}

/** Ticks n times, 10 ms apart. */
void tick(Rig& rig, int n)
{
    for (int i = 0; i < n; ++i)
    {
        rig.editor->timerCallback();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

/** A host's automation of the Tube Amount: a new value each time. */
void automate(Rig& rig)
{
    static float value = 0.1f;
    value = value > 0.8f ? 0.1f : value + 0.05f;
    rig.processor.getKivParameter(tubeAmount).setValueNotifyingHost(value);
}

/** Whether a painted component waits to be painted, here or below. */
bool anyWaiting(const std::vector<KivSkiaComponent::Scaffold::ScaffoldWithData>& list)
{
    for (const auto& entry : list)
        if (entry.scaffold->dirty.load() || anyWaiting(entry.data.children))
            return true;
    return false;
}

/** A display connection of the test's own, as another client (a window manager, a host) has one. */
struct OwnConnection
{
    OwnConnection() : display(XOpenDisplay(nullptr)) {}
    ~OwnConnection()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    ::Display* display;
};

/** A plain X window of the given bounds on the screen (override-redirect: no window manager places
    it), mapped; destroyed with the object. */
struct PlainWindow
{
    PlainWindow(::Display* d, Rectangle<int> bounds) : display(d)
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
        window = XCreateWindow(display, DefaultRootWindow(display), bounds.getX(), bounds.getY(),
                               unsigned(bounds.getWidth()), unsigned(bounds.getHeight()), 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display, window);
        XSync(display, False);
    }
    ~PlainWindow()
    {
        XDestroyWindow(display, window);
        XSync(display, False);
    }
    ::Display* display;
    Window window;
};

} // namespace

TEST(KivEditorIdleFrames, ASettledWindowAsksForNoFrameAndAChangeIsDrawnAtTheNextTick)
{
    Rig rig;
    OPEN_RUNNING_EDITOR(rig, editor);
    ASSERT_TRUE(settle(rig)) << "the picture comes to rest";
    const int requested = editor.framesRequested.load();
    const int completed = editor.framesCompleted.load();
    tick(rig, 60);
    EXPECT_EQ(editor.framesRequested.load(), requested) << "no frame for a picture that stays";
    EXPECT_EQ(editor.framesCompleted.load(), completed);

    // A value from the host after the quiet spell: the very next tick asks for the frame that shows it.
    automate(rig);
    editor.timerCallback();
    EXPECT_EQ(editor.framesRequested.load(), requested + 1);
    ASSERT_TRUE(rig.tickUntil([&] { return editor.framesCompleted.load() > completed; }));
    ASSERT_TRUE(settle(rig));
    EXPECT_FALSE(anyWaiting(editor.lastRecord.scaffolds)) << "the control's new picture was painted";
}

TEST(KivEditorIdleFrames, ADialogFieldWithTheFocusKeepsDrawingItsCaretAndLeavingItComesToRest)
{
    Rig rig;
    OPEN_RUNNING_EDITOR(rig, editor);
    ASSERT_TRUE(rig.takeWindowFocus());
    editor.changeModalState(KivAudioProcessorEditor::PresetDialog, true,
                            KivPresetModal::getModalSettingsForType(KivPresetModal::ModalType::Save));
    auto* save = dynamic_cast<KivPresetSaveModal*>(editor.modalViewer->currentModal.get());
    ASSERT_NE(save, nullptr);
    auto& name = *save->mNameEditor->mEditor;
    name.grabKeyboardFocus();
    ASSERT_TRUE(name.hasKeyboardFocus(false));

    // Nothing else changes: the blinking caret alone asks for the frames.
    const int completed = editor.framesCompleted.load();
    tick(rig, 60);
    EXPECT_GE(editor.framesCompleted.load() - completed, 20) << "the caret blinks";

    // With the focus gone to the window the dialog's picture comes to rest.
    editor.grabKeyboardFocus();
    ASSERT_FALSE(name.hasKeyboardFocus(false));
    EXPECT_TRUE(settle(rig)) << "no frame once the caret is gone";
}

TEST(KivEditorIdleFrames, AWindowThatCannotBeSeenDrawsNothingAndShowingItDrawsAtOnce)
{
    // Hidden by unmapping the window itself (minimised, withdrawn), by unmapping the window it lies in
    // (a host's window that hides its plug-in views), or covered by another window. The server reports
    // covering only for a window it does not composite: an opaque one, such as the Standalone's,
    // which holds the editor; the editor's own window is see-through, which the server composites.
    enum class Hide
    {
        unmapWindow,
        unmapParent,
        cover
    };
    for (const Hide how : {Hide::unmapWindow, Hide::unmapParent, Hide::cover})
    {
        SCOPED_TRACE(int(how));
        Rig rig;
        if (!rig.display)
            GTEST_SKIP() << "no display";
        OwnConnection own;
        ASSERT_NE(own.display, nullptr);
        std::unique_ptr<PlainWindow> parent;
        Component holder;
        auto& editor = rig.open(false);
        editor.setTopLeftPosition(0, 0);
        editor.setVisible(true);
        if (how == Hide::unmapParent)
        {
            parent = std::make_unique<PlainWindow>(own.display, Rectangle<int>(0, 0, 900, 500));
            editor.addToDesktop(0, reinterpret_cast<void*>(parent->window));
        }
        else if (how == Hide::cover)
        {
            holder.setOpaque(true);
            holder.setBounds(editor.getBounds());
            holder.addChildComponent(editor);
            holder.addToDesktop(0);
            holder.setVisible(true);
        }
        else
            editor.addToDesktop(0);
        if (!rig.tickUntil([&] { return editor.glStatus.load() != KivAudioProcessorEditor::glNotStarted; }))
            GTEST_SKIP() << "the OpenGL context did not start";
        ASSERT_EQ(editor.glStatus.load(), KivAudioProcessorEditor::glRunning);
        ASSERT_TRUE(settle(rig));
        ASSERT_TRUE(editor.windowVisibility.isVisible());

        const auto window = Window(reinterpret_cast<std::uintptr_t>(editor.getPeer()->getNativeHandle()));
        std::unique_ptr<PlainWindow> cover;
        if (how == Hide::unmapWindow)
            XUnmapWindow(own.display, window);
        else if (how == Hide::unmapParent)
            XUnmapWindow(own.display, parent->window);
        else
            cover = std::make_unique<PlainWindow>(own.display, editor.getScreenBounds().expanded(20));
        XSync(own.display, False);
        ASSERT_TRUE(rig.tickUntil([&] { return !editor.windowVisibility.isVisible(); }));
        // Frames the framework started for the change itself have ended.
        tick(rig, 10);

        const int requested = editor.framesRequested.load();
        const int completed = editor.framesCompleted.load();
        for (int i = 0; i < 40; ++i)
        {
            automate(rig);
            tick(rig, 1);
        }
        EXPECT_EQ(editor.framesRequested.load(), requested) << "nothing is drawn while hidden";
        EXPECT_EQ(editor.framesCompleted.load(), completed);

        if (how == Hide::unmapWindow)
            XMapWindow(own.display, window);
        else if (how == Hide::unmapParent)
            XMapWindow(own.display, parent->window);
        else
            cover.reset();
        XSync(own.display, False);
        // The first tick that finds the window visible asks for the frame that shows what changed.
        bool shown = false;
        for (int i = 0; i < 3000 && !shown; ++i)
        {
            const int before = editor.framesRequested.load();
            editor.timerCallback();
            shown = editor.windowVisibility.isVisible();
            if (shown)
                EXPECT_EQ(editor.framesRequested.load(), before + 1);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(shown);
        ASSERT_TRUE(rig.tickUntil([&] { return editor.framesCompleted.load() > completed; }));
        ASSERT_TRUE(settle(rig));
        EXPECT_FALSE(anyWaiting(editor.lastRecord.scaffolds));
        rig.close();
    }
}

TEST(KivEditorIdleFrames, WhileAudioRunsTheMetersFramesComeAndTheyStopOnceTheMetersRest)
{
    Rig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    ASSERT_TRUE(ProcessorTestRig::prepare(rig.processor, 2, 2, SineAudioThread::rate, SineAudioThread::blockSize));
    auto& editor = rig.open(true);
    if (!rig.tickUntil([&] { return editor.glStatus.load() != KivAudioProcessorEditor::glNotStarted; }))
        GTEST_SKIP() << "the OpenGL context did not start";
    ASSERT_TRUE(settle(rig));
    {
        SineAudioThread audio(rig.processor);
        ASSERT_TRUE(rig.tickUntil([&] { return audio.blocks.load() >= SineAudioThread::blocksOf(0.2); }));
        const int completed = editor.framesCompleted.load();
        tick(rig, 60);
        // A frame for every tick or two: the render thread under load may take longer than a tick.
        EXPECT_GE(editor.framesCompleted.load() - completed, 20) << "the meters move as the audio comes";
    }
    // The meters fall back and come to rest; then no frame is drawn.
    ASSERT_TRUE(settle(rig, 50)) << "the meters come to rest";
    const int completed = editor.framesCompleted.load();
    tick(rig, 30);
    EXPECT_EQ(editor.framesCompleted.load(), completed);
}
