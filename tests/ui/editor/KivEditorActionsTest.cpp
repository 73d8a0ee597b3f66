// The toolbar and task buttons' actions: undo and redo, preset stepping and reloading, the browser,
// A/B, the menus at their buttons, the manual and the setting URL, the window size steps and the
// advanced pane; option- and command-clicks act on their one button each.
#include "EditorTestRig.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "platform/system/Browser.h"
#include "platform/system/Clipboard.h"
#include "ui/editor/KivSettingURL.h"
#include "ui/menus/KivWebAddresses.h"
#include "ui/presets/KivPresetController.h"

#include <array>
#include <vector>

using namespace juce;
using editortest::Rig;
using editortest::ScopedPrefs;

namespace
{
// Positions in the parameter table, named after the keys these parameters have in a setting URL,
// as in "drv=25&og=-6".
constexpr unsigned drv = 1, og = 11;

struct UndoSignalCount : KivSignals::Trackable
{
    // The two flags the signal carries are ignored; the tests need just the number of emissions.
    void state(bool, bool) { ++emitted; }
    int emitted = 0;
};

/** An editor with the browser and clipboard replaced, and what a click can change. */
struct ActionsRig
{
    ActionsRig() : editor(rig.open(false)) {}

    KivParameterManager& manager() { return rig.processor.getParameterManager(); }
    KivUndoManager& undo() { return rig.processor.getUndoManager(); }
    KivPresetController& presets() { return *editor.presetController; }
    float raw(unsigned i) { return rig.processor.getKivParameter(i).getRawValue(); }
    void setRaw(unsigned i, float value)
    {
        // The setter takes a percentage, so the raw value is converted by the parameter's own law
        // first. Passing 25 straight through would not set 25.
        rig.processor.getKivParameter(i).setValueNotifyingHost(ZYL0717ParameterFloatValueToPercentage(i, value));
    }

    /** Everything a button could change. */
    struct Observed
    {
        std::size_t opened, clipboardWrites, menus;
        int modal, ab, scale;
        bool pane;
        unsigned undoIndex;
        int selection;
        std::array<float, ZYL0717ParameterCount> values;
        // The defaulted comparison covers each field, so one added later is compared without
        // further work, provided observe() fills it. Floats are compared exactly, which suits
        // values that must not have been touched.
        bool operator==(const Observed&) const = default;
    };
    Observed observe()
    {
        // The initialisers follow the order in which the fields are declared; moving a field means
        // moving its value here. A missing selection is stored as -1, which no valid index can
        // equal.
        Observed o{browser.opened.size(),
                   std::size_t(clipboard.writes),
                   editor.menuRequests.size(),
                   int(editor.modalState.load()),
                   int(manager().getABState()),
                   editor.userPrefs.mUIScale.value(),
                   editor.advancedPaneOpen,
                   undo().getCurrentIndex(),
                   presets().mCurrentSelection.isValid() ? int(presets().mCurrentSelection.get()) : -1,
                   {}};
        for (unsigned i = 0; i < ZYL0717ParameterCount; ++i)
            o.values[i] = raw(i);
        return o;
    }

    ScopedPrefs prefs;
    browser::RecordingBackend browser;
    clipboard::MemoryBackend clipboard;
    Rig rig;
    KivAudioProcessorEditor& editor;
};

String currentURL(ActionsRig& r)
{
    // Built from the processor's values without going through the editor, so it can serve as the
    // expectation for what the buttons open or copy.
    return KivSettingURL::write(KivSettingURL::currentValues(r.rig.processor));
}
} // namespace

TEST(KivEditorActionsTest, OptionAndCommandClicksActOnlyOnPresetsAndSettingsURL)
{
    ActionsRig r;
    r.setRaw(drv, 25.0f); // a value away from the preset, which a reload would put back
    for (const auto& [id, row] : Ki_TaskButtons)
    {
        for (const bool option : {true, false})
        {
            // Leaves out the two combinations that do act: the option-click on Presets and the
            // command-click on SettingsURL.
            if ((option && id == Presets) || (!option && id == SettingsURL))
                continue;
            // Taken anew before each click, so a change is blamed on the click that made it.
            const auto before = r.observe();
            if (option)
                r.editor.toolbarOptionClicked(id);
            else
                r.editor.toolbarCommandClicked(id);
            EXPECT_TRUE(r.observe() == before) << (option ? "option" : "command") << "-click on " << int(id);
        }
    }
    EXPECT_FLOAT_EQ(r.raw(drv), 25.0f);
}

TEST(KivEditorActionsTest, UndoAndRedoStepThroughTheUndoManagerAndEmitNothingWithNothingToDo)
{
    ActionsRig r;
    // Opening the editor may have left steps to undo. They are used up before the counter is
    // connected, so they are not counted.
    while (r.undo().canUndo())
        r.undo().undo();
    UndoSignalCount count;
    r.undo().mUndoRedoState.connectWithArgs(&UndoSignalCount::state, &count, ArgPlaceholder<1>{}, ArgPlaceholder<2>{});

    r.editor.toolbarButtonClicked(Undo, 0);
    EXPECT_EQ(count.emitted, 0) << "nothing to undo";

    const float before = r.raw(drv);
    // Reading a setting URL changes the value as a step the undo manager knows, which gives the
    // clicks below something to take back.
    KivSettingURL::read(String(ProductPageAddress) + "/3.9.4?drv=25", r.rig.processor, r.manager(), "");
    ASSERT_FLOAT_EQ(r.raw(drv), 25.0f);
    while (r.undo().canRedo())
        r.undo().redo();
    // The URL and the loop above may have emitted, so counting starts again here.
    count.emitted = 0;
    r.editor.toolbarButtonClicked(Redo, 0);
    EXPECT_EQ(count.emitted, 0) << "nothing to redo";

    r.editor.toolbarButtonClicked(Undo, 0);
    EXPECT_FLOAT_EQ(r.raw(drv), before);
    // One click makes one emission: the count is 1 after the undo and 2 after the redo.
    EXPECT_EQ(count.emitted, 1);
    EXPECT_EQ(r.editor.mainToolbar->button(Redo).value, 1u) << "the toolbar follows the undo manager";
    r.editor.toolbarButtonClicked(Redo, 0);
    EXPECT_FLOAT_EQ(r.raw(drv), 25.0f);
    EXPECT_EQ(count.emitted, 2);
}

TEST(KivEditorActionsTest, PresetSteppingWrapsAtBothEndsAndWantsASelection)
{
    ActionsRig r;
    auto& presets = r.presets();
    const unsigned count = presets.getNumPresets();
    // The last case below steps from index 1 to index 2, which needs three presets.
    ASSERT_GE(count, 3u);
    struct Case
    {
        unsigned from;
        KiTaskButtonId button;
        unsigned to;
    };
    // With 10 presets the first two cases go from 0 back to 9 and from 9 on to 0; the other two
    // are plain steps away from the ends.
    for (const auto& c : {Case{0, PrevPreset, count - 1}, Case{count - 1, NextPreset, 0}, Case{1, PrevPreset, 0},
                          Case{1, NextPreset, 2}})
    {
        presets.SelectPresetAt(c.from, KivPresetControllerBase::NoBroadcast, true);
        r.editor.toolbarButtonClicked(c.button, 0);
        ASSERT_TRUE(presets.mCurrentSelection.isValid());
        EXPECT_EQ(presets.mCurrentSelection.get(), c.to) << "from " << c.from << " by " << int(c.button);
    }

    // With no current preset both buttons do nothing and raise nothing.
    presets.mCurrentSelection = ZYLChecked<std::uint32_t>();
    // The selection was emptied directly, so observe() gives -1 for it both times, and a button
    // that picked some preset would show as a difference.
    const auto before = r.observe();
    EXPECT_NO_THROW(r.editor.toolbarButtonClicked(PrevPreset, 0));
    EXPECT_NO_THROW(r.editor.toolbarButtonClicked(NextPreset, 0));
    EXPECT_TRUE(r.observe() == before);
}

TEST(KivEditorActionsTest, PresetsOpensAndClosesTheBrowserAndItsOptionClickAppliesThePresetAgain)
{
    ActionsRig r;
    // The second argument is the state the button goes to: 1 opens the browser and 0 closes it.
    r.editor.toolbarButtonClicked(Presets, 1);
    EXPECT_EQ(r.editor.modalState.load(), KivAudioProcessorEditor::PresetViewOpen);
    EXPECT_TRUE(r.editor.presetView->isVisible());
    r.editor.toolbarButtonClicked(Presets, 0);
    EXPECT_EQ(r.editor.modalState.load(), KivAudioProcessorEditor::PresetViewClosed);
    EXPECT_FALSE(r.editor.presetView->isVisible());

    // A preset that stores Output Gain, made current; then the value moves and the editor sees it.
    auto& presets = r.presets();
    // Looks for the first preset with a valid value for Output Gain. The size is tested before the
    // index because a preset's list may be shorter, and reaching the count means that none was
    // found.
    unsigned index = 0;
    while (index < presets.getNumPresets() &&
           !(presets.mPresets[index].values.size() > og && presets.mPresets[index].values[og].isValid()))
        ++index;
    ASSERT_LT(index, presets.getNumPresets());
    presets.SelectPresetAt(index, KivPresetControllerBase::Broadcast, true);
    const float stored = r.raw(og);
    // The new value is bound to differ from the stored one: a stored 3 becomes -12, a stored 0 or
    // -6 becomes 6.
    r.setRaw(og, stored > 0.0f ? -12.0f : 6.0f);
    // The editor notices the moved value in its timer, which is called by hand here; the preset
    // counts as dirty after that.
    r.editor.timerCallback();
    ASSERT_TRUE(presets.isDirty());

    r.editor.toolbarOptionClicked(Presets);
    EXPECT_FLOAT_EQ(r.raw(og), stored);
    EXPECT_FALSE(presets.isDirty());
}

TEST(KivEditorActionsTest, ABButtonsEachSwitchTheSideAndTheToolbarShowsIt)
{
    ActionsRig r;
    // The cases form one sequence, each starting on the side the one before left. Reordering them
    // changes what is expected, because a click flips the side whichever of the three buttons it
    // lands on.
    struct Case
    {
        KiTaskButtonId button;
        KivParameterManager::ABState after;
    };
    // A click on the side already current still switches; the copy switches too.
    for (const auto& c : {Case{ToggleA, KivParameterManager::B}, Case{ToggleB, KivParameterManager::A},
                          Case{ToggleB, KivParameterManager::B}, Case{CopyAB, KivParameterManager::A},
                          Case{ToggleA, KivParameterManager::B}})
    {
        r.editor.toolbarButtonClicked(c.button, 0);
        EXPECT_EQ(r.manager().getABState(), c.after) << int(c.button);
        // The button of the current side has the value 1 and the other 0, so exactly one of the
        // two is lit.
        EXPECT_EQ(r.editor.mainToolbar->button(ToggleA).value, c.after == KivParameterManager::A ? 1u : 0u);
        EXPECT_EQ(r.editor.mainToolbar->button(ToggleB).value, c.after == KivParameterManager::B ? 1u : 0u);
    }
}

TEST(KivEditorActionsTest, MenusOpenAtTheirButtons)
{
    ActionsRig r;
    struct Case
    {
        KiTaskButtonId button;
        Point<int> at;
        bool subMenu;
    };
    for (const auto& c : {Case{Preferences, {86, 406}, true}, Case{Diagnostics, {105, 406}, true},
                          Case{ShowPluginOptions, {408, 404}, false}})
    {
        r.editor.menuRequests.clear();
        // This button belongs to the task buttons, the other two to the toolbar, so the click
        // enters the editor by a different method.
        if (c.button == ShowPluginOptions)
            r.editor.taskButtonClicked(c.button, 1);
        else
            r.editor.toolbarButtonClicked(c.button, 0);
        ASSERT_EQ(r.editor.menuRequests.size(), 1u) << int(c.button);
        EXPECT_EQ(r.editor.menuRequests[0].first.position, c.at) << int(c.button);
        // The request names no component, so the position stands for itself and is not relative to
        // the button.
        EXPECT_EQ(r.editor.menuRequests[0].first.component, nullptr);
        EXPECT_EQ(r.editor.menuRequests[0].second, c.subMenu);
    }
}

TEST(KivEditorActionsTest, ManualAndSettingURLGoToTheBrowserAndTheURLToTheClipboard)
{
    ActionsRig r;
    r.setRaw(drv, 25.0f);
    r.setRaw(og, -6.0f);
    const auto url = currentURL(r);
    // The two moved parameters are listed and the others left out, and whole values are written
    // without decimals: -6.0 becomes "-6".
    EXPECT_EQ(url, String(ProductPageAddress) + "/3.9.4?drv=25&og=-6");

    r.editor.toolbarButtonClicked(Manual, 0);
    r.editor.taskButtonClicked(GetCurrentSettings, 1);
    r.editor.toolbarButtonClicked(SettingsURL, 0);
    ASSERT_EQ(r.browser.opened.size(), 3u);
    // The manual's address ends in 3.9, while the setting URL carries the full 3.9.4.
    EXPECT_TRUE(r.browser.opened[0].endsWith("/quandrel/manual/3.9"));
    EXPECT_EQ(r.browser.opened[1], url);
    EXPECT_EQ(r.browser.opened[2], url);
    // Checked before the command-click, to show that the plain click opens the URL without copying
    // it.
    EXPECT_EQ(r.clipboard.writes, 0);

    r.editor.toolbarCommandClicked(SettingsURL);
    EXPECT_EQ(r.clipboard.text, url);
    EXPECT_EQ(r.browser.opened.size(), 3u) << "the command-click only copies";
}

TEST(KivEditorActionsTest, WindowSizeStepsFollowTheTableAndTheButtonsShowWhereTheyStop)
{
    ActionsRig r;
    struct Case
    {
        int from;
        KiTaskButtonId button;
        // The size expected after each click in turn. A repeated last entry shows that a further
        // click changes nothing.
        std::vector<int> steps;
    };
    // The step is the width of the table's interval around the size. 87 lies between 80 and 100,
    // so it shrinks by 20 to 67 and stops, being below 80. 141 lies between 140 and 200, so it
    // shrinks by 60 to 81, then by 20 to 61. 190 grows by 60 to 250, past the table's end.
    const Case cases[] = {
        {100, EnlargeInterface, {120, 140, 200, 200}},
        {200, ShrinkInterface, {140, 120, 100, 80, 80}},
        {87, ShrinkInterface, {67, 67}}, // a size set by dragging the window steps from where it is
        {190, EnlargeInterface, {250, 250}},
        {140, EnlargeInterface, {200}},
        {141, ShrinkInterface, {81, 61}},
    };
    for (const auto& c : cases)
    {
        r.editor.setUIScale(float(c.from));
        for (const int expected : c.steps)
        {
            r.editor.toolbarButtonClicked(c.button, 1);
            EXPECT_EQ(r.editor.userPrefs.mUIScale.value(), expected) << "from " << c.from;
        }
        const int now = c.steps.back();
        for (const auto& banner : {r.editor.mainBanner, r.editor.advancedBanner})
            if (banner->buttons.count(EnlargeInterface) != 0)
            {
                // The limits are compared, not matched: at 250 enlarging is off and shrinking on,
                // at 67 the other way round.
                EXPECT_EQ(banner->button(EnlargeInterface).value, now < 200 ? 1u : 0u) << now;
                EXPECT_EQ(banner->button(ShrinkInterface).value, now > 80 ? 1u : 0u) << now;
            }
    }
}

TEST(KivEditorActionsTest, AdvancedControlsOpensAndClosesThePane)
{
    ActionsRig r;
    // Closed explicitly, because the pane's state on opening need not be closed; otherwise the
    // first click might prove nothing.
    r.editor.setAdvancedPaneOpen(false, true);
    r.editor.taskButtonClicked(AdvancedControls, 1);
    EXPECT_TRUE(r.editor.advancedPaneOpen);
    r.editor.taskButtonClicked(AdvancedControls, 0);
    EXPECT_FALSE(r.editor.advancedPaneOpen);
}
