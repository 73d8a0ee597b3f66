// The editor's menus: the context menu, the sub-menus shown alone and the handler of every choice.
#include "ui/editor/KivAudioProcessorEditor.h"

#include "core/KivAudioProcessor.h"
#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "core/processor/KivCPUUsage.h"
#include "platform/system/Browser.h"
#include "platform/system/Clipboard.h"
#include "ui/controls/KivHelpers.h"
#include "ui/editor/KivSettingURL.h"
#include "ui/menus/KivContextMenu.h"
#include "ui/menus/KivMenuCommands.h"
#include "ui/menus/KivSubMenus.h"
#include "ui/menus/KivWebAddresses.h"
#include "ui/presets/KivPresetController.h"
#include "ui/presets/KivPresetModal.h"

#include <algorithm>

namespace juce
{

namespace
{
using KivMenuItemIds::idFor;

/** What the context menu's first section is about. */
struct MenuTarget
{
    // Left invalid when no control and no cell lies under the point; the menu then has no first
    // section.
    ZYLChecked<unsigned> parameterIndex;
    // Valid just when the display itself was hit, not one of its handles. The target then stands
    // for all parameters of the sketch row.
    ZYLChecked<int> sketchId;
    String name;
    // Stays false for a display handle, so the lock item is offered for the display as a whole but
    // not for a single handle.
    bool lockAllowed = false;
};

/** The parameter under a point of the editor's root container: the controls first, in list order,
    then the heads-up cells. */
MenuTarget findTarget(KivAudioProcessorEditor& editor, const KivAudioProcessorEditor::ContextMenuData& data)
{
    MenuTarget found;
    // The position is in this component's coordinates and cannot be converted for the controls
    // without it, so a null component leaves just the heads-up cells to try.
    if (data.component != nullptr)
    {
        for (const auto& control : editor.controls)
        {
            // Skips controls that are not on screen, such as those in a closed advanced pane,
            // which could otherwise claim the point.
            if (control == nullptr || !control->isShowing())
                continue;
            const auto local = control->getLocalPoint(data.component, data.position);
            const bool inside = control->getLocalBounds().contains(local);
            const auto index = control->mParameterIndex;
            if (control->mRecord.controlKind == 12)
            {
                // A handle's bounds cover more than the handle itself, so its own hit test decides
                // and not the rectangle used for other controls.
                if (control->hitTest(local.x, local.y))
                    return {index, {}, String::fromUTF8(control->mRecord.name), false};
                // Inside the display but off every handle: the display's own row, unless a later
                // control claims the point.
                if (inside)
                    if (const auto sketch = KivContextMenu::sketchIdOf(index); sketch.isValid())
                    {
                        const auto& row = Ki_Sketches.at(sketch.get());
                        // The first parameter of the row stands for the display, and at() throws
                        // for a row without any. The loop goes on after this, so a handle or
                        // control further down the list can still win.
                        found = {row.parameterIds.at(0), sketch, String::fromUTF8(row.displayName), true};
                    }
                continue;
            }
            if (inside)
                return {index, {}, String::fromUTF8(control->mRecord.name), true};
        }
        // Reached when no control claimed the point outright; the remembered display now takes
        // precedence over the heads-up cells.
        if (found.parameterIndex.isValid())
            return found;
    }

    const auto x = float(data.position.x);
    const auto y = float(data.position.y);
    for (const auto& cell : KivContextMenu::hudTable()->cells)
    {
        const auto& r = cell.bounds;
        // Left and top edges belong to a cell, right and bottom edges do not, so neighbours never
        // share a point: a cell at x 10 with width 20 covers 10 up to but not including 30.
        if (x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height)
            return {cell.parameterId, {}, String::fromUTF8(Ki_Parameters.at(cell.parameterId).name), true};
    }
    return {};
}

/** Whether the current preset is one the user may overwrite: a selection past the list counts as
    such; no selection at all (an empty preset list) does not. */
bool currentPresetIsUsers(const KivPresetController& controller)
{
    if (!controller.mCurrentSelection.isValid())
        return false;
    const auto index = controller.mCurrentSelection.get();
    // The size test has to come first because it keeps the list from being read past its end. With
    // 12 presets, a selection of 12 gives true without looking at any source.
    return index >= controller.mPresets.size() || controller.mPresets[index].source != PresetSource::Factory;
}

/** The name of the preset last recorded in the plug-in state; empty when none or no listed preset has
    its identifier. */
String lastRecordedPresetName(KivAudioProcessorEditor& editor)
{
    // This identifier comes from the plug-in state and not from the controller's current preset,
    // so the name in the menu follows what was last recorded there.
    const auto uuid = editor.audioProcessor.getPluginState().getLastPresetRecorded();
    if (uuid.isEmpty() || editor.presetController == nullptr)
        return {};
    for (const auto& preset : editor.presetController->mPresets)
        if (preset.uuid == uuid)
            return preset.name;
    return {};
}

/** The current raw values, each snapped to its parameter's step. */
std::array<float, ZYL0717ParameterCount> currentValues(KivAudioProcessorEditor& editor)
{
    // Indexed by parameter number and holding raw values, not proportions. Both the copied
    // settings URL and the one in the diagnostics report are built from this.
    std::array<float, ZYL0717ParameterCount> values{};
    for (std::uint32_t p = 0; p < ZYL0717ParameterCount; ++p)
        values[p] = ZYL0717CoerceValue(p, editor.audioProcessor.getKivParameter(p).getRawValue());
    return values;
}

// Takes a raw value and converts it, because the host is told proportions; passing a proportion
// here would convert it twice.
void setParameter(KivAudioProcessorEditor& editor, std::uint32_t p, float rawValue)
{
    editor.audioProcessor.getKivParameter(p).setValueNotifyingHost(ZYL0717ParameterFloatValueToPercentage(p, rawValue));
}

void setToDefault(KivAudioProcessorEditor& editor, std::uint32_t p)
{
    // The table's default is a raw value, so it has to go through setParameter and not straight to
    // the host.
    setParameter(editor, p, Ki_Parameters.at(p).defaultValue);
}

/** The parameters a sketch-or-parameter command acts on: the sketch row's list, else the one
    parameter, else none. */
std::vector<std::uint32_t> parametersOf(const PopupInfo& info)
{
    // The sketch has to be tested first: for a display the menu fills in both fields, with the
    // row's first parameter as the index. Tested the other way round, a reset would reach that one
    // parameter alone.
    if (info.sketchId.isValid())
        return Ki_Sketches.at(info.sketchId.get()).parameterIds;
    if (info.parameterIndex.isValid())
        return {info.parameterIndex.get()};
    return {};
}

/** Shows a built menu at a point of the root container; every choice reaches the one handler. */
void showMenu(KivAudioProcessorEditor& editor, Point<int> position, KivPopupMenu menu, PopupInfo info)
{
    // Menus still open are closed first. Their callbacks may arrive after this one is shown, which
    // is why the number is raised here and travels with the info: a late callback then carries a
    // smaller number than lastMenuNumber.
    PopupMenu::dismissAllActiveMenus();
    editor.setPopupShowing(true);
    info.menuNumber = ++editor.lastMenuNumber;
    // The position is read as a point of the root container. The target area has no size, so the
    // menu opens at that point and not beside a component.
    const auto screen = editor.rootContainer.localPointToGlobal(position);
    const auto options = PopupMenu::Options()
                             .withTargetComponent(&editor.rootContainer)
                             .withTargetScreenArea({screen.x, screen.y, 0, 0})
                             .withItemThatMustBeVisible(0)
                             .withMaximumNumColumns(1)
                             .withStandardItemHeight(22);
    // The hook, when one is set, sees the finished menu and its info just before the menu is
    // shown.
    if (const auto& hook = KivContextMenu::shownHook())
        hook(menu, info);
    // JUCE holds the editor weakly here and passes null if it is deleted while the menu is open,
    // hence the null test in popupMenuFinishedCallback. The info is stored with the callback.
    menu.showMenuAsync(options, ModalCallbackFunction::forComponent(&KivAudioProcessorEditor::popupMenuFinishedCallback,
                                                                    &editor, info));
}

template <typename Pref> void flip(Pref& pref)
{
    using Value = decltype(pref.value());
    // Meant for preferences with the two values 0 and 1: 0 becomes 1 and anything else becomes 0,
    // so a third value would be lost.
    pref.set(pref.value() == Value(0) ? Value(1) : Value(0));
}

void setKeyEntry(KivAudioProcessorEditor& editor, std::int32_t v)
{
    editor.userPrefs.mDoubleClickKeyEntry.set(KivUserPrefs::DoubleClickKeyEntry(v));
    const bool doubleClick = v == 1;
    auto* focused = Component::getCurrentlyFocusedComponent();
    // Focus is taken away just when it lies in this editor; a focused component of another window
    // keeps it.
    if (doubleClick && focused != nullptr && (focused == &editor || editor.isParentOf(focused)))
        Component::unfocusAllComponents();
    // setAdvancedPaneOpen asks for this setting when it closes a pane that holds the focus, so it
    // has to follow the mode.
    editor.setWantsKeyboardFocus(!doubleClick);
    editor.setMouseClickGrabsKeyboardFocus(!doubleClick);
    for (auto& control : editor.controls)
    {
        control->mFocusMode.store(v);
        control->setMouseClickGrabsKeyboardFocus(!doubleClick);
    }
}

void setLanguage(KivAudioProcessorEditor& editor, std::int32_t v)
{
    const auto language = KivLanguage::Language(v);
    // An unsupported language is turned away before anything is written, so the preference, the
    // layouts and the controls keep agreeing.
    if (std::find(Ki_LanguageSupport.begin(), Ki_LanguageSupport.end(), language) == Ki_LanguageSupport.end())
        return;
    editor.userPrefs.mLanguage.set(language);
    KivSketchPublic::publish(editor.sketchHost.language, editor.sketchHost.languageChanged, std::int32_t(language));
    editor.mainLayout.setLanguage(language);
    editor.advancedLayout.setLanguage(language);
    if (editor.hudControl != nullptr)
        editor.hudControl->setLanguage(language);
    // This reads the language back from the preferences, so it has to come after the preference is
    // set above.
    editor.updateControlDisplayPrefs();
    editor.languageSignal(language);
    editor.layoutImagesDirty.store(true);
}

void setTooltips(KivAudioProcessorEditor& editor, bool on)
{
    for (auto& control : editor.controls)
        control->mTooltipsEnabled.store(on);
    if (editor.hudControl != nullptr)
        for (auto& button : editor.hudControl->mButtons)
            button->showTooltips = on;
    // The casts give the three toolbars one pointer type for the list. One that has not been built
    // yet gives a null pointer and is skipped.
    for (KivToolbar* toolbar : {static_cast<KivToolbar*>(editor.mainToolbar.get()),
                                static_cast<KivToolbar*>(editor.mainBanner.get()),
                                static_cast<KivToolbar*>(editor.advancedBanner.get())})
        if (toolbar != nullptr)
            for (auto& [id, button] : toolbar->buttons)
                button->showTooltips = on;
    if (editor.taskButtons != nullptr)
        for (auto& [id, button] : editor.taskButtons->buttons)
            button->showTooltips = on;
}

// The meaning of v depends on the command: a mode, a language or a step size, and unused by most
// toggles. The info describes what lay under the pointer when the menu opened, not what lies there
// now.
void runCommand(KivAudioProcessorEditor& editor, MenuCommand command, std::int32_t v, const PopupInfo& info)
{
    auto& prefs = editor.userPrefs;
    switch (command)
    {
    case MenuCommand::CopySettingsURL:
        clipboard::setText(KivAudioProcessorEditor::buildStateRepresentationURLStringFromValues(currentValues(editor)));
        break;
    case MenuCommand::PasteSettingsURL:
        // The one reader of setting URLs: it limits every value to its parameter's range, so foreign
        // clipboard text never hands the host a proportion outside 0..1.
        KivSettingURL::read(clipboard::getText(), editor.audioProcessor, editor.audioProcessor.getParameterManager(),
                            editor.presetController != nullptr ? editor.presetController->GetCurrentPresetUUID()
                                                               : String());
        break;
    case MenuCommand::ResetToFactoryDefaults:
        // Locks are released along with the values. The lock exists twice, in the control and in
        // the plug-in state, so both are cleared; otherwise the control would show something other
        // than what the state holds.
        for (std::uint32_t p = 0; p < ZYL0717ParameterCount; ++p)
        {
            setToDefault(editor, p);
            if (p < editor.controls.size())
                editor.controls[p]->setLocked(false);
        }
        editor.audioProcessor.getPluginState().setParameterLockStates({});
        break;
    case MenuCommand::ResetToPreset: editor.reloadCurrentPreset(); break;
    case MenuCommand::CreatePreset:
        editor.changeModalState(KivAudioProcessorEditor::PresetDialog, true,
                                KivPresetModal::getModalSettingsForType(KivPresetModal::ModalType::Save));
        break;
    case MenuCommand::UpdatePreset:
    {
        auto settings = KivPresetModal::getModalSettingsForType(KivPresetModal::ModalType::Update);
        // The dialog is told which preset to overwrite. The Save dialog above gets no identifier
        // because it makes a new preset.
        if (editor.presetController != nullptr)
            settings.insertStringForKey(KivModalViewer::ModalSettings::Key::UUID,
                                        editor.presetController->GetCurrentPresetUUID().toStdString());
        editor.changeModalState(KivAudioProcessorEditor::PresetDialog, true, settings);
        break;
    }
    case MenuCommand::ResetParameter:
        // For a display this resets all parameters of its row, for a single control just its own.
        for (const auto p : parametersOf(info))
            setToDefault(editor, p);
        break;
    case MenuCommand::ShowInManual:
        if (info.sketchId.isValid())
        {
            const char* anchor = Ki_Sketches.at(info.sketchId.get()).manualAnchor;
            // A sketch row with a null or empty anchor opens nothing, whereas a parameter uses its
            // host name as the anchor.
            if (anchor != nullptr && *anchor != 0)
                browser::open(String(ManualPageAddress) + "#" + anchor);
        }
        else if (info.parameterIndex.isValid())
            browser::open(String(ManualPageAddress) + "#" + Ki_Parameters.at(info.parameterIndex.get()).hostName);
        break;
    case MenuCommand::ToggleAlwaysOpenAdvPane: flip(prefs.mAlwaysOpenAdvPane); break;
    case MenuCommand::SetDoubleClickKeyEntry: setKeyEntry(editor, v); break;
    case MenuCommand::ToggleMetering:
        // The preference is flipped first and then read back, so the sketch host is told the new
        // state.
        flip(prefs.mMetering);
        KivSketchPublic::publish(editor.sketchHost.metering, editor.sketchHost.meteringChanged,
                                 prefs.mMetering.value() == KivUserPrefs::Metering::On);
        break;
    case MenuCommand::ToggleScrolling:
    {
        flip(prefs.mScrolling);
        const bool on = prefs.mScrolling.value() == KivUserPrefs::Scrolling::On;
        for (auto& control : editor.controls)
        {
            const auto kind = control->mRecord.controlKind;
            // Must match the kinds in applyControlPreferences, or scrolling would behave
            // differently after a toggle than in a newly opened editor.
            control->mScrollEnabled.store(on && (kind == 0 || kind == 6 || kind == 13));
        }
        break;
    }
    case MenuCommand::ToggleTooltips:
        flip(prefs.mTooltips);
        setTooltips(editor, prefs.mTooltips.value() == KivUserPrefs::Tooltips::On);
        break;
    case MenuCommand::SetGranularity:
        prefs.mGranularity.set(KivUserPrefs::Granularity(v));
        for (auto& control : editor.controls)
            control->mCoarse.store(v == 1 ? 1 : 0);
        break;
    case MenuCommand::ToggleHoverMarkers:
        flip(prefs.mHoverMarkers);
        editor.updateControlDisplayPrefs();
        break;
    // Sizes are percentages. The 80 here and the 200 of the largest size are the limits at which
    // addPluginControls disables a zoom button.
    case MenuCommand::SetSizeSmall: editor.setUIScale(80.0f); break;
    case MenuCommand::SetSizeStandard: editor.setUIScale(100.0f); break;
    case MenuCommand::SetSizeLarge: editor.setUIScale(120.0f); break;
    case MenuCommand::SetSizeExtraLarge: editor.setUIScale(140.0f); break;
    case MenuCommand::SetSizeXXL: editor.setUIScale(200.0f); break;
    case MenuCommand::SetLanguage: setLanguage(editor, v); break;
    case MenuCommand::ToggleLock:
        for (const auto p : parametersOf(info))
            editor.toggleParameterLockState(p);
        break;
    case MenuCommand::SetDarkMode: editor.setDarkMode(KivUserPrefs::DarkMode(v)); break;
    case MenuCommand::ReadManual: browser::open(ManualPageAddress); break;
    case MenuCommand::SetGPUAcceleration: prefs.setGPUAcceleration(KivUserPrefs::GPUAcceleration(v)); break;
    default: break;
    }
}
} // namespace

// Puts the menu together without showing it and returns it with the info that its callback will
// need. The clipboard is read here, so the Paste item reflects its content at the moment the menu
// is built.
KivContextMenu::Built KivContextMenu::build(KivAudioProcessorEditor& editor, Point<int> position, Component* component)
{
    const bool pasteOffered = offersPaste(clipboard::getText());
    const auto target = findTarget(editor, {position, component});
    const auto& controls = editor.controls;
    auto& userPrefs = editor.userPrefs;
    auto& presetController = editor.presetController;

    Built built;
    auto& menu = built.menu;
    auto& info = built.info;
    // Null when the component is not a KivComponent; the callback then skips its mouseExit call.
    info.component = dynamic_cast<KivComponent*>(component);
    if (target.parameterIndex.isValid())
    {
        const auto p = target.parameterIndex.get();
        info.parameterIndex = p;
        info.sketchId = target.sketchId;
        // Null when the parameter has no entry in the list; the reset item is then disabled and
        // the lock item left out.
        auto* control = p < controls.size() ? controls[p].get() : nullptr;
        menu.addHeader(target.name);
        menu.addItem(idFor(MenuCommand::ShowInManual, 0), "Show in Plugin Manual", true, false);
        // Two or more parameters in the sketch row make the label plural; a row with one reads
        // "Value", as a single control does.
        const bool plural =
            target.sketchId.isValid() && Ki_Sketches.at(target.sketchId.get()).parameterIds.size() >= 2;
        menu.addItem(idFor(MenuCommand::ResetParameter, 0),
                     String("Reset to Factory Default Value") + (plural ? "s" : ""),
                     control != nullptr && control->isEnabled(), false);
        // The tick shows the lock of parameter p. For a display that is the first parameter of its
        // row, while the command toggles all of them.
        if (target.lockAllowed && control != nullptr && control->mLockable)
            menu.addItem(idFor(MenuCommand::ToggleLock, 0), "Lock When Switching Presets", true,
                         editor.audioProcessor.getPluginState().getParameterLockStates().at(p));
    }

    menu.addSeparator();
    menu.addHeader("Plugin Settings");
    menu.addItem(idFor(MenuCommand::CopySettingsURL, 0), "Copy as URL to Clipboard", true, false);
    menu.addItem(idFor(MenuCommand::PasteSettingsURL, 0), "Paste From Clipboard", pasteOffered, false);
    menu.addItem(idFor(MenuCommand::ResetToFactoryDefaults, 0), "Reset to Factory Defaults", true, false);

    menu.addSeparator();
    menu.addHeader("Presets");
    const auto quoted = KivHelpers::wrapWithCurlyQuotes(lastRecordedPresetName(editor));
    const bool dirty = presetController != nullptr && presetController->isDirty();
    // Reset needs changed values; Update also needs a preset the user may overwrite. A changed
    // factory preset therefore offers Reset but has Update greyed out.
    const bool usersPreset = presetController != nullptr && currentPresetIsUsers(*presetController);
    menu.addItem(idFor(MenuCommand::ResetToPreset, 0), "Reset to " + quoted + " Preset", dirty, false);
    menu.addItem(idFor(MenuCommand::UpdatePreset, 0), "Update " + quoted + " Preset", dirty && usersPreset, false);
    menu.addItem(idFor(MenuCommand::CreatePreset, 0), "Create New Preset", true, false);

    menu.addSeparator();
    menu.addHeader("General");
    // With a single language there is nothing to choose. The title is the preference's own name
    // and stays empty if the map has no such entry.
    if (Ki_LanguageSupport.size() >= 2)
    {
        const auto found = userPrefs.mPrefMap.find(KivUserPrefs::Prefs::Language);
        const String title = found != userPrefs.mPrefMap.end() && found->second != nullptr
                                 ? String::fromUTF8(found->second->getName().c_str())
                                 : String();
        menu.addSubMenu(title, editor.buildLangSubMenu(), true);
    }
    menu.addSubMenu("Preferences", editor.buildPrefSubMenu(), true);
    menu.addSubMenu("Diagnostics", editor.buildDiagSubMenu(), true);

    menu.addSeparator();
    menu.addItem(idFor(MenuCommand::ReadManual, 0), "Read Quandrel Manual", true, false);

    return built;
}

void KivAudioProcessorEditor::triggerContextMenu(ContextMenuData data)
{
    // Requests are logged before the menu is built; false marks a context menu and true a sub-menu
    // shown alone.
    menuRequests.emplace_back(data, false);
    auto built = KivContextMenu::build(*this, data.position, data.component);
    showMenu(*this, data.position, std::move(built.menu), built.info);
}

void KivAudioProcessorEditor::triggerSubMenu(ContextMenuData data, KivPopupMenu menu)
{
    menuRequests.emplace_back(data, true);
    // The empty info has no target, so a command that acts on a parameter or sketch finds none,
    // and no component is sent a mouseExit.
    showMenu(*this, data.position, std::move(menu), PopupInfo{});
}

KivPopupMenu KivAudioProcessorEditor::buildPrefSubMenu()
{
    KivPrefMenuContext context;
    context.openedGPUMode = gpuAcceleration;
    // The first call yields a callable and the second runs it, so the answer is obtained anew each
    // time the menu is built.
    context.gpuIsOk = gpuIsOk()();
    return KivSubMenus::buildPrefSubMenu(userPrefs, context);
}

KivPopupMenu KivAudioProcessorEditor::buildLangSubMenu()
{
    return KivSubMenus::buildLangSubMenu(userPrefs.mLanguage.value(), Ki_LanguageSupport);
}

KivPopupMenu KivAudioProcessorEditor::buildDiagSubMenu()
{
    KivDiagnosticSources sources;
    sources.wrapperType = audioProcessor.wrapperType;
    sources.audioSettings = audioSettings;
    sources.scale = KivHelpers::getScaleForComponent(this);
    // The preset list and the preferences are passed by address, not copied; without a controller
    // the list is null.
    sources.presets = presetController != nullptr ? &presetController->mPresets : nullptr;
    sources.prefs = &userPrefs;
    // The report is gathered again when the item is clicked: the URL must be of that moment, and the
    // menu may outlive the editor, so the URL reaches the editor weakly.
    sources.settingURL = [weak = Component::SafePointer<KivAudioProcessorEditor>(this)]
    { return weak != nullptr ? buildStateRepresentationURLStringFromValues(currentValues(*weak)) : String(); };
    return KivSubMenus::buildDiagSubMenu(*this, sources, cpuUsage);
}

void KivAudioProcessorEditor::popupMenuFinishedCallback(int itemId, KivAudioProcessorEditor* editor, PopupInfo info)
{
    if (editor == nullptr)
        return;

    // The editor's idle state, restored only by the newest menu: an older one, closed because this
    // one opened, reports late and must not end what the open menu started.
    if (info.menuNumber == editor->lastMenuNumber)
    {
        // This part runs before the item is looked at, so a menu closed without a choice restores
        // the idle state too, and a command that opens a dialog starts from that state.
        if (editor->cpuUsage != nullptr)
        {
            // Measuring stops with the menu, and the published mean goes back to -1 so that the
            // last figure is not left standing.
            editor->cpuUsage->mEnabled.store(false);
            editor->cpuUsage->mPublishedMean.store(-1.0f);
        }
        editor->setPopupShowing(false);
        if (editor->mainBanner != nullptr)
        {
            editor->mainBanner->button(Preferences).setValue(0, false);
            editor->mainBanner->button(Diagnostics).setValue(0, false);
            // The Language button may be missing from the banner, so it is looked up before it is
            // released; the other two are expected to exist.
            if (editor->mainBanner->buttons.count(Language) != 0)
                editor->mainBanner->button(Language).setValue(0, false);
        }
        if (info.component != nullptr)
            info.component->mouseExit();
    }

    // decode undoes idFor, splitting the item id into the command and its value. JUCE reports 0
    // when a menu closes without a choice.
    const auto decoded = KivMenuItemIds::decode(itemId);
    const auto command = decoded.command;
    if (command == MenuCommand::None || command == MenuCommand(9) || command == MenuCommand::DiagnosticsItem)
        return;
    // A choice made in an older menu still runs; the number test above guards just the idle state.
    runCommand(*editor, command, decoded.value, info);
}

} // namespace juce
