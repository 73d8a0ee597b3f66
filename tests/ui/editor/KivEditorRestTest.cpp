// The editor comes to rest in every state it can be left in while a host runs silence through the
// plug-in (Xvfb, Mesa): the advanced pane open on each of its pages and closed, after a menu, a
// dialog, Enlarge and Shrink, a preset change, a drag and the pointer leaving. Each asks for its last
// frame within a second of frames after the change and then for none; a control with the keyboard
// focus keeps its ring marching; and when sound comes back the meters and the spectrum move again.
// And no control keeps hover marks after the window grew over where the pointer left it; and the
// plug-in's own sound far below what the meters and the spectrum show draws nothing.
#include "EditorOverSound.h"

#include "ui/editor/KivSettingURL.h"
#include "support/MessageLoopWait.h"
#include "support/XWindowState.h"
#include "ui/controls/KivControlPainter.h"
#include "ui/presets/KivPresetModal.h"
#include "ui/sketches/ZYL0717ColorBars.h"
#include "ui/sketches/ZYL0717KivSketch.h"
#include "ui/sketches/ZYLLevelIndicator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>

using namespace juce;
using editortest::Rig;

namespace
{
constexpr unsigned tubeAmount = 2;
constexpr unsigned optoPosition = 14;
constexpr unsigned advPage = 43;

/** A second of frames at 60 a second, and the frame or two a change may find in flight. */
constexpr int secondOfFrames = 62;

/** How a state came to rest: the frames drawn from the change until the editor last asked for one,
    and whether it then asked for none for a quiet spell. */
struct Rest
{
    bool rested = false;
    int frames = 0;
};

/** Ticks until the editor has neither asked for nor drawn a frame for `quiet` ticks in a row (or the
    rig's limit passed). */
Rest settle(Rig& rig, int quiet = 25)
{
    auto& editor = *rig.editor;
    const int first = editor.framesCompleted.load();
    int requested = editor.framesRequested.load();
    int completed = first;
    int still = 0;
    Rest rest;
    rest.rested = rig.tickUntil(
        [&]
        {
            const int nowRequested = editor.framesRequested.load();
            const int nowCompleted = editor.framesCompleted.load();
            if (nowRequested != requested || nowCompleted != completed)
            {
                still = 0;
                requested = nowRequested;
                completed = nowCompleted;
                return false;
            }
            return ++still >= quiet;
        });
    rest.frames = completed - first;
    return rest;
}

/** The pointer's events through the window's peer, at a point of the root container. */
void pointer(KivAudioProcessorEditor& editor, Point<float> root, ModifierKeys buttons = {})
{
    static std::int64_t time = Time::currentTimeMillis();
    time += 20;
    const auto at = editor.getLocalPoint(&editor.rootContainer, root);
    editor.getPeer()->handleMouseEvent(MouseInputSource::InputSourceType::mouse, at, buttons,
                                       MouseInputSource::defaultPressure, MouseInputSource::defaultOrientation,
                                       time);
}

/** The centre of a parameter's control, in root container units. */
Point<float> centreOf(KivAudioProcessorEditor& editor, unsigned parameter)
{
    auto& control = *editor.controls.at(parameter);
    return editor.rootContainer.getLocalArea(&control, control.getLocalBounds()).toFloat().getCentre();
}

/** The editor over silence (or a sine), its frames reading what the rest tests look at. */
struct SilentEditor : editortest::EditorOverSound
{
    /** The pane open or closed as the editor opens, the sine's amplitude until a test changes it, and
        whether the audio waits until a test lets it run. */
    explicit SilentEditor(bool paneOpen = false, float amplitude = 0.0f, bool audioHeld = false)
        : EditorOverSound(paneOpen, amplitude, audioHeld)
    {
        if (editor == nullptr || editor->glStatus.load() == KivAudioProcessorEditor::glNotStarted)
            return;
        KivAudioProcessorEditor::frameHook() = [this]
        {
            if (auto* set = dynamic_cast<ZYL0717KivSketch*>(editor->sketchHost.set.get()))
            {
                if (markerAtItsReading.load())
                    set->calibrationMarker->mPosition = set->calibrationMarker->mTargetPosition;
                const auto& bars = *set->spectrum;
                float loudest = 0.0f;
                for (std::uint32_t i = 0; i < bars.mBarCount; ++i)
                    loudest = std::max(loudest, bars.mVertices.data[12 * i + 5]);
                loudestBar.store(loudest);
            }
        };
    }
    ~SilentEditor()
    {
        audio.reset();
        rig.close();
        KivAudioProcessorEditor::frameHook() = nullptr;
    }
    SilentEditor(const SilentEditor&) = delete;
    SilentEditor& operator=(const SilentEditor&) = delete;

    /** The calibration marker; read only while the editor rests (the render thread owns it). */
    ZYLLevelIndicator& calibrationMarker() const
    {
        return *dynamic_cast<ZYL0717KivSketch&>(*editor->sketchHost.set).calibrationMarker;
    }

    void setPage(float normalised)
    {
        rig.processor.getKivParameter(advPage).setValueNotifyingHost(normalised);
    }

    /** Each frame takes the calibration marker to its reading before it glides. */
    std::atomic<bool> markerAtItsReading{false};
    /** The opacity of the spectrum's most opaque bar, as the last frame found it. */
    std::atomic<float> loudestBar{0.0f};
};

#define SILENT_EDITOR(name, ...)                                                                             \
    SilentEditor name{__VA_ARGS__};                                                                          \
    if (!name.rig.display)                                                                                   \
        GTEST_SKIP() << "no display";                                                                        \
    if (name.editor == nullptr || name.editor->glStatus.load() == KivAudioProcessorEditor::glNotStarted)     \
        GTEST_SKIP() << "the OpenGL context did not start";                                                  \
    ASSERT_TRUE(name.started);                                                                               \
    ASSERT_TRUE(name.focused)

} // namespace

TEST(KivEditorRest, EveryStateComesToRestWithSilenceRunningAndTheMetersMoveWhenSoundReturns)
{
    SILENT_EDITOR(s);
    auto& rig = s.rig;
    auto& editor = *s.editor;
    editor.toolbarButtonClicked(AdvancedControls, 1);
    // Once after opening, each page's displays take in what silence shows them (the wow scope its
    // first sweep, the spectrum its first window): the editor then rests on every page.
    for (const float page : {0.0f, 0.5f, 1.0f, 0.0f})
    {
        s.setPage(page);
        ASSERT_TRUE(settle(rig).rested) << "page " << page;
    }

    const struct
    {
        const char* name;
        std::function<void()> change;
    } states[] = {
        {"the pane on EMPHASIS", [&] { s.setPage(0.5f); }},
        {"the pane on the ripple and wow page", [&] { s.setPage(1.0f); }},
        {"the pane on FILTER+CAL", [&] { s.setPage(0.0f); }},
        {"after a menu",
         [&]
         {
             editor.toolbarButtonClicked(ShowPluginOptions, 0);
             ASSERT_TRUE(quandrel::test::runMessagesUntil([&] { return editor.isPopupShowing(); }));
             PopupMenu::dismissAllActiveMenus();
             ASSERT_TRUE(quandrel::test::runMessagesUntil([&] { return !editor.isPopupShowing(); }));
         }},
        {"after a dialog",
         [&]
         {
             editor.changeModalState(KivAudioProcessorEditor::PresetDialog, true,
                                     KivPresetModal::getModalSettingsForType(KivPresetModal::ModalType::Save));
             ASSERT_TRUE(rig.drawFrames(10));
             editor.closeModal();
         }},
        {"after Enlarge", [&] { editor.toolbarButtonClicked(EnlargeInterface, 0); }},
        {"after Shrink", [&] { editor.toolbarButtonClicked(ShrinkInterface, 0); }},
        {"after a preset change", [&] { editor.toolbarButtonClicked(NextPreset, 0); }},
        {"after a drag",
         [&]
         {
             const auto from = centreOf(editor, tubeAmount);
             pointer(editor, from);
             pointer(editor, from, ModifierKeys::leftButtonModifier);
             for (int i = 1; i <= 10; ++i)
                 pointer(editor, from + Point<float>(4.0f * float(i), 0.0f), ModifierKeys::leftButtonModifier);
             pointer(editor, from + Point<float>(40.0f, 0.0f));
             // The press gave the slider the keyboard focus, whose ring marches for as long as it
             // has it; a click on the background gives it back to the window.
             ASSERT_TRUE(editor.controls.at(tubeAmount)->hasKeyboardFocus(false));
             editor.grabKeyboardFocus();
         }},
        {"the pointer leaving",
         [&]
         {
             pointer(editor, centreOf(editor, optoPosition));
             ASSERT_GT(settle(rig).frames, 0) << "the hover marks fade in";
             pointer(editor, {-200.0f, -200.0f});
         }},
        {"the pane closed", [&] { editor.toolbarButtonClicked(AdvancedControls, 0); }},
    };
    for (const auto& state : states)
    {
        SCOPED_TRACE(state.name);
        ASSERT_TRUE(settle(rig).rested);
        state.change();
        const Rest rest = settle(rig);
        ASSERT_TRUE(rest.rested);
        EXPECT_LE(rest.frames, secondOfFrames) << "rests within a second of frames";
        const int requested = editor.framesRequested.load();
        const int completed = editor.framesCompleted.load();
        for (int i = 0; i < 30; ++i)
            editor.timerCallback();
        EXPECT_EQ(editor.framesRequested.load(), requested) << "no frame for a picture at rest";
        EXPECT_EQ(editor.framesCompleted.load(), completed);
    }

    // Sound returns, the pane open on FILTER+CAL: the meters and the bars under the curve move.
    editor.toolbarButtonClicked(AdvancedControls, 1);
    ASSERT_TRUE(settle(rig).rested);
    const int completed = editor.framesCompleted.load();
    s.audio->amplitude.store(0.5f);
    ASSERT_TRUE(rig.tickUntil([&] { return editor.framesCompleted.load() - completed >= 60; }));
    EXPECT_GT(s.loudestBar.load(), 0.5f) << "the sine's bar shows";
    // Silence again. The calibration reading goes back to +18 dB once its windows of the sine have
    // passed (1.5 s), and the marker then glides there with its time constant of 3 s, drawing for
    // some 40 s as it moves, which its own tests follow: here it stands at its reading, so that the
    // rest of the editor shows that it comes to rest.
    s.markerAtItsReading.store(true);
    s.audio->amplitude.store(0.0f);
    EXPECT_TRUE(settle(rig).rested) << "and silence brings it all to rest again";
}

TEST(KivEditorRest, TheCalibrationMarkerShowsTheLevelOfSilenceAtOnceWhenThePaneOpens)
{
    // Silence reads as the calibration slider's top, +18 dB; the sine at half scale as -6 dB. The
    // marker glides to a new reading with a time constant of 3 s, some 40 s of frames to its end:
    // arriving that way from the middle of its slider, where it rests before its first reading, or
    // from where it stood when the pane last showed it, it kept the editor drawing that long each
    // time the pane opened. A reading takes windows of 0.125 s of the engine's values, but a value
    // the same as the one before it wakes no frame: with the host's audio starting after the editor
    // had come to rest, the first frame took a block or two and the marker stood in the middle for
    // good, and so it did whenever the opening frames ended before a window had passed.
    enum class Start
    {
        paneOpen,
        audioAfterRest,
        paneOpenedAfterSound
    };
    const struct
    {
        const char* name;
        Start start;
    } cases[] = {
        {"the pane open as the editor opens, in silence", Start::paneOpen},
        {"the pane open, the host's audio starting after the editor came to rest", Start::audioAfterRest},
        {"the pane opened in silence after sound while it was closed", Start::paneOpenedAfterSound},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool openAtStart = c.start != Start::paneOpenedAfterSound;
        SILENT_EDITOR(s, openAtStart, openAtStart ? 0.0f : 0.5f, c.start == Start::audioAfterRest);
        auto& rig = s.rig;
        auto& editor = *s.editor;
        ASSERT_EQ(editor.advancedPaneOpen, openAtStart);
        if (c.start == Start::audioAfterRest)
        {
            ASSERT_TRUE(settle(rig).rested);
            ASSERT_EQ(s.audio->blocks.load(), 0);
            s.audio->held.store(false);
        }
        if (c.start == Start::paneOpenedAfterSound)
        {
            // The marker's first reading is the sine's; then silence while the pane stays closed.
            const int completed = editor.framesCompleted.load();
            ASSERT_TRUE(rig.tickUntil([&] { return editor.framesCompleted.load() - completed >= 30; }));
            s.audio->amplitude.store(0.0f);
            ASSERT_TRUE(settle(rig).rested);
            editor.toolbarButtonClicked(AdvancedControls, 1);
        }
        const Rest rest = settle(rig);
        ASSERT_TRUE(rest.rested);
        EXPECT_LE(rest.frames, secondOfFrames);
        EXPECT_EQ(s.calibrationMarker().mValue, 18.0f);
        EXPECT_EQ(s.calibrationMarker().mPosition, 1.0f);
    }
}

TEST(KivEditorRest, ThePlugInsOwnSoundBelowWhatTheMetersAndBarsShowDrawsNothing)
{
    // With silence running, some settings make the plug-in put out a little sound of its own: tube
    // noise turned low, or the residue of the oversampling filters. Far below what the meters and
    // the spectrum's bars can show, it changed in every block, and every block woke a frame that
    // showed nothing new: 150 to 200 % of a core in the host tool with nothing moving on screen.
    // Tube and tape noise above the meters' silence but too quiet for the bars (their analysis
    // finds every bar below what it draws) drew a whole frame every tick with the pane open on
    // either section page. Sound that shows (tape noise at 71 %, whose bars flicker) still draws.
    constexpr float filterPage = 0.0f;
    constexpr float emphasisPage = 0.5f;
    const struct
    {
        const char* name;
        const char* settings;
        bool paneOpen;
        float page;
        bool rests;
    } cases[] = {
        {"tube noise at 8 %, -141 dBFS, the pane closed", "tbn=8", false, filterPage, true},
        {"tube noise at 1 %, -154 dBFS, the pane open on FILTER+CAL", "tbn=1", true, filterPage, true},
        {"tube noise at 8 %, the pane open on FILTER+CAL", "tbn=8", true, filterPage, true},
        {"tube noise at 8 %, the pane open on EMPHASIS", "tbn=8", true, emphasisPage, true},
        {"tape noise at 20 %, the pane open on FILTER+CAL", "tpn=20", true, filterPage, true},
        {"tape noise at 20 %, the pane open on EMPHASIS", "tpn=20", true, emphasisPage, true},
        {"tape bias and wow at high quality, -196 dBFS, the pane open",
         "drv=-13&tpbi=50&mix=5.3&cal=4&esl=57&hq=1&twa=10&trpl=10", true, filterPage, true},
        {"tape noise at 71 %, the pane open: the bars show it", "tpn=71", true, filterPage, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SILENT_EDITOR(s, c.paneOpen);
        auto& rig = s.rig;
        auto& editor = *s.editor;
        s.setPage(c.page);
        ASSERT_TRUE(settle(rig).rested);
        KivSettingURL::read(String("https://www.vantrelle.com/quandrel/3.9.4?") + c.settings, rig.processor,
                            rig.processor.getParameterManager(), String());
        // The settings set every parameter, the page to FILTER+CAL among them.
        s.setPage(c.page);
        if (c.rests)
        {
            const Rest rest = settle(rig);
            EXPECT_TRUE(rest.rested);
            EXPECT_LE(rest.frames, 2 * secondOfFrames);
        }
        else
        {
            const int completed = editor.framesCompleted.load();
            EXPECT_TRUE(rig.tickUntil([&] { return editor.framesCompleted.load() - completed >= 120; }))
                << "the bars flicker with the noise";
        }
    }
}

TEST(KivEditorRest, AControlWithTheKeyboardFocusKeepsItsRingMarchingAndRestsWithoutIt)
{
    SILENT_EDITOR(s);
    auto& rig = s.rig;
    auto& editor = *s.editor;
    ASSERT_TRUE(settle(rig).rested);
    editor.controls.at(tubeAmount)->grabKeyboardFocus();
    ASSERT_TRUE(editor.controls.at(tubeAmount)->hasKeyboardFocus(false));
    // Nothing else moves: the ring alone asks for the frames, one for each step of its dashes.
    const int started = editor.framesCompleted.load();
    ASSERT_TRUE(rig.tickUntil([&] { return editor.framesCompleted.load() - started >= 90; }))
        << "the dashes march";

    editor.grabKeyboardFocus();
    ASSERT_FALSE(editor.controls.at(tubeAmount)->hasKeyboardFocus(false));
    const Rest rest = settle(rig);
    EXPECT_TRUE(rest.rested);
    EXPECT_LE(rest.frames, secondOfFrames);
}

TEST(KivEditorRest, AWindowThatGrowsOverWhereThePointerLeftHoversNothingThere)
{
    // The pointer leaves the window through its right edge beside the sidebar's lower buttons; then
    // the window grows (Enlarge, 100 to 120 %) over that point, where Opto Position lies at the new
    // size. The framework finds what lies under the pointer again from the last position it knew:
    // unless it learns the display's pointer (far away) first, Opto Position shows its hover marks
    // for good, as no exit comes for a pointer that is not there.
    SILENT_EDITOR(s);
    auto& editor = *s.editor;
    ASSERT_TRUE(quandrel::test::parkPointerOnDisplay());
    auto& position = *editor.controls.at(optoPosition);
    const auto hovered = [&] { return position.mPainter->mDataMover.getStaged().hover; };
    pointer(editor, {440.0f, 360.0f});
    pointer(editor, {470.0f, 360.0f});
    ASSERT_FALSE(hovered());
    editor.toolbarButtonClicked(EnlargeInterface, 0);
    ASSERT_EQ(editor.getWidth(), 559);
    ASSERT_TRUE(position.getScreenBounds().contains(470, 360)) << "the point lies over it now";
    ASSERT_TRUE(quandrel::test::settleMessages());
    EXPECT_FALSE(hovered());
    EXPECT_EQ(Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(), nullptr);

    // The display's pointer itself over the control hovers it.
    const auto centre = position.getScreenBounds().getCentre();
    ASSERT_TRUE(quandrel::test::warpPointerOnDisplay(centre.x, centre.y));
    EXPECT_TRUE(quandrel::test::runMessagesUntil(hovered));
    ASSERT_TRUE(quandrel::test::parkPointerOnDisplay());
    EXPECT_TRUE(quandrel::test::runMessagesUntil([&] { return !hovered(); }));
}
