// The preset dialogs in a window, with keys and clicks injected through the window's peer: the Tab
// order of each dialog, the default focus, typed text and the placeholder, Return in fields and on
// buttons, Escape passed on to the viewer, the toggle, clicks on the buttons, and the error line.
#include "PresetDialogFixture.h"

#include "ui/controls/ControlRig.h"

#include <gtest/gtest.h>

using namespace juce;
using namespace presetdialogs;
using controlrig::Rig;

namespace
{
/** A dialog of the request shown in the rig's window at the preset browser's size. */
struct Shown
{
    Shown(Rig& rigIn, DialogRig& dialogs, const juce::KivModalViewer::ModalSettings& request)
        : rig(rigIn), dialog(dialogs.make(request))
    {
        rig.editor->addAndMakeVisible(*dialog);
        dialog->setBounds(0, 0, 404, 376);
    }
    ~Shown()
    {
        Component::unfocusAllComponents();
        rig.editor->removeChildComponent(dialog.get());
    }

    /** The position of c in the dialog's focus list; -1 when it is not in it. */
    int focusIndex(const Component* c) const
    {
        for (std::size_t i = 0; i < dialog->mFocusList.size(); ++i)
            if (dialog->mFocusList[i].get() == c)
                return int(i);
        return -1;
    }
    int focused() const { return focusIndex(Component::getCurrentlyFocusedComponent()); }

    Rig& rig;
    std::shared_ptr<KivPresetModal> dialog;
};

const KeyPress tab(KeyPress::tabKey);
const KeyPress shiftTab(KeyPress::tabKey, ModifierKeys::shiftModifier, 0);
const KeyPress returnKey(KeyPress::returnKey);
const KeyPress escapeKey(KeyPress::escapeKey);
} // namespace

TEST(KivPresetDialogInputTest, TabWalksEachDialogsFocusListAndWrapsBothWays)
{
    CONTROL_RIG(rig, 404, 376);
    DialogRig dialogs;
    for (const auto type : {ModalType::Save, ModalType::Update, ModalType::Edit, ModalType::Delete, ModalType::Replace})
    {
        SCOPED_TRACE(int(type));
        Shown shown(rig, dialogs, dialogs.request(type, type == ModalType::Save ? "" : "u-warm"));
        const int n = int(shown.dialog->mFocusList.size());
        // The dialog names the first of its list as the default focus.
        shown.dialog->grabKeyboardFocus();
        ASSERT_EQ(shown.focused(), 0);
        for (int i = 1; i <= n; ++i)
        {
            rig.key(tab);
            EXPECT_EQ(shown.focused(), i % n);
        }
        // The URL field selects all of its text when it takes the focus.
        if (auto* save = dynamic_cast<KivPresetSaveModal*>(shown.dialog.get()))
        {
            auto& url = *save->mURLEditor->mEditor;
            url.grabKeyboardFocus();
            EXPECT_EQ(url.selection, Range<int>(0, url.text.length()));
            save->mNameEditor->mEditor->grabKeyboardFocus();
        }
        rig.key(shiftTab);
        EXPECT_EQ(shown.focused(), n - 1);
        rig.key(tab);
        EXPECT_EQ(shown.focused(), 0);
    }
}

TEST(KivPresetDialogInputTest, FromAComponentOutsideTheListTabGoesToTheFirstAndShiftTabToTheLast)
{
    CONTROL_RIG(rig, 404, 376);
    DialogRig dialogs;
    Shown shown(rig, dialogs, dialogs.request(ModalType::Edit, "u-warm"));
    Component stray;
    stray.setWantsKeyboardFocus(true);
    stray.setBounds(0, 0, 10, 10);
    shown.dialog->addAndMakeVisible(stray);
    for (const auto& [key, expected] : {std::pair{tab, 0}, std::pair{shiftTab, 4}})
    {
        stray.grabKeyboardFocus();
        ASSERT_TRUE(stray.hasKeyboardFocus(false));
        rig.key(key);
        EXPECT_EQ(shown.focused(), expected);
    }
    shown.dialog->removeChildComponent(&stray);
}

TEST(KivPresetDialogInputTest, TypedNameReplacesThePlaceholderAndReturnInAnyFieldSaves)
{
    CONTROL_RIG(rig, 404, 376);
    for (const int fieldIndex : {0, 1, 3}) // name, note, the read-only URL field
    {
        SCOPED_TRACE(fieldIndex);
        DialogRig dialogs;
        Shown shown(rig, dialogs, dialogs.request(ModalType::Save));
        auto& save = dynamic_cast<KivPresetSaveModal&>(*shown.dialog);
        auto& name = *save.mNameEditor->mEditor;
        // Without the focus the empty field shows the placeholder in its colour.
        const auto shownLine = [&] {
            const auto line = name.painter->paragraph.load();
            return String::fromUTF8(line->paragraph->text().c_str());
        };
        EXPECT_EQ(shownLine(), "New Preset");
        save.grabKeyboardFocus();
        rig.type("Tape 2");
        EXPECT_EQ(name.text, "Tape 2");
        EXPECT_EQ(shownLine(), "Tape 2");

        save.mFocusList[std::size_t(fieldIndex)]->grabKeyboardFocus();
        EXPECT_TRUE(rig.key(returnKey));
        EXPECT_EQ(dialogs.signals.closes, std::vector<unsigned>{1});
        const auto doc = dialogs.fileDocument();
        EXPECT_EQ(doc["QDB1"]["sections"][0]["presets"].back()["name"], "Tape 2");
    }
}

TEST(KivPresetDialogInputTest, ButtonsUseReturnThemselvesAndEscapeGoesOnToTheViewer)
{
    CONTROL_RIG(rig, 404, 376);
    DialogRig dialogs;
    Shown shown(rig, dialogs, dialogs.request(ModalType::Save));
    auto& save = dynamic_cast<KivPresetSaveModal&>(*shown.dialog);
    auto& toggle = *save.mMakeDefaultToggle->mComponent;
    const auto before = dialogs.fileText();

    // Return on the toggle flips it and runs no action; twice gives off again.
    toggle.grabKeyboardFocus();
    EXPECT_TRUE(rig.key(returnKey));
    EXPECT_EQ(toggle.value, 1u);
    rig.key(returnKey);
    EXPECT_EQ(toggle.value, 0u);
    EXPECT_EQ(errorShown(save), "");
    // Clicks flip it the same way.
    rig.click(toggle, Rig::centreOf(toggle));
    EXPECT_EQ(toggle.value, 1u);
    rig.click(toggle, Rig::centreOf(toggle));
    EXPECT_EQ(toggle.value, 0u);

    // Escape in a field is not the dialog's: it reaches the viewer (here the window's content).
    save.mNameEditor->mEditor->grabKeyboardFocus();
    rig.editor->keysReceived.clear();
    EXPECT_FALSE(rig.key(escapeKey));
    ASSERT_EQ(rig.editor->keysReceived.size(), 1u);
    EXPECT_EQ(rig.editor->keysReceived[0].getKeyCode(), KeyPress::escapeKey);
    EXPECT_TRUE(dialogs.signals.closes.empty());

    // Return on the focused action button runs the action once (an empty name: the message);
    // a click does the same.
    auto& buttons = buttonsOf(save);
    buttons.mButtons[0]->grabKeyboardFocus();
    rig.key(returnKey);
    EXPECT_EQ(errorShown(save), "Preset name is required");
    rig.click(*buttons.mButtons[0], Rig::centreOf(*buttons.mButtons[0]));
    EXPECT_EQ(dialogs.fileText(), before);
    EXPECT_TRUE(dialogs.signals.closes.empty());

    // Return on Cancel cancels, a click on it too; its value stays 0.
    buttons.mButtons[1]->grabKeyboardFocus();
    rig.key(returnKey);
    EXPECT_EQ(dialogs.signals.closes, std::vector<unsigned>{1});
    rig.click(*buttons.mButtons[1], Rig::centreOf(*buttons.mButtons[1]));
    EXPECT_EQ(dialogs.signals.closes, (std::vector<unsigned>{1, 1}));
    EXPECT_EQ(buttons.mButtons[1]->value, 0u);
    EXPECT_EQ(dialogs.fileText(), before);
}

TEST(KivPresetDialogInputTest, ASecondErrorReplacesTheFirstAndALongOneWraps)
{
    CONTROL_RIG(rig, 404, 376);
    DialogRig dialogs;
    Shown shown(rig, dialogs, dialogs.request(ModalType::Edit, "u-warm"));
    auto& box = *shown.dialog->mErrorBox;
    shown.dialog->setErrorMessage("first");
    const int oneLine = box.getHeight();
    shown.dialog->setErrorMessage("second");
    EXPECT_EQ(shownText(box), "second");
    EXPECT_EQ(box.getHeight(), oneLine);
    const auto graf = box.painter->graf.load();
    EXPECT_EQ(oneLine, int(graf->paragraph->getHeight() + 18.0f));
    EXPECT_EQ(box.style, (KivTextStyle{KivTypeface::TextItalic, 14.0f, 0xFFFFFFFF, KivAlign::Centre}));
    EXPECT_EQ(box.getBounds().withHeight(0), Rectangle<int>(0, 6, 220, 0));

    shown.dialog->setErrorMessage("a message far too long to fit on one line of the error box of a dialog");
    const auto wrapped = box.painter->graf.load();
    EXPECT_GT(wrapped->paragraph->lineNumber(), 1u);
    EXPECT_EQ(box.getHeight(), int(wrapped->paragraph->getHeight() + 18.0f));
    EXPECT_GT(box.getHeight(), oneLine);
}

namespace
{
/** The modal viewer in the rig's window, its close requests counted, and the dialog's close requests
    emptying it as the editor's modal states do. */
struct InViewer : KivSignals::Trackable
{
    InViewer(Rig& rigIn, DialogRig& dialogs, const juce::KivModalViewer::ModalSettings& request) : rig(rigIn)
    {
        rig.editor->addAndMakeVisible(viewer);
        auto dialog = dialogs.make(request);
        weak = dialog;
        dialog->closeModalsSignal.connectWithArgs(&InViewer::closeLevels, this, ArgPlaceholder<1>());
        viewer.closeRequested.connectWithArgs(&InViewer::closeAsked, this);
        viewer.showDialog(dialog, request, 404, 376);
    }
    ~InViewer()
    {
        Component::unfocusAllComponents();
        viewer.hideModal();
        viewer.handleUpdateNowIfNeeded();
        rig.editor->removeChildComponent(&viewer);
    }
    void closeLevels(unsigned) { viewer.removeModal(); }
    void closeAsked() { ++closeRequests; }

    Rig& rig;
    KivModalViewer viewer;
    std::weak_ptr<KivPresetModal> weak;
    int closeRequests = 0;
};
} // namespace

TEST(KivPresetDialogInputTest, InTheViewerEscapeAsksToCloseAndACancelledDialogLivesUntilItsUpdate)
{
    CONTROL_RIG(rig, 404, 376);
    DialogRig dialogs;
    InViewer shown(rig, dialogs, dialogs.request(ModalType::Edit, "u-warm"));
    auto dialog = shown.weak.lock();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getBounds(), Rectangle<int>(0, 0, 404, 376));

    // Escape typed in a field closes through the viewer.
    dynamic_cast<KivPresetEditModal&>(*dialog).mNameEditor->mEditor->grabKeyboardFocus();
    rig.key(escapeKey);
    EXPECT_EQ(shown.closeRequests, 1);

    // Cancel empties the viewer from inside the button's click: the dialog outlives the click and
    // goes with the viewer's next update.
    auto& cancel = *buttonsOf(*dialog).mButtons[1];
    const auto centre = Rig::centreOf(cancel);
    dialog.reset();
    rig.click(cancel, centre);
    EXPECT_EQ(shown.viewer.currentModal, nullptr);
    EXPECT_FALSE(shown.weak.expired());
    shown.viewer.handleUpdateNowIfNeeded();
    EXPECT_TRUE(shown.weak.expired());
}
