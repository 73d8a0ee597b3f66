// The handler of every editor menu choice: the idle state it restores, and each command's effect on
// parameters, locks, preferences (read back from the store files), the clipboard, the browser and
// the preset dialogs.
#include "EditorTestRig.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "core/processor/KivCPUUsage.h"
#include "platform/prefs/PrefsTestFolder.h"
#include "platform/system/Browser.h"
#include "platform/system/Clipboard.h"
#include "ui/controls/KivControlPainter.h"
#include "ui/editor/KivSettingURL.h"
#include "ui/menus/KivMenuCommands.h"
#include "ui/menus/KivWebAddresses.h"
#include "ui/presets/KivPresetController.h"

#include <gtest/gtest.h>

#include <map>

using namespace juce;
using KivMenuItemIds::idFor;

namespace
{
// Indices into the 57 parameters. The line below holds keys of Ki_Sketches instead, so the two
// kinds must not be mixed: parameterInfo() takes the first and sketchInfo() the second.
constexpr unsigned power = 0, drive = 1, tube = 2, filterLow = 25;
constexpr int ladderFilter = 6, filterTrimLine = 5;

/** An editor (not on the desktop) over a scratch preferences store, the clipboard in memory and the
    browser recording. */
struct Dispatch
{
    // Members are built in the order they are declared, so the scratch store and both backends are
    // in place by the time the rig opens the editor.
    Dispatch() : editor(rig.open(false)) {}

    // Stamps the menu number the editor holds as its latest, as the callback would otherwise treat
    // the choice as a late report from an older menu. The command and its value travel packed in
    // one id.
    void choose(MenuCommand command, std::int32_t value = 0, PopupInfo info = {})
    {
        info.menuNumber = editor.lastMenuNumber;
        KivAudioProcessorEditor::popupMenuFinishedCallback(idFor(command, value), &editor, info);
    }
    float raw(unsigned p) const { return rig.processor.getKivParameter(p).getRawValue(); }
    // The host call takes a normalised value, so the raw one is converted first. Tests can then
    // write values in the parameter's own units, as raw() reads them.
    void set(unsigned p, float value)
    {
        rig.processor.getKivParameter(p).setValueNotifyingHost(
            ZYL0717ParameterFloatValueToPercentage(p, value));
    }
    std::array<float, 57> values() const
    {
        // Holds the raw values without snapping, so comparing two of these arrays finds even a
        // change smaller than a parameter's step.
        std::array<float, 57> out{};
        for (unsigned p = 0; p < 57; ++p)
            out[p] = raw(p);
        return out;
    }
    /** Every parameter at its default except those listed. */
    void expectDefaultsExcept(const std::map<unsigned, float>& changed, const std::string& what) const
    {
        // Parameters not in the map are checked too, so a command that touches something it should
        // leave alone fails here.
        for (unsigned p = 0; p < 57; ++p)
        {
            const auto found = changed.find(p);
            const float expected = found != changed.end() ? found->second : Ki_Parameters[p].defaultValue;
            EXPECT_FLOAT_EQ(raw(p), expected) << what << ": parameter " << p;
        }
    }

    // This order matters at both ends: the folder and the backends are made before the rig and
    // destroyed after it, so an editor that is closing still meets the scratch store and not the
    // user's own.
    PrefsTestFolder prefsFolder;
    clipboard::MemoryBackend clip;
    browser::RecordingBackend browse;
    editortest::Rig rig;
    KivAudioProcessorEditor& editor;
};

// Leaves the sketch id at its default, so the command applies to this one parameter.
PopupInfo parameterInfo(unsigned p)
{
    PopupInfo info;
    info.parameterIndex = p;
    return info;
}

// Always carries a parameter index too, the first of the sketch's list or 0 when the list is
// empty. Commands therefore have to go by the sketch id when there is one.
PopupInfo sketchInfo(int sketch)
{
    PopupInfo info;
    info.parameterIndex =
        Ki_Sketches.at(sketch).parameterIds.empty() ? 0u : Ki_Sketches.at(sketch).parameterIds[0];
    info.sketchId = sketch;
    return info;
}

// Reads the data staged for the painter, which is what the user gets to see. The lock state kept
// by the processor is separate and is checked apart from it.
bool shownLocked(const KivControl& control)
{
    return control.mPainter->mDataMover.getStaged().locked;
}
} // namespace

TEST(KivMenuDispatcherTest, EveryCloseRestoresTheIdleStateAndADismissChangesNothingElse)
{
    Dispatch d;
    auto& editor = d.editor;
    d.set(drive, 25.0f);
    const auto before = d.values();
    // Sets up by hand what an open menu leaves behind: the popup flag, two pressed banner buttons
    // and a running CPU measurement with a reading.
    const auto pressAll = [&]
    {
        editor.setPopupShowing(true);
        editor.mainBanner->button(Preferences).setValue(1, false);
        editor.mainBanner->button(Diagnostics).setValue(1, false);
        editor.cpuUsage->mEnabled.store(true);
        editor.cpuUsage->mPublishedMean.store(3.4f);
    };

    pressAll();
    // Equal to the number in the info below, which makes this the close of the newest menu.
    editor.lastMenuNumber = 7;
    PopupInfo info;
    info.menuNumber = 7;
    // Id 0 is a dismissal without a choice. The idle state is still restored, with the published
    // mean going from 3.4 back to -1, but no command runs.
    KivAudioProcessorEditor::popupMenuFinishedCallback(0, &editor, info);
    EXPECT_FALSE(editor.isPopupShowing());
    EXPECT_EQ(editor.mainBanner->button(Preferences).value, 0u);
    EXPECT_EQ(editor.mainBanner->button(Diagnostics).value, 0u);
    EXPECT_FALSE(editor.cpuUsage->mEnabled.load());
    EXPECT_EQ(editor.cpuUsage->mPublishedMean.load(), -1.0f);
    EXPECT_EQ(d.values(), before);
    EXPECT_EQ(d.clip.writes, 0);
    EXPECT_TRUE(d.browse.opened.empty());
    EXPECT_EQ(editor.modalState.load(), KivAudioProcessorEditor::PresetViewClosed);

    // A menu closed because a newer one opened reports late: the newer menu's state stays.
    pressAll();
    // One behind the editor's number 7, so the callback must leave the flag, the buttons and the
    // measurement as they are.
    info.menuNumber = 6;
    KivAudioProcessorEditor::popupMenuFinishedCallback(0, &editor, info);
    EXPECT_TRUE(editor.isPopupShowing());
    EXPECT_EQ(editor.mainBanner->button(Preferences).value, 1u);
    EXPECT_TRUE(editor.cpuUsage->mEnabled.load());

    // An editor that has gone is never touched (the framework hands a null pointer).
    KivAudioProcessorEditor::popupMenuFinishedCallback(idFor(MenuCommand::ResetToFactoryDefaults, 0), nullptr,
                                                       info);
    // The id passed was a factory reset, which reaches all parameters, so unchanged values show
    // that it did not run.
    EXPECT_EQ(d.values(), before);
}

TEST(KivMenuDispatcherTest, IdsOfNoCommandOrOfTheDiagnosticsItemDoNothing)
{
    Dispatch d;
    d.set(drive, 25.0f);
    const auto before = d.values();
    // Commands 9 and 28 are cast from bare numbers, since neither has a meaning the handler acts
    // on. Each id must fall through without any effect, and the values are compared after each to
    // name the culprit.
    for (const int id : {idFor(MenuCommand(9), 0), idFor(MenuCommand::DiagnosticsItem, 0),
                         idFor(MenuCommand(28), 0), KivMenuItemIds::inertId})
    {
        KivAudioProcessorEditor::popupMenuFinishedCallback(id, &d.editor, {});
        EXPECT_EQ(d.values(), before) << id;
    }
    EXPECT_EQ(d.clip.writes, 0);
    EXPECT_TRUE(d.browse.opened.empty());
    EXPECT_EQ(d.editor.modalState.load(), KivAudioProcessorEditor::PresetViewClosed);
}

TEST(KivMenuDispatcherTest, CopyPutsTheSettingURLOfTheSnappedValuesOnTheClipboard)
{
    Dispatch d;
    // Deliberately not a whole number: the URL must carry 25, the snapped value, and not 25.4.
    d.set(drive, 25.4f);
    d.set(tube, 150.0f);
    d.choose(MenuCommand::CopySettingsURL);
    ASSERT_EQ(d.clip.writes, 1);
    EXPECT_TRUE(d.clip.text.startsWith(String(ProductPageAddress) + "/"));
    // Repeats the snapping on the raw values and compares the whole text. The literal
    // drv=25&tb=150 afterwards does not depend on the writer, so an error in KivSettingURL::write
    // cannot pass on both sides.
    std::array<float, 57> snapped{};
    for (unsigned p = 0; p < 57; ++p)
        snapped[p] = ZYL0717CoerceValue(p, d.raw(p));
    EXPECT_EQ(d.clip.text, KivSettingURL::write(snapped));
    EXPECT_TRUE(d.clip.text.contains("drv=25&tb=150")) << d.clip.text;
}

TEST(KivMenuDispatcherTest, PasteSetsTheNamedParametersAndTheRestToDefaultsWithinTheirRanges)
{
    const String page = String(ProductPageAddress) + "/3.9.4";
    // Each row pairs a clipboard text with the parameters expected away from their defaults. Colon
    // and slash work like = and &, names in capitals are not recognised, a value without digits
    // reads as 0, and a second question mark ends the query, so tb is lost there.
    const struct
    {
        String text;
        std::map<unsigned, float> expected;
    } cases[] = {
        {page + "?drv=25&tb=150", {{drive, 25.0f}, {tube, 150.0f}}},
        {"anything?drv:25/tb:150", {{drive, 25.0f}, {tube, 150.0f}}},
        {page + "?DRV=25", {}},
        {page + "?drv=abc", {{drive, 0.0f}}},
        {page + "?tb=abc", {{tube, 0.0f}}},
        {"a?drv=25?tb=150", {{drive, 25.0f}}},
        {"no query at all", {}},
        // Foreign text is limited to each parameter's range before it reaches the host.
        {page + "?drv=500", {{drive, 100.0f}}},
        {page + "?ffl=0", {{filterLow, 20.0f}}},
        {page + "?ffl=-5", {{filterLow, 20.0f}}},
    };
    for (const auto& c : cases)
    {
        // A new editor and clipboard for each row, so no row inherits values from the one before.
        Dispatch d;
        // No row names power or parameter 10, so both must return to their defaults. This holds
        // even for the text without a query, which resets everything.
        d.set(power, 0.0f);
        d.set(10, 3.0f);
        d.clip.text = c.text;
        d.choose(MenuCommand::PasteSettingsURL);
        d.expectDefaultsExcept(c.expected, c.text.toStdString());
    }
}

TEST(KivMenuDispatcherTest, PasteIsOneUndoStepAndTakesBackWhatCopyMade)
{
    Dispatch d;
    d.set(power, 0.0f);
    d.set(drive, -40.0f);
    d.set(filterLow, 300.0f);
    const auto before = d.values();
    d.clip.text = String(ProductPageAddress) + "/3.9.4?drv=25&tb=150";
    d.choose(MenuCommand::PasteSettingsURL);
    EXPECT_FLOAT_EQ(d.raw(tube), 150.0f);
    // A single undo has to bring back every value the paste changed, named or reset, and the
    // comparison is exact.
    d.rig.processor.getUndoManager().undo();
    EXPECT_EQ(d.values(), before);

    // What copy wrote comes back, except the power switch, which the URL never names.
    d.choose(MenuCommand::CopySettingsURL);
    // Moves the values away from what was copied, so the paste has something to restore. tube
    // stood at its default when the copy was made and must lose the 10 again.
    d.set(drive, 60.0f);
    d.set(filterLow, 125.0f);
    d.set(tube, 10.0f);
    d.choose(MenuCommand::PasteSettingsURL);
    d.expectDefaultsExcept({{drive, -40.0f}, {filterLow, 300.0f}}, "copied");
}

TEST(KivMenuDispatcherTest, FactoryResetGivesDefaultsAndUnlocksEverything)
{
    Dispatch d;
    auto& editor = d.editor;
    d.set(drive, 25.0f);
    d.set(filterLow, 500.0f);
    editor.toggleParameterLockState(tube);
    editor.toggleParameterLockState(drive);
    // Confirms that the lock reached the control, as otherwise the unlocked state after the reset
    // would prove nothing.
    ASSERT_TRUE(shownLocked(*editor.controls[tube]));
    d.choose(MenuCommand::ResetToFactoryDefaults);
    d.expectDefaultsExcept({}, "factory reset");
    // Locks live both in the processor's state and in what the controls show, so the loop checks
    // both for each parameter.
    const auto locks = d.rig.processor.getPluginState().getParameterLockStates();
    EXPECT_EQ(locks.size(), 57u);
    for (unsigned p = 0; p < 57; ++p)
    {
        EXPECT_FALSE(locks[p]) << p;
        EXPECT_FALSE(shownLocked(*editor.controls[p])) << p;
    }
}

TEST(KivMenuDispatcherTest, ResetsOfOneParameterAndOfASketchList)
{
    Dispatch d;
    // Moves each parameter except power off its default: to its minimum, or to its maximum where
    // the minimum is the default. Any reset that follows is then visible.
    for (unsigned p = 1; p < 57; ++p)
        d.set(p, Ki_Parameters[p].minValue == Ki_Parameters[p].defaultValue ? Ki_Parameters[p].maxValue
                                                                            : Ki_Parameters[p].minValue);
    auto expected = d.values();
    // The expected array changes in step with the commands, so each comparison also shows that no
    // other parameter moved.
    d.choose(MenuCommand::ResetParameter, 0, parameterInfo(tube));
    expected[tube] = Ki_Parameters[tube].defaultValue;
    EXPECT_EQ(d.values(), expected);

    d.choose(MenuCommand::ResetParameter, 0, sketchInfo(ladderFilter));
    for (const auto p : Ki_Sketches.at(ladderFilter).parameterIds)
        expected[p] = Ki_Parameters[p].defaultValue;
    EXPECT_EQ(d.values(), expected);

    // An empty info names neither a parameter nor a sketch, and nothing may be reset. Many
    // parameters are still off their defaults, so a stray reset would show.
    d.choose(MenuCommand::ResetParameter, 0, {});
    EXPECT_EQ(d.values(), expected);
}

TEST(KivMenuDispatcherTest, ManualPagesOpenThroughTheBrowser)
{
    Dispatch d;
    const String manual(ManualPageAddress);
    EXPECT_EQ(manual, String(ProductPageAddress) + "/manual/3.9");
    // Five requests, three pages. A parameter gives its own anchor and a sketch one with the
    // section- prefix. filterTrimLine has no anchor, and the parameter index in its info must not
    // be used in its place.
    d.choose(MenuCommand::ShowInManual, 0, parameterInfo(tube));
    d.choose(MenuCommand::ShowInManual, 0, sketchInfo(ladderFilter));
    d.choose(MenuCommand::ShowInManual, 0, sketchInfo(filterTrimLine)); // no anchor: nothing
    d.choose(MenuCommand::ShowInManual, 0, {});                         // nothing under the menu
    d.choose(MenuCommand::ReadManual);
    const std::vector<String> expected{manual + "#TubeAmount", manual + "#section-LadderFilter", manual};
    EXPECT_EQ(d.browse.opened, expected);
}

TEST(KivMenuDispatcherTest, LockOnAMixedSketchListFlipsEachParameter)
{
    Dispatch d;
    auto& editor = d.editor;
    const auto& list = Ki_Sketches.at(ladderFilter).parameterIds;
    // The mixed state needs at least two parameters, and the shown lock is read from the controls
    // of the first two, so these must be lockable.
    ASSERT_GE(list.size(), 2u);
    ASSERT_TRUE(editor.controls[list[0]]->mLockable && editor.controls[list[1]]->mLockable);
    // Locks just the first of the list. The command must then invert each one, giving first open
    // and the rest locked, instead of bringing all to the same state.
    editor.toggleParameterLockState(list[0]);
    d.choose(MenuCommand::ToggleLock, 0, sketchInfo(ladderFilter));
    const auto locks = d.rig.processor.getPluginState().getParameterLockStates();
    EXPECT_FALSE(locks[list[0]]);
    for (std::size_t i = 1; i < list.size(); ++i)
        EXPECT_TRUE(locks[list[i]]) << list[i];
    EXPECT_FALSE(shownLocked(*editor.controls[list[0]]));
    EXPECT_TRUE(shownLocked(*editor.controls[list[1]]));

    d.choose(MenuCommand::ToggleLock, 0, parameterInfo(tube));
    // Fetches the states again, since those read above were taken before this second command.
    EXPECT_TRUE(d.rig.processor.getPluginState().getParameterLockStates()[tube]);
}

TEST(KivMenuDispatcherTest, PresetCommandsAskForTheSaveAndUpdateDialogs)
{
    Dispatch d;
    auto& editor = d.editor;
    using Key = KivModalViewer::ModalSettings::Key;
    // A new preset is dialog type 0 and has no UUID. An update is type 1 and names the current
    // preset, so the UUID tells the dialog which one to replace.
    d.choose(MenuCommand::CreatePreset);
    EXPECT_EQ(editor.modalState.load(), KivAudioProcessorEditor::PresetDialog);
    EXPECT_EQ(int(editor.modalSettings.entries.at(Key::Type)), 0);
    EXPECT_EQ(editor.modalSettings.entries.count(Key::UUID), 0u);
    d.choose(MenuCommand::UpdatePreset);
    EXPECT_EQ(editor.modalState.load(), KivAudioProcessorEditor::PresetDialog);
    EXPECT_EQ(int(editor.modalSettings.entries.at(Key::Type)), 1);
    EXPECT_EQ(editor.modalSettings.entries.at(Key::UUID).toString(), editor.presetController->GetCurrentPresetUUID());
    // The Update dialog lies over the Save dialog, which lies over nothing.
    ASSERT_EQ(editor.modalStack.size(), 2u);
    // Each entry keeps the state that was covered when a dialog opened, the oldest first.
    EXPECT_EQ(editor.modalStack[1].first, KivAudioProcessorEditor::PresetDialog);
    EXPECT_EQ(editor.modalStack[0].first, KivAudioProcessorEditor::PresetViewClosed);
}

TEST(KivMenuDispatcherTest, PreferenceCommandsAreStoredAtOnceAndReachTheControls)
{
    Dispatch d;
    auto& editor = d.editor;
    using P = KivUserPrefs;
    // Builds a new preferences object on every call, so the value comes from the store files and
    // not from the copy the editor holds. That is how the test sees that a command was saved at
    // once.
    const auto stored = [] { return std::make_unique<KivUserPrefs>(); };
    // Of all control kinds, only 0, 6 and 13 react to the wheel. Switching the preference on must
    // not enable scrolling for the others.
    const auto kindTakesScroll = [](const KivControl& c)
    {
        const auto kind = c.mRecord.controlKind;
        return kind == 0 || kind == 6 || kind == 13;
    };

    d.choose(MenuCommand::ToggleAlwaysOpenAdvPane);
    EXPECT_EQ(stored()->mAlwaysOpenAdvPane.value(), P::AlwaysOpenAdvPane::On);
    d.choose(MenuCommand::ToggleAlwaysOpenAdvPane, 5); // toggles ignore the value
    EXPECT_EQ(stored()->mAlwaysOpenAdvPane.value(), P::AlwaysOpenAdvPane::Off);

    // Cleared first, so that a true after the command is this command's doing.
    editor.sketchHost.meteringChanged.store(false);
    d.choose(MenuCommand::ToggleMetering);
    EXPECT_EQ(stored()->mMetering.value(), P::Metering::Off);
    EXPECT_TRUE(editor.sketchHost.meteringChanged.load());
    EXPECT_FALSE(editor.sketchHost.metering.load());

    d.choose(MenuCommand::ToggleScrolling);
    EXPECT_EQ(stored()->mScrolling.value(), P::Scrolling::Off);
    for (auto& c : editor.controls)
        EXPECT_FALSE(c->mScrollEnabled.load());
    // Switching off disabled every control, but switching on is selective, hence the comparison by
    // kind in the loop below.
    d.choose(MenuCommand::ToggleScrolling);
    EXPECT_EQ(stored()->mScrolling.value(), P::Scrolling::On);
    for (auto& c : editor.controls)
        EXPECT_EQ(c->mScrollEnabled.load(), kindTakesScroll(*c)) << c->mParameterIndex;

    // The setting has to travel from the store to the controls, the three toolbars and the task
    // buttons, each of which keeps a flag of its own.
    d.choose(MenuCommand::ToggleTooltips);
    EXPECT_EQ(stored()->mTooltips.value(), P::Tooltips::Off);
    for (auto& c : editor.controls)
        EXPECT_FALSE(c->mTooltipsEnabled.load());
    for (KivToolbar* t : std::initializer_list<KivToolbar*>{editor.mainToolbar.get(), editor.mainBanner.get(),
                                                            editor.advancedBanner.get()})
        for (auto& [id, b] : t->buttons)
            EXPECT_FALSE(b->showTooltips) << id;
    for (auto& [id, b] : editor.taskButtons->buttons)
        EXPECT_FALSE(b->showTooltips) << id;
    d.choose(MenuCommand::ToggleTooltips);
    EXPECT_TRUE(editor.controls[tube]->mTooltipsEnabled.load());
    EXPECT_TRUE(editor.mainToolbar->button(Undo).showTooltips);

    // Unlike the toggles, this command uses its value: 1 stores Coarse and 0 Standard, and the
    // controls hold the same number.
    d.choose(MenuCommand::SetGranularity, 1);
    EXPECT_EQ(stored()->mGranularity.value(), P::Granularity::Coarse);
    for (auto& c : editor.controls)
        EXPECT_EQ(c->mCoarse.load(), 1);
    d.choose(MenuCommand::SetGranularity, 0);
    EXPECT_EQ(stored()->mGranularity.value(), P::Granularity::Standard);
    EXPECT_EQ(editor.controls[tube]->mCoarse.load(), 0);

    d.choose(MenuCommand::ToggleHoverMarkers);
    EXPECT_EQ(stored()->mHoverMarkers.value(), P::HoverMarkers::Off);

    // The GPU mode is stored only: the open editor keeps the mode it opened with.
    const auto opened = editor.gpuAcceleration;
    d.choose(MenuCommand::SetGPUAcceleration, 0);
    EXPECT_EQ(stored()->mGPUAcceleration.value(), P::GPUAcceleration::Reduced);
    d.choose(MenuCommand::SetGPUAcceleration, 1);
    EXPECT_EQ(stored()->mGPUAcceleration.value(), P::GPUAcceleration::Enabled);
    EXPECT_EQ(editor.gpuAcceleration, opened);
}

TEST(KivMenuDispatcherTest, WindowSizesAreStoredAndAppliedAndTheBannersShowWhereTheStepsStop)
{
    Dispatch d;
    // The flags tell whether a further step exists in each direction: 80 percent is the smallest
    // and 200 the largest. The last row returns to 100, so the width must come back to where it
    // began.
    const struct
    {
        MenuCommand command;
        int percent;
        bool canEnlarge, canShrink;
    } sizes[] = {{MenuCommand::SetSizeSmall, 80, true, false},
                 {MenuCommand::SetSizeLarge, 120, true, true},
                 {MenuCommand::SetSizeExtraLarge, 140, true, true},
                 {MenuCommand::SetSizeXXL, 200, false, true},
                 {MenuCommand::SetSizeStandard, 100, true, true}};
    // Measured before any choice, so it assumes that an editor over the empty scratch store opens
    // at 100 percent.
    const int standardWidth = d.editor.getWidth();
    int bannersWithSizeButtons = 0;
    for (const auto& size : sizes)
    {
        d.choose(size.command);
        EXPECT_EQ(KivUserPrefs().mUIScale.value(), size.percent);
        // The tolerance of 2 units leaves room for rounding, in the integer division here and in
        // the editor's own scaling.
        EXPECT_NEAR(d.editor.getWidth(), standardWidth * size.percent / 100, 2) << size.percent;
        for (const auto& banner : d.editor.bannerToolbars)
            if (banner->buttons.count(EnlargeInterface) != 0)
            {
                ++bannersWithSizeButtons;
                EXPECT_EQ(banner->button(EnlargeInterface).value, size.canEnlarge ? 1u : 0u) << size.percent;
                EXPECT_EQ(banner->button(ShrinkInterface).value, size.canShrink ? 1u : 0u) << size.percent;
            }
    }
    // Banners without size buttons are skipped, so this count keeps the loop from passing without
    // having checked one.
    EXPECT_GT(bannersWithSizeButtons, 0);
}

TEST(KivMenuDispatcherTest, LanguageIsTakenOnlyFromTheSupportedList)
{
    Dispatch d;
    auto& editor = d.editor;
    // Collects the languages the editor's signal sends, in order, so the test sees both a signal
    // too many and one too few.
    struct Heard : KivSignals::Trackable
    {
        void on(KivLanguage::Language language) { heard.push_back(language); }
        std::vector<KivLanguage::Language> heard;
    } heard;
    editor.languageSignal.connectWithArgs(&Heard::on, &heard, ArgPlaceholder<1>{});

    // A stored language other than English shows whether a choice writes the store.
    editor.userPrefs.mLanguage.set(KivLanguage::Korean);
    editor.sketchHost.languageChanged.store(false);
    editor.layoutImagesDirty.store(false);
    // A language that is not on offer must leave no trace: the store keeps Korean, no flag is
    // raised and no listener hears of it.
    d.choose(MenuCommand::SetLanguage, KivLanguage::Japanese);
    EXPECT_EQ(KivUserPrefs().mLanguage.value(), KivLanguage::Korean);
    EXPECT_FALSE(editor.sketchHost.languageChanged.load());
    EXPECT_FALSE(editor.layoutImagesDirty.load());
    EXPECT_TRUE(heard.heard.empty());

    // The accepted language reaches all four places: the store, the sketch host with its number 0,
    // the layout images and the signal, which fires once.
    d.choose(MenuCommand::SetLanguage, KivLanguage::English);
    EXPECT_EQ(KivUserPrefs().mLanguage.value(), KivLanguage::English);
    EXPECT_TRUE(editor.sketchHost.languageChanged.load());
    EXPECT_EQ(editor.sketchHost.language.load(), 0);
    EXPECT_TRUE(editor.layoutImagesDirty.load());
    EXPECT_EQ(heard.heard, std::vector<KivLanguage::Language>{KivLanguage::English});
}

TEST(KivMenuDispatcherTest, DoubleClickKeyEntryDropsTheFocusAndTheClickFocus)
{
    Dispatch d;
    // Dispatch opened its editor off the desktop, where it cannot take the keyboard focus, so a
    // second one is opened on it. From here on d.editor refers to the closed editor, which is why
    // choose() is not used and the callback gets the new one directly.
    d.rig.close();
    auto& shown = d.rig.open(true);
    shown.toFront(true);
    shown.grabKeyboardFocus();
    // Whether the window gets the focus depends on the window system running the test. The loss of
    // focus is therefore checked only if it was there to lose.
    const bool hadFocus = shown.hasKeyboardFocus(true);

    const PopupInfo none;
    KivAudioProcessorEditor::popupMenuFinishedCallback(idFor(MenuCommand::SetDoubleClickKeyEntry, 1), &shown,
                                                       none);
    EXPECT_EQ(KivUserPrefs().mDoubleClickKeyEntry.value(), KivUserPrefs::DoubleClickKeyEntry::DoubleClick);
    if (hadFocus)
    {
        EXPECT_FALSE(shown.hasKeyboardFocus(true));
    }
    // Value 1 keeps a single click from taking keys away from the host: neither the editor nor any
    // control may accept the focus that way. Value 0 below has to undo both parts.
    EXPECT_FALSE(shown.getWantsKeyboardFocus());
    for (auto& c : shown.controls)
    {
        EXPECT_EQ(c->mFocusMode.load(), 1);
        EXPECT_FALSE(c->getMouseClickGrabsKeyboardFocus());
    }

    KivAudioProcessorEditor::popupMenuFinishedCallback(idFor(MenuCommand::SetDoubleClickKeyEntry, 0), &shown,
                                                       none);
    EXPECT_EQ(KivUserPrefs().mDoubleClickKeyEntry.value(), KivUserPrefs::DoubleClickKeyEntry::SingleClick);
    EXPECT_TRUE(shown.getWantsKeyboardFocus());
    EXPECT_EQ(shown.controls[tube]->mFocusMode.load(), 0);
    EXPECT_TRUE(shown.controls[tube]->getMouseClickGrabsKeyboardFocus());
}
