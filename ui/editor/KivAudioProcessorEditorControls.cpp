// KivAudioProcessorEditor: the window's contents. The panes, the three advanced pages, a control for
// every parameter record, the banners, the preset bar and the task buttons, stacked in rootContainer;
// opening and closing the advanced pane.
#include "ui/editor/KivAudioProcessorEditor.h"

#include "core/KivAudioProcessor.h"
#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "ui/controls/KivControlPainter.h"
#include "ui/controls/KivHUDControl.h"
#include "ui/controls/KivIndexedControl.h"
#include "ui/controls/KivNumberControl.h"
#include "ui/controls/KivSketchControl.h"
#include "ui/controls/KivRangeControl.h"
#include "ui/controls/KivSlider.h"
#include "ui/controls/KivToggle.h"
#include "ui/editor/KivBlankControl.h"
#include "ui/editor/KivWindowSize.h"
#include "ui/presets/KivPresetController.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace juce
{

namespace
{
/** A table rectangle cut toward zero to whole units. */
Rectangle<int> boundsOf(const KiRect& r)
{
    // Each field is cut on its own, so the right edge is not the cut of the table's right edge: x
    // 10.6 with width 20.6 ends at 10 + 20 = 30, not at 31.
    return {int(r.x), int(r.y), int(r.width), int(r.height)};
}

/** The keyboard position of a parameter: where it stands in Ki_TabIndexToPid (57 when absent). */
unsigned tabIndexOf(std::uint32_t parameter)
{
    // A linear search whose miss gives the end iterator, so an absent parameter gets the table's
    // size. That sorts after all real positions, and two absent parameters would share it.
    const auto found = std::find(Ki_TabIndexToPid.begin(), Ki_TabIndexToPid.end(), parameter);
    return unsigned(found - Ki_TabIndexToPid.begin());
}

// The stored preference is left as it is; just the language shown falls back.
// updateControlDisplayPrefs applies the same rule to the parameter controls, so the two must stay
// in step.
KivLanguage::Language languageFor(KivLanguage::Language preference)
{
    const bool supported = std::find(Ki_LanguageSupport.begin(), Ki_LanguageSupport.end(), preference)
                           != Ki_LanguageSupport.end();
    return supported ? preference : KivLanguage::English;
}

// Kinds that get no component and no entry in the controls list. Other code indexes that list by
// parameter number, so a skipped record would move the later entries down by one place.
bool buildsNothing(std::uint32_t kind)
{
    return kind > 13 || kind == 4 || kind == 5 || kind == 9 || kind == 10;
}
} // namespace

void KivAudioProcessorEditor::keepContainerClickThrough(KivMetaComponent* container)
{
    // The container itself lets clicks pass to whatever lies behind it, while its children still
    // receive them.
    container->setInterceptsMouseClicks(false, true);
    container->setOpaque(false);
    // The signal handler gets the container as a bound raw pointer, so one handler serves all
    // containers set up here.
    container->enablementSignal.connectWithArgs(&KivAudioProcessorEditor::containerEnablementChanged, this,
                                                container);
}

void KivAudioProcessorEditor::containerEnablementChanged(KivMetaComponent* container)
{
    // A disabled container also shuts its children off from the mouse; enabling it returns to the
    // setting made in keepContainerClickThrough. The container's own area stays transparent to
    // clicks in both states.
    container->setInterceptsMouseClicks(false, container->isEnabled());
}

void KivAudioProcessorEditor::addPluginControls()
{
    // The panes need their bounds before createParameterControls runs, because placeControl
    // subtracts a pane's position from the control's table position.
    mainPane.setBounds(boundsOf(Ki_Main));
    advancedPane.setBounds(boundsOf(Ki_Adv));
    sidebarPane.setBounds(boundsOf(Ki_Sidebar));
    for (int i = 0; i < 3; ++i)
    {
        auto page = std::make_shared<KivMetaComponent>();
        keepContainerClickThrough(page.get());
        // The order matters: advancedPageOf computes an index into this list, so page i has to be
        // the i-th entry and sit i strides from the pane's left edge.
        advancedPages.push_back(page);
        advancedPane.addKivComponent(page, true);
        page->setBounds(int(float(i) * Ki_AdvPageStride), int(Ki_Adv.y), int(Ki_Adv.width), int(Ki_Adv.height));
    }
    mainLayout.setBounds(0, 0, KivWindowSize::openBaseWidth, KivWindowSize::baseHeight);
    advancedLayout.setBounds(0, 0, int(2.0f * Ki_Adv.width) + 834, KivWindowSize::baseHeight);

    // The page controls are placed while advancedPane has no parent: their x loses only the pane's.
    createParameterControls();

    sketchHost.setBounds(0, 0, KivWindowSize::openBaseWidth, KivWindowSize::baseHeight);
    sketchHost.setParameters(audioProcessor.getParameters());
    rootContainer.addAndMakeVisible(sketchHost);
    // Added without being made visible: the pane stays hidden until setAdvancedPaneOpen shows it.
    // The order of these calls is the stacking order, so the sketch host lies behind the panes.
    rootContainer.addChildComponent(advancedPane);
    rootContainer.addAndMakeVisible(mainPane);
    rootContainer.addAndMakeVisible(sidebarPane);
    rootContainer.setVisible(true);
    addAndMakeVisible(rootContainer);

    // Read once for the buttons built below. When the preference changes later, setTooltips in the
    // menu code hands the new value to the same buttons.
    const bool tooltips = userPrefs.mTooltips.value() == KivUserPrefs::Tooltips::On;

    // The head-up panel (this product's table has no cells: an empty panel of no size).
    hudControl = std::make_shared<KivHUDControl>(Ki_HUD);
    hudControl->setBounds(boundsOf(Ki_HUD.bounds));
    hudControl->setLanguage(languageFor(userPrefs.mLanguage.value()));
    for (auto& button : hudControl->mButtons)
        button->showTooltips = tooltips;
    rootContainer.addKivComponent(hudControl, true);

    // Shared by both banners and the main toolbar. The button's id is bound at connection time, so
    // the handlers know which button fired; the placeholder passes on the signal's own argument.
    const auto connectToolbar = [this, tooltips](KivToolbar& toolbar)
    {
        for (auto& [id, button] : toolbar.buttons)
        {
            button->showTooltips = tooltips;
            button->clicked.connectWithArgs(&KivAudioProcessorEditor::toolbarButtonClicked, this, id,
                                            ArgPlaceholder<1>{});
            button->optionClicked.connectWithArgs(&KivAudioProcessorEditor::toolbarOptionClicked, this, id);
            button->commandClicked.connectWithArgs(&KivAudioProcessorEditor::toolbarCommandClicked, this, id);
        }
    };

    // Banners: Shrink and Enlarge start disabled at the smallest and the largest size.
    const int percent = userPrefs.mUIScale.value();
    mainBanner = std::make_shared<KivBannerToolbar>(LeftBanner);
    mainBanner->setBounds(boundsOf(Ki_MainBanner));
    advancedBanner = std::make_shared<KivBannerToolbar>(RightBanner);
    advancedBanner->setBounds(boundsOf(Ki_AdvBanner));
    for (auto& banner : {mainBanner, advancedBanner})
    {
        connectToolbar(*banner);
        bannerToolbars.push_back(banner);
        // At 100 both flags are true, at 200 the first is false and at 80 the second is. These
        // limits equal the smallest and largest sizes offered by the size commands of the menu.
        banner->updateZoomEnable(percent < 200, percent > 80);
        rootContainer.addKivComponent(banner, true);
    }

    // The current preset; a uuid no preset carries shows an empty name.
    const auto uuid = presetController->GetCurrentPresetUUID();
    const auto name = presetController->GetPresetNameForUUID(uuid);

    presetView = std::make_shared<KivPresetView>(presetController);
    presetView->setBounds(boundsOf(Ki_PresetModal));
    presetView->setWantsKeyboardFocus(false);
    presetView->openModalSignal.connectWithArgs(&KivAudioProcessorEditor::openModal, this, PresetDialog,
                                                ArgPlaceholder<1>{});
    presetView->closeViewSignal.connectWithArgs(&KivAudioProcessorEditor::closeModal, this);
    presetView->popupShowingSignal.connectWithArgs(&KivAudioProcessorEditor::setPopupShowing, this,
                                                   ArgPlaceholder<1>{});
    rootContainer.addKivComponent(presetView, false);

    mainToolbar = std::make_shared<KivMainToolbar>();
    mainToolbar->setABState(audioProcessor.getParameterManager().getABState());
    mainToolbar->setBounds(boundsOf(Ki_PresetBar));
    // The name starts out as not dirty. The real state is worked out further down and reaches the
    // toolbar through OnDirtyChanged, so that signal has to be connected before the comparison
    // runs.
    mainToolbar->setPresetName(name.isValid() ? name.get() : String(), false);
    connectToolbar(*mainToolbar);
    presetController->OnPresetNameChanged.connectWithArgs(&KivMainToolbar::setPresetName, mainToolbar.get(),
                                                          ArgPlaceholder<1>{}, ArgPlaceholder<2>{});
    presetController->OnDirtyChanged.connectWithArgs(&KivMainToolbar::setPresetDirty, mainToolbar.get(),
                                                     ArgPlaceholder<1>{});
    rootContainer.addKivComponent(mainToolbar, true);

    // Select the current preset and tell everyone whether the values still match it.
    const auto& presets = presetController->mPresets;
    // The selection is stored as a position in the preset list, so the uuid is searched for here.
    // When no preset matches, neither the selection nor the dirty state is touched.
    const auto current = std::find_if(presets.begin(), presets.end(),
                                      [&uuid](const auto& preset) { return preset.uuid == uuid; });
    if (current != presets.end())
    {
        presetController->SetCurrentSelection(unsigned(current - presets.begin()),
                                              KivPresetControllerBase::SelectionBroadcast(0), false);
        // IsValueDirty stands to the left of the "or" so that it is called for every parameter;
        // with dirty on the left, the first difference would cut off the remaining calls. Raw
        // values are turned into proportions before they are compared.
        bool dirty = false;
        for (std::uint32_t i = 0; i < ZYL0717ParameterCount; ++i)
            dirty = presetController->IsValueDirty(
                        i, ZYL0717ParameterFloatValueToPercentage(i, audioProcessor.getKivParameter(i).getRawValue()))
                    || dirty;
        // Stored before the signal fires, so a listener that reads the controller finds the same
        // answer it is being told.
        presetController->mIsDirty = dirty;
        presetController->OnDirtyChanged(dirty);
    }

    taskButtons = std::make_shared<KivTaskButtons>();
    for (const auto& [id, row] : Ki_TaskButtons)
        if (row.section == TaskButtons)
            taskButtons->createButton(id);
    // The strip runs from the sidebar's left edge to the right edge of the closed window, so its
    // width does not depend on the advanced pane.
    taskButtons->setBounds(int(Ki_Sidebar.x), 0, KivWindowSize::closedBaseWidth - int(Ki_Sidebar.x),
                           KivWindowSize::baseHeight);
    for (auto& [id, button] : taskButtons->buttons)
    {
        button->showTooltips = tooltips;
        button->clicked.connectWithArgs(&KivAudioProcessorEditor::taskButtonClicked, this, id, ArgPlaceholder<1>{});
    }
    rootContainer.addKivComponent(taskButtons, true);

    // Added after the panes and the toolbars so that it is stacked above them; the modal viewer,
    // when there is one, goes on top of it and starts hidden.
    rootContainer.addKivComponent(focusRingParent, true);
    if (modalViewer != nullptr)
    {
        rootContainer.addChildComponent(*modalViewer);
        modalViewer->closeRequested.connectWithArgs(&KivAudioProcessorEditor::closeModal, this);
    }
}

bool& KivAudioProcessorEditor::blankParameterControls()
{
    // One flag for the whole process, handed out by reference so that a caller can set it.
    // buildParameterControls reads it for each record, so it has to be set before an editor builds
    // its controls.
    static bool blank = false;
    return blank;
}

void KivAudioProcessorEditor::createParameterControls()
{
    buildParameterControls(std::span<const KiParameter>(Ki_Parameters.data(), Ki_Parameters.size()));
}

void KivAudioProcessorEditor::connectControl(KivControl& control)
{
    // Display handles and blank controls do not pass through here, so they raise neither the popup
    // state nor an A/B action in the editor.
    control.mPopupShowingSignal.connectWithArgs(&KivAudioProcessorEditor::setPopupShowing, this,
                                                ArgPlaceholder<1>{});
    control.mABActionSignal.connectWithArgs(&KivAudioProcessorEditor::handleABAction, this, ArgPlaceholder<1>{});
}

// Works in passes: make the components, place them in keyboard order, collect the section pairs,
// dim everything, then apply the preferences. A record's position in the span is used as its
// parameter index, so the span has to start at parameter 0.
void KivAudioProcessorEditor::buildParameterControls(std::span<const KiParameter> records)
{
    // Placement follows the keyboard order; the first component made for a position keeps it.
    std::map<unsigned, std::pair<const KiParameter*, std::shared_ptr<KivComponent>>> placement;
    // emplace ignores a position already taken, which is what lets the first component keep it.
    // The map holds pointers into the span, and they are used up before this method returns.
    const auto enter = [&placement](const KiParameter& record, std::shared_ptr<KivComponent> component)
    { placement.emplace(tabIndexOf(record.index), std::make_pair(&record, std::move(component))); };

    for (std::size_t i = 0; i < records.size(); ++i)
    {
        const auto& record = records[i];
        const auto kind = record.controlKind;
        if (blankParameterControls())
        {
            controls.push_back(std::make_shared<KivBlankControl>(audioProcessor.getKivParameter(std::uint32_t(i)),
                                                                 std::uint32_t(i), record));
            continue;
        }
        if (buildsNothing(kind))
            continue;
        const auto r = boundsOf(record.bounds);
        const auto index = std::uint32_t(i);
        auto& parameter = audioProcessor.getKivParameter(index);

        // This record is the lower end and the next one the upper end of a range. A last record
        // has no partner and falls through to a plain slider.
        if (kind == 0 && record.keptAboveParameter >= 0 && i + 1 < records.size())
        {
            const auto& upper = records[i + 1];
            auto range = std::make_shared<KivRangeControl>(parameter, audioProcessor.getKivParameter(index + 1),
                                                           index, record, upper);
            range->update(true);
            range->setBounds(r);
            // The range is placed as one component at the lower parameter's keyboard position. Its
            // two sliders go into the controls list instead, one entry for each of the two records
            // used.
            enter(record, range);
            for (auto& slider : {range->mMinSlider, range->mMaxSlider})
            {
                connectControl(*slider);
                controls.push_back(slider);
            }
            // Skips the upper record, which would otherwise get a second control. With the lower
            // end at 4, entries 4 and 5 are filled and the loop goes on at 6.
            ++i;
            continue;
        }

        std::shared_ptr<KivControl> control;
        switch (kind)
        {
        case 0:
            control = std::make_shared<KivSlider>(parameter, index, KivSlider::None, record.thumbLength, record);
            break;
        case 1:
        case 2:
        case 3:
        case 13:
            control = std::make_shared<KivIndexedControl>(parameter, index, record);
            break;
        case 6:
        {
            // The value area: the widest band of height 20 inside the rounded body. The painter keeps
            // the whole body, which its fill covers.
            auto number = std::make_shared<KivNumberControl>(parameter, index, record);
            number->mValueRect = numberValueArea(record);
            control = number;
            break;
        }
        case 12:
        {
            // A display handle: the display takes its mouse, the control its focus, value and keys.
            auto handle = std::make_shared<KivSketchControl>(parameter, index, &sketchHost, record);
            handle->setInterceptsMouseClicks(false, false);
            handle->mFocusRing->outset = 2.0f;
            // The bounds are still the table's here. The handle joins the sketch host and is also
            // entered for placement, so placeControl later rewrites its bounds relative to its
            // pane.
            handle->setBounds(r);
            sketchHost.addComponent(handle);
            enter(record, handle);
            controls.push_back(handle);
            continue;
        }
        case 7:
        case 8:
        {
            auto toggle = std::make_shared<KivToggle>(parameter, index, record);
            // A toggle that draws no choices gets a dashed focus ring, dashes of 3 with gaps of 2,
            // set 2 outside the control.
            if (!toggle->mImmutableData.drawsChoices)
            {
                toggle->mFocusRing->dash = 3.0f;
                toggle->mFocusRing->gap = 2.0f;
                toggle->mFocusRing->outset = 2.0f;
            }
            toggle->update(true);
            control = toggle;
            break;
        }
        case 11:
            // A blank control only holds its parameter's value: no bounds, signals or place.
            controls.push_back(std::make_shared<KivBlankControl>(parameter, index, record));
            continue;
        default:
            break;
        }
        // Each kind that buildsNothing lets through has a case above. A new kind allowed there but
        // given no case would end here and leave no entry in the list.
        if (control == nullptr)
            continue;
        control->setBounds(r);
        connectControl(*control);
        enter(record, control);
        controls.push_back(control);
    }

    // The map runs in ascending key order, so children join their containers in keyboard order
    // whatever the order of the records.
    for (auto& [tab, entry] : placement)
        placeControl(*entry.first, entry.second);

    // The (source, section switch) pairs of the section pass of updateParameter, in source order.
    // Each pair keeps the switch's flag for the source, so the pass looks nothing up.
    sectionSources.clear();
    sectionPassDimmedChanges.reset();
    // Positions in the list serve as parameter numbers. If control 3 lists 7 among its dimmed
    // parameters, control 7 has dim rule 1 and 3 is one of its group members, the pair (3, 7) is
    // stored with that member's flag.
    for (std::size_t b = 0; b < controls.size(); ++b)
        for (const auto target : controls[b]->mRecord.dimmedParameters)
            if (target < controls.size() && controls[target]->mRecord.dimRule == 1)
                if (const auto member = controls[target]->mGroupMembers.find(std::uint32_t(b));
                    member != controls[target]->mGroupMembers.end())
                    sectionSources.push_back({unsigned(b), unsigned(target), &member->second});

    // Every control waits, disabled and dimmed, until its parameter is in use.
    for (auto& control : controls)
    {
        // The control's flag under its own index stands for "parameter not in use". exchange
        // returns the previous value, so updateDim runs just when the flag really changes.
        control->mParameterActive.store(false);
        control->setEnabled(false);
        if (!control->mDimFlags.at(control->mParameterIndex).exchange(true))
            control->updateDim();
    }

    applyControlPreferences();
}

unsigned KivAudioProcessorEditor::advancedPageOf(const KiParameter& record) noexcept
{
    // With a pane at x 500 and a stride of 100, a record at x 730 gives 2.3 and so page 2. The
    // record must not lie left of the pane, since a negative result has no unsigned value;
    // placeControl's at() throws for a page past the last.
    return unsigned(std::floor((record.bounds.x - Ki_Adv.x) / Ki_AdvPageStride));
}

void KivAudioProcessorEditor::placeControl(const KiParameter& record, std::shared_ptr<KivComponent> component)
{
    KivMetaComponent* container = nullptr;
    switch (record.pane)
    {
    case 0: container = &mainPane; break;
    case 1: container = &sidebarPane; break;
    case 2:
    case 3: container = &advancedPane; break;
    case 4: container = advancedPages.at(advancedPageOf(record)).get(); break;
    // A record with another pane number gets no parent, so its component is not shown, though the
    // control stays in the controls list.
    default: return;
    }
    // Table positions are absolute, child positions relative. With the pane at x 900 and page 1 at
    // x 300 inside it, a record at x 1250 ends at 1250 - 300 - 900 = 50. For y just the direct
    // container is subtracted.
    auto bounds = component->getBounds();
    for (Component* c = container; c != nullptr; c = c->getParentComponent())
        bounds.setX(bounds.getX() - c->getX());
    bounds.setY(bounds.getY() - container->getY());
    component->setBounds(bounds);
    container->addKivComponent(std::move(component), true);
}

void KivAudioProcessorEditor::applyControlPreferences()
{
    const bool doubleClick = userPrefs.mDoubleClickKeyEntry.value() == KivUserPrefs::DoubleClickKeyEntry::DoubleClick;
    const bool scrolling = userPrefs.mScrolling.value() == KivUserPrefs::Scrolling::On;
    const bool tooltips = userPrefs.mTooltips.value() == KivUserPrefs::Tooltips::On;
    const bool coarse = userPrefs.mGranularity.value() == KivUserPrefs::Granularity(1);
    for (auto& control : controls)
    {
        const auto kind = control->mRecord.controlKind;
        control->mFocusMode.store(doubleClick ? 1 : 0);
        // This method turns the setting off but does not turn it back on; setKeyEntry in the menu
        // code handles both directions when the preference changes.
        if (doubleClick)
            control->setMouseClickGrabsKeyboardFocus(false);
        // The kinds that react to scrolling are listed again under ToggleScrolling in the menu
        // code; both lists have to change together.
        control->mScrollEnabled.store(scrolling && (kind == 0 || kind == 6 || kind == 13));
        control->mTooltipsEnabled.store(tooltips);
        control->mCoarse.store(coarse ? 1 : 0);
    }

    updateControlDisplayPrefs();
}

// A call that asks for the current state does nothing unless forced. A forced call also writes the
// task button's value, so the button agrees with a state that did not come from a click on it.
void KivAudioProcessorEditor::setAdvancedPaneOpen(bool open, bool force)
{
    if (!force && open == advancedPaneOpen)
        return;
    KivSketchPublic::publish(sketchHost.advancedPaneOpen, sketchHost.advancedPaneOpenChanged, open);
    auto& state = audioProcessor.getPluginState();
    if (open)
    {
        // Controls lying in the pane itself show their state at once instead of easing into it.
        for (auto& control : controls)
            if (control->mRecord.pane == 2 || control->mRecord.pane == 3)
            {
                for (auto& animation : control->mPainter->animations)
                    animation.skipStart = true;
                control->mNeedsUpdate.exchange(true);
            }
        advancedPane.setVisible(true);
        if (force && taskButtons != nullptr)
            taskButtons->setButtonValue(AdvancedControls, 1);
        // The banner's table position belongs to the open window; closing moves it left by the
        // pane's width. With x 1200 and a pane 400 wide it sits at 800 when closed.
        if (advancedBanner != nullptr)
            advancedBanner->setTopLeftPosition(int(Ki_AdvBanner.x), int(Ki_AdvBanner.y));
        // Opening widens the container before resizeForPane and closing narrows it afterwards, so
        // on a real change the container has its open width during that call in both directions.
        // advancedPaneOpen still holds the old state then, and the new one travels as the
        // argument.
        rootContainer.setBounds(0, 0, KivWindowSize::openBaseWidth, KivWindowSize::baseHeight);
        resizeForPane(true);
        state.setAttribute(KivPluginState::Attributes::advancedPaneIsOpen, "1");
        advancedPaneOpen = true;
    }
    else
    {
        if (force && taskButtons != nullptr)
            taskButtons->setButtonValue(AdvancedControls, 0);
        resizeForPane(false);
        rootContainer.setBounds(0, 0, KivWindowSize::closedBaseWidth, KivWindowSize::baseHeight);
        if (advancedBanner != nullptr)
            advancedBanner->setTopLeftPosition(int(Ki_AdvBanner.x - Ki_Adv.width), int(Ki_AdvBanner.y));
        // Seen before hiding: hiding the pane moves the framework's focus on by itself.
        auto* focused = Component::getCurrentlyFocusedComponent();
        const bool focusInPane = focused != nullptr && isParentOf(focused) && advancedPane.isParentOf(focused);
        advancedPane.setVisible(false);
        state.setAttribute(KivPluginState::Attributes::advancedPaneIsOpen, "0");
        advancedPaneOpen = false;
        if (focusInPane)
        {
            // In double-click key entry mode setKeyEntry makes the editor refuse keyboard focus,
            // so the focus is dropped altogether instead of moving to the editor.
            if (getWantsKeyboardFocus() && isEnabled())
                grabKeyboardFocus();
            else
                Component::unfocusAllComponents();
        }
    }
    // What fits on the screen changed with the window's width.
    updateZoomButtons();
}

void KivAudioProcessorEditor::hudValueChanged(int index, float value)
{
    // An index outside the parameter list, such as -1, is ignored. The value goes to the host
    // unconverted, so it must already be a proportion and not a raw value.
    if (index >= 0 && index < int(audioProcessor.getKivParameters().size()))
        audioProcessor.getKivParameter(std::uint32_t(index)).setValueNotifyingHost(value);
}

} // namespace juce
