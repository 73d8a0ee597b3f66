// A frame in which only a small element changed costs a small frame (Xvfb, Mesa): a marching focus
// ring or a blinking caret is composited over the picture kept from the frames before, with the
// advanced strip and everything under the element left as they were; the kept picture shows what a
// frame drawn whole shows, in every state, after a value on the strip changed and after the ring
// left. Once the framework paints, such a tick repaints the element's rectangle only, and the window
// then shows what a whole paint shows.
#include "EditorTestRig.h"
#include "FramePicture.h"
#include "ui/sketches/SineAudioThread.h"

#include "core/processor/ProcessorTestRig.h"
#include "ui/controls/KivTextEditor.h"
#include "ui/presets/KivComponentWithLabel.h"
#include "ui/presets/KivPresetModal.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

using namespace juce;
using namespace editortest;

namespace
{
/** The Tube Amount: a slider of the main pane, shown whether or not the advanced pane is open. */
constexpr unsigned tubeAmount = 2;
/** The filter's low frequency: a handle and the response curve on the strip's first page. */
constexpr unsigned filterFreqLow = 25;
/** The Drive: a slider of the main pane, composited before the ring. */
constexpr unsigned drive = 1;

/** The rig's processor prepared as a host prepares it, with silence running through it as `audio`,
    and the rig's editor open on the desktop as `editor`, its controls enabled (the engine exists)
    and its window holding the keyboard focus. */
#define OPEN_HOSTED_EDITOR(rig, audio, editor)                                                                \
    if (!rig.display)                                                                                         \
        GTEST_SKIP() << "no display";                                                                         \
    ProcessorTestRig::prepare(rig.processor, 2, 2, SineAudioThread::rate, SineAudioThread::blockSize);        \
    SineAudioThread audio(rig.processor, 0.0f);                                                               \
    OPEN_RUNNING_EDITOR(rig, editor);                                                                         \
    ASSERT_TRUE(rig.tickUntil([&] { return editor.controls.at(tubeAmount)->isEnabled(); }));                  \
    ASSERT_TRUE(rig.takeWindowFocus())

/** Pixels of the rectangle (whole pixels, clipped to both pictures) in which a channel differs by
    more than the tolerance; -1 when the pictures' sizes differ. */
int differing(const Picture& a, const Picture& b, Rectangle<int> area, int tolerance = 1)
{
    if (a.width != b.width || a.height != b.height || a.pixels.empty())
        return -1;
    area = area.getIntersection({0, 0, a.width, a.height});
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(int((a.at(x, y) >> shift) & 0xFFu) - int((b.at(x, y) >> shift) & 0xFFu)) > tolerance)
                {
                    ++count;
                    break;
                }
    return count;
}

/** The smallest rectangle that holds every differing pixel (for the messages of failed checks). */
std::string whereDiffering(const Picture& a, const Picture& b, int tolerance = 1)
{
    if (a.width != b.width || a.height != b.height)
        return "sizes differ";
    Rectangle<int> box;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(int((a.at(x, y) >> shift) & 0xFFu) - int((b.at(x, y) >> shift) & 0xFFu)) > tolerance)
                {
                    box = box.isEmpty() ? Rectangle<int>(x, y, 1, 1) : box.getUnion({x, y, 1, 1});
                    break;
                }
    return "differing within " + box.toString().toStdString();
}

Rectangle<int> everywhere()
{
    return {0, 0, 1 << 15, 1 << 15};
}

/** Takes the next frame of a kind the render thread draws, from the window's framebuffer at the
    frame's end: one started from the kept picture, or one drawn whole. Installed for the test's
    whole length (declare it before the rig). */
struct Grabber
{
    Grabber()
    {
        KivAudioProcessorEditor::frameDrawnHook() = [this](int width, int height)
        {
            auto* editor = watched.load();
            if (editor == nullptr)
                return;
            const int whole = editor->wholeFrames.load();
            const bool drawnWhole = whole != wholeSeen;
            wholeSeen = whole;
            if (!wanted.load() || drawnWhole != wantWhole.load())
                return;
            auto picture = readWindowFrame(width, height);
            std::lock_guard lock(mutex);
            grabbed = std::move(picture);
            wanted.store(false);
        };
    }
    ~Grabber() { KivAudioProcessorEditor::frameDrawnHook() = nullptr; }

    /** After a few frames that settle what changed, the next frame started from the kept picture
        (whole false) or drawn whole (true: the layout images are made again first, which has the
        frame draw everything anew); an empty picture when none came. Asks for frames with a repaint
        of the toolbar, which draws the same each time. */
    Picture next(Rig& rig, bool whole)
    {
        watched.store(rig.editor.get());
        if (!rig.tickFor(0.3, 4))
            return {};
        wantWhole.store(whole);
        wanted.store(true);
        if (whole)
            rig.editor->layoutImagesDirty.store(true);
        if (!tickUntilGrabbed(rig, wanted))
            return {};
        std::lock_guard lock(mutex);
        return grabbed;
    }

    /** The next frame started from the kept picture once the window has come to rest: two such
        frames in a row agree (values easing in after the window opened, or after the focus moved,
        have reached their ends); an empty picture when none came. */
    Picture settled(Rig& rig)
    {
        Picture kept = next(rig, false);
        for (int i = 0; i < 20 && !kept.pixels.empty(); ++i)
        {
            auto again = next(rig, false);
            const bool still = again.width == kept.width && again.height == kept.height && again.pixels == kept.pixels;
            kept = std::move(again);
            if (still)
                break;
        }
        return kept;
    }

    std::atomic<KivAudioProcessorEditor*> watched{nullptr};
    int wholeSeen = 0;
    std::atomic<bool> wanted{false};
    std::atomic<bool> wantWhole{false};
    std::mutex mutex;
    Picture grabbed;
};

/** The pixel rectangle of a component of the editor in a picture of the window. */
Rectangle<int> pixelsOf(KivAudioProcessorEditor& editor, Component& component, const Picture& picture)
{
    const float scale = float(picture.width) / float(editor.getWidth());
    return (editor.getLocalArea(&component, component.getLocalBounds()).toFloat() * scale).getSmallestIntegerContainer();
}

/** The Save dialog over the window, its name field with the keyboard focus; null when it did not
    open. */
KivTextEditor* openSaveDialog(Rig& rig)
{
    auto& editor = *rig.editor;
    editor.changeModalState(KivAudioProcessorEditor::PresetDialog, true,
                            KivPresetModal::getModalSettingsForType(KivPresetModal::ModalType::Save));
    auto* save = dynamic_cast<KivPresetSaveModal*>(editor.modalViewer->currentModal.get());
    if (save == nullptr)
        return nullptr;
    auto* name = save->mNameEditor->mEditor.get();
    name->grabKeyboardFocus();
    return name->hasKeyboardFocus(false) ? name : nullptr;
}
} // namespace

TEST(KivEditorSmallFrame, AFrameStartedFromTheKeptPictureShowsWhatAWholeFrameShows)
{
    editortest::ScopedPrefs restore;
    Grabber grab;
    Rig rig;
    OPEN_HOSTED_EDITOR(rig, audio, editor);
    const struct
    {
        bool open;
        bool dark;
        float percent;
        bool dialog;
    } cases[] = {{false, false, 100.0f, false}, {true, false, 100.0f, false}, {true, true, 200.0f, false},
                 {false, true, 100.0f, true}};
    for (const auto& c : cases)
    {
        const auto name = std::string("pane ") + (c.open ? "open" : "closed") + (c.dark ? ", dark, " : ", light, ") +
                          std::to_string(int(c.percent)) + " %" + (c.dialog ? ", dialog" : "");
        editor.setAdvancedPaneOpen(c.open, false);
        editor.setDarkMode(c.dark ? KivUserPrefs::DarkMode::On : KivUserPrefs::DarkMode::Off);
        editor.setUIScale(c.percent);
        KivTextEditor* field = nullptr;
        if (c.dialog)
        {
            field = openSaveDialog(rig);
            ASSERT_NE(field, nullptr) << name;
        }
        // The change of state has come to an end once two kept pictures in a row agree (the
        // field's caret blinks on meanwhile).
        Picture kept = grab.next(rig, false);
        const Rectangle<int> blinking = field != nullptr ? pixelsOf(editor, *field, kept) : Rectangle<int>();
        for (int i = 0; i < 10; ++i)
        {
            const auto again = grab.next(rig, false);
            const bool still = differing(kept, again, everywhere()) == differing(kept, again, blinking);
            kept = again;
            if (still)
                break;
        }
        const auto whole = grab.next(rig, true);
        ASSERT_FALSE(kept.pixels.empty()) << name;
        EXPECT_EQ(differing(kept, whole, everywhere()) - differing(kept, whole, blinking), 0)
            << name << ": " << whereDiffering(kept, whole);
        if (c.dialog)
        {
            editor.grabKeyboardFocus();
            editor.closeModal();
        }
    }
}

TEST(KivEditorSmallFrame, AMarchingRingComposesOnlyItselfOverTheKeptPictureAndTheStripStays)
{
    editortest::ScopedPrefs restore;
    Rig rig;
    OPEN_HOSTED_EDITOR(rig, audio, editor);
    editor.setAdvancedPaneOpen(true, false);
    ASSERT_TRUE(rig.tickFor(1.0, 10));
    editor.controls.at(tubeAmount)->grabKeyboardFocus();
    ASSERT_TRUE(editor.controls.at(tubeAmount)->hasKeyboardFocus(false));
    // The ring alone asks for the frames now; after the first few have taken the focus in, each
    // composites the ring over the kept picture and nothing else.
    int started = editor.framesCompleted.load();
    ASSERT_TRUE(rig.tickUntil([&] { return editor.framesCompleted.load() - started >= 10; }));
    const int strips = editor.stripsDrawn.load();
    const int whole = editor.wholeFrames.load();
    started = editor.framesCompleted.load();
    ASSERT_TRUE(rig.tickUntil([&] { return editor.framesCompleted.load() - started >= 60; })) << "the dashes march";
    EXPECT_EQ(editor.stripsDrawn.load(), strips) << "the strip keeps its picture";
    EXPECT_EQ(editor.wholeFrames.load(), whole) << "nothing under the ring is drawn again";
    EXPECT_GT(editor.lastFrameComponents.load(), 40);
    EXPECT_LE(editor.lastFrameComposited.load(), 2);
}

TEST(KivEditorSmallFrame, ABlinkingCaretComposesOnlyWhatLiesOverTheFieldAndTheFieldItself)
{
    Rig rig;
    OPEN_RUNNING_EDITOR(rig, editor);
    ASSERT_TRUE(rig.takeWindowFocus());
    ASSERT_NE(openSaveDialog(rig), nullptr);
    int started = editor.framesCompleted.load();
    ASSERT_TRUE(rig.tickUntil([&] { return editor.framesCompleted.load() - started >= 10; }));
    const int whole = editor.wholeFrames.load();
    started = editor.framesCompleted.load();
    ASSERT_TRUE(rig.tickUntil([&] { return editor.framesCompleted.load() - started >= 40; })) << "the caret blinks";
    EXPECT_EQ(editor.wholeFrames.load(), whole);
    EXPECT_LT(editor.lastFrameComposited.load() * 3, editor.lastFrameComponents.load());
    editor.grabKeyboardFocus();
    editor.closeModal();
}

TEST(KivEditorSmallFrame, ValuesChangedOnTheStripAndUnderTheRingShowWhileTheRingMarches)
{
    editortest::ScopedPrefs restore;
    Grabber grab;
    Rig rig;
    OPEN_HOSTED_EDITOR(rig, audio, editor);
    editor.setAdvancedPaneOpen(true, false);
    editor.controls.at(tubeAmount)->grabKeyboardFocus();
    ASSERT_TRUE(editor.controls.at(tubeAmount)->hasKeyboardFocus(false));
    const auto before = grab.next(rig, false);
    ASSERT_FALSE(before.pixels.empty());
    // The strip lies right of the main pane and the sidebar, away from the ring; the Drive's slider
    // is composited before the ring, inside the kept picture.
    const auto strip = pixelsOf(editor, editor.advancedPane, before);
    const auto slider = pixelsOf(editor, *editor.controls.at(drive), before);
    const auto ring = pixelsOf(editor, *editor.focusRingParent, before);

    rig.processor.getKivParameter(filterFreqLow).setValueNotifyingHost(0.6f);
    rig.processor.getKivParameter(drive).setValueNotifyingHost(0.8f);
    ASSERT_TRUE(rig.tickFor(1.0, 30)) << "the handle, the curve and the slider reach their new values";
    const auto after = grab.next(rig, false);
    const auto whole = grab.next(rig, true);
    EXPECT_GT(differing(before, after, strip), 100) << "the new value shows on the strip";
    EXPECT_GT(differing(before, after, slider), 20) << "and on the slider";
    EXPECT_EQ(differing(after, whole, everywhere()) - differing(after, whole, ring), 0)
        << "as a frame drawn whole shows them (the ring marches on between the two)";
}

TEST(KivEditorSmallFrame, AfterTheRingLeavesNoRingRemains)
{
    editortest::ScopedPrefs restore;
    Grabber grab;
    Rig rig;
    OPEN_HOSTED_EDITOR(rig, audio, editor);
    const auto without = grab.settled(rig);
    ASSERT_FALSE(without.pixels.empty());
    auto& control = *editor.controls.at(tubeAmount);
    control.grabKeyboardFocus();
    ASSERT_TRUE(control.hasKeyboardFocus(false));
    const auto with = grab.next(rig, false);
    const auto ring = pixelsOf(editor, *editor.focusRingParent, with);
    EXPECT_GT(differing(without, with, ring), 20) << "the ring shows";

    editor.grabKeyboardFocus();
    ASSERT_FALSE(control.hasKeyboardFocus(false));
    const auto left = grab.settled(rig);
    EXPECT_EQ(differing(without, left, everywhere()), 0)
        << "no dash of the ring is left: " << whereDiffering(without, left) << ", the ring at "
        << pixelsOf(editor, *editor.focusRingParent, with).toString();
}

namespace
{
/** The window's pixels on the display (what the framework's painting put there). */
Picture onScreen(Component& window)
{
    Picture picture;
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return picture;
    const auto handle = ::Window(reinterpret_cast<std::uintptr_t>(window.getWindowHandle()));
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, handle, &attributes);
    if (XImage* image = XGetImage(display, handle, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                  AllPlanes, ZPixmap))
    {
        picture.width = attributes.width;
        picture.height = attributes.height;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                picture.pixels.push_back(std::uint32_t(XGetPixel(image, x, y)) | 0xFF000000u);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return picture;
}

/** Whether a painted component of the list, or one inside, asks for a repaint. */
bool anyDirty(const std::vector<KivSkiaComponent::Scaffold::ScaffoldWithData>& list)
{
    for (const auto& entry : list)
        if (entry.scaffold->dirty.load() || anyDirty(entry.data.children))
            return true;
    return false;
}

/** Whether the list, or a list inside it, holds the scaffold. */
bool holds(const std::vector<KivSkiaComponent::Scaffold::ScaffoldWithData>& list,
           const KivSkiaComponent::Scaffold& scaffold)
{
    for (const auto& entry : list)
        if (entry.scaffold.get() == &scaffold || holds(entry.data.children, scaffold))
            return true;
    return false;
}

/** Ticks and runs the framework's messages (its repaints among them) n times. */
void tickAndPaint(Rig& rig, int n)
{
    for (int i = 0; i < n; ++i)
    {
        rig.editor->timerCallback();
        quandrel::test::settleMessages(1, 10);
    }
}

/** Hands the painting to the framework, as the tick does when OpenGL cannot run; false when the
    editor did not take it. */
bool paintWithTheFramework(Rig& rig)
{
    auto& editor = *rig.editor;
    return rig.tickUntil(
        [&]
        {
            if (!editor.glDetached)
                editor.glStatus.store(KivAudioProcessorEditor::glFailed);
            return editor.glDetached;
        });
}

/** Ticks and paints until the given number of ticks in a row asked the framework for no paint at
    all; false when that did not come within the tick limit. */
bool tickUntilQuiet(Rig& rig, int ticks)
{
    auto& editor = *rig.editor;
    int quiet = 0;
    return rig.tickUntil(
        [&]
        {
            editor.lastRepaintAsked = {};
            tickAndPaint(rig, 1);
            quiet = editor.lastRepaintAsked.isEmpty() ? quiet + 1 : 0;
            return quiet >= ticks;
        });
}
} // namespace

namespace
{
/** Paints nothing; in its first paint, on the render thread in the middle of a frame, it hands the
    painting to the framework as the tick does when the first frame is late. */
class HandOverMidFrame : public KivSkiaComponent::PainterBase
{
  public:
    HandOverMidFrame(KivSkiaComponent* component, KivAudioProcessorEditor& editorIn)
        : PainterBase(component, 0), editor(editorIn)
    {
    }
    void skPaint(gfx::Canvas*) override
    {
        if (!handedOver.exchange(true))
            editor.glStatus.store(KivAudioProcessorEditor::glFailed);
    }
    KivAudioProcessorEditor& editor;
    std::atomic<bool> handedOver{false};
};
} // namespace

TEST(KivEditorSmallFrame, AFrameThatEndsAfterTheFrameworkTookOverLeavesItPainting)
{
    Rig rig;
    OPEN_RUNNING_EDITOR(rig, editor);
    KivSkiaComponent probe;
    editor.addAndMakeVisible(probe);
    probe.setBounds(0, 0, 20, 20);
    auto painter = std::make_shared<HandOverMidFrame>(&probe, editor);
    probe.setPainter(painter);
    const int completed = editor.framesCompleted.load();
    ASSERT_TRUE(rig.tickUntil([&] { return painter->handedOver.load() && editor.framesCompleted.load() > completed; }));
    EXPECT_EQ(editor.glStatus.load(), KivAudioProcessorEditor::glFailed);

    // The framework paints from then on: a component that asks for a repaint is painted by it.
    editor.timerCallback();
    ASSERT_TRUE(editor.glDetached);
    editor.lastRepaintAsked = {};
    probe.skiaRepaint();
    editor.timerCallback();
    EXPECT_TRUE(editor.lastRepaintAsked.contains(probe.getBounds())) << editor.lastRepaintAsked.toString();
    editor.removeChildComponent(&probe);
}

TEST(KivEditorSmallFrame, OnceTheFrameworkPaintsATickRepaintsOnlyTheComponentsThatChanged)
{
    editortest::ScopedPrefs restore;
    Rig rig;
    OPEN_HOSTED_EDITOR(rig, audio, editor);
    ASSERT_TRUE(paintWithTheFramework(rig));
    tickAndPaint(rig, 10);

    // A tick in which one control alone asks for a repaint (as the ring or a caret does in each of
    // theirs) asks the framework to paint that control's rectangle, not the window.
    auto& control = *editor.controls.at(tubeAmount);
    // From rest: values easing in since the window opened have reached their ends, and three ticks
    // in a row asked for no paint at all.
    ASSERT_TRUE(tickUntilQuiet(rig, 3));
    editor.lastRepaintAsked = {};
    control.skiaRepaint();
    editor.timerCallback();
    const auto painted = editor.lastRepaintAsked;
    const auto area = editor.getLocalArea(&control, control.getLocalBounds());
    EXPECT_TRUE(painted.contains(area)) << painted.toString() << " for " << area.toString();
    EXPECT_LT(painted.getWidth() * painted.getHeight(), editor.getWidth() * editor.getHeight() / 8);

    // Values moving repaint their controls' rectangles only; the window then shows what a whole
    // paint of it shows.
    tickAndPaint(rig, 10);
    for (int i = 0; i < 5; ++i)
    {
        rig.processor.getKivParameter(tubeAmount).setValueNotifyingHost(0.2f + 0.1f * float(i));
        tickAndPaint(rig, 4);
    }
    // At rest: no component asks for a repaint any more, and the last repaints were delivered. A
    // whole paint of the window now changes nothing, and the window shows the same once the display
    // has carried out what the framework sent it.
    ASSERT_TRUE(rig.tickUntil(
        [&]
        {
            quandrel::test::settleMessages(1, 10);
            return !anyDirty(editor.paintedFrame.scaffolds);
        }));
    quandrel::test::settleMessages(5, 20);
    const auto whole = pictureOf(editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f));
    Picture screen;
    for (int i = 0; i < 20; ++i)
    {
        screen = onScreen(editor);
        if (differing(screen, whole, everywhere()) == 0)
            break;
        quandrel::test::settleMessages(2, 20);
    }
    EXPECT_EQ(differing(screen, whole, everywhere()), 0) << whereDiffering(screen, whole);
}

TEST(KivEditorSmallFrame, OnceTheFrameworkPaintsTheOpenPaneComesToRestOnEachPage)
{
    // The filter display places its handles each time its layer is painted: a handle placed where it
    // already was must ask for no repaint, or every paint of the display asks for the next one.
    editortest::ScopedPrefs restore;
    Rig rig;
    OPEN_HOSTED_EDITOR(rig, audio, editor);
    ASSERT_TRUE(paintWithTheFramework(rig));
    editor.setAdvancedPaneOpen(true, false);
    for (const float page : {0.0f, 0.5f, 1.0f})
    {
        rig.processor.getKivParameter(43).setValueNotifyingHost(page);
        EXPECT_TRUE(tickUntilQuiet(rig, 20)) << "page " << page << " still repaints "
                                             << editor.lastRepaintAsked.toString();
    }
}
