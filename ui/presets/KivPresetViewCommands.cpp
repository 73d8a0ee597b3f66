// KivPresetView: the panel's keys, the preset menu and the requests it sends.
#include "ui/presets/KivPresetView.h"

#include "ui/controls/KivHelpers.h"

namespace juce
{

// Turns the panel's keys and preset menu into requests. Save, edit, update and delete leave
// through openModalSignal as dialog settings, the last three carrying the preset's uuid, while
// making a default goes straight to the controller. The menu is asynchronous:
// handlePresetRightClick settles the target uuid and a menu number before showing it, and
// presetViewPopupMenuFinishedCallback gets both back with the result. Menu choices therefore act
// on a uuid, since list indexes may have changed by then.
void KivPresetView::sendRequest(KivPresetModal::ModalType type, const std::string& uuid)
{
    auto request = KivPresetModal::getModalSettingsForType(type);
    request.insertStringForKey(KivModalViewer::ModalSettings::Key::UUID, uuid);
    openModalSignal(request);
}

void KivPresetView::savePreset()
{
    openModalSignal(KivPresetModal::getModalSettingsForType(KivPresetModal::ModalType::Save));
}

void KivPresetView::setFavoritePreset(const std::string& uuid)
{
    // A failed write leaves the file and the favourite as they were; there is nothing to show.
    mController->SetFavoritePreset(String::fromUTF8(uuid.c_str()), true);
}

bool KivPresetView::keyPressed(const KeyPress& key)
{
    if (key.getKeyCode() == KeyPress::escapeKey)
    {
        closeViewSignal();
        return true;
    }
    const auto selection = mController->mCurrentSelection;
    const auto uuid = mController->GetCurrentPresetUUID().toStdString();
    const auto character = key.getTextCharacter();
    // Compared as a typed character, so a capital N does not match. Saving comes ahead of the
    // selection check and so works with an empty list too.
    if (character == 'n')
    {
        savePreset();
        return true;
    }
    if (character == 'f')
    {
        setFavoritePreset(uuid);
        return true;
    }
    // An empty list has no selection: the dialog keys then do nothing here.
    if (!selection.isValid())
        return false;
    const auto& presets = mController->mPresets;
    // The size test guards the read: an index past the end is not treated as factory. For a
    // factory preset the key is reported as unused rather than swallowed.
    if (selection.get() < presets.size() && presets[selection.get()].source == PresetSource::Factory)
        return false;
    if (character == 'e')
        sendRequest(KivPresetModal::ModalType::Edit, uuid);
    else if (character == 'u')
        sendRequest(KivPresetModal::ModalType::Update, uuid);
    else if (key.getKeyCode() == KeyPress::deleteKey || key.getKeyCode() == KeyPress::backspaceKey)
        sendRequest(KivPresetModal::ModalType::Delete, uuid);
    else
        return false;
    return true;
}

void KivPresetView::fillPresetMenu(KivPopupMenu& menu, const String& name, bool factoryPreset)
{
    menu.addHeader(KivHelpers::wrapWithCurlyQuotes(name));
    menu.addItem(makeDefaultItem, "Make Default");
    if (factoryPreset)
        return;
    menu.addItem(editItem, "Edit");
    menu.addItem(updateItem, "Update");
    menu.addItem(deleteItem, "Delete");
}

void KivPresetView::handleGearClick()
{
    // No uuid selects the button branch: the current selection, with the menu placed at the
    // button.
    handlePresetRightClick({});
}

void KivPresetView::rowRightClicked(std::string uuid)
{
    handlePresetRightClick(std::move(uuid));
}

void KivPresetView::handlePresetRightClick(ZYLChecked<std::string> uuid)
{
    const auto& presets = mController->mPresets;
    // An empty uuid counts as none and falls back to the current selection.
    const bool fromButton = !uuid.isValid() || uuid.get().empty();
    std::uint32_t index = 0;
    std::string target;
    if (fromButton)
    {
        // No selection (an empty list): no menu.
        if (!mController->mCurrentSelection.isValid())
            return;
        index = mController->mCurrentSelection.get();
        target = mController->GetCurrentPresetUUID().toStdString();
    }
    else
    {
        target = uuid.get();
        std::size_t found = presets.size();
        for (std::size_t i = 0; i < presets.size(); ++i)
            if (presets[i].uuid.toStdString() == target)
            {
                found = i;
                break;
            }
        // The row's preset left the list (a rebuild is pending): no menu.
        if (found == presets.size())
            return;
        index = std::uint32_t(found);
    }

    const bool inList = index < presets.size();
    const bool factory = inList && presets[index].source == PresetSource::Factory;
    KivPopupMenu menu;
    fillPresetMenu(menu, inList ? presets[index].name : String(), factory);

    PopupMenu::dismissAllActiveMenus();
    // The number marks this menu as the newest. If menu 4 is open and a right click makes menu 5,
    // the late close of 4 finds 5 in mMenuNumber and leaves popupShowingSignal raised; the close
    // of 5 lowers it.
    const auto number = ++mMenuNumber;
    popupShowingSignal(true);

    auto options = PopupMenu::Options().withMaximumNumColumns(1).withStandardItemHeight(22);
    if (fromButton)
        options = options.withTargetComponent(mToolbarButtons[1].button.get());
    else
    {
        // Where the press that asked for the menu happened (the live pointer can already be elsewhere).
        const auto pointer = Desktop::getInstance().getMainMouseSource().getLastMouseDownPosition().roundToInt();
        // A zero-sized area in screen coordinates, so the menu opens at the press and not along
        // the panel's edge.
        options = options.withTargetComponent(this).withTargetScreenArea({pointer.x, pointer.y, 0, 0});
    }
    // The panel can be deleted while the menu is open; the safe pointer then yields null and the
    // callback stops. The uuid is captured by value, so a later change of selection does not
    // redirect the choice.
    Component::SafePointer<KivPresetView> panel(this);
    menu.showMenuAsync(options, [panel, target, number](int result)
                       { presetViewPopupMenuFinishedCallback(result, panel.getComponent(), target, number); });
}

void KivPresetView::presetViewPopupMenuFinishedCallback(int result, KivPresetView* panel, std::string uuid,
                                                        std::uint32_t menu)
{
    if (panel == nullptr)
        return;
    // Done before the result is looked at, because a dismissal has to lower the signal as well.
    if (menu == panel->mMenuNumber)
        panel->popupShowingSignal(false);
    if (result <= 0)
        return;
    switch (result)
    {
        case makeDefaultItem: panel->setFavoritePreset(uuid); break;
        case editItem: panel->sendRequest(KivPresetModal::ModalType::Edit, uuid); break;
        case updateItem: panel->sendRequest(KivPresetModal::ModalType::Update, uuid); break;
        case deleteItem: panel->sendRequest(KivPresetModal::ModalType::Delete, uuid); break;
        default: break;
    }
    panel->resetButtons();
}

} // namespace juce
