// The window's contents: panes, pages, chrome and the 57 controls in place, the rules of the control
// factory on made-up records, and values, dimming, locks and A/B requests reaching the controls.
#include "EditorTestRig.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "ui/controls/KivControlPainter.h"
#include "ui/controls/KivIndexedControl.h"
#include "ui/controls/KivNumberControl.h"
#include "ui/controls/KivRangeControl.h"
#include "ui/controls/KivSketchControl.h"
#include "ui/controls/KivSlider.h"
#include "ui/controls/KivToggle.h"

#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace juce;
using editortest::Rig;
using editortest::ScopedPrefs;

namespace
{
// Parameter ids by short id.
constexpr unsigned power = 0, drv = 1, tbm = 3, om = 12, foo = 19, vumm = 22, flp = 23, ftl = 24, frsl = 26,
                   fsl = 27, frsh = 29, fsh = 30, ftrm = 32, etl = 34, ap = 43, hq = 44, trfr = 55;
/** The parameters whose values count for the filter section switch ("foo"). */
constexpr unsigned filterSources[] = {ftl, frsl, fsl, frsh, fsh, ftrm};

/** The control kinds of the 57 records, as the product's table gives them. */
constexpr std::array<int, 57> kinds{1,  0,  0,  13, 0, 0, 2,  0,  13, 0,  0,  0,  2,  0, 2, 0, 1,  1,  1,
                                    1,  1,  1,  2,  2, 0, 12, 12, 12, 12, 12, 12, 12, 0, 0, 0, 12, 12, 12,
                                    12, 12, 12, 12, 0, 7, 1,  0,  0,  2,  0,  1,  0,  1, 0, 1, 0,  13, 13};

/** Where each control lies: 0 main pane, 1 sidebar, 3 the advanced pane itself, 10 + p page p. */
constexpr std::array<int, 57> places{1,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
                                     0,  0,  0,  0,  0,  0,  0,  1,  10, 10, 10, 10, 10, 10, 10,
                                     10, 10, 10, 10, 11, 11, 11, 11, 11, 11, 11, 11, 11, 3,  3,
                                     0,  12, 12, 12, 12, 12, 12, 12, 12, 0,  12, 12};

// Receiver for a bool signal in the tests below. It derives from Trackable so that it can be
// handed to connectWithArgs as the receiving object, and it keeps both the number of calls and the
// last value, so a test can tell "sent again unchanged" from "not sent".
struct TrackableCount : KivSignals::Trackable
{
    void dirty(bool value)
    {
        ++calls;
        last = value;
    }
    int calls = 0;
    bool last = false;
};

// Turns a raw value, such as an amount of 3, into the normalised value that the host and the
// editor exchange. The tests go through it even for raw 0, because raw 0 need not lie at
// normalised 0 in a parameter's range.
float normalisedFor(unsigned id, float raw)
{
    return ZYL0717ParameterFloatValueToPercentage(id, raw);
}

// Compares the direct parent by address, so a control nested one level deeper than expected fails
// the check. That matters for range pairs, whose sliders sit in a control that itself sits in the
// pane.
bool isChildOf(const Component& child, const Component& parent)
{
    return child.getParentComponent() == &parent;
}
} // namespace

TEST(KivEditorContentsTest, TheRootHoldsEverythingInStackingOrder)
{
    Rig rig;
    auto& editor = rig.open(false);
    auto& root = editor.rootContainer;
    // JUCE draws children in index order, so this list runs from back to front: the sketch host
    // lies beneath the panes, and the modal viewer comes last so that it covers all the rest.
    // Adding a child to the root or reordering one means changing this list too.
    const std::vector<Component*> expected{
        &editor.sketchHost,          &editor.advancedPane,         &editor.mainPane,
        &editor.sidebarPane,         editor.hudControl.get(),      editor.mainBanner.get(),
        editor.advancedBanner.get(), editor.presetView.get(),      editor.mainToolbar.get(),
        editor.taskButtons.get(),    editor.focusRingParent.get(), editor.modalViewer.get()};
    // The count is asserted first, so a surplus child cannot slip past the loop below, which looks
    // only at the expected positions.
    ASSERT_EQ(root.getNumChildComponents(), int(expected.size()));
    for (int i = 0; i < int(expected.size()); ++i)
        EXPECT_EQ(root.getChildComponent(i), expected[size_t(i)]) << "child " << i;

    EXPECT_TRUE(editor.presetView->getBounds() == Rectangle<int>(0, 0, 404, 376));
    EXPECT_FALSE(editor.presetView->isVisible());
    EXPECT_FALSE(editor.modalViewer->isVisible());
    EXPECT_EQ(editor.taskButtons->getBounds(), Rectangle<int>(404, 0, 62, 428));
    EXPECT_EQ(editor.mainToolbar->getBounds(), Rectangle<int>(0, 376, 404, 30));
    EXPECT_EQ(editor.mainBanner->getBounds(), Rectangle<int>(0, 406, 466, 22));
    // The layout spans all the pages, not just the visible one: the pages start at 466 and the
    // last ends at 2 * 364 + 360 = 1088 within the pane, and 466 + 1088 gives 1554.
    EXPECT_EQ(editor.advancedLayout.getBounds(), Rectangle<int>(0, 0, 1554, 428));
    ASSERT_EQ(editor.advancedPages.size(), 3u);
    for (int p = 0; p < 3; ++p)
    {
        // Pages are 360 wide but 364 apart, which leaves a gap of 4 between neighbours. Their
        // height of 406 is the window's 428 less the 22 of the banner row.
        EXPECT_EQ(editor.advancedPages[size_t(p)]->getBounds(), Rectangle<int>(p * 364, 0, 360, 406));
        EXPECT_TRUE(isChildOf(*editor.advancedPages[size_t(p)], editor.advancedPane));
    }
    // Containers let clicks through to their children and take none themselves.
    for (Component* c :
         {(Component*)&root, (Component*)&editor.mainPane, (Component*)editor.advancedPages[1].get()})
    {
        // Both flags start at the opposite of the wanted answer, so the checks pass only if the
        // call really wrote them.
        bool self = true, children = false;
        c->getInterceptsMouseClicks(self, children);
        EXPECT_FALSE(self);
        EXPECT_TRUE(children);
    }
    // The toolbars hold their sections' buttons.
    EXPECT_EQ(editor.mainToolbar->buttons.size(), 8u);
    EXPECT_EQ(editor.mainBanner->buttons.size(), 4u);
    EXPECT_EQ(editor.advancedBanner->buttons.size(), 2u);
    EXPECT_EQ(editor.taskButtons->buttons.size(), 3u);
    EXPECT_EQ(editor.advancedBanner->button(EnlargeInterface).getBounds(), Rectangle<int>(336, 0, 20, 22));
    EXPECT_EQ(editor.taskButtons->findButton(AdvancedControls)->getBounds(), Rectangle<int>(11, 284, 40, 40));
    // The product's empty head-up table: a panel without buttons and of no size.
    EXPECT_TRUE(editor.hudControl->mButtons.empty());
    EXPECT_EQ(editor.hudControl->getBounds(), Rectangle<int>());
}

TEST(KivEditorContentsTest, OpenAndClosedWindowsAndTheBanner)
{
    ScopedPrefs restore;
    Rig rig;
    auto& editor = rig.open(false);
    struct Case
    {
        bool open;
        int width;
        int bannerX;
        int rootWidth;
    };
    // Opening adds 360, the width of one page, so 466 becomes 826. The advanced banner keeps to
    // the right end in both states: 826 - 360 = 466 when open and 466 - 360 = 106 when closed. The
    // third case repeats the first to show that closing leaves nothing behind that spoils the next
    // opening.
    for (const auto c : {Case{true, 826, 466, 826}, Case{false, 466, 106, 466}, Case{true, 826, 466, 826}})
    {
        editor.setAdvancedPaneOpen(c.open, false);
        EXPECT_EQ(editor.getWidth(), c.width);
        EXPECT_EQ(editor.getHeight(), 428);
        EXPECT_EQ(editor.advancedBanner->getPosition(), Point<int>(c.bannerX, 406));
        EXPECT_EQ(editor.rootContainer.getWidth(), c.rootWidth);
        EXPECT_EQ(editor.advancedPane.isVisible(), c.open);
    }
}

TEST(KivEditorContentsTest, OnlyAForcedRepeatWritesTheStateAndSetsTheButton)
{
    Rig rig;
    auto& editor = rig.open(false);
    auto& state = rig.processor.getPluginState();
    const auto& attribute = KivPluginState::Attributes::advancedPaneIsOpen;
    // The pane has to be open already, otherwise the calls below would be real changes of state
    // and not repeats.
    editor.setAdvancedPaneOpen(true, false);
    auto& button = *editor.taskButtons->findButton(AdvancedControls);
    // Button and stored attribute are now both put out of step with the open pane by hand. A value
    // the editor would not write itself, "marker", makes any write visible, even one that stores
    // the same state again.
    button.setValue(0, false);
    state.setAttribute(attribute, "marker");

    editor.setAdvancedPaneOpen(true, false);
    EXPECT_EQ(state.getAttribute(attribute), "marker") << "an unforced repeat writes nothing";
    EXPECT_EQ(button.value, 0u);

    // With the second argument true, the same repeat brings both back in step with the pane: the
    // attribute loses the marker and the button is lit.
    editor.setAdvancedPaneOpen(true, true);
    EXPECT_EQ(state.getAttribute(attribute), "1");
    EXPECT_EQ(button.value, 1u);

    editor.setAdvancedPaneOpen(false, true);
    EXPECT_EQ(state.getAttribute(attribute), "0");
    EXPECT_EQ(button.value, 0u);
}

TEST(KivEditorContentsTest, ZoomButtonsStartDisabledAtTheEndsOfTheRange)
{
    struct Case
    {
        int percent;
        bool enlarge;
        bool shrink;
    };
    // 80 and 200 are the two ends of the scale and 100 lies between them. At 80 only enlarging is
    // left, at 200 only shrinking.
    for (const auto c : {Case{80, true, false}, Case{100, true, true}, Case{200, false, true}})
    {
        ScopedPrefs restore;
        // The scale must be stored before the rig opens its editor, since the test looks at the
        // state the buttons start in and nothing is clicked later. The scoped preferences are
        // declared before the rig, so they are also destroyed after it.
        KivUserPrefs().setUIScale(c.percent);
        Rig rig;
        auto& editor = rig.open(false);
        for (const auto& [id, wanted] :
             {std::pair{EnlargeInterface, c.enlarge}, std::pair{ShrinkInterface, c.shrink}})
        {
            auto& b = editor.advancedBanner->button(id);
            bool self = false, children = false;
            b.getInterceptsMouseClicks(self, children);
            // A disabled zoom button shows in two ways that have to agree: its value is 0 and it
            // takes no mouse clicks. An enabled one has value 1 and takes them.
            EXPECT_EQ(b.value, wanted ? 1u : 0u) << c.percent << " % button " << id;
            EXPECT_EQ(self, wanted) << c.percent << " % button " << id;
        }
    }
}

TEST(KivEditorContentsTest, ThePresetBarShowsTheNameAndTheDirtyStateIsSentEvenWhenUnchanged)
{
    Rig rig;
    auto controller = rig.processor.getPresetController();
    TrackableCount counter;
    // Connected before the editor opens, because the first dirty state is sent while it opens. A
    // later connection would miss the very call this test is about.
    controller->OnDirtyChanged.connectWithArgs(&TrackableCount::dirty, &counter, ArgPlaceholder<1>{});
    {
        auto& editor = rig.open(false);
        EXPECT_EQ(editor.mainToolbar->presetName,
                  controller->GetPresetNameForUUID(controller->GetCurrentPresetUUID()).get());
        EXPECT_FALSE(editor.mainToolbar->presetDirty);
        // At least one call, not exactly one: opening may send the state more than once, and only
        // the last value has to be right.
        EXPECT_GE(counter.calls, 1) << "the clean state is sent too";
        EXPECT_FALSE(counter.last);
    }
    rig.close();

    // A value away from the preset's makes the bar show the dirty mark from the start.
    auto& drive = rig.processor.getKivParameter(drv);
    // Goes to the far side of the middle, so the new value differs from the preset's by at least
    // 0.4 wherever the preset has it. A fixed value could happen to equal the preset's and leave
    // the bar clean.
    drive.setValueNotifyingHost(drive.getValue() < 0.5f ? 0.9f : 0.1f);
    auto& editor = rig.open(false);
    EXPECT_TRUE(editor.mainToolbar->presetDirty);
    EXPECT_TRUE(counter.last);
}

TEST(KivEditorContentsTest, OneTicksValuesLeaveTheDirtyMarkAsOneCheckPerValueWould)
{
    Rig rig;
    auto controller = rig.processor.getPresetController();
    auto& editor = rig.open(false);
    // One tick before the counter is connected takes up what opening left waiting, so that the
    // counts below belong to this test's own changes.
    editor.timerCallback();
    ASSERT_FALSE(editor.mainToolbar->presetDirty);
    TrackableCount counter;
    controller->OnDirtyChanged.connectWithArgs(&TrackableCount::dirty, &counter, ArgPlaceholder<1>{});

    // In one tick: Drive away from the preset, then a later parameter changed and put back to the
    // preset's value. The later check finds its own value clean but Drive dirty.
    auto& drive = rig.processor.getKivParameter(drv);
    auto& output = rig.processor.getKivParameter(11);
    const float driveAtPreset = drive.getValue(), outputAtPreset = output.getValue();
    // These three calls touch two parameters before the next tick. The order matters: a check that
    // looked only at the value handled last would find the second parameter at its preset value
    // and wrongly clear the mark that Drive had set.
    drive.setValueNotifyingHost(driveAtPreset < 0.5f ? 0.9f : 0.1f);
    output.setValueNotifyingHost(outputAtPreset < 0.5f ? 0.9f : 0.1f);
    output.setValueNotifyingHost(outputAtPreset);
    editor.timerCallback();
    EXPECT_TRUE(editor.mainToolbar->presetDirty);
    // Exactly one call for the whole tick: the dirty state is checked once after the values are
    // in, not once for each value.
    EXPECT_EQ(counter.calls, 1);

    // Both at the preset's values again: clean.
    drive.setValueNotifyingHost(driveAtPreset);
    editor.timerCallback();
    EXPECT_FALSE(editor.mainToolbar->presetDirty);
    EXPECT_EQ(counter.calls, 2);
    // The tick must have closed the batch it opened. The flag belongs to the editor and outlives
    // the call, so one left set would carry over into updates made outside a tick.
    EXPECT_FALSE(editor.batchingValues);
}

TEST(KivEditorContentsTest, HeadUpValuesReachTheHostOnlyForExistingParameters)
{
    Rig rig;
    auto& editor = rig.open(false);
    auto& drive = rig.processor.getKivParameter(drv);
    const float before = drive.getValue();
    // Valid indices run from 0 to 56, so 57 is the first one beyond the end and -1 the nearest
    // below the start. Both calls must return quietly and leave Drive alone.
    editor.hudValueChanged(57, 0.25f);
    editor.hudValueChanged(-1, 0.25f);
    EXPECT_EQ(drive.getValue(), before);
    editor.hudValueChanged(int(drv), 0.75f);
    // The tolerance leaves room for rounding of the value on its way through the parameter.
    EXPECT_NEAR(drive.getValue(), 0.75f, 0.01f);
}

TEST(KivEditorContentsTest, EveryRecordGetsItsControlInItsContainerAtItsLocalBounds)
{
    Rig rig;
    auto& editor = rig.open(false);
    // An assertion, because the loop indexes this list with the parameter number. The position in
    // the list is the parameter's index, which other tests rely on when they write controls[id].
    ASSERT_EQ(editor.controls.size(), 57u);
    for (unsigned i = 0; i < 57; ++i)
    {
        auto& control = *editor.controls[i];
        EXPECT_EQ(control.mParameterIndex, i);
        EXPECT_EQ(&control.mParameter, &rig.processor.getKivParameter(i)) << i;
        const int kind = kinds[i];
        // Kinds 1, 2 and 13 share one class, the others have one each. A kind outside this list
        // makes the result false, so a new kind in the table cannot pass unnoticed.
        const bool classFits =
            (kind == 0 && dynamic_cast<KivSlider*>(&control) != nullptr) ||
            ((kind == 1 || kind == 2 || kind == 13) && dynamic_cast<KivIndexedControl*>(&control)) ||
            (kind == 7 && dynamic_cast<KivToggle*>(&control)) ||
            (kind == 12 && dynamic_cast<KivSketchControl*>(&control));
        EXPECT_TRUE(classFits) << "parameter " << i << " kind " << kind;

        const int place = places[i];
        Component* container = place == 0   ? (Component*)&editor.mainPane
                               : place == 1 ? (Component*)&editor.sidebarPane
                               : place == 3 ? (Component*)&editor.advancedPane
                                            : (Component*)editor.advancedPages[size_t(place - 10)].get();
        // Records give their bounds in the coordinates of the whole layout, while a component's
        // bounds count from its parent. The parent's left edge is therefore taken off: 404 for the
        // sidebar, 466 for the advanced pane, and 466 + 364 = 830 for page 1. No container is
        // shifted vertically, so y stays as it is.
        const int offset = place == 0 ? 0 : place == 1 ? 404 : place == 3 ? 466 : 466 + 364 * (place - 10);
        EXPECT_TRUE(isChildOf(control, *container)) << "parameter " << i;
        const auto& b = Ki_Parameters[i].bounds;
        EXPECT_EQ(control.getBounds(),
                  Rectangle<int>(int(b.x) - offset, int(b.y), int(b.width), int(b.height)))
            << "parameter " << i;
    }
}

TEST(KivEditorContentsTest, PlacementFollowsTheKeyboardOrder)
{
    Rig rig;
    auto& editor = rig.open(false);
    // The order among siblings is not the parameter order: in the sidebar, parameter 22 comes
    // before parameter 0. Code that looks for a control by child position instead of by its index
    // in the controls list would find the wrong one.
    EXPECT_EQ(editor.mainPane.getChildComponent(0), editor.controls[drv].get());
    ASSERT_EQ(editor.sidebarPane.getNumChildComponents(), 2);
    EXPECT_EQ(editor.sidebarPane.getChildComponent(0), editor.controls[vumm].get());
    EXPECT_EQ(editor.sidebarPane.getChildComponent(1), editor.controls[power].get());
    // These positions are local to three different pages. In layout coordinates they are 466 + 300
    // = 766 for the first, 830 for the start of page 1 and 1194 for the start of page 2.
    EXPECT_EQ(editor.controls[flp]->getPosition(), Point<int>(300, 0));
    EXPECT_EQ(editor.controls[etl]->getX(), 0);
    EXPECT_EQ(editor.controls[trfr]->getX(), 0);
    EXPECT_TRUE(isChildOf(*editor.controls[trfr], *editor.advancedPages[2]));
}

TEST(KivEditorContentsTest, DisplayHandlesJoinTheSketchHostAndTakeNoClicks)
{
    Rig rig;
    auto& editor = rig.open(false);
    int handles = 0;
    for (unsigned i = 0; i < 57; ++i)
        if (kinds[i] == 12)
        {
            ++handles;
            auto& control = *editor.controls[i];
            // A handle is in two places at once: it is a child of its page like any other control,
            // and it is also listed with the sketch host.
            EXPECT_NE(std::find(editor.sketchHost.components.begin(), editor.sketchHost.components.end(),
                                editor.controls[i]),
                      editor.sketchHost.components.end())
                << i;
            bool self = true, children = true;
            control.getInterceptsMouseClicks(self, children);
            // Neither the handle nor its children may take clicks.
            EXPECT_FALSE(self || children) << i;
            EXPECT_EQ(control.mFocusRing->outset, 2.0f);
        }
    EXPECT_EQ(handles, 14);
    // Together with the search in the loop, the equal count shows that the host lists the handles
    // and nothing else.
    EXPECT_EQ(editor.sketchHost.components.size(), 14u);
}

TEST(KivEditorContentsTest, ThePageToggleKeepsItsChoiceRectanglesInItsOwnUnits)
{
    Rig rig;
    auto& editor = rig.open(false);
    auto* toggle = dynamic_cast<KivToggle*>(editor.controls[ap].get());
    ASSERT_NE(toggle, nullptr);
    const std::vector<Rectangle<float>> expected{{6, 6, 87, 20}, {96, 6, 65, 20}, {164, 6, 50, 20}};
    // The rectangles are local to the toggle, whose own place in the pane does not enter into
    // them. They leave a gap of 3 between choices: the first ends at 6 + 87 = 93 and the second
    // starts at 96, then 161 and 164.
    EXPECT_EQ(toggle->mImmutableData.regions, expected);
}

TEST(KivEditorContentsTest, ScrollInputOnlyForSlidersNumbersAndSteppedChoiceFields)
{
    for (const bool scrolling : {true, false})
    {
        // Declared before the rig in each pass, so the stored preferences are put back only after
        // the editor is gone.
        ScopedPrefs restore;
        {
            KivUserPrefs prefs;
            prefs.mScrolling.set(scrolling ? KivUserPrefs::Scrolling::On : KivUserPrefs::Scrolling::Off);
        }
        Rig rig;
        auto& editor = rig.open(false);
        for (unsigned i = 0; i < 57; ++i)
        {
            // Switches, buttons, the page toggle and the display handles stay without wheel input
            // even when the preference is on. Kind 6 is part of the rule although none of the 57
            // records has it.
            const bool wheel = scrolling && (kinds[i] == 0 || kinds[i] == 6 || kinds[i] == 13);
            EXPECT_EQ(editor.controls[i]->mScrollEnabled.load(), wheel) << i;
        }
        KivUserPrefs prefs;
        prefs.mScrolling.set(KivUserPrefs::Scrolling::On);
    }
}

// ---- The factory's rules on made-up records (kinds and places this product never uses) ----

namespace
{
/** Made-up records over real parameter ids; they live as long as the test binary. */
KiParameter recordLike(unsigned id, std::uint32_t kind, std::uint32_t pane, KiRect bounds)
{
    // Starting from a real record keeps the fields a test doesn't care about at values the factory
    // can work with. Only the fields that steer class, place and size are replaced.
    KiParameter r = Ki_Parameters[id];
    r.controlKind = kind;
    r.pane = pane;
    r.bounds = bounds;
    // A value of -1 means that the record is not the lower half of a range pair. Without this
    // reset, a copied link could pull a second record into the test.
    r.keptAboveParameter = -1;
    return r;
}
} // namespace

TEST(KivEditorContentsTest, KindsWithoutAControlBuildNothingAndOtherPanesLeaveControlsUnplaced)
{
    Rig rig;
    auto& editor = rig.open(false);
    static std::vector<KiParameter> records;
    // The vector is static and so keeps its contents when the test runs again in the same process.
    // Clearing it makes the ids taken from its size start at 0 again.
    records.clear();
    for (const std::uint32_t kind : {4u, 5u, 9u, 10u, 14u})
        records.push_back(recordLike(unsigned(records.size()), kind, 0, {10, 10, 40, 20}));
    // The five kinds above took ids 0 to 4, so this slider gets id 5. Its kind does have a
    // control, which separates the two rules: the kind decides whether a control is made, the pane
    // decides where it goes.
    records.push_back(recordLike(unsigned(records.size()), 0, 5, {10, 10, 100, 30}));
    const auto before = editor.controls.size();
    const auto mainChildren = editor.mainPane.getNumChildComponents();
    editor.buildParameterControls(records);
    // The factory appends to the controls the editor already has, so new ones are found from the
    // old size onwards. Parameter 5 now has two entries, and the made-up one is the last.
    ASSERT_EQ(editor.controls.size(), before + 1) << "only the slider of pane 5 is made";
    EXPECT_EQ(editor.controls.back()->mParameterIndex, 5u);
    EXPECT_EQ(editor.controls.back()->getParentComponent(), nullptr) << "pane 5 places it nowhere";
    EXPECT_EQ(editor.mainPane.getNumChildComponents(), mainChildren);
}

TEST(KivEditorContentsTest, APageBeyondTheThirdThrows)
{
    Rig rig;
    auto& editor = rig.open(false);
    static std::vector<KiParameter> records;
    // The x is 466 + 1092 = 1558, and (1558 - 466) / 364 gives page 3. Only pages 0 to 2 exist, so
    // the page number is computed without complaint and the failure comes when the control is to
    // be placed.
    records = {recordLike(24, 0, 4, {466 + 3 * 364, 34, 318, 28})};
    EXPECT_EQ(KivAudioProcessorEditor::advancedPageOf(records[0]), 3u);
    EXPECT_THROW(editor.buildParameterControls(records), std::out_of_range);
    // The strip's pages by their x.
    EXPECT_EQ(KivAudioProcessorEditor::advancedPageOf(recordLike(24, 0, 4, {466, 0, 1, 1})), 0u);
    // The last x that still counts as page 1: (1193 - 466) / 364 = 727 / 364, just under 2 and
    // rounded down. One unit further, 728 / 364 is exactly 2. The gap to the right of a page thus
    // belongs to that page.
    EXPECT_EQ(KivAudioProcessorEditor::advancedPageOf(recordLike(24, 0, 4, {1193, 0, 1, 1})), 1u);
    EXPECT_EQ(KivAudioProcessorEditor::advancedPageOf(recordLike(24, 0, 4, {1194, 0, 1, 1})), 2u);
}

TEST(KivEditorContentsTest, ARangePairListsTwoSlidersWhileItsContainerHoldsTheRangeControl)
{
    Rig rig;
    auto& editor = rig.open(false);
    static std::vector<KiParameter> records;
    records = {recordLike(4, 0, 0, {20, 20, 200, 40}), recordLike(5, 0, 0, {20, 60, 200, 40})};
    // Only the first record carries the link, and it names the other by parameter id, not by its
    // position in the vector.
    records[0].keptAboveParameter = 5;
    records[0].horizontal = records[1].horizontal = true;
    const auto before = editor.controls.size();
    editor.buildParameterControls(records);
    // Two entries, not three: the range control is a parent in the component tree only, and the
    // controls list still holds one control for each record.
    ASSERT_EQ(editor.controls.size(), before + 2);
    auto* lower = dynamic_cast<KivSlider*>(editor.controls[before].get());
    auto* upper = dynamic_cast<KivSlider*>(editor.controls[before + 1].get());
    ASSERT_TRUE(lower != nullptr && upper != nullptr);
    EXPECT_EQ(lower->mImmutableData.rangeType, KivSlider::Minimum);
    EXPECT_EQ(upper->mImmutableData.rangeType, KivSlider::Maximum);
    auto* range = dynamic_cast<KivRangeControl*>(lower->getParentComponent());
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(upper->getParentComponent(), range);
    EXPECT_TRUE(isChildOf(*range, editor.mainPane));
    // The range control takes the bounds of the record with the link, 20 to 60 in y. It does not
    // grow to cover the second record, which asks for y from 60 to 100.
    EXPECT_EQ(range->getBounds(), Rectangle<int>(20, 20, 200, 40));
}

TEST(KivEditorContentsTest, IndexedControlsGetTheirRingOutsetAndClickZonesFromTheRecord)
{
    Rig rig;
    auto& editor = rig.open(false);
    struct Case
    {
        std::uint32_t kind;
        std::uint32_t style;
        std::uint32_t unit;
        float heightDifference;
        float outset;
        float zone; ///< the zones' width beyond the body's edge (stepping fields only)
    };
    // Neighbouring rows isolate one cause each. The first two differ only in style, and style 5
    // loses the ring's outset of 1. The next two differ only in how much taller the record is than
    // its body: 9 gives an outset of 2, 10 gives 3. The last two are stepping fields, where kind
    // 13 has the wider zones.
    const Case cases[] = {{1, 5, 2, 20, 0, 12}, {1, 0, 2, 20, 1, 12},  {2, 4, 0, 9, 2, 12},
                          {2, 4, 0, 10, 3, 12}, {13, 1, 0, 20, 3, 22}, {3, 1, 0, 20, 3, 12}};
    static std::vector<KiParameter> records;
    records.clear();
    for (const auto& c : cases)
    {
        auto r = recordLike(unsigned(records.size()), c.kind, 0, {10, 10, 113, 30 + c.heightDifference});
        r.controlStyle = c.style;
        r.unitKind = c.unit;
        // The body is centred in the record's width: 25 to its left, 63 for itself and 25 to its
        // right make 113.
        r.activeArea = {25, 0, 63, 30};
        records.push_back(r);
    }
    const auto before = editor.controls.size();
    editor.buildParameterControls(records);
    ASSERT_EQ(editor.controls.size(), before + std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        auto* control = dynamic_cast<KivIndexedControl*>(editor.controls[before + i].get());
        ASSERT_NE(control, nullptr);
        const auto& c = cases[i];
        const float h = 30 + c.heightDifference;
        EXPECT_EQ(control->mFocusRing->outset, c.outset) << "case " << i;
        if (c.kind != 3 && c.kind != 13)
            continue; // switches and buttons use no zones
        // The zones cover the full height and reach from the outer edge into the body. With 12 the
        // left one is 37 wide and the right one runs from 76 to 113, leaving 39 in the middle.
        // With 22 they are 47 wide and leave only 19, from 47 to 66.
        EXPECT_EQ(control->mDecrementRect, Rectangle<float>(0, 0, 25 + c.zone, h)) << "case " << i;
        EXPECT_EQ(control->mIncrementRect, Rectangle<float>(25 + 63 - c.zone, 0, 25 + c.zone, h))
            << "case " << i;
    }
}

TEST(KivEditorContentsTest, NumberControlsGetTheirValueAreaAndDragLengthFromTheRecord)
{
    Rig rig;
    auto& editor = rig.open(false);
    struct Case
    {
        KiRect body;
        Rectangle<float> valueArea;
        float dragLength;
    };
    // The value area is 20 high and centred in the body. Its side inset follows a round end whose
    // radius is half the body's height: for height 40 it is 20 - sqrt(20² - 10²) = 2.68, for
    // height 20 the full 10, and for height 130 it is 65 - sqrt(65² - 10²) = 0.77. The drag length
    // is the largest of 124, the width and the height, hence 124, 124, 150 and 130.
    const Case cases[] = {{{0, 0, 100, 40}, {2.68f, 10, 94.64f, 20}, 124},
                          {{0, 0, 100, 20}, {10, 0, 80, 20}, 124},
                          {{5, 0, 150, 20}, {15, 0, 130, 20}, 150},
                          {{0, 0, 60, 130}, {0.7738f, 55, 58.4523f, 20}, 130}};
    static std::vector<KiParameter> records;
    records.clear();
    for (const auto& c : cases)
    {
        // Ids start at 1 here, which keeps the power parameter out of the made-up records.
        auto r = recordLike(unsigned(records.size()) + 1, 6, 0, {10, 10, 160, 140});
        r.activeArea = c.body;
        records.push_back(r);
    }
    const auto before = editor.controls.size();
    editor.buildParameterControls(records);
    ASSERT_EQ(editor.controls.size(), before + std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        auto* control = dynamic_cast<KivNumberControl*>(editor.controls[before + i].get());
        ASSERT_NE(control, nullptr);
        const auto& want = cases[i].valueArea;
        const auto& got = control->mValueRect;
        // The wanted numbers are rounded square roots, so they are compared with a tolerance,
        // unlike the drag length below.
        EXPECT_NEAR(got.getX(), want.getX(), 0.01f) << "case " << i;
        EXPECT_NEAR(got.getY(), want.getY(), 0.01f) << "case " << i;
        EXPECT_NEAR(got.getWidth(), want.getWidth(), 0.01f) << "case " << i;
        EXPECT_NEAR(got.getHeight(), want.getHeight(), 0.01f) << "case " << i;
        EXPECT_EQ(control->mDragLength, cases[i].dragLength) << "case " << i;
    }
}

// ---- Values, dimming, locks and A/B ----

TEST(KivEditorContentsTest, ControlsWaitDisabledAndDimmedUntilTheEngineExists)
{
    Rig rig;
    auto& editor = rig.open(false);
    for (auto& control : editor.controls)
    {
        EXPECT_FALSE(control->isEnabled());
        EXPECT_TRUE(control->mDimmed.load());
    }
    // The channel layout, sample rate and block size are set before preparing, as a host does it.
    // Preparing is what makes the engine and posts the notice that the editor picks up in its next
    // tick.
    rig.processor.setPlayConfigDetails(2, 2, 44100.0, 256);
    rig.processor.prepareToPlay(44100.0, 256);
    editor.timerCallback(); // runs the engine's notice
    for (unsigned i = 0; i < 57; ++i)
    {
        EXPECT_TRUE(editor.controls[i]->isEnabled()) << i;
        // Only the control's own flag is checked, not whether it is dimmed altogether. A control
        // has a flag for each possible cause, and a section switch may rightly stay dimmed after
        // the engine has arrived because its sources sit at 0.
        EXPECT_FALSE(editor.controls[i]->mDimFlags[i].load()) << i;
    }
    EXPECT_FALSE(editor.controls[drv]->mDimmed.load());

    // An editor opened on a processor that has its engine enables its controls at once: the notice
    // was posted while no editor listened.
    rig.close();
    // No tick is run on this second editor, so the controls can only have been enabled while it
    // opened.
    auto& second = rig.open(false);
    for (auto& control : second.controls)
        EXPECT_TRUE(control->isEnabled());
}

namespace
{
/** An open editor over a processor with its engine, its controls enabled. */
struct EngineRig : Rig
{
    // The engine is made before the editor opens, so the controls are enabled from the start and
    // no tick is needed to take up the notice.
    EngineRig()
    {
        processor.setPlayConfigDetails(2, 2, 44100.0, 256);
        processor.prepareToPlay(44100.0, 256);
        open(false);
    }
    // Hands the value straight to the editor, as opposed to a change made at the processor, which
    // has to wait for a tick. Its effects can be checked as soon as it returns.
    void set(unsigned id, float normalised) { editor->updateParameter(id, normalised, true); }
};
} // namespace

TEST(KivEditorContentsTest, TheSameValueTwiceUpdatesTheControlOnceAndRewritesTheSketchValue)
{
    EngineRig rig;
    auto& editor = *rig.editor;
    auto& control = *editor.controls[drv];
    // It must differ from the value the control holds, or even the first call would count as a
    // repeat.
    const float value = control.mValue.load() < 0.5f ? 0.8f : 0.2f;
    editor.updateParameter(drv, value, true);
    EXPECT_EQ(control.mValue.load(), value);
    EXPECT_TRUE(control.mNeedsUpdate.load());
    EXPECT_TRUE(editor.sketchHost.valuesChanged.load());

    control.mNeedsUpdate.store(false);
    editor.sketchHost.valuesChanged.store(false);
    // -1 lies outside the normalised range, so it can't be mistaken for a real value. It makes the
    // sketch host differ from the control, which shows that the two are compared separately.
    editor.sketchHost.values[drv].store(-1.0f);
    editor.updateParameter(drv, value, true);
    EXPECT_FALSE(control.mNeedsUpdate.load()) << "the control is not updated again";
    EXPECT_EQ(editor.sketchHost.values[drv].load(), value) << "the sketch value is written again";
    EXPECT_TRUE(editor.sketchHost.valuesChanged.load()) << "here it differed from what the host held";
    editor.sketchHost.valuesChanged.store(false);
    // Now control and host both hold the value already, so the third call has nothing to report
    // and the host is not asked to redraw for it.
    editor.updateParameter(drv, value, true);
    EXPECT_FALSE(editor.sketchHost.valuesChanged.load());
}

TEST(KivEditorContentsTest, PowerOffDimsEveryOtherControlAndOnClearsItsFlags)
{
    EngineRig rig;
    auto& editor = *rig.editor;
    rig.set(power, 0.0f);
    // Starts at 1 because power is parameter 0 and must stay bright, otherwise it would look
    // unusable for switching back on.
    for (unsigned i = 1; i < 57; ++i)
    {
        EXPECT_TRUE(editor.controls[i]->mDimFlags[power].load()) << i;
        EXPECT_TRUE(editor.controls[i]->mDimmed.load()) << i;
    }
    EXPECT_FALSE(editor.controls[power]->mDimmed.load());
    rig.set(power, 1.0f);
    // Turning power on takes back only what power caused. The other flags stay as they are, so a
    // control may remain dimmed for another reason. Drive has no such reason here and has to be
    // bright.
    for (unsigned i = 1; i < 57; ++i)
        EXPECT_FALSE(editor.controls[i]->mDimFlags[power].load()) << i;
    EXPECT_FALSE(editor.controls[drv]->mDimmed.load());
}

TEST(KivEditorContentsTest, SectionSwitchesShowTheirSectionsInUseOnceTheEngineExists)
{
    // At the defaults the tube and tape amounts are 100 and every other section's sources sit at 0:
    // only the tube and tape switches are lit. The editor's first values reach the switches while
    // every control still waits dimmed, so this holds only when the engine's arrival recounts them.
    constexpr unsigned tboo = 16, tpoo = 17, ooo = 18, eoo = 20, rwoo = 21;
    const std::array<std::pair<unsigned, bool>, 6> expected{
        {{tboo, false}, {tpoo, false}, {ooo, true}, {foo, true}, {eoo, true}, {rwoo, true}}};
    // Both orders must end alike. With the engine first, the values arrive at controls that can
    // already be used. With the editor first, they arrive while the sources are still dimmed and
    // so do not count, and the tick below has to put that right.
    for (const bool engineFirst : {true, false})
    {
        Rig rig;
        if (engineFirst)
        {
            rig.processor.setPlayConfigDetails(2, 2, 44100.0, 256);
            rig.processor.prepareToPlay(44100.0, 256);
        }
        auto& editor = rig.open(false);
        if (!engineFirst)
        {
            rig.processor.setPlayConfigDetails(2, 2, 44100.0, 256);
            rig.processor.prepareToPlay(44100.0, 256);
        }
        editor.timerCallback();
        for (const auto& [id, dimmed] : expected)
            EXPECT_EQ(editor.controls[id]->mDimmed.load(), dimmed)
                << id << (engineFirst ? " engine first" : "");
    }
}

TEST(KivEditorContentsTest, TheFilterSwitchDimsOnlyWhenEveryCountingSourceSitsAtZero)
{
    EngineRig rig;
    auto& editor = *rig.editor;
    // Power and the switch itself are turned on first, so that neither can be the reason for a
    // dimmed switch and only the sources decide.
    rig.set(power, 1.0f);
    rig.set(foo, 1.0f);
    const auto& sources = filterSources;
    for (const auto s : sources)
        rig.set(s, normalisedFor(s, 3.0f));
    EXPECT_FALSE(editor.controls[foo]->mDimmed.load());
    for (std::size_t k = 0; k < std::size(sources); ++k)
    {
        // The sources go to 0 one after another and stay there. After five of six the switch must
        // still be lit, and only the sixth may dim it.
        rig.set(sources[k], normalisedFor(sources[k], 0.0f));
        const bool last = k + 1 == std::size(sources);
        EXPECT_EQ(editor.controls[foo]->mDimmed.load(), last) << "after " << k + 1 << " sources at 0";
    }
    // A source from the middle of the list is enough to light the switch again, so the result
    // doesn't hang on the one changed last before.
    rig.set(sources[2], normalisedFor(sources[2], 3.0f));
    EXPECT_FALSE(editor.controls[foo]->mDimmed.load());
}

TEST(KivEditorContentsTest, ASourceDimmedBetweenUpdatesStopsCountingAtTheNextUpdate)
{
    EngineRig rig;
    auto& editor = *rig.editor;
    rig.set(power, 1.0f);
    rig.set(foo, 1.0f);
    const auto& sources = filterSources;
    for (const auto s : sources)
        rig.set(s, normalisedFor(s, s == ftl ? 3.0f : 0.0f));
    ASSERT_FALSE(editor.controls[foo]->mDimmed.load()) << "the one source away from 0 keeps it on";

    // The source goes dim by its own flag, as when its parameter falls out of use, not by a value.
    auto& source = *editor.controls[ftl];
    source.mDimFlags[ftl].store(true);
    // Setting a flag changes nothing by itself: updateDim works out the dimmed state from the
    // flags, so it has to follow each direct change.
    source.updateDim();
    ASSERT_TRUE(source.mDimmed.load());
    // An unrelated value serves as the next update. The source's own value never changes here, so
    // the switch learns of its dimming only because an update of another parameter recounts the
    // sources too. The value must be a new one for the control.
    rig.set(drv, editor.controls[drv]->mValue.load() < 0.5f ? 0.8f : 0.2f);
    EXPECT_TRUE(editor.controls[foo]->mDimmed.load()) << "a dimmed source no longer counts";

    source.mDimFlags[ftl].store(false);
    source.updateDim();
    rig.set(drv, editor.controls[drv]->mValue.load() < 0.5f ? 0.8f : 0.2f);
    EXPECT_FALSE(editor.controls[foo]->mDimmed.load());
}

TEST(KivEditorContentsTest, ABatchOfValuesLeavesEveryControlDimmedAsTheSameValuesOneByOne)
{
    // One editor takes each step's values as a tick does (one batch), the other one value at a
    // time; after every step both show the same dimmed controls and section-switch flags.
    const auto& sources = filterSources;
    using Step = std::vector<std::pair<unsigned, float>>;
    std::vector<Step> steps;
    steps.push_back({{power, 0.0f}});
    Step allOn{{power, 1.0f}, {foo, 1.0f}};
    for (const auto s : sources)
        allOn.emplace_back(s, normalisedFor(s, 3.0f));
    steps.push_back(allOn);
    Step fiveOff;
    // Stops one short of the end, so five sources go to 0 while the last, ftrm, stays at 3 and
    // keeps the switch lit. The next step then takes ftrm to 0 together with Drive, which doesn't
    // count.
    for (std::size_t k = 0; k + 1 < std::size(sources); ++k)
        fiveOff.emplace_back(sources[k], normalisedFor(sources[k], 0.0f));
    steps.push_back(fiveOff);
    steps.push_back({{ftrm, normalisedFor(ftrm, 0.0f)}, {drv, 0.3f}});
    // Power goes off and on again within one batch. Its last value wins, and no flag from the
    // moment in between may remain, just as when the values come one by one.
    steps.push_back({{fsl, normalisedFor(fsl, 3.0f)}, {power, 0.0f}, {power, 1.0f}});

    // Both editors go through all the steps without a restart, so a difference left by an early
    // step would also show in later ones.
    EngineRig batched, single;
    for (std::size_t step = 0; step < steps.size(); ++step)
    {
        batched.editor->beginValueBatch();
        for (const auto& [id, value] : steps[step])
        {
            batched.set(id, value);
            single.set(id, value);
        }
        batched.editor->endValueBatch();
        for (unsigned i = 0; i < 57; ++i)
        {
            const auto& a = *batched.editor->controls[i];
            const auto& b = *single.editor->controls[i];
            EXPECT_EQ(a.mDimmed.load(), b.mDimmed.load()) << "step " << step << " control " << i;
            // The counts are compared as well as the dimming, because two editors can look the
            // same with different counts and then drift apart at a later value. A source missing
            // from the batched editor's map makes the lookup throw.
            for (const auto& [member, counts] : b.mGroupMembers)
                EXPECT_EQ(a.mGroupMembers.at(member).load(), counts.load())
                    << "step " << step << " switch " << i << " source " << member;
        }
    }
    // The steps reach the states they are about: the filter switch dims with its last source at 0
    // and lights again with one back at 3.
    EXPECT_FALSE(batched.editor->controls[foo]->mDimmed.load());
    // After the last step fsl is the only source away from 0, so this batch of one value must dim
    // the switch. Without this check the comparison above would also hold for two editors that
    // never dim anything.
    batched.editor->beginValueBatch();
    batched.set(fsl, normalisedFor(fsl, 0.0f));
    batched.editor->endValueBatch();
    EXPECT_TRUE(batched.editor->controls[foo]->mDimmed.load());
}

TEST(KivEditorContentsTest, AnEditorWithBlankControlsKeepsEveryParameterAndShowsNone)
{
    Rig rig;
    // The setting is shared by all editors, so it is on only while this one opens and is turned
    // off at once. Left on, it would give later tests blank controls.
    KivAudioProcessorEditor::blankParameterControls() = true;
    auto& editor = rig.open(false);
    KivAudioProcessorEditor::blankParameterControls() = false;
    // The list keeps its full length, so indexing by parameter id still works and only the
    // placement in the panes is left out.
    ASSERT_EQ(editor.controls.size(), 57u);
    for (unsigned i = 0; i < 57; ++i)
    {
        EXPECT_EQ(editor.controls[i]->mParameterIndex, i);
        EXPECT_EQ(editor.controls[i]->getParentComponent(), nullptr) << i;
    }
    editor.updateParameter(power, 0.0f, true);
    // A value still runs through the usual dimming, which needs an object for each parameter even
    // if none is shown.
    EXPECT_TRUE(editor.controls[drv]->mDimFlags[power].load());
}

TEST(KivEditorContentsTest, ChangesTheClosedPaneHidesMakeItsButtonPulse)
{
    EngineRig rig;
    auto& editor = *rig.editor;
    editor.setAdvancedPaneOpen(false, true);
    auto& pulse = editor.taskButtons->findButton(AdvancedControls)->painter->animations[1];
    struct Case
    {
        unsigned id;
        bool pulses;
    };
    // The first two lie on the advanced pane itself. The third lies on one of its pages and is
    // hidden as well, yet it doesn't pulse, so being hidden is not enough. Drive is in the main
    // pane and in view all the time.
    for (const auto c : {Case{ap, true}, Case{hq, true}, Case{etl, false}, Case{drv, false}})
    {
        pulse.running.store(false);
        const float now = editor.controls[c.id]->mValue.load();
        // Jumps to the opposite end of the range, so the value is sure to change. The same value
        // again would prove nothing about the pulse.
        rig.set(c.id, now < 0.5f ? 1.0f : 0.0f);
        EXPECT_EQ(pulse.running.load(), c.pulses) << "parameter " << c.id;
    }
    editor.setAdvancedPaneOpen(true, true);
    // Cleared after the pane has opened, so that only the change of value can set it again.
    pulse.running.store(false);
    rig.set(hq, editor.controls[hq]->mValue.load() < 0.5f ? 1.0f : 0.0f);
    EXPECT_FALSE(pulse.running.load()) << "the open pane shows the change itself";
}

TEST(KivEditorContentsTest, LocksAreStoredAndShownOnTheirControlOnly)
{
    EngineRig rig;
    auto& editor = *rig.editor;
    auto& state = rig.processor.getPluginState();
    // Reads the state staged for the painter, so the test sees what would be drawn without having
    // to paint.
    const auto lockedShown = [&](unsigned i)
    { return editor.controls[i]->mPainter->mDataMover.getStaged().locked; };

    editor.toggleParameterLockState(power);
    EXPECT_FALSE(state.getParameterLockStates()[power]) << "power cannot be locked";
    EXPECT_FALSE(lockedShown(power));

    editor.toggleParameterLockState(tbm);
    // A copy taken after the first toggle. The second toggle below doesn't change it, which is why
    // the state is then read afresh.
    const auto locks = state.getParameterLockStates();
    for (unsigned i = 0; i < 57; ++i)
    {
        EXPECT_EQ(locks[i], i == tbm) << i;
        EXPECT_EQ(lockedShown(i), i == tbm) << i;
    }
    editor.toggleParameterLockState(tbm);
    EXPECT_FALSE(state.getParameterLockStates()[tbm]);
    EXPECT_FALSE(lockedShown(tbm));
    // 57 is one past the last parameter. Unlike a head-up value with a bad index, which is
    // ignored, a lock request for a missing parameter throws.
    EXPECT_THROW(editor.toggleParameterLockState(57), std::out_of_range);
}

TEST(KivEditorContentsTest, ABRequestsToggleOrCopyTheComparison)
{
    Rig rig;
    auto& editor = rig.open(false);
    auto& manager = rig.processor.getParameterManager();
    auto& drive = rig.processor.getKivParameter(drv);
    const auto side = [&] { return manager.getABState(); };
    ASSERT_EQ(side(), KivParameterManager::A);

    drive.setValueNotifyingHost(normalisedFor(drv, 10.0f));
    // Leaves side A with 10. Side B had no values yet, and from here on changes belong to B, which
    // the lit button shows.
    editor.handleABAction(KivControl::ToggleAB);
    EXPECT_EQ(side(), KivParameterManager::B);
    EXPECT_EQ(editor.mainToolbar->button(ToggleB).value, 1u);

    // Copy stores the values under both letters (and switches, as every call does): toggling back
    // to B then finds 20 there, where B held nothing before.
    drive.setValueNotifyingHost(normalisedFor(drv, 20.0f));
    editor.handleABAction(KivControl::CopyAB);
    EXPECT_EQ(side(), KivParameterManager::A);
    editor.handleABAction(KivControl::ABAction(2)); // no such action: nothing
    EXPECT_EQ(side(), KivParameterManager::A);
    // Changes side A only, after the copy. The two sides now differ, 30 against 20, so the last
    // check can tell which one was brought back.
    drive.setValueNotifyingHost(normalisedFor(drv, 30.0f));

    // A control's own signal reaches the same handler.
    editor.controls[om]->mABActionSignal(KivControl::ToggleAB);
    EXPECT_EQ(side(), KivParameterManager::B);
    EXPECT_EQ(editor.mainToolbar->button(ToggleB).value, 1u);
    EXPECT_NEAR(drive.getRawValue(), 20.0f, 1e-3f);
}

TEST(KivEditorContentsTest, OpeningShowsUndoStateHostValuesAndClearsAnUnlockableStoredLock)
{
    Rig rig;
    // This is a copy, so the changes take effect only when it is handed back to the state. The
    // lock on power is stored directly because the editor's own toggle would refuse it.
    auto locks = rig.processor.getPluginState().getParameterLockStates();
    locks[power] = true;
    locks[tbm] = true;
    rig.processor.getPluginState().setParameterLockStates(locks);
    auto& drive = rig.processor.getKivParameter(drv);
    // Set before the editor exists, so no change can be passed on to it. Opening has to fetch the
    // current values itself.
    drive.setValueNotifyingHost(0.3f);

    auto& editor = rig.open(false);
    // Compared with the undo manager and not with a fixed value, since the change to Drive above
    // may or may not count as a step that can be undone. Nothing has been undone, so redo must be
    // off.
    EXPECT_EQ(editor.mainToolbar->button(Undo).value, rig.processor.getUndoManager().canUndo() ? 1u : 0u);
    EXPECT_EQ(editor.mainToolbar->button(Redo).value, 0u);
    for (unsigned i = 0; i < 57; ++i)
        EXPECT_EQ(editor.controls[i]->mValue.load(), rig.processor.getKivParameter(i).getValue()) << i;
    const auto stored = rig.processor.getPluginState().getParameterLockStates();
    EXPECT_FALSE(stored[power]) << "cleared";
    EXPECT_TRUE(stored[tbm]) << "kept";
    EXPECT_TRUE(editor.controls[tbm]->mPainter->mDataMover.getStaged().locked);

    // The buttons follow the undo manager from now on.
    rig.processor.getUndoManager().mUndoRedoState(true, true);
    // The signal was sent by hand with both flags true, so the buttons follow what it says and no
    // real undo history is needed.
    EXPECT_EQ(editor.mainToolbar->button(Undo).value, 1u);
    EXPECT_EQ(editor.mainToolbar->button(Redo).value, 1u);
}
