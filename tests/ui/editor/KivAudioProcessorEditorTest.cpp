// The editor's life cycle, tick and size, in-process with the plug-in's own processor.
#include "EditorTestRig.h"

#include "core/parameters/ParameterLaws.h"
#include "core/tables/KiInterfaceTables.h"
#include "ui/sketches/KivSketchAbstract.h"

#include <atomic>
#include <mutex>

using namespace juce;
using editortest::Rig;
using editortest::ScopedPrefs;

TEST(KivAudioProcessorEditorTest, StaleMessagesNeverRunAndTheSettingsAreAskedForOnce)
{
    // The rig is declared first and so destroyed last, after the locals the tests hand to its
    // editor or processor.
    Rig rig;
    // The messages share ownership of the counter, so one still queued when this local goes away
    // would not count into freed memory.
    auto ran = std::make_shared<std::atomic<int>>(0);
    // Both messages go in while no editor is open. Opening one must discard them, because they
    // were meant for an editor that no longer exists.
    rig.processor.mEditorFifo.postForced([ran](KivAudioProcessorEditor*) { ++*ran; });
    rig.processor.mEditorGLFifo.postForced([ran](KivAudioProcessorEditor*) { ++*ran; });
    const auto requestsBefore = rig.processor.mProcessorFifo.ring().size();
    auto& editor = rig.open(false);
    EXPECT_EQ(rig.processor.mProcessorFifo.ring().size(), requestsBefore + 1);
    EXPECT_EQ(editor.framesPublished.load(), 1) << "one tick inside the constructor";
    // The constructor's own tick has already passed; this second one gives a stale message left in
    // either queue another chance to show up in the count.
    editor.timerCallback();
    EXPECT_EQ(*ran, 0);
    EXPECT_TRUE(rig.processor.mEditorFifo.isReceiverAttached());
    EXPECT_TRUE(rig.processor.mEditorGLFifo.isReceiverAttached());
    // A message for the open editor runs on the next tick.
    rig.processor.mEditorFifo.post([ran](KivAudioProcessorEditor*) { ++*ran; });
    editor.timerCallback();
    EXPECT_EQ(*ran, 1);
    rig.close();
    EXPECT_FALSE(rig.processor.mEditorFifo.isReceiverAttached());
    EXPECT_FALSE(rig.processor.mEditorGLFifo.isReceiverAttached());
}

TEST(KivAudioProcessorEditorTest, ASecondEditorParsesNoDrawingDocument)
{
    Rig rig;
    int parses = 0;
    auto& source = KiDrawingJSON::embeddedSource();
    // The source is a replaceable function shared by the whole process. The copy must go back
    // before the test ends, because the counting replacement refers to a local.
    const auto saved = source;
    source = [&parses]
    {
        ++parses;
        return QuandrelResources::kiDrawingJson();
    };
    rig.open(false);
    rig.close();
    // The first count is not asserted: the document may already have been parsed earlier in this
    // process. What matters is that the second editor adds nothing to it.
    const int afterFirst = parses;
    rig.open(false);
    rig.close();
    EXPECT_EQ(parses, afterFirst);
    source = saved;
}

TEST(KivAudioProcessorEditorTest, TheStoredPaneStateOpensThePaneByItsFirstCharacter)
{
    // Leading blanks are passed over and both cases of a letter count, so " y" and "Yes" open the
    // pane. Among the digits "1" opens it and "2" does not, and empty text means closed.
    const std::pair<const char*, bool> cases[] = {{" y", true}, {"Yes", true}, {"T", true}, {"1", true},
                                                  {"0", false}, {"2", false},   {"no", false}, {"", false}};
    for (const auto& [text, open] : cases)
    {
        // Each case needs a fresh rig, since the attribute is read on opening and then
        // overwritten.
        Rig rig;
        rig.processor.getPluginState().setAttribute(KivPluginState::Attributes::advancedPaneIsOpen, text);
        auto& editor = rig.open(false);
        EXPECT_EQ(editor.advancedPaneOpen, open) << "'" << text << "'";
        EXPECT_EQ(editor.getWidth(), open ? 826 : 466) << "'" << text << "'";
        // Opening also normalises the stored text: " y" comes back as "1", and "no" or an empty
        // text as "0".
        EXPECT_EQ(rig.processor.getPluginState().getAttribute(KivPluginState::Attributes::advancedPaneIsOpen),
                  open ? "1" : "0");
    }
}

TEST(KivAudioProcessorEditorTest, AlwaysOpenAdvancedPaneWinsOverTheState)
{
    // Declared before the rig, so the preferences are put back only after the editor has closed
    // and can no longer write to them.
    ScopedPrefs restore;
    KivUserPrefs().mAlwaysOpenAdvPane.set(KivUserPrefs::AlwaysOpenAdvPane::On);
    Rig rig;
    rig.processor.getPluginState().setAttribute(KivPluginState::Attributes::advancedPaneIsOpen, "0");
    EXPECT_TRUE(rig.open(false).advancedPaneOpen);
}

TEST(KivAudioProcessorEditorTest, WithoutAUsableGPUEnabledRunsAndIsStoredAsReduced)
{
    ScopedPrefs restore;
    KivUserPrefs().setGPUAcceleration(KivUserPrefs::GPUAcceleration::Enabled);
    auto& gpuOk = KivAudioProcessorEditor::gpuIsOk();
    const auto saved = gpuOk;
    gpuOk = [] { return false; };
    {
        Rig rig;
        auto& editor = rig.open(false);
        EXPECT_EQ(editor.gpuAcceleration, KivUserPrefs::GPUAcceleration::Reduced);
        EXPECT_FALSE(editor.sketchHost.useGPU);
    }
    gpuOk = saved;
    // The fallback is written back to the preferences, not just used for the running editor.
    EXPECT_EQ(KivUserPrefs().mGPUAcceleration.value(), KivUserPrefs::GPUAcceleration::Reduced);
}

TEST(KivAudioProcessorEditorTest, TheStoredPageShowsAtOnce)
{
    Rig rig;
    const auto page = Ki_AdvPaginator.get();
    // The host side of a parameter takes a normalised value, so page 2 goes through the
    // parameter's own law first.
    rig.processor.getKivParameter(page).setValueNotifyingHost(ZYL0717ParameterFloatValueToPercentage(page, 2.0f));
    rig.processor.getPluginState().setAttribute(KivPluginState::Attributes::advancedPaneIsOpen, "1");
    auto& editor = rig.open(false);
    // No tick is run by hand here. This frame comes from the constructor's tick, so the offset
    // must already be at its final value and not on its way there.
    const auto* first = editor.frameBuffer.take();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->advPageOffset, -728.0f);
    EXPECT_EQ(editor.currentAdvPage, 2u);
    EXPECT_FALSE(editor.advancedPages[0]->isVisible());
    EXPECT_TRUE(editor.advancedPages[2]->isVisible());
}

TEST(KivAudioProcessorEditorTest, AHostScaleOfTwoDoublesTheWindowAndUnusableOnesAreIgnored)
{
    Rig rig;
    auto& editor = rig.open(false);
    editor.setScaleFactor(2.0f);
    // The closed pane is 466 by 428 at 100 percent, so a host scale of 2 gives 932 by 856. The
    // effective scale stays at 1 all the same, so the two values are not interchangeable.
    EXPECT_EQ(editor.getWidth(), 932);
    EXPECT_EQ(editor.getHeight(), 856);
    EXPECT_FLOAT_EQ(editor.effectiveScale.load(), 1.0f);
    editor.setAdvancedPaneOpen(true, false);
    // The host scale also holds for a later change of pane: 826 times 2 is 1652, with the height
    // unchanged.
    EXPECT_EQ(editor.getWidth(), 1652);
    EXPECT_EQ(editor.getHeight(), 856);
    // NaN needs its own case because every ordered comparison with it is false, so a plain test
    // for "zero or less" would let it through.
    for (const float bad : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        editor.setScaleFactor(bad);
        EXPECT_EQ(editor.hostScale.load(), 2.0f);
        EXPECT_EQ(editor.getWidth(), 1652);
    }
}

TEST(KivAudioProcessorEditorTest, TheSameHostScaleTwiceWritesNothing)
{
    ScopedPrefs restore;
    Rig rig;
    auto& editor = rig.open(false);
    editor.setScaleFactor(1.5f);
    // Another writer changes the stored size; a repeated host scale must not write over it or resize.
    KivUserPrefs().setUIScale(140);
    const auto width = editor.getWidth();
    editor.setScaleFactor(1.5f);
    EXPECT_EQ(KivUserPrefs().mUIScale.value(), 140);
    EXPECT_EQ(editor.getWidth(), width);
}

TEST(KivAudioProcessorEditorTest, WindowSizesAndBoundsRequestsStoreTheirPercent)
{
    ScopedPrefs restore;
    Rig rig;
    auto& editor = rig.open(false);
    // The percentage is rounded to a whole number before use: 119.5 becomes 120, and 466 times 1.2
    // is 559.2, cut to 559.
    editor.setUIScale(119.5f);
    EXPECT_EQ(KivUserPrefs().mUIScale.value(), 120);
    EXPECT_EQ(editor.getWidth(), 559);
    editor.setUIScale(67.0f);
    // Sizes are cut down, not rounded: 428 times 0.67 is 286.76, yet the height is 286.
    EXPECT_EQ(editor.getWidth(), 312);
    EXPECT_EQ(editor.getHeight(), 286);
    // The upper limit is 400 percent; a larger request is stored as that limit.
    editor.setUIScale(5000.0f);
    EXPECT_EQ(KivUserPrefs().mUIScale.value(), 400);
    // The width decides and the requested height of 100 has no effect. 600 / 466 is about 1.288,
    // stored as 129 percent, and 466 times 1.29 is 601.14, so the window becomes 601 wide, not
    // 600. The height of 551 agrees with 601 times 428 / 466, which is 551.98 cut down.
    editor.applyBoundsToComponent(editor, {0, 0, 600, 100});
    EXPECT_EQ(editor.getWidth(), 601);
    EXPECT_EQ(editor.getHeight(), 551);
    EXPECT_EQ(KivUserPrefs().mUIScale.value(), 129);
}

namespace
{
struct PlainFocusable : Component
{
    // It can take the keyboard focus but has no focus ring, which makes it the counterexample to a
    // control.
    PlainFocusable() { setWantsKeyboardFocus(true); }
};
} // namespace

TEST(KivAudioProcessorEditorTest, TheRingFollowsFocusedRingElementsOnly)
{
    Rig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    auto& editor = rig.open(true);
    ASSERT_TRUE(rig.takeWindowFocus());
    // A control of the main pane (no engine yet: enable it by hand so it can take the focus).
    auto element = editor.controls.at(1);
    element->setEnabled(true);
    // With an empty size the ring's bounds show its margin alone: 8 on each side of (100, 50)
    // gives (92, 42) and 16 by 16.
    element->setBounds(100, 50, 0, 0);
    PlainFocusable plain;
    plain.setBounds(0, 0, 10, 10);
    editor.mainPane.addAndMakeVisible(plain);

    element->grabKeyboardFocus();
    // The ring is checked after a tick, since the tick is what brings it in line with the focus.
    editor.timerCallback();
    EXPECT_EQ(editor.focusRingParent->pending.load(), element->mFocusRing);
    EXPECT_EQ(editor.focusRingParent->getBounds(), Rectangle<int>(92, 42, 16, 16));

    plain.grabKeyboardFocus();
    editor.timerCallback();
    EXPECT_EQ(editor.focusRingParent->pending.load(), nullptr);
    EXPECT_EQ(editor.focusRingParent->getBounds(), Rectangle<int>(92, 42, 16, 16)) << "bounds kept";
    // The pane does not own this stack object, so it is taken out before it goes out of scope.
    editor.mainPane.removeChildComponent(&plain);
}

namespace
{
/** A dialog that counts the ticks reaching it. */
struct TickedDialog : KivComponent
{
    bool update(bool force) override
    {
        // Counted first, then passed on, so the dialog still updates as an ordinary component.
        ++updates;
        return KivComponent::update(force);
    }
    int updates = 0;
};

// Builds a single click at (20, 20) with the given modifiers. The tests hand it straight to
// mouseDown, so neither hit testing nor the real keyboard state plays a part.
MouseEvent pressOn(Component& c, ModifierKeys mods)
{
    const auto now = Time::getCurrentTime();
    const Point<float> at(20.0f, 20.0f);
    return MouseEvent(Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                      now, at, now, 1, false);
}
} // namespace

TEST(KivAudioProcessorEditorTest, EveryTickReachesTheDialogOnShowAndNoneTheHiddenViewer)
{
    Rig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    auto& editor = rig.open(true);
    auto dialog = std::make_shared<TickedDialog>();
    editor.showModalViewer(dialog, {});
    // Showing the dialog may itself update it, so the ticks are counted from here. The count at
    // hiding is taken for the same reason.
    const int shown = dialog->updates;
    for (int i = 0; i < 3; ++i)
        editor.timerCallback();
    EXPECT_EQ(dialog->updates - shown, 3);
    editor.hideModal();
    const int hidden = dialog->updates;
    editor.timerCallback();
    EXPECT_EQ(dialog->updates, hidden);
}

TEST(KivAudioProcessorEditorTest, ARightClickOpensTheMenuOnlyWithoutShiftAltOrCommand)
{
    Rig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    auto& editor = rig.open(true);
    ASSERT_TRUE(rig.takeWindowFocus());
    auto& control = *editor.controls.at(1);
    control.setEnabled(true);
    // A click that opens no menu moves the keyboard focus to the window.
    for (const int modifiers : {ModifierKeys::rightButtonModifier | ModifierKeys::shiftModifier,
                                ModifierKeys::rightButtonModifier | ModifierKeys::altModifier,
                                ModifierKeys::rightButtonModifier | ModifierKeys::commandModifier,
                                ModifierKeys::leftButtonModifier | ModifierKeys::ctrlModifier,
                                int(ModifierKeys::leftButtonModifier)})
    {
        // The focus returns to the control before each click; otherwise the window would still
        // hold it from the previous round and the check below would prove nothing.
        control.grabKeyboardFocus();
        ASSERT_TRUE(control.hasKeyboardFocus(false));
        editor.mouseDown(pressOn(editor, ModifierKeys(modifiers)));
        EXPECT_TRUE(editor.menuRequests.empty()) << modifiers;
        EXPECT_TRUE(editor.hasKeyboardFocus(false)) << modifiers;
    }

    // With keys entered on a double click the window takes no focus: the click clears it.
    editor.setWantsKeyboardFocus(false);
    control.grabKeyboardFocus();
    ASSERT_TRUE(control.hasKeyboardFocus(false));
    editor.mouseDown(pressOn(editor, ModifierKeys(ModifierKeys::rightButtonModifier | ModifierKeys::commandModifier)));
    EXPECT_EQ(Component::getCurrentlyFocusedComponent(), nullptr);
    EXPECT_TRUE(editor.menuRequests.empty());

    editor.mouseDown(pressOn(editor, ModifierKeys(ModifierKeys::rightButtonModifier)));
    ASSERT_EQ(editor.menuRequests.size(), 1u);
    // The press was made on the editor itself, but the request is expressed relative to the root
    // container.
    EXPECT_EQ(editor.menuRequests[0].first.component, &editor.rootContainer);
    PopupMenu::dismissAllActiveMenus();
}

TEST(KivAudioProcessorEditorTest, AltAloneHidesEveryParameterFromTheHostsHighlighting)
{
    Rig rig;
    auto& editor = rig.open(false);
    auto& control = *editor.controls.at(5);
    // Mouse buttons do not matter, so Alt with the left button still hides the parameter. A second
    // key such as Shift does, and the index is reported again.
    const struct
    {
        int modifiers;
        int index;
    } cases[] = {{0, 5},
                 {ModifierKeys::altModifier, -1},
                 {ModifierKeys::altModifier | ModifierKeys::leftButtonModifier, -1},
                 {ModifierKeys::altModifier | ModifierKeys::shiftModifier, 5},
                 {ModifierKeys::commandModifier, 5}};
    // The index query takes no modifiers and reads this process-wide state, which is why the test
    // sets it and must restore it.
    const auto saved = ModifierKeys::currentModifiers;
    for (const auto& c : cases)
    {
        ModifierKeys::currentModifiers = ModifierKeys(c.modifiers);
        EXPECT_EQ(editor.getControlParameterIndex(control), c.index) << c.modifiers;
    }
    ModifierKeys::currentModifiers = saved;
    // Asked after the modifiers are restored, so that -1 comes from the component and not from a
    // held Alt.
    EXPECT_EQ(editor.getControlParameterIndex(editor.rootContainer), -1) << "not a control";
}

namespace
{
/** A sketch set that wants every drag and counts the drops. */
struct DropTakingSet : KivSketchAbstract
{
    using KivSketchAbstract::KivSketchAbstract;
    // Accepting everything here means that a refusal below can only come from the editor's own
    // check on the number of files.
    bool isInterestedInFileDrag(const StringArray&) override { return true; }
    void filesDropped(KivAudioProcessor&, const StringArray&, int, int) override { ++drops; }
    int drops = 0;
};
} // namespace

TEST(KivAudioProcessorEditorTest, OnlyASingleFileIsOfferedToTheSketchesAndDropped)
{
    Rig rig;
    auto& editor = rig.open(false);
    const StringArray none, one("/tmp/a.wav"), two("/tmp/a.wav", "/tmp/b.wav");
    EXPECT_FALSE(editor.isInterestedInFileDrag(one)) << "no set yet";
    // A drop without a sketch set must simply be ignored.
    editor.filesDropped(one, 1, 1);

    auto set = std::make_unique<DropTakingSet>(ZYLSketch::VisualParams{826, 428, false},
                                               ZYLSketch::defaultAudioParams(), nullptr);
    // Ownership moves to the sketch host below; this pointer stays usable only as long as the host
    // keeps the set.
    auto* taking = set.get();
    {
        // The set is replaced under the host's mutex, and the block releases the lock before the
        // editor is called again.
        std::lock_guard lock(editor.sketchHost.mutex);
        editor.sketchHost.set = std::move(set);
    }
    EXPECT_TRUE(editor.isInterestedInFileDrag(one));
    EXPECT_FALSE(editor.isInterestedInFileDrag(two));
    EXPECT_FALSE(editor.isInterestedInFileDrag(none));
    // The drop checks the number of files itself and does not rely on the earlier drag query
    // having refused.
    editor.filesDropped(none, 1, 1);
    EXPECT_EQ(taking->drops, 0);
    editor.filesDropped(one, 1, 1);
    EXPECT_EQ(taking->drops, 1);
}
