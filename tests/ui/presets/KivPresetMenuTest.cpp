// The preset menu as a user meets it: opened by a right-click on a row or by the menu button, chosen in
// its own window with the arrow keys and Return, or dismissed; and the panel with an empty list.
#include "PresetViewRig.h"
#include "support/MessageLoopWait.h"
#include "support/XWindowState.h"

#include "ui/presets/KivPresetFileIO.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
using namespace presetview;
using juce::KeyPress;
using Key = juce::KivModalViewer::ModalSettings::Key;

/** The newest window on the desktop that is not the test's own: the shown menu. */
juce::Component* menuWindow(juce::Component& own)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent(i); c != &own && c->isShowing())
            return c;
    return nullptr;
}

struct KivPresetViewTestMenu : ::testing::Test
{
    void SetUp() override
    {
        window = std::make_unique<controlrig::Rig>(500, 420);
        if (!window->ready())
            GTEST_SKIP() << "no window: " << window->problem();
        // The window takes the keyboard focus as a window manager would give it: the framework's menus
        // stay open only while the process has a focused window.
        ASSERT_TRUE(quandrel::test::takeKeyboardFocus(*window->editor)) << "the window took the focus";
        ASSERT_TRUE(quandrel::test::parkPointerOnDisplay());
        rig = std::make_unique<ViewRig>(*window, KivPresetFileIO::toText(userDocument()),
                                        PresetTestData::factoryText());
        rig->record();
        for (auto& section : rig->list().mHeaderElements)
            if (!rig->presets.controller->mSections[section->mSectionIndex].isOpen)
                section->toggleSectionOpenness();
        rig->flush();
    }
    void TearDown() override
    {
        rig.reset();
        window.reset();
    }
    void rightClick(juce::Component& row, juce::Point<float> at = {120.0f, 6.0f})
    {
        window->click(row, at, {}, juce::ModifierKeys::rightButtonModifier);
        rig->flush();
    }
    /** Down count times in the shown menu, then Return. */
    void choose(int downs)
    {
        auto* menu = menuWindow(*window->editor);
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(menu->getPeer(), nullptr);
        for (int i = 0; i < downs; ++i)
            menu->getPeer()->handleKeyPress(KeyPress(KeyPress::downKey));
        menu->getPeer()->handleKeyPress(KeyPress(KeyPress::returnKey));
        rig->flush();
    }

    std::unique_ptr<controlrig::Rig> window;
    std::unique_ptr<ViewRig> rig;
};

TEST_F(KivPresetViewTestMenu, ChoosingAnItemSendsItsRequestForTheRowsPreset)
{
    struct Case
    {
        const char* what;
        int downs;
        int type;
    };
    const Case cases[] = {{"Edit", 2, 2}, {"Update", 3, 1}, {"Delete", 4, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        rig->log.requests.clear();
        rig->log.popups.clear();
        const auto selected = rig->selection();
        rightClick(rig->row(0, 2));
        choose(c.downs);
        ASSERT_EQ(rig->log.requests.size(), 1u);
        EXPECT_EQ(rig->log.requests[0].getStringForKey(Key::Type).get(), std::to_string(c.type));
        EXPECT_EQ(rig->log.requests[0].getStringForKey(Key::UUID).get(), "u-c");
        EXPECT_EQ(rig->log.popups, (std::vector<bool>{true, false}));
        EXPECT_EQ(rig->selection(), selected) << "the right-click selected nothing";
    }
}

TEST_F(KivPresetViewTestMenu, MakeDefaultOnTheFavouriteWritesNothing)
{
    const auto before = rig->file();
    rightClick(rig->row(0, 1)); // B is the favourite
    choose(1);
    EXPECT_EQ(rig->file(), before);
    EXPECT_TRUE(rig->log.requests.empty());

    rightClick(rig->row(0, 0));
    choose(1);
    EXPECT_EQ(json::parse(rig->file())["QDB1"]["favorite"], "u-a");
}

TEST_F(KivPresetViewTestMenu, TheMenuButtonActsOnTheCurrentPreset)
{
    auto& controller = *rig->presets.controller;
    ASSERT_TRUE(controller.SelectPresetAt(5, KivPresetControllerBase::Broadcast, true)); // a factory preset
    window->click(*rig->view->mToolbarButtons[1].button, {10.0f, 10.0f});
    rig->flush();
    choose(1);
    EXPECT_EQ(controller.mPresets[controller.mFavoriteIndex].uuid, controller.GetCurrentPresetUUID());
    // A factory preset's menu ends after "Make Default": a second Down wraps back to it.
    window->click(*rig->view->mToolbarButtons[1].button, {10.0f, 10.0f});
    rig->flush();
    choose(2);
    EXPECT_TRUE(rig->log.requests.empty());
}

TEST_F(KivPresetViewTestMenu, ARowsMenuOpensAtThePointerTheButtonsAgainstTheButton)
{
    auto& row = rig->row(0, 2);
    rightClick(row);
    auto* menu = menuWindow(*window->editor);
    ASSERT_NE(menu, nullptr);
    const auto pointer = row.localPointToGlobal(juce::Point<int>(120, 6));
    EXPECT_NEAR(menu->getScreenX(), pointer.x, 8);
    EXPECT_NEAR(menu->getScreenY(), pointer.y, 8);
    juce::PopupMenu::dismissAllActiveMenus();
    rig->flush();

    auto& button = *rig->view->mToolbarButtons[1].button;
    window->click(rig->row(0, 0), {300.0f, 6.0f}); // the pointer is elsewhere when the button is used
    rig->view->handleGearClick();
    rig->flush();
    menu = menuWindow(*window->editor);
    ASSERT_NE(menu, nullptr);
    const auto area = button.getScreenBounds();
    EXPECT_NEAR(menu->getScreenX(), area.getX(), 8);
    EXPECT_NEAR(menu->getScreenY(), area.getBottom(), 8);
}

TEST_F(KivPresetViewTestMenu, OnlyTheNewestMenuLowersThePopupFlag)
{
    rightClick(rig->row(0, 0));
    if (rig->log.popups != std::vector<bool>{true})
        GTEST_SKIP() << "the menu closed at once: no window of this process has the keyboard focus";
    // Left of the first menu, which opened at the pointer: dismisses it, and the framework reports
    // its close late.
    rightClick(rig->row(0, 1), {40.0f, 6.0f});
    if (rig->log.popups == std::vector<bool>{true, false})
        GTEST_SKIP() << "the second menu did not open: no window of this process kept the keyboard focus";
    // A late close of the first menu that lowered the flag would leave the second menu showing; a
    // second menu that is gone as well closed at once for want of a focused window.
    if (rig->log.popups == std::vector<bool>{true, true, false} && menuWindow(*window->editor) == nullptr)
        GTEST_SKIP() << "the second menu closed at once: no window of this process kept the keyboard focus";
    EXPECT_EQ(rig->log.popups, (std::vector<bool>{true, true}));
    juce::PopupMenu::dismissAllActiveMenus();
    rig->flush();
    EXPECT_EQ(rig->log.popups, (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(rig->log.requests.empty());
}

TEST(KivPresetViewEmpty, AnEmptyListAnswersNothingAndThrowsNothing)
{
    controlrig::Rig window(500, 420);
    if (!window.ready())
        GTEST_SKIP() << "no window: " << window.problem();
    ViewRig rig(window, "", "");
    rig.record();
    ASSERT_TRUE(rig.presets.controller->mPresets.empty());
    EXPECT_TRUE(rig.list().mHeaderElements.empty());
    EXPECT_EQ(rig.list().getHeight(), 0);
    rig.list().grabKeyboardFocus();
    for (const auto& key : {KeyPress(KeyPress::downKey), KeyPress(KeyPress::upKey),
                            KeyPress(KeyPress::leftKey), KeyPress('e', {}, 'e'), KeyPress('u', {}, 'u'),
                            KeyPress(KeyPress::deleteKey), KeyPress(KeyPress::backspaceKey)})
        EXPECT_FALSE(window.key(key)) << key.getTextDescription();
    EXPECT_TRUE(window.key(KeyPress('f', {}, 'f')));
    EXPECT_FALSE(rig.presets.userFile().exists());
    EXPECT_NO_THROW(rig.view->handleGearClick());
    EXPECT_NO_THROW(rig.view->handlePresetRightClick(std::string("gone")));
    EXPECT_NO_THROW(rig.presets.controller->OnDirtyChanged(true));
    rig.flush();
    EXPECT_TRUE(rig.log.popups.empty()) << "no menu opened";
    EXPECT_TRUE(rig.log.requests.empty());
}

} // namespace
