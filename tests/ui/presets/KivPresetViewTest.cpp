// The preset browser panel in a window: its geometry, the list's measures and text layouts, rebuilds
// and scrolling, and what clicks and keys do, all injected through the window's peer.
#include "PresetViewRig.h"

#include <gtest/gtest.h>

namespace
{
using namespace presetview;
using juce::KeyPress;
using juce::ModifierKeys;
using Key = juce::KivModalViewer::ModalSettings::Key;

// Gives each test a window of its own and a ViewRig built in it from the user document and the
// factory text. In the user document the first section holds presets 0 to 2 and the second preset
// 3; the factory presets follow.
struct KivPresetViewTest : ::testing::Test
{
    void SetUp() override
    {
        window = std::make_unique<controlrig::Rig>(500, 420);
        // A skip in SetUp() keeps the test body from running, so no test meets the null rig.
        // TearDown() still runs, and resetting a null pointer does nothing.
        if (!window->ready())
            GTEST_SKIP() << "no window: " << window->problem();
        rig = std::make_unique<ViewRig>(*window, userDocument().dump(), PresetTestData::factoryText());
        rig->record();
    }
    void TearDown() override
    {
        // The rig was built on *window, so it has to go first.
        rig.reset();
        window.reset();
    }
    /** Opens every section, as a user would, with a press on its bar. */
    void openAll()
    {
        // Only closed sections are clicked, since a press toggles and would close an open one. x =
        // 200 is on the bar, well clear of the triangle near x = 10.
        for (auto& section : rig->list().mHeaderElements)
            if (!rig->presets.controller->mSections[section->mSectionIndex].isOpen)
                window->click(*section, {200.0f, 10.0f});
    }
    // Returns whether the key was consumed. The character is passed apart from the key code
    // because the two can differ, as with 'n' typed as 'N'.
    bool press(int keyCode, juce::juce_wchar character = 0, ModifierKeys mods = {})
    {
        return window->key(KeyPress(keyCode, mods, character));
    }

    std::unique_ptr<controlrig::Rig> window;
    std::unique_ptr<ViewRig> rig;
};

TEST_F(KivPresetViewTest, TitleBarButtonsViewportAndSectionGeometry)
{
    auto& view = *rig->view;
    // The buttons are 20 wide and 2 from the edges: the second starts at 2 + 20 + 4 = 26, the
    // third at 404 - 20 - 2 = 382. The toolbar is 48 high but the viewport starts at 24, so the
    // two overlap.
    EXPECT_EQ(view.mToolbar->getBounds(), juce::Rectangle<int>(0, 0, 404, 48));
    EXPECT_EQ(view.mToolbarButtons[0].button->getBounds(), juce::Rectangle<int>(2, 2, 20, 20));
    EXPECT_EQ(view.mToolbarButtons[1].button->getBounds(), juce::Rectangle<int>(26, 2, 20, 20));
    EXPECT_EQ(view.mToolbarButtons[2].button->getBounds(), juce::Rectangle<int>(382, 2, 20, 20));
    EXPECT_EQ(view.mViewport.getBounds(), juce::Rectangle<int>(0, 24, 404, 352));

    // Closes everything first, so that the list's height is made of the section bars alone: 4 * 21
    // = 84.
    for (auto& section : rig->list().mHeaderElements)
        if (rig->presets.controller->mSections[section->mSectionIndex].isOpen)
            section->toggleSectionOpenness();
    for (auto& section : rig->list().mHeaderElements)
        EXPECT_EQ(section->getHeight(), 21);
    EXPECT_EQ(rig->list().getHeight(), 4 * 21);

    openAll();
    auto& user = rig->section(0);
    // Rows start at 21, while the section's height is 20 plus the rows plus 2. Two rows of 17
    // would lie at 21 and 38 and end at 55, in a section 56 high.
    int expected = 20;
    int y = 21;
    for (auto& row : user.mPresetElements)
    {
        EXPECT_EQ(row->getY(), y);
        EXPECT_EQ(row->getWidth(), 404);
        EXPECT_EQ(row->getHeight(), int(row->mTextHeight) + 3);
        EXPECT_GT(row->mTextHeight, 10u);
        EXPECT_EQ(row->mPainter->mParagraph.load()->width, 364.0f); // 404 - 32 - the 8 of a scroll bar
        expected += row->getHeight();
        y = row->getBottom();
    }
    EXPECT_EQ(user.getHeight(), expected + 2);
    EXPECT_EQ(user.mDraggableElement->getBounds(), juce::Rectangle<int>(0, 20, 404, user.getHeight() - 20));
    EXPECT_EQ(rig->section(1).getY(), user.getBottom());
    // Factory sections leave their overlay unattached.
    EXPECT_EQ(rig->section(2).mDraggableElement->getParentComponent(), nullptr);
    EXPECT_EQ(user.mDraggableElement->getParentComponent(), &user);
}

// Counts text layouts, the costly part of measuring. For the three rows here, the first two
// measures at a new width add 3 each, and later ones at that width add nothing.
TEST_F(KivPresetViewTest, ARowIsLaidOutOnTwoMeasuresForANewWidthThenNever)
{
    openAll();
    auto& user = rig->section(0);
    const auto rows = std::uint32_t(user.mPresetElements.size());
    const auto before = user.mTextLayoutCount;
    user.getHeightForWidth(300);
    EXPECT_EQ(user.mTextLayoutCount, before + rows);
    user.getHeightForWidth(300);
    EXPECT_EQ(user.mTextLayoutCount, before + 2 * rows);
    for (int i = 0; i < 3; ++i)
        user.getHeightForWidth(300);
    EXPECT_EQ(user.mTextLayoutCount, before + 2 * rows);

    // A new dirty mark on the current row clears its layout: only that row is laid out again.
    window->click(rig->row(0, 1), {100.0f, 5.0f});
    // Handles what the click set off. The section is fetched again from here on, because user
    // would dangle if the list had been rebuilt.
    rig->flush();
    // Two measures use up the layouts the click caused, so that the count taken next can grow only
    // through the dirty mark.
    rig->section(0).getHeightForWidth(300);
    rig->section(0).getHeightForWidth(300);
    const auto settled = rig->section(0).mTextLayoutCount;
    // The processor gets the plain value and the controller its normalised form. Both must stand
    // for the same 5.5, or the controller would judge a value the parameter does not have.
    rig->presets.processor.setPlain(11, 5.5f);
    rig->presets.controller->PossibleDirtyChange(11u, PresetTestProcessor::normalised(11, 5.5f));
    ASSERT_TRUE(rig->row(0, 1).mDirtyMark);
    rig->section(0).getHeightForWidth(300);
    EXPECT_EQ(rig->section(0).mTextLayoutCount, settled + 1);
}

// Names and notes have no length limit; a row shows at most three lines of them, the last ending in
// an ellipsis, so that one very long note does not fill the list. A note of two lines keeps both.
TEST_F(KivPresetViewTest, ARowShowsAtMostThreeLinesOfAVeryLongNameOrNote)
{
    // Rows need an open section to be measured and laid out.
    openAll();
    auto& user = rig->section(0);
    ASSERT_GE(user.mPresetElements.size(), 2u);
    const juce::String twoLines = "a note long enough to wrap once in the browser at this width, and no more";
    // 2000 times five characters, so 10000 in all. The name of x's below is as long but has no
    // blank to break at, so the limit has to hold inside a single word too.
    const juce::String endless = juce::String::repeatedString("blah ", 2000);
    struct Case
    {
        juce::String name, note;
        std::size_t lines;
        bool cut;
    };
    for (const auto& c : {Case{"Short", twoLines, 2, false}, Case{"Long Note", endless, 3, true},
                          Case{juce::String::repeatedString("x", 10000), "", 3, true}})
    {
        auto& row = *user.mPresetElements[0];
        row.mPreset.name = c.name;
        row.mPreset.note = c.note;
        row.resized(); // clears the row's layout, as a change of the row does
        // Measuring makes the layout again after resized() cleared it, so the paragraph can be
        // read only after this call.
        user.getHeightForWidth(404);
        const auto paragraph = row.mPainter->mParagraph.load();
        ASSERT_NE(paragraph, nullptr);
        EXPECT_EQ(paragraph->paragraph->lineNumber(), c.lines) << c.name.substring(0, 10);
        EXPECT_EQ(paragraph->paragraph->didExceedMaxLines(), c.cut) << c.name.substring(0, 10);
        // Three lines have to stay below this height, however long the text is.
        EXPECT_LT(row.getHeight(), 70);
    }
}

TEST_F(KivPresetViewTest, ShowingRereadsTheFilesAndReloadsRebuildOnce)
{
    auto document = userDocument();
    document["QDB1"]["sections"][1]["presets"].push_back(entry("Written elsewhere", "u-new"));
    rig->presets.writeUserFile(document.dump());
    // Hidden first, because setVisible(true) on a component that is already visible does nothing.
    // The builds are counted after hiding, so that only the showing adds to them.
    rig->view->setVisible(false);
    const auto builds = rig->view->mBuildCount;
    rig->view->setVisible(true);
    rig->flush();
    EXPECT_EQ(rig->view->mBuildCount, builds + 1);
    ASSERT_EQ(rig->section(1).mPresetElements.size(), 2u);
    EXPECT_EQ(rig->row(1, 1).mPreset.name, "Written elsewhere");

    // Five reloads before the flush must be gathered into one rebuild, hence builds + 2 in total
    // and not builds + 6.
    for (int i = 0; i < 5; ++i)
        rig->presets.controller->ReparseCurrentFiles();
    rig->flush();
    EXPECT_EQ(rig->view->mBuildCount, builds + 2);
}

TEST_F(KivPresetViewTest, TheSelectedRowIsScrolledJustIntoView)
{
    auto document = userDocument();
    // Twenty more presets make the list taller than the viewport; without that no selection would
    // have to scroll.
    for (int i = 0; i < 20; ++i)
        document["QDB1"]["sections"][1]["presets"].push_back(entry("Extra " + std::to_string(i), "u-x" + std::to_string(i)));
    rig->presets.writeUserFile(document.dump());
    rig->presets.controller->ReparseCurrentFiles();
    rig->flush();
    openAll();
    auto& controller = *rig->presets.controller;
    auto& viewport = rig->view->mViewport;
    ASSERT_GT(rig->list().getHeight(), viewport.getHeight());
    // Adds the row's place in its section to the section's place in the list, which gives the
    // coordinates getViewArea() uses. A missing row gives -1, so the comparison fails.
    const auto rowTop = [&](unsigned index)
    {
        for (auto& section : rig->list().mHeaderElements)
            for (auto& row : section->mPresetElements)
                if (row->mPresetIndex == index)
                    return section->getY() + row->getY();
        return -1;
    };
    const auto rowBottom = [&](unsigned index)
    {
        for (auto& section : rig->list().mHeaderElements)
            for (auto& row : section->mPresetElements)
                if (row->mPresetIndex == index)
                    return section->getY() + row->getBottom();
        return -1;
    };
    const unsigned last = unsigned(controller.mPresets.size() - 1);
    ASSERT_TRUE(controller.SelectPresetAt(last, KivPresetControllerBase::Broadcast, true));
    EXPECT_EQ(viewport.getViewArea().getBottom(), rowBottom(last)) << "below: its bottom at the bottom edge";
    const int afterDown = viewport.getViewArea().getY();
    ASSERT_GT(afterDown, 0);

    // The row above the last one is already in view, so the position must not change by a single
    // pixel.
    ASSERT_TRUE(controller.SelectPresetAt(last - 1, KivPresetControllerBase::Broadcast, true));
    EXPECT_EQ(viewport.getViewArea().getY(), afterDown) << "visible: no scrolling";

    ASSERT_TRUE(controller.SelectPresetAt(0, KivPresetControllerBase::Broadcast, true));
    // Row 0 lies at 21, below its section's bar, so the view stops at 21 and not at 0: scrolling
    // goes just as far as the row needs.
    EXPECT_EQ(viewport.getViewArea().getY(), rowTop(0)) << "above: its top at the top edge";

    // After rebuilds, one selection change scrolls once, and a rebuild shows the selection.
    for (int i = 0; i < 3; ++i)
        rig->view->createPresetComponent(false);
    int moves = 0;
    // A viewport scrolls by moving the component it shows, so each reported move of the list is
    // one scroll.
    struct Counter : juce::ComponentListener
    {
        void componentMovedOrResized(juce::Component&, bool moved, bool) override { *count += moved ? 1 : 0; }
        // A local struct cannot use the function's local variables, so it gets a pointer to the
        // counter, which has to be set before the listener is added.
        int* count;
    } counter;
    counter.count = &moves;
    rig->list().addComponentListener(&counter);
    ASSERT_TRUE(controller.SelectPresetAt(last, KivPresetControllerBase::Broadcast, true));
    // Removed before the next rebuild, so that its moves are not counted, and before the listener
    // goes out of scope.
    rig->list().removeComponentListener(&counter);
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(viewport.getViewArea().getBottom(), rowBottom(last));
    rig->view->createPresetComponent(false);
    EXPECT_EQ(viewport.getViewArea().getBottom(), rowBottom(last));
}

TEST_F(KivPresetViewTest, AShortListStaysAtTheTop)
{
    // With all sections closed the list is 84 high in a viewport of 352, so there is nothing to
    // scroll. Even an index far past the last preset, such as 999, must leave the view at the top.
    for (auto& section : rig->list().mHeaderElements)
        if (rig->presets.controller->mSections[section->mSectionIndex].isOpen)
            section->toggleSectionOpenness();
    rig->view->scrollSelectionIntoView(7);
    rig->view->scrollSelectionIntoView(999);
    EXPECT_EQ(rig->view->mViewport.getViewArea().getY(), 0);
    EXPECT_FALSE(rig->view->mViewport.verticalBar.isVisible());
}

TEST_F(KivPresetViewTest, ClicksOnThePanelReachNothingBeneath)
{
    openAll();
    // Below the list: the panel's own empty area.
    const int pressesBefore = window->editor->mouseDowns;
    rig->view->mViewport.setViewPosition(0, 0);
    for (auto& section : rig->list().mHeaderElements)
        if (rig->presets.controller->mSections[section->mSectionIndex].isOpen)
            section->toggleSectionOpenness();
    // The closed list ends at 24 + 84 = 108, so y = 360 is on the panel but below every section.
    // The editor's press count shows whether the click fell through.
    window->click(*rig->view, {200.0f, 360.0f});
    EXPECT_EQ(window->editor->mouseDowns, pressesBefore);
    // The title bar takes no clicks: what lies there is the panel (or a button).
    EXPECT_EQ(rig->view->getComponentAt(200, 10), rig->view.get());
    EXPECT_EQ(rig->view->getComponentAt(30, 10), rig->view->mToolbarButtons[1].button.get());
}

TEST_F(KivPresetViewTest, MousePressesSelectToggleAndAskForTheMenu)
{
    openAll();
    auto& controller = *rig->presets.controller;
    window->click(rig->row(0, 2), {150.0f, 5.0f});
    EXPECT_EQ(rig->selection(), 2u);
    // getValue() gives the normalised value, so the preset's plain -3.0 is converted before
    // comparing.
    EXPECT_EQ(rig->presets.processor.getParameters()[11]->getValue(),
              PresetTestProcessor::normalised(11, -3.0f));

    // A right-click asks for the menu and selects nothing; a control-click is a plain press.
    window->click(rig->row(0, 0), {150.0f, 5.0f}, {}, ModifierKeys::rightButtonModifier);
    EXPECT_EQ(rig->selection(), 2u);
    ASSERT_FALSE(rig->log.popups.empty());
    EXPECT_TRUE(rig->log.popups.front());
    // Closes the menu and handles what is pending, so that the next click reaches the row and not
    // an open menu.
    juce::PopupMenu::dismissAllActiveMenus();
    rig->flush();
    window->click(rig->row(0, 0), {150.0f, 5.0f}, ModifierKeys::ctrlModifier);
    EXPECT_EQ(rig->selection(), 0u);

    // Triangle and bar toggle on the press, whatever the button; option on the triangle does nothing.
    struct Case
    {
        const char* what;
        juce::Point<float> at;
        ModifierKeys mods, buttons;
        bool toggles;
    };
    const Case cases[] = {
        {"triangle", {10.0f, 10.0f}, {}, ModifierKeys::leftButtonModifier, true},
        {"bar", {200.0f, 10.0f}, {}, ModifierKeys::leftButtonModifier, true},
        {"right-click on the triangle", {10.0f, 10.0f}, {}, ModifierKeys::rightButtonModifier, true},
        {"right-click on the bar", {200.0f, 10.0f}, {}, ModifierKeys::rightButtonModifier, true},
        {"option-click on the triangle", {10.0f, 10.0f}, ModifierKeys::altModifier, ModifierKeys::leftButtonModifier,
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto& section = rig->section(1);
        // Read anew for each case, because the cases before leave the section open or closed.
        // before != toggles is the state expected after the press: the opposite when the case
        // toggles, the same when it does not.
        const bool before = controller.mSections[1].isOpen;
        window->moveTo(section, c.at, c.mods);
        // Press and release are sent apart, so that the first check sees the effect of the press
        // alone and the second shows that the release does not toggle back.
        window->press(section, c.at, c.mods, c.buttons);
        EXPECT_EQ(controller.mSections[1].isOpen, before != c.toggles) << "on the press";
        window->release(section, c.at, c.mods);
        EXPECT_EQ(controller.mSections[1].isOpen, before != c.toggles);
        EXPECT_EQ(section.getHeight() > 21, controller.mSections[1].isOpen);
    }
}

TEST_F(KivPresetViewTest, DownIntoAClosedSectionSelectsAndOpensIt)
{
    auto& controller = *rig->presets.controller;
    ASSERT_TRUE(controller.SelectPresetAt(2, KivPresetControllerBase::Broadcast, true));
    // Preset 3 is the first of section 1. The section has to be closed at the start, or the test
    // would not show that the key opens it.
    if (controller.mSections[1].isOpen)
        rig->section(1).toggleSectionOpenness();
    rig->list().grabKeyboardFocus();
    EXPECT_TRUE(press(KeyPress::downKey));
    EXPECT_EQ(rig->selection(), 3u);
    EXPECT_TRUE(controller.mSections[1].isOpen);
    EXPECT_GT(rig->section(1).getHeight(), 21);
}

// Each case selects a preset, sends one key through the window and checks four things: whether the
// key was consumed, whether it went on to the editor, what is selected then and which dialog was
// asked for.
TEST_F(KivPresetViewTest, KeysOfTheListAndThePanel)
{
    auto& controller = *rig->presets.controller;
    const unsigned last = unsigned(controller.mPresets.size() - 1);
    struct Case
    {
        const char* what;
        unsigned selected;
        int keyCode;
        juce::juce_wchar character;
        bool consumed;
        unsigned selectedAfter;
        // The dialog type as a number: 0 save, 1 update, 2 edit, 3 delete.
        int requestType; // -1: none
        // True for the dialogs about an existing preset, whose request carries its uuid as a
        // second entry. Saving asks with the type alone.
        bool withUuid;
    };
    // For 'N' the key code is the same as for 'n' and only the character differs, so the character
    // has to decide. Preset 5 is a factory preset: keys that would change it are passed on, not
    // swallowed.
    const Case cases[] = {
        {"down steps", 1, KeyPress::downKey, 0, true, 2, -1, false},
        {"right steps", 1, KeyPress::rightKey, 0, true, 2, -1, false},
        {"up steps back", 2, KeyPress::upKey, 0, true, 1, -1, false},
        {"left steps back", 2, KeyPress::leftKey, 0, true, 1, -1, false},
        {"down at the last preset", last, KeyPress::downKey, 0, false, last, -1, false},
        {"up at the first preset", 0, KeyPress::upKey, 0, false, 0, -1, false},
        {"n asks to save", 1, 'n', 'n', true, 1, 0, false},
        {"N is not n", 1, 'n', 'N', false, 1, -1, false},
        {"e asks to edit a user preset", 1, 'e', 'e', true, 1, 2, true},
        {"u asks to update it", 1, 'u', 'u', true, 1, 1, true},
        {"Delete asks to delete it", 1, KeyPress::deleteKey, 0, true, 1, 3, true},
        {"Backspace asks to delete it", 1, KeyPress::backspaceKey, 0, true, 1, 3, true},
        {"e passes on for a factory preset", 5, 'e', 'e', false, 5, -1, false},
        {"u passes on for a factory preset", 5, 'u', 'u', false, 5, -1, false},
        {"Delete passes on for a factory preset", 5, KeyPress::deleteKey, 0, false, 5, -1, false},
        {"Backspace passes on for a factory preset", 5, KeyPress::backspaceKey, 0, false, 5, -1, false},
        {"another letter", 1, 'x', 'x', false, 1, -1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        controller.SelectPresetAt(c.selected, KivPresetControllerBase::Broadcast, true);
        // Handles what the selection set off before the logs are cleared, so that only the effects
        // of the key are counted.
        rig->flush();
        ASSERT_EQ(rig->selection(), c.selected);
        rig->list().grabKeyboardFocus();
        rig->log.requests.clear();
        window->editor->keysReceived.clear();
        EXPECT_EQ(press(c.keyCode, c.character), c.consumed);
        // consumed doubles as the expected emptiness: a key the panel used must not arrive at the
        // editor, and one it left alone must.
        EXPECT_EQ(window->editor->keysReceived.empty(), c.consumed) << "an unused key reaches the editor";
        EXPECT_EQ(rig->selection(), c.selectedAfter);
        if (c.requestType < 0)
        {
            EXPECT_TRUE(rig->log.requests.empty());
            continue;
        }
        ASSERT_EQ(rig->log.requests.size(), 1u);
        const auto& r = rig->log.requests.front();
        EXPECT_TRUE(r.closable);
        EXPECT_EQ(r.getStringForKey(Key::Type).get(), std::to_string(c.requestType));
        EXPECT_EQ(r.entries.size(), c.withUuid ? 2u : 1u);
        if (c.withUuid)
        {
            // Compared with the selection at this point, which these keys leave unchanged.
            EXPECT_EQ(r.getStringForKey(Key::UUID).get(), controller.GetCurrentPresetUUID().toStdString());
        }
    }
}

TEST_F(KivPresetViewTest, EscapeClosesEvenUnconnected)
{
    // Nothing is connected to this view's signals, so Escape has no one to tell, yet the key must
    // count as used.
    juce::KivPresetView unconnected(rig->presets.controller);
    EXPECT_TRUE(unconnected.keyPressed(KeyPress(KeyPress::escapeKey)));
    rig->list().grabKeyboardFocus();
    EXPECT_TRUE(press(KeyPress::escapeKey));
    EXPECT_EQ(rig->log.closes, 1);
}

TEST_F(KivPresetViewTest, FMakesTheCurrentPresetTheFavouriteKeepingTheRest)
{
    auto& controller = *rig->presets.controller;
    controller.SelectPresetAt(2, KivPresetControllerBase::Broadcast, true);
    rig->list().grabKeyboardFocus();
    EXPECT_TRUE(press('f', 'f'));
    // Compares the whole document, so besides the new favorite any lost or changed entry would
    // show. Spacing and key order do not matter, since both sides are parsed json.
    const auto written = json::parse(rig->file());
    auto expected = userDocument();
    expected["QDB1"]["favorite"] = "u-c";
    EXPECT_EQ(written, expected);
    EXPECT_EQ(controller.mFavoriteIndex, 2u);
}

// Fills a menu without opening it and walks through its items: first the header, then the entries
// by id and text. Factory presets offer only Make Default, because the other three change the
// preset.
TEST_F(KivPresetViewTest, TheMenuHoldsTheQuotedNameAndTheItemsOfItsKind)
{
    struct Case
    {
        const char* name;
        bool factory;
        std::vector<std::pair<int, juce::String>> items;
    };
    const Case cases[] = {
        {"Bright", true, {{1, "Make Default"}}},
        {"Mine \"quoted\"", false, {{1, "Make Default"}, {2, "Edit"}, {3, "Update"}, {4, "Delete"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::KivPopupMenu menu;
        juce::KivPresetView::fillPresetMenu(menu, juce::String::fromUTF8(c.name), c.factory);
        juce::PopupMenu::MenuItemIterator items(menu);
        ASSERT_TRUE(items.next());
        auto* header = dynamic_cast<juce::KivPopupMenu::Header*>(items.getItem().customComponent.get());
        ASSERT_NE(header, nullptr);
        // The header puts curly quotes around the name, and the straight quotes inside the name
        // must come through unchanged.
        EXPECT_EQ(header->getName(), juce::String(juce::CharPointer_UTF8("\xE2\x80\x9C")) + juce::String::fromUTF8(c.name) +
                                         juce::String(juce::CharPointer_UTF8("\xE2\x80\x9D")));
        for (const auto& [id, text] : c.items)
        {
            ASSERT_TRUE(items.next());
            EXPECT_EQ(items.getItem().itemID, id);
            EXPECT_EQ(items.getItem().text, text);
        }
        // Catches an item beyond the expected ones, such as Edit on a factory preset.
        EXPECT_FALSE(items.next());
    }
}

} // namespace

namespace
{
// Uses the window's own processor and its controller instead of a ViewRig, because the step has to
// land in that processor's undo manager.
TEST(KivPresetViewTestProcessor, APressOnARowIsOneUndoStepOfTheProcessor)
{
    controlrig::Rig window(500, 420);
    if (!window.ready())
        GTEST_SKIP() << "no window: " << window.problem();
    auto& processor = *window.processor;
    auto controller = processor.getPresetController();
    ASSERT_NE(controller, nullptr);
    ASSERT_GE(controller->mPresets.size(), 2u);
    auto view = std::make_shared<juce::KivPresetView>(controller);
    view->setBounds(0, 0, 404, 376);
    window.editor->addChildComponent(view.get());
    // addChildComponent() leaves the view hidden, so this is the change to visible that makes it
    // load. The two calls after it run the pending update, without which there might be no rows to
    // search.
    view->setVisible(true);
    presetview::pump();
    view->handleUpdateNowIfNeeded();

    // The first preset whose stored values differ from the current ones somewhere.
    const auto values = [&]
    {
        std::vector<float> v;
        for (auto* p : processor.getParameters())
            v.push_back(p->getValue());
        return v;
    };
    const auto before = values();
    auto& undo = processor.getUndoManager();
    const bool couldUndo = undo.canUndo();
    juce::KivPresetElement* target = nullptr;
    for (auto& section : view->mPresetComponent->mHeaderElements)
        for (auto& row : section->mPresetElements)
            if (target == nullptr && row->mPresetIndex != controller->mCurrentSelection.get())
                for (std::size_t i = 0; i < row->mPreset.values.size() && target == nullptr; ++i)
                    if (row->mPreset.values[i].isValid() &&
                        std::abs(row->mPreset.values[i].get() - before[i]) > 1.0e-3f)
                        target = row.get();
    ASSERT_NE(target, nullptr);
    // A row in a closed section or outside the viewport could not be hit by the click, so its
    // section is opened and the row scrolled into view first.
    if (!controller->mSections[target->mPreset.section].isOpen)
        view->mPresetComponent->mHeaderElements[target->mPreset.section]->toggleSectionOpenness();
    view->scrollSelectionIntoView(target->mPresetIndex);

    window.click(*target, {150.0f, 5.0f});
    EXPECT_EQ(controller->mCurrentSelection.get(), target->mPresetIndex);
    EXPECT_NE(values(), before);
    ASSERT_TRUE(undo.canUndo());
    // A single undo has to bring every parameter back. Had the press left one step per parameter,
    // most would keep the preset's values.
    undo.undo();
    const auto after = values();
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(after[i], before[i], 1.0e-6f) << i;
    // When nothing could be undone before the press, nothing may be left now, so the press made
    // exactly one step.
    EXPECT_EQ(undo.canUndo(), couldUndo);
    window.editor->removeChildComponent(view.get());
}
} // namespace
