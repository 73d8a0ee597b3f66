// Popup menus with a title row, and the window while a menu shows: real menus on the test display,
// clicked through the display; the editor's popup flag raised by the parts that open menus.
#include "EditorTestRig.h"
#include "support/MessageLoopWait.h"
#include "support/XWindowState.h"
#include "ui/controls/KivControlPainter.h"
#include "ui/controls/KivTextButton.h"
#include "ui/graphics/KivLookAndFeel.h"
#include "ui/menus/KivPopupMenu.h"

#include <functional>
#include <optional>

using namespace juce;
using editortest::Rig;
using editortest::ScopedPrefs;

namespace
{
using quandrel::test::runMessagesUntil;

/** Runs the message loop for a while (menus show and react on timers). */
void pump(int ms)
{
    const auto end = Time::getMillisecondCounter() + std::uint32_t(ms);
    while (Time::getMillisecondCounter() < end)
        if (!dispatchNextMessageOnSystemQueue(true))
            Thread::sleep(2);
}

template <typename T> T* findIn(Component& c)
{
    if (auto* found = dynamic_cast<T*>(&c))
        return found;
    for (auto* child : c.getChildren())
        if (auto* found = findIn<T>(*child))
            return found;
    return nullptr;
}

/** The first desktop component holding a T, and that T. */
template <typename T> std::pair<Component*, T*> findOnDesktop()
{
    auto& desktop = Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* top = desktop.getComponent(i))
            if (auto* found = findIn<T>(*top))
                return {top, found};
    return {nullptr, nullptr};
}

/** Counts the releases of a mouse button that reach any component of the process. */
struct ReleaseCounter : MouseListener
{
    ReleaseCounter() { Desktop::getInstance().addGlobalMouseListener(this); }
    ~ReleaseCounter() override { Desktop::getInstance().removeGlobalMouseListener(this); }
    void mouseUp(const MouseEvent&) override { ++releases; }
    int releases = 0;
};

/** What became of a click made by clickOnDisplay(). */
enum class Click
{
    notMade, ///< target stopped showing, or its window never appeared on the display, before the click
    arrived, ///< the release reached the process (or target closed), and the messages have run since
    lost     ///< the release went elsewhere: another process's window over target on the shared display
};

/** A press and release of the display's first button at the centre of target, made through the
    XTEST extension (xdotool) once the server shows target's window, while the message loop runs (the
    menu reads the pointer as well as its events). Returns once the release reached the process or
    target stopped showing, and the framework's timers and messages have run since. Test processes
    beside this one show windows on the same display, with no window manager to keep them apart, so
    a click can land on one of theirs: the caller tries again then. */
Click clickOnDisplay(Component& target)
{
    Component::SafePointer<Component> shown(&target);
    const auto showing = [&] { return shown != nullptr && shown->isShowing(); };
    const bool onDisplay = runMessagesUntil(
        [&]
        {
            return !showing() ||
                   quandrel::test::isViewableOnDisplay(shown->getTopLevelComponent()->getWindowHandle());
        });
    if (!onDisplay || !showing())
        return Click::notMade;
    const auto p = target.localPointToGlobal(target.getLocalBounds().getCentre());
    const auto command =
        "xdotool mousemove " + String(p.x) + " " + String(p.y) + " sleep 0.3 mousedown 1 sleep 0.1 mouseup 1";
    ReleaseCounter counter;
    ChildProcess xdotool;
    EXPECT_TRUE(xdotool.start(command));
    while (xdotool.isRunning())
        pump(20);
    const bool arrived = runMessagesUntil([&] { return counter.releases > 0 || !showing(); });
    const bool settled = quandrel::test::settleMessages();
    return arrived && settled ? Click::arrived : Click::lost;
}

/** Moves the display's pointer to a screen point through the XTEST extension (xdotool), while the
    message loop runs. */
void movePointerTo(Point<int> p)
{
    ChildProcess xdotool;
    ASSERT_TRUE(xdotool.start("xdotool mousemove " + String(p.x) + " " + String(p.y)));
    while (xdotool.isRunning())
        pump(20);
    pump(200);
}

struct MenuRun
{
    /** Shows menu under laf from a focused window of the process (a menu of a process in the
        background closes at once); result is set once the menu closes. */
    void show(KivPopupMenu& menu, LookAndFeel& laf)
    {
        owner.setWantsKeyboardFocus(true);
        owner.setBounds(20, 20, 200, 200);
        owner.addToDesktop(ComponentPeer::windowHasTitleBar);
        owner.setVisible(true);
        owner.toFront(true);
        // The pointer rests over the window, clear of where the menu opens, as after the user's
        // click that opened it: with no window manager the focus follows the pointer, and a pointer
        // an earlier test left outside the process's windows makes the menu close on its first
        // click as if another program had been clicked.
        movePointerTo(owner.getScreenBounds().getBottomLeft() + Point<int>(20, -20));
        owner.grabKeyboardFocus();
        // Test processes beside this one show windows on the same display and can take the focus:
        // the display is asked for it until the framework has seen it.
        quandrel::test::takeKeyboardFocus(owner);
        menu.setLookAndFeel(&laf);
        result.reset();
        // The menu's window is made and laid out here; it reacts on later turns of the loop.
        menu.showMenuAsync(PopupMenu::Options().withTargetScreenArea({100, 100, 10, 10}),
                           [this](int r) { result = r; });
    }
    Component owner;
    ~MenuRun()
    {
        PopupMenu::dismissAllActiveMenus();
        pump(100);
    }
    std::optional<int> result;
};

/** Whether any pixel of the image is not fully transparent. */
bool anyPainted(const Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                return true;
    return false;
}

Image paintOf(Component& c)
{
    Image image(Image::ARGB, std::max(c.getWidth(), 1), std::max(c.getHeight(), 1), true);
    Graphics g(image);
    c.paint(g);
    return image;
}

} // namespace

TEST(KivEditorPopupTest, ClickingTheTitleRowKeepsTheMenuOpenAndChoosesNothing)
{
    if (!quandrel::gltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    ScopedJuceInitialiser_GUI framework;
    SharedResourcePointer<KivLookAndFeelWrapper> laf;
    KivPopupMenu menu;
    menu.addHeader("Drive");
    menu.addItem(7, "Lock When Switching Presets");
    // The display has no window manager: the process may lose the focus for a moment, which closes
    // a menu with no choice. A fault of the title row fails every attempt; focus blips do not.
    std::string failure = "not run";
    for (int attempt = 0; attempt < 6 && !failure.empty(); ++attempt)
    {
        MenuRun run;
        run.show(menu, laf->lookAndFeel);
        auto* header = findOnDesktop<KivPopupMenu::Header>().second;
        ASSERT_NE(header, nullptr) << "the menu shows its title row";
        EXPECT_EQ(header->getName(), "Drive");
        Component* item = nullptr;
        for (auto* row : header->getParentComponent()->getParentComponent()->getChildren())
            if (row != header->getParentComponent() && row->getHeight() > 0 &&
                row->getY() > header->getParentComponent()->getY())
                item = row;
        ASSERT_NE(item, nullptr);
        pump(300);

        Component::SafePointer<Component> shown(header);
        const auto onTitle = clickOnDisplay(*header);
        if (onTitle == Click::lost)
        {
            failure = "the click on the title row did not reach the process";
            continue;
        }
        if (run.result.has_value() || shown == nullptr || !shown->isShowing())
        {
            failure = "the title row's click closed the menu";
            continue;
        }
        if (onTitle == Click::notMade)
        {
            failure = "the menu's window did not appear on the display";
            continue;
        }
        // The same click on the ordinary row chooses it and closes the menu: clicks do arrive.
        if (clickOnDisplay(*item) == Click::lost)
        {
            failure = "the click on the ordinary row did not reach the process";
            continue;
        }
        quandrel::test::runMessagesUntil([&] { return run.result.has_value(); });
        failure = run.result == 7 ? "" : "the ordinary row gave no result";
    }
    EXPECT_EQ(failure, "");
}

TEST(KivEditorPopupTest, UnderAnotherLookAndFeelTheTitleRowDrawsNothingAndKeepsTheProposedSize)
{
    if (!quandrel::gltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    ScopedJuceInitialiser_GUI framework;
    SharedResourcePointer<KivLookAndFeelWrapper> kiv;
    struct Case
    {
        LookAndFeel* laf;
        bool ours;
    };
    LookAndFeel_V4 plain;
    for (const auto c : {Case{&plain, false}, Case{&kiv->lookAndFeel, true}})
    {
        KivPopupMenu menu;
        menu.addHeader("Presets");
        menu.addItem(1, "Save");
        MenuRun run;
        run.show(menu, *c.laf);
        auto [window, header] = findOnDesktop<KivPopupMenu::Header>();
        ASSERT_NE(header, nullptr);
        int width = 0, height = 0;
        kiv->lookAndFeel.getIdealPopupMenuItemSize("Presets", false, 0, width, height, true);
        // The menu proposes 16 units; only our look-and-feel sizes the row itself.
        EXPECT_EQ(header->getHeight(), c.ours ? height : 16) << (c.ours ? "ours" : "plain");
        EXPECT_EQ(anyPainted(paintOf(*header)), c.ours) << (c.ours ? "ours" : "plain");
    }
}

TEST(KivEditorPopupTest, AnEmptyTitleIsStillARow)
{
    if (!quandrel::gltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    ScopedJuceInitialiser_GUI framework;
    SharedResourcePointer<KivLookAndFeelWrapper> laf;
    KivPopupMenu menu;
    menu.addHeader({});
    ASSERT_EQ(menu.getNumItems(), 1);
    PopupMenu::MenuItemIterator items(menu);
    ASSERT_TRUE(items.next());
    EXPECT_EQ(items.getItem().itemID, -1);
    EXPECT_NE(dynamic_cast<KivPopupMenu::Header*>(items.getItem().customComponent.get()), nullptr);

    MenuRun run;
    run.show(menu, laf->lookAndFeel);
    auto [window, header] = findOnDesktop<KivPopupMenu::Header>();
    ASSERT_NE(header, nullptr);
    EXPECT_GT(header->getHeight(), 0);
}

TEST(KivEditorPopupTest, NoClickReachesTheWindowWhileAMenuShows)
{
    Rig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    auto& editor = rig.open(true);
    auto& drive = *editor.controls[1];
    const auto centre = editor.getLocalPoint(&drive, drive.getLocalBounds().getCentre());
    auto* hit = editor.getComponentAt(centre);
    ASSERT_NE(hit, nullptr);

    struct Source
    {
        const char* name;
        std::function<void(bool)> raise;
    };
    const Source sources[] = {
        {"a choice control", [&](bool on) { editor.controls[3]->mPopupShowingSignal(on); }},
        {"the preset browser", [&](bool on) { editor.presetView->popupShowingSignal(on); }}};
    for (const auto& source : sources)
    {
        source.raise(true);
        EXPECT_TRUE(editor.isPopupShowing()) << source.name;
        EXPECT_FALSE(editor.hitTest(centre.x, centre.y)) << source.name;
        EXPECT_EQ(editor.getComponentAt(centre), nullptr) << source.name;
        source.raise(false);
        EXPECT_FALSE(editor.isPopupShowing()) << source.name;
        EXPECT_EQ(editor.getComponentAt(centre), hit) << source.name;
    }
}

TEST(KivEditorPopupTest, TheTooltipWindowExistsOnlyWhileThePointerIsOverTheEditor)
{
    Rig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    auto& editor = rig.open(true);
    editor.toFront(true);
    for (int i = 0; i < 100 && !Process::isForegroundProcess(); ++i)
        pump(20);
    // A corner of the screen that the editor does not cover.
    const auto screen = Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    const auto away = screen.getBottomRight() - Point<int>(2, 2);
    ASSERT_FALSE(editor.getScreenBounds().contains(away));

    movePointerTo(away);
    EXPECT_TRUE(runMessagesUntil([&] { return editor.tooltipWindow == nullptr; }))
        << "nothing asks where the pointer is while it is elsewhere";

    // A toolbar button that shows a tip (the controls show theirs only once the engine runs).
    KivTextButton* button = nullptr;
    std::function<void(Component&)> find = [&](Component& c)
    {
        auto* b = dynamic_cast<KivTextButton*>(&c);
        if (button == nullptr && b != nullptr && b->showTooltips && b->tooltipText.isNotEmpty() &&
            b->isShowing())
            button = b;
        for (auto* child : c.getChildren())
            find(*child);
    };
    find(editor);
    ASSERT_NE(button, nullptr);
    const auto over = button->localPointToGlobal(button->getLocalBounds().getCentre());
    // Under load the framework's timers and the display's events run late: each step waits for its
    // result.
    movePointerTo(over);
    ASSERT_TRUE(runMessagesUntil([&] { return editor.tooltipWindow != nullptr; }))
        << "the next tick over the editor makes the window";
    ASSERT_EQ(button->getTooltip(), button->tooltipText);
    const auto tipShows = [&]
    { return editor.tooltipWindow != nullptr && editor.tooltipWindow->isVisible(); };
    EXPECT_TRUE(runMessagesUntil(tipShows)) << "the tip shows after its delay";

    movePointerTo(away);
    EXPECT_TRUE(runMessagesUntil([&] { return editor.tooltipWindow == nullptr; }))
        << "the tip hides and the window goes";

    movePointerTo(over);
    EXPECT_TRUE(runMessagesUntil(tipShows)) << "back over the button, the tip shows again";
}

TEST(KivEditorFocusTest, ClosingThePaneTakesTheFocusFromItsControls)
{
    ScopedPrefs restore;
    Rig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    rig.processor.setPlayConfigDetails(2, 2, 44100.0, 256);
    rig.processor.prepareToPlay(44100.0, 256);
    auto& editor = rig.open(true);
    editor.setAdvancedPaneOpen(true, false);
    auto& tilt = *editor.controls[24];
    tilt.grabKeyboardFocus();
    ASSERT_TRUE(tilt.hasKeyboardFocus(false));
    editor.setAdvancedPaneOpen(false, false);
    auto* focused = Component::getCurrentlyFocusedComponent();
    EXPECT_FALSE(focused != nullptr && editor.advancedPane.isParentOf(focused));
    EXPECT_TRUE(editor.hasKeyboardFocus(false)) << "the editor wants the focus and takes it";
}

TEST(KivEditorFocusTest, UnderDoubleClickEntryASingleClickMovesNoFocus)
{
    for (const bool doubleClick : {false, true})
    {
        ScopedPrefs restore;
        {
            KivUserPrefs prefs;
            prefs.mDoubleClickKeyEntry.set(doubleClick ? KivUserPrefs::DoubleClickKeyEntry::DoubleClick
                                                       : KivUserPrefs::DoubleClickKeyEntry(0));
        }
        Rig rig;
        if (!rig.display)
            GTEST_SKIP() << "no display";
        rig.processor.setPlayConfigDetails(2, 2, 44100.0, 256);
        rig.processor.prepareToPlay(44100.0, 256);
        auto& editor = rig.open(true);
        auto& tubeMode = *editor.controls[3];
        EXPECT_EQ(tubeMode.mFocusMode.load(), doubleClick ? 1 : 0);
        Component::unfocusAllComponents();
        // The arrow zone steps the value: a press that is not a focus click.
        auto* peer = editor.getPeer();
        ASSERT_NE(peer, nullptr);
        const auto pos = editor.getLocalPoint(&tubeMode, Point<int>(5, 15)).toFloat();
        const auto t = Time::currentTimeMillis();
        peer->handleMouseEvent(MouseInputSource::InputSourceType::mouse, pos,
                               ModifierKeys(ModifierKeys::leftButtonModifier),
                               MouseInputSource::defaultPressure, MouseInputSource::defaultOrientation, t);
        peer->handleMouseEvent(MouseInputSource::InputSourceType::mouse, pos, {},
                               MouseInputSource::defaultPressure, MouseInputSource::defaultOrientation,
                               t + 50);
        EXPECT_EQ(tubeMode.hasKeyboardFocus(false), !doubleClick)
            << (doubleClick ? "double click" : "single click");
        KivUserPrefs prefs;
        prefs.mDoubleClickKeyEntry.set(KivUserPrefs::DoubleClickKeyEntry(0));
    }
}
