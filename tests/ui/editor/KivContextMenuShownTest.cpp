// The context menu shown on the display over an editor in a focused window: opened by a right click
// injected through the window's peer, placed at the pointer, keeping clicks from the editor while it
// shows, chosen from with the keys, dismissed, replaced by a second menu, and outliving its editor.
#include "EditorTestRig.h"

#include "core/processor/KivCPUUsage.h"
#include "core/processor/ProcessorTestRig.h"
#include "platform/system/Browser.h"
#include "platform/system/Clipboard.h"
#include "support/MessageLoopWait.h"
#include "support/XWindowState.h"
#include "ui/menus/KivContextMenu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

using namespace juce;

namespace
{
using quandrel::test::runMessagesUntil;

void runMessagesFor(std::chrono::milliseconds time)
{
    runMessagesUntil([] { return false; }, time);
}

/** The framework's menu windows on the desktop. */
std::vector<Component*> menuWindows()
{
    std::vector<Component*> found;
    auto& desktop = Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i); c != nullptr && c->getName() == "menu" && c->isShowing())
            found.push_back(c);
    return found;
}

/** An editor in a window on the display with the keyboard focus, as a window manager gives it: the
    framework's menus stay open only while the process has a focused window. */
struct Shown
{
    /** With an engine built the controls are enabled and take their own clicks. */
    static KivAudioProcessorEditor& prepareAndOpen(editortest::Rig& rig)
    {
        ProcessorTestRig::prepare(rig.processor, 2, 2, 48000.0, 512);
        return rig.open(true);
    }

    Shown() : editor(prepareAndOpen(rig))
    {
        editor.setTopLeftPosition(40, 30);
        focused = quandrel::test::takeKeyboardFocus(editor) && quandrel::test::parkPointerOnDisplay();
        KivContextMenu::shownHook() = [this](const PopupMenu&, const PopupInfo& info)
        {
            ++shown;
            shownInfo = info;
        };
    }
    ~Shown()
    {
        KivContextMenu::shownHook() = nullptr;
        PopupMenu::dismissAllActiveMenus();
        runMessagesFor(std::chrono::milliseconds(50));
    }

    /** A press and release of the right button at a point of the root container, through the peer. */
    void rightClick(Point<int> root)
    {
        auto* peer = editor.getPeer();
        const auto at = editor.getLocalPoint(&editor.rootContainer, root.toFloat());
        const auto time = Time::currentTimeMillis();
        const ModifierKeys right(ModifierKeys::rightButtonModifier);
        peer->handleMouseEvent(MouseInputSource::InputSourceType::mouse, at, right,
                               MouseInputSource::defaultPressure, MouseInputSource::defaultOrientation, time);
        peer->handleMouseEvent(MouseInputSource::InputSourceType::mouse, at, {},
                               MouseInputSource::defaultPressure, MouseInputSource::defaultOrientation,
                               time + 30);
    }
    bool menuOpen()
    {
        return runMessagesUntil([] { return !menuWindows().empty(); });
    }
    bool menuClosedAndHandled()
    {
        return runMessagesUntil([this] { return menuWindows().empty() && !editor.isPopupShowing(); });
    }
    /** A point of the root container that no control covers. */
    Point<int> background()
    {
        for (int y = 2; y < 428; y += 6)
            for (int x = 2; x < 400; x += 6)
            {
                bool covered = false;
                for (auto& control : editor.controls)
                    covered = covered || (control->isShowing() &&
                                          control->getLocalBounds().contains(control->getLocalPoint(
                                              &editor.rootContainer, Point<int>(x, y))));
                if (!covered)
                    return {x, y};
            }
        return {};
    }

    clipboard::MemoryBackend clip;
    browser::RecordingBackend browse;
    editortest::Rig rig;
    KivAudioProcessorEditor& editor;
    bool focused = false;
    int shown = 0;
    PopupInfo shownInfo;
};

#define SHOWN_EDITOR(name)                                                                                   \
    if (!quandrel::gltest::ensureDisplay())                                                                  \
        GTEST_SKIP() << "no display";                                                                        \
    Shown name;                                                                                              \
    if (!name.focused)                                                                                       \
    GTEST_SKIP() << "the window could not take the focus"
} // namespace

TEST(KivContextMenuShown, ARightClickOpensTheMenuAtThePointerAndADismissReachesTheHandler)
{
    SHOWN_EDITOR(s);
    auto& editor = s.editor;
    const auto point = s.background();
    s.rightClick(point);
    ASSERT_TRUE(s.menuOpen());
    EXPECT_EQ(s.shown, 1);
    ASSERT_EQ(editor.menuRequests.size(), 1u);
    EXPECT_EQ(editor.menuRequests[0].first.position, point);
    EXPECT_EQ(editor.menuRequests[0].first.component, &editor.rootContainer);

    // The menu's top-left corner sits at the pointer on the screen, through the window's transforms.
    const auto screen = editor.rootContainer.localPointToGlobal(point);
    const auto window = menuWindows().front()->getScreenBounds();
    EXPECT_NEAR(window.getX(), screen.x, 2);
    EXPECT_NEAR(window.getY(), screen.y, 2);

    // While it shows, the editor takes no click.
    EXPECT_TRUE(editor.isPopupShowing());
    EXPECT_FALSE(editor.hitTest(100, 100));

    editor.mainBanner->button(Preferences).setValue(1, false);
    editor.cpuUsage->mEnabled.store(true);
    PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE(s.menuClosedAndHandled());
    EXPECT_EQ(editor.mainBanner->button(Preferences).value, 0u);
    EXPECT_FALSE(editor.cpuUsage->mEnabled.load());
    EXPECT_EQ(editor.cpuUsage->mPublishedMean.load(), -1.0f);
    EXPECT_TRUE(editor.hitTest(100, 100));
}

TEST(KivContextMenuShown, ARightClickOnAControlReachesTheEditorThroughItsContainers)
{
    SHOWN_EDITOR(s);
    auto& control = *s.editor.controls[2];
    ASSERT_TRUE(control.isEnabled());
    const auto centre = s.editor.rootContainer.getLocalPoint(&control, control.getLocalBounds().getCentre());
    s.rightClick(centre);
    ASSERT_TRUE(s.menuOpen());
    ASSERT_TRUE(s.shownInfo.parameterIndex.isValid());
    EXPECT_EQ(s.shownInfo.parameterIndex.get(), 2u);
    EXPECT_EQ(s.editor.menuRequests.back().first.position, centre);
}

TEST(KivContextMenuShown, AChoiceMadeWithTheKeysReachesTheHandler)
{
    SHOWN_EDITOR(s);
    s.editor.triggerContextMenu({s.background(), &s.editor.rootContainer});
    ASSERT_TRUE(s.menuOpen());
    // The first item that can be chosen: "Copy as URL to Clipboard" (the title row is passed over).
    auto* window = menuWindows().front();
    ASSERT_NE(window->getPeer(), nullptr);
    window->getPeer()->handleKeyPress(KeyPress(KeyPress::downKey));
    window->getPeer()->handleKeyPress(KeyPress(KeyPress::returnKey));
    ASSERT_TRUE(s.menuClosedAndHandled());
    EXPECT_EQ(s.clip.writes, 1);
    EXPECT_TRUE(s.clip.text.contains("/3.9.4")) << s.clip.text;
}

TEST(KivContextMenuShown, TheMenuFromTheOptionsButtonOpensBelowIt)
{
    SHOWN_EDITOR(s);
    s.editor.triggerContextMenu({{408, 404}, nullptr});
    ASSERT_TRUE(s.menuOpen());
    const auto screen = s.editor.rootContainer.localPointToGlobal(Point<int>(408, 404));
    const auto window = menuWindows().front()->getScreenBounds();
    // Near the window's bottom the framework may open the menu upwards; its left edge stays.
    EXPECT_NEAR(window.getX(), screen.x, 2);
    EXPECT_TRUE(std::abs(window.getY() - screen.y) <= 2 || std::abs(window.getBottom() - screen.y) <= 2)
        << window.toString() << " for " << screen.toString();
}

TEST(KivContextMenuShown, ASecondMenuClosesTheFirstWhoseLateCloseLeavesTheSecondAlone)
{
    SHOWN_EDITOR(s);
    auto& editor = s.editor;
    editor.triggerContextMenu({s.background(), &editor.rootContainer});
    ASSERT_TRUE(s.menuOpen());
    Component::SafePointer<Component> first(menuWindows().front());
    // The banner's Diagnostics menu: building it starts load measuring, which its menu keeps on.
    editor.mainBanner->button(Diagnostics).setValue(1, false);
    editor.triggerSubMenu({{105, 406}, nullptr}, editor.buildDiagSubMenu());
    EXPECT_TRUE(editor.cpuUsage->mEnabled.load());
    // The first menu's window goes in the same step that reports its close to the editor.
    ASSERT_TRUE(runMessagesUntil([&] { return first == nullptr && menuWindows().size() == 1; }))
        << menuWindows().size() << " menu windows; the first " << (first == nullptr ? "gone" : "still there");
    EXPECT_TRUE(editor.isPopupShowing());
    EXPECT_TRUE(editor.cpuUsage->mEnabled.load());
    EXPECT_EQ(editor.mainBanner->button(Diagnostics).value, 1u);

    PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE(s.menuClosedAndHandled());
    EXPECT_FALSE(editor.cpuUsage->mEnabled.load());
    EXPECT_EQ(editor.mainBanner->button(Diagnostics).value, 0u);
}

TEST(KivContextMenuShown, AMenuThatOutlivesItsEditorDoesNothing)
{
    SHOWN_EDITOR(s);
    s.editor.triggerContextMenu({s.background(), &s.editor.rootContainer});
    ASSERT_TRUE(s.menuOpen());
    s.rig.close();
    PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE(runMessagesUntil([] { return menuWindows().empty(); }));
    runMessagesFor(std::chrono::milliseconds(100));
    EXPECT_EQ(s.clip.writes, 0);
}
