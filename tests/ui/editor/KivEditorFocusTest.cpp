// Keyboard focus in the editor: Tab and Shift-Tab in the product's tab order, what they skip, the
// covered and disabled cases, the sketch host's focus index, and the pressed control keeping the keys
// in a host's window that keeps the window focus.
#include "EditorTestRig.h"

#include "core/tables/KiInterfaceTables.h"
#include "support/XWindowState.h"
#include "ui/controls/KivIndexedControl.h"
#include "ui/controls/KivSketchControl.h"
#include "ui/controls/KivTextButton.h"
#include "ui/editor/KivKeyboardFocusTraverser.h"
#include "ui/menus/KivToolbar.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

using namespace juce;
using editortest::Rig;
using editortest::ScopedPrefs;

namespace
{
constexpr unsigned power = 0, drv = 1, flp = 23, ap = 43, hq = 44;

/** An editor on the desktop over a processor with its engine, the advanced pane open on page 0. */
struct FocusRig : Rig
{
    explicit FocusRig(bool engine = true)
    {
        if (engine)
        {
            processor.setPlayConfigDetails(2, 2, 44100.0, 256);
            processor.prepareToPlay(44100.0, 256);
        }
        open(true);
        editor->setAdvancedPaneOpen(true, false);
    }
    KivControl* control(unsigned pid) { return editor->controls.at(pid).get(); }
    std::unique_ptr<ComponentTraverser> traverser() { return editor->createKeyboardFocusTraverser(); }
};

/** The parameter of a traverser's answer, or -1 for none or something else. */
int pidOf(Component* c)
{
    auto* control = dynamic_cast<KivControl*>(c);
    return control != nullptr ? int(control->mParameterIndex) : -1;
}

/** The parameters visited from drv by repeated steps, until drv comes back (at most 60 steps). */
std::vector<int> turn(FocusRig& rig, bool forwards)
{
    auto traverser = rig.traverser();
    std::vector<int> visited;
    Component* at = rig.control(drv);
    for (int i = 0; i < 60; ++i)
    {
        at = forwards ? traverser->getNextComponent(at) : traverser->getPreviousComponent(at);
        visited.push_back(pidOf(at));
        if (at == nullptr || at == rig.control(drv))
            break;
    }
    return visited;
}
} // namespace

TEST(KivEditorFocusTest, AFullTurnOfTabFollowsTheTabOrderAndSkipsTheHiddenPages)
{
    ScopedPrefs prefs;
    FocusRig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    ASSERT_EQ(rig.editor->currentAdvPage, 0u);
    // Page 0 of the advanced strip holds the filter section (23 to 33); the controls of pages 1 and 2
    // (34 to 42, 46 to 53, 55 and 56) are not showing. The filter display's scale control (31) never
    // takes the keyboard focus.
    const std::vector<int> expected{2,  7,  3,  6,  8,  4,  5,  9,  10, 54, 45, 11, 12, 13, 14, 15, 16, 17, 18,
                                    19, 20, 21, 22, 0,  23, 24, 27, 25, 26, 28, 29, 30, 32, 33, 43, 44, 1};
    EXPECT_EQ(turn(rig, true), expected);

    std::vector<int> backwards(expected.rbegin() + 1, expected.rend());
    backwards.push_back(int(drv));
    EXPECT_EQ(turn(rig, false), backwards);
}

TEST(KivEditorFocusTest, TabAndShiftTabAtTheEdgesOfTheOrder)
{
    ScopedPrefs prefs;
    FocusRig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    auto& editor = *rig.editor;
    auto open = rig.traverser();
    EXPECT_EQ(pidOf(open->getNextComponent(rig.control(power))), int(flp));
    EXPECT_EQ(pidOf(open->getPreviousComponent(rig.control(drv))), int(hq));

    // From anything that is not a control, both directions start at Drive.
    for (Component* other : {static_cast<Component*>(&editor.mainPane), static_cast<Component*>(&editor),
                              static_cast<Component*>(nullptr)})
    {
        EXPECT_EQ(pidOf(open->getNextComponent(other)), int(drv));
        EXPECT_EQ(pidOf(open->getPreviousComponent(other)), int(drv));
    }

    // With the pane closed its own controls (Adv Page, HQ Mode) and the pages are skipped.
    editor.setAdvancedPaneOpen(false, false);
    auto closed = rig.traverser();
    EXPECT_EQ(pidOf(closed->getPreviousComponent(rig.control(drv))), int(power));
    EXPECT_EQ(pidOf(closed->getNextComponent(rig.control(power))), int(drv));

    // A traverser made before the pane opens keeps skipping the pane's own controls; the page now
    // showing is walked.
    editor.setAdvancedPaneOpen(true, false);
    EXPECT_TRUE(rig.control(ap)->isShowing());
    EXPECT_EQ(pidOf(closed->getPreviousComponent(rig.control(drv))), 33);
    EXPECT_EQ(pidOf(rig.traverser()->getPreviousComponent(rig.control(drv))), int(hq));
}

TEST(KivEditorFocusTest, TheTabKeyMovesTheFocusInTheTabOrder)
{
    ScopedPrefs prefs;
    FocusRig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    rig.control(drv)->grabKeyboardFocus();
    ASSERT_TRUE(rig.control(drv)->hasKeyboardFocus(false));
    rig.control(drv)->moveKeyboardFocusToSibling(true);
    EXPECT_EQ(pidOf(Component::getCurrentlyFocusedComponent()), 2);
    Component::getCurrentlyFocusedComponent()->moveKeyboardFocusToSibling(false);
    EXPECT_EQ(pidOf(Component::getCurrentlyFocusedComponent()), int(drv));
    Component::getCurrentlyFocusedComponent()->moveKeyboardFocusToSibling(false);
    EXPECT_EQ(pidOf(Component::getCurrentlyFocusedComponent()), int(hq));
}

TEST(KivEditorFocusTest, NothingTakesTheFocusWhenEveryControlIsCoveredOrDisabled)
{
    ScopedPrefs prefs;
    {
        FocusRig rig;
        if (!rig.display)
            GTEST_SKIP() << "no display";
        for (auto& control : rig.editor->controls)
            control->setCoveredByModal(true);
        auto traverser = rig.traverser();
        EXPECT_EQ(traverser->getNextComponent(rig.control(drv)), nullptr);
        EXPECT_EQ(traverser->getPreviousComponent(rig.control(drv)), nullptr);
        EXPECT_EQ(traverser->getNextComponent(nullptr), nullptr);

        // One control uncovered is found from anywhere, in both directions.
        rig.control(flp)->setCoveredByModal(false);
        EXPECT_EQ(pidOf(traverser->getNextComponent(rig.control(drv))), int(flp));
        EXPECT_EQ(pidOf(traverser->getPreviousComponent(rig.control(drv))), int(flp));
    }
    // An editor opened before the engine exists: no parameter is in use, every control disabled.
    FocusRig early(false);
    ASSERT_FALSE(early.control(drv)->isEnabled());
    auto traverser = early.traverser();
    EXPECT_EQ(traverser->getNextComponent(early.control(drv)), nullptr);
    EXPECT_EQ(traverser->getPreviousComponent(nullptr), nullptr);
}

TEST(KivEditorFocusTest, TheDefaultComponentIsTheEditorWhenItTakesTheFocus)
{
    ScopedPrefs prefs;
    FocusRig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    auto& editor = *rig.editor;
    editor.setWantsKeyboardFocus(true);
    EXPECT_EQ(rig.traverser()->getDefaultComponent(nullptr), &editor);
    editor.setEnabled(false);
    EXPECT_EQ(rig.traverser()->getDefaultComponent(nullptr), nullptr);
    editor.setEnabled(true);
    editor.setWantsKeyboardFocus(false);
    EXPECT_EQ(rig.traverser()->getDefaultComponent(nullptr), nullptr);
}

TEST(KivEditorFocusTest, FocusOnAControlTellsTheSketchesItsParameter)
{
    ScopedPrefs prefs;
    FocusRig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    auto& editor = *rig.editor;
    auto& host = editor.sketchHost;
    const std::pair<Component*, int> cases[] = {
        {rig.control(flp), int(flp)}, {&editor.mainPane, -1}, {rig.control(drv), int(drv)}, {nullptr, -1}};
    for (const auto& [focused, index] : cases)
    {
        host.focusIndexChanged.store(false);
        editor.globalFocusChanged(focused);
        EXPECT_EQ(host.focusIndex.load(), index);
        EXPECT_TRUE(host.focusIndexChanged.load());
    }
}

namespace
{
/** Runs work on the render thread at the start of a frame (through the render-side ring) and waits. */
bool onRenderThread(Rig& rig, std::function<void(KivAudioProcessorEditor&)> work)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto shared = std::make_shared<std::function<void(KivAudioProcessorEditor&)>>(std::move(work));
    rig.processor.mEditorGLFifo.post(
        [done, shared](KivAudioProcessorEditor* editor)
        {
            (*shared)(*editor);
            done->store(true);
        });
    return rig.tickUntil([&] { return done->load(); });
}

/** What the last frame rasterised for the ring's owner: the box of its ring pixels in editor
    units, and the owner's size in units. */
struct RingPixels
{
    Rectangle<float> box; ///< empty when the ring drew nothing
    Point<float> ownerSize;
    KivFocusRing::Data drawn; ///< the description the painter was handed
};

RingPixels readRing(Rig& rig)
{
    RingPixels out;
    onRenderThread(rig,
                   [&out](KivAudioProcessorEditor& editor)
                   {
                       auto& scaffold = *editor.focusRingParent->scaffold;
                       out.drawn = editor.focusRingParent->current;
                       if (scaffold.surface == nullptr)
                           return;
                       const float scale = scaffold.allocatedScale;
                       const auto& s = *scaffold.surface;
                       out.ownerSize = {float(s.width()) / scale, float(s.height()) / scale};
                       int left = s.width(), top = s.height(), right = -1, bottom = -1;
                       for (int y = 0; y < s.height(); ++y)
                           for (int x = 0; x < s.width(); ++x)
                               if ((s.pixelAt(x, y) >> 24) > 8)
                               {
                                   left = std::min(left, x);
                                   top = std::min(top, y);
                                   right = std::max(right, x + 1);
                                   bottom = std::max(bottom, y + 1);
                               }
                       if (right > left)
                           out.box = Rectangle<float>::leftTopRightBottom(float(left), float(top), float(right),
                                                                          float(bottom))
                                         / scale;
                   });
    return out;
}

/** Where a description puts its ring in its owner: the outline's box moved by the transform and
    the margin, grown by half the line. */
Rectangle<float> expectedRing(const KivFocusRing::Data& data)
{
    const auto b = KivFocusRingParent::ringPath(data).getBounds();
    return Rectangle<float>::leftTopRightBottom(b.left, b.top, b.right, b.bottom)
        .transformedBy(data.transform)
        .translated(KivFocusRingParent::margin, KivFocusRingParent::margin)
        .expanded(data.strokeWidth / 2.0f);
}
} // namespace

TEST(KivEditorFocusTest, TheWindowDrawsTheRingAroundTheFocusedControlAndMovesItWithTab)
{
    ScopedPrefs prefs;
    FocusRig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    auto& editor = *rig.editor;
    if (!rig.tickUntil([&] { return editor.glStatus.load() != KivAudioProcessorEditor::glNotStarted; }))
        GTEST_SKIP() << "the OpenGL context did not start";
    ASSERT_EQ(editor.glStatus.load(), KivAudioProcessorEditor::glRunning);
    ASSERT_TRUE(rig.takeWindowFocus());

    for (const float percent : {100.0f, 200.0f})
    {
        editor.setUIScale(percent);
        Component* focused = rig.control(drv);
        focused->grabKeyboardFocus();
        for (const int step : {0, 1})
        {
            if (step == 1)
            {
                focused->moveKeyboardFocusToSibling(true);
                focused = Component::getCurrentlyFocusedComponent();
                ASSERT_EQ(pidOf(focused), 2) << percent;
            }
            const auto ring = dynamic_cast<KivControl*>(focused)->mFocusRing;
            const auto area = editor.rootContainer.getLocalArea(focused, focused->getLocalBounds());
            // The owner follows on the next tick; the frame after that draws the ring.
            ASSERT_TRUE(rig.tickUntil(
                [&]
                {
                    if (editor.focusRingParent->getBounds() != KivAudioProcessorEditor::ringBoundsAround(area))
                        return false;
                    const auto pixels = readRing(rig);
                    return !pixels.box.isEmpty() && pixels.drawn == *ring
                           && std::abs(pixels.ownerSize.x - float(area.getWidth() + 16)) <= 1.0f;
                }))
                << percent << " step " << step << " owner " << editor.focusRingParent->getBounds().toString()
                << " area " << area.toString() << " box " << readRing(rig).box.toString() << " same "
                << (readRing(rig).drawn == *ring) << " size " << readRing(rig).ownerSize.toString() << " visible "
                << ring->visible << " focused " << pidOf(Component::getCurrentlyFocusedComponent());
            const auto pixels = readRing(rig);
            const auto wanted = expectedRing(*ring);
            const Rectangle<float> owner(0.0f, 0.0f, float(area.getWidth() + 16), float(area.getHeight() + 16));
            EXPECT_TRUE(owner.contains(wanted)) << "the ring fits the owner: " << wanted.toString();
            const float tolerance = 1.5f;
            EXPECT_NEAR(pixels.box.getX(), wanted.getX(), tolerance) << percent << " step " << step;
            EXPECT_NEAR(pixels.box.getY(), wanted.getY(), tolerance) << percent << " step " << step;
            EXPECT_NEAR(pixels.box.getRight(), wanted.getRight(), tolerance) << percent << " step " << step;
            EXPECT_NEAR(pixels.box.getBottom(), wanted.getBottom(), tolerance) << percent << " step " << step;
        }
    }
    editor.setUIScale(100.0f);
}

// Keys entered on a double click: a single click gives no control the keyboard focus, in the window
// the plug-in wrappers show the editor in too, which comes to the front on a click and gives the
// window's focus on through the framework's traverser. A click on a control of each kind (a slider,
// the three kinds of choice, the advanced strip's page buttons, a sketch), on a toolbar button, and
// the window's focus alone leave nothing focused and no focus ring.
TEST(KivEditorFocusTest, UnderDoubleClickEntryNothingInAHostsWindowTakesTheFocusFromAClick)
{
    ScopedPrefs restore;
    {
        KivUserPrefs prefs;
        prefs.mDoubleClickKeyEntry.set(KivUserPrefs::DoubleClickKeyEntry::DoubleClick);
    }
    Rig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    rig.processor.setPlayConfigDetails(2, 2, 44100.0, 256);
    rig.processor.prepareToPlay(44100.0, 256);
    auto& editor = rig.openInWrapper();
    editor.setAdvancedPaneOpen(true, false);
    ASSERT_EQ(editor.currentAdvPage, 0u);
    ASSERT_FALSE(editor.getWantsKeyboardFocus());

    auto control = [&](unsigned pid) -> Component* { return editor.controls.at(pid).get(); };
    auto centre = [](Component& c) { return c.getLocalBounds().toFloat().getCentre(); };
    auto& choiceList = dynamic_cast<KivIndexedControl&>(*control(3));
    auto* sketch = control(25);
    ASSERT_NE(dynamic_cast<KivSketchControl*>(sketch), nullptr);
    const struct
    {
        const char* name;
        Component* target;
        Point<float> at;
    } clicks[] = {
        {"slider (Tube Amount)", control(2), centre(*control(2))},
        {"choice list's arrow (Tube Mode)", &choiceList, choiceList.mIncrementRect.getCentre()},
        {"stepping choice (Tube/Tape Order)", control(6), centre(*control(6))},
        {"on/off choice (Tube)", control(16), centre(*control(16))},
        {"page button (FILTER+CAL)", control(ap), Point<float>(30.0f, 16.0f)},
        {"sketch (filter display)", sketch, Point<float>(160.0f, 40.0f)},
        {"toolbar button (B)", &editor.mainToolbar->button(ToggleB),
         centre(editor.mainToolbar->button(ToggleB))},
        {"the window's focus alone", nullptr, {}},
    };
    for (const auto& click : clicks)
    {
        SCOPED_TRACE(click.name);
        if (click.target != nullptr)
        {
            ASSERT_TRUE(click.target->isShowing());
            editortest::clickAt(*click.target, click.at);
        }
        else
        {
            Component::unfocusAllComponents();
            editor.getPeer()->handleFocusGain();
        }
        quandrel::test::settleMessages();
        auto* focused = Component::getCurrentlyFocusedComponent();
        EXPECT_EQ(focused, nullptr) << "focused: " << (focused != nullptr ? typeid(*focused).name() : "");
        editor.timerCallback();
        EXPECT_EQ(editor.focusRingParent->pending.load(), nullptr);
    }
}

namespace
{
/** The display's own pointer and keys. */
void xdotool(const std::string& arguments)
{
    (void)std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str());
}

std::string windowId(Component& window)
{
    return std::to_string(reinterpret_cast<std::uintptr_t>(window.getWindowHandle()));
}
} // namespace

// jalv and Ardour keep the window focus in their own window around the editor's and pass the keys it
// gets on to the editor's window; a press there moves the window focus into the editor's window until
// the host (its window manager) takes it back. Tube Amount and then Tape Amount pressed through the
// display (or double-clicked, with keys entered on a double click), released at once, while the
// host's window holds the window focus: the control pressed last holds the keys and its ring after
// the host's window took the window focus back, and Up passed on by the host changes it alone.
TEST(KivEditorFocusTest, InAHostsWindowThatKeepsTheWindowFocusThePressedControlKeepsTheKeys)
{
    ScopedPrefs restore;
    for (const bool doubleClickEntry : {false, true})
    {
        SCOPED_TRACE(doubleClickEntry ? "keys entered on a double click" : "keys entered on a single click");
        {
            KivUserPrefs prefs;
            prefs.mDoubleClickKeyEntry.set(doubleClickEntry ? KivUserPrefs::DoubleClickKeyEntry::DoubleClick
                                                            : KivUserPrefs::DoubleClickKeyEntry::SingleClick);
        }
        Rig rig;
        if (!rig.display)
            GTEST_SKIP() << "no display";
        rig.processor.setPlayConfigDetails(2, 2, 44100.0, 256);
        rig.processor.prepareToPlay(44100.0, 256);
        Component host;
        host.setBounds(0, 0, 600, 500);
        host.addToDesktop(0);
        host.setVisible(true);
        auto& editor = rig.openInWrapper(host.getWindowHandle());
        ASSERT_TRUE(quandrel::test::runMessagesUntil(
            [&] { return quandrel::test::isViewableOnDisplay(rig.wrapper->getWindowHandle()); }));
        xdotool("windowfocus --sync " + windowId(host));

        const std::string press =
            doubleClickEntry ? "mousedown 1 mouseup 1 mousedown 1 mouseup 1" : "mousedown 1 mouseup 1";
        for (const unsigned pid : {2u, 7u})
        {
            SCOPED_TRACE(pid == 2u ? "Tube Amount" : "Tape Amount");
            auto& control = *editor.controls.at(pid);
            // The host's window and the wrapper's lie at the screen's top-left corner.
            const auto at = editor.getLocalPoint(&control, control.getLocalBounds().getCentre());
            xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " " + press);
            ASSERT_TRUE(quandrel::test::runMessagesUntil([&] { return control.hasKeyboardFocus(false); }))
                << "the press gave the control no keys";
            xdotool("windowfocus --sync " + windowId(host));
            ASSERT_TRUE(quandrel::test::settleMessages());
            EXPECT_TRUE(control.hasKeyboardFocus(false)) << "the host's window took the keys";
            editor.timerCallback();
            EXPECT_EQ(editor.focusRingParent->pending.load(), control.mFocusRing);

            std::array<float, 57> before{};
            for (unsigned i = 0; i < 57; ++i)
                before[i] = rig.processor.getKivParameter(i).getValue();
            xdotool("key --window " + windowId(*rig.wrapper) + " Up");
            EXPECT_TRUE(quandrel::test::runMessagesUntil(
                [&] { return rig.processor.getKivParameter(pid).getValue() > before[pid]; }))
                << "Up passed on by the host did not reach the pressed control";
            for (unsigned i = 0; i < 57; ++i)
            {
                if (i == pid)
                    continue;
                EXPECT_EQ(rig.processor.getKivParameter(i).getValue(), before[i]) << "parameter " << i;
            }
        }
        rig.close();
    }
}
