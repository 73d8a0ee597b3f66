// The rig itself: events through the peer reach the framework's hit test, click counting and focus
// routing at the clock's times; the clock seam moves KivClock; the paint step paints at scale with
// the frame's focus.
#include "ControlRig.h"

#include "ui/graphics/ScaffoldTestSupport.h"

#include <gtest/gtest.h>

using namespace juce;

namespace
{
/** Records what the framework delivers. */
struct Recorder : scaffoldtest::PaintedComponent
{
    // Without this, grabKeyboardFocus() and the Tab traversal would pass the recorder by.
    Recorder() { setWantsKeyboardFocus(true); }
    void mouseDown(const MouseEvent& e) override
    {
        ++downs;
        lastClicks = e.getNumberOfClicks();
        lastMods = e.mods;
        lastTime = e.eventTime.toMilliseconds();
    }
    void mouseDrag(const MouseEvent& e) override { lastDrag = e.position; }
    // Summed rather than overwritten, so a wheel event delivered twice would fail the comparison
    // with a single delta.
    void mouseWheelMove(const MouseEvent&, const MouseWheelDetails& wheel) override { wheelY += wheel.deltaY; }
    bool keyPressed(const KeyPress& key) override
    {
        lastKey = key;
        // Claims only 'a'. The framework offers a refused key to the parent next, which is how the
        // focus test gets 'b' to the editor.
        return key.getKeyCode() == 'a';
    }
    int downs = 0;
    int lastClicks = 0;
    ModifierKeys lastMods;
    int64 lastTime = 0;
    Point<float> lastDrag;
    float wheelY = 0.0f;
    KeyPress lastKey;
};
} // namespace

TEST(ControlRigTest, PeerEventsReachTheComponentUnderThePointerAtTheClocksTimes)
{
    CONTROL_RIG(rig, 200, 100);
    Recorder left, right;
    left.setBounds(0, 0, 100, 100);
    right.setBounds(100, 0, 100, 100);
    rig.editor->addAndMakeVisible(left);
    rig.editor->addAndMakeVisible(right);

    // The position is relative to the given component: x 10 in right is x 110 in the editor. A hit
    // test that dropped the offset would press left instead.
    rig.click(right, {10.0f, 10.0f}, ModifierKeys::shiftModifier);
    EXPECT_EQ(left.downs, 0);
    EXPECT_EQ(right.downs, 1);
    EXPECT_TRUE(right.lastMods.isShiftDown() && right.lastMods.isLeftButtonDown());
    // click() returns with the clock 40 ms past its press, so the press time is worked back from
    // the current wall time.
    EXPECT_EQ(right.lastTime, rig.clock.wallMilliseconds() - 40);

    rig.clicks(left, controlrig::Rig::centreOf(left), 3);
    EXPECT_EQ(left.downs, 3);
    EXPECT_EQ(left.lastClicks, 3);
    // The three clicks landed at {50, 50}; this one must start a new count at 1 instead of
    // becoming the fourth.
    rig.click(left, {5.0f, 5.0f});
    EXPECT_EQ(left.lastClicks, 1);

    rig.press(left, {5.0f, 5.0f});
    rig.clock.advanceMs(16.0);
    rig.dragTo(left, {30.0f, 8.0f});
    rig.release(left, {30.0f, 8.0f});
    EXPECT_EQ(left.lastDrag, Point<float>(30.0f, 8.0f));

    // The empty braces zero the other fields, since MouseWheelDetails gives them no defaults.
    MouseWheelDetails wheel{};
    wheel.deltaY = 50.0f / 256.0f;
    rig.wheel(right, {20.0f, 20.0f}, wheel);
    EXPECT_FLOAT_EQ(right.wheelY, 50.0f / 256.0f);
    // The editor does not own the recorders. They are locals, so they are taken out before they go
    // out of scope.
    rig.editor->removeChildComponent(&left);
    rig.editor->removeChildComponent(&right);
}

TEST(ControlRigTest, KeysGoToTheFocusedComponentThenUpToTheEditor)
{
    CONTROL_RIG(rig, 200, 100);
    Recorder first, second;
    first.setBounds(0, 0, 100, 100);
    second.setBounds(100, 0, 100, 100);
    rig.editor->addAndMakeVisible(first);
    rig.editor->addAndMakeVisible(second);
    first.grabKeyboardFocus();
    ASSERT_TRUE(first.hasKeyboardFocus(false));

    EXPECT_TRUE(rig.key('a', ModifierKeys::commandModifier, 'a'));
    EXPECT_TRUE(first.lastKey.getModifiers().isCommandDown());
    EXPECT_TRUE(rig.editor->keysReceived.empty());
    // The recorder refuses 'b' and the editor notes it without consuming it, so the result is
    // false although the key was seen.
    EXPECT_FALSE(rig.key('b', {}, 'b'));
    ASSERT_EQ(rig.editor->keysReceived.size(), 1u);
    EXPECT_EQ(rig.editor->keysReceived[0].getTextCharacter(), 'b');
    // The framework's Tab handling moves the focus on when nobody consumed the key.
    EXPECT_TRUE(rig.key(KeyPress::tabKey));
    // Both recorders sit at y 0, so the default traversal orders them by x and second follows
    // first.
    EXPECT_TRUE(second.hasKeyboardFocus(false));
    rig.editor->removeChildComponent(&first);
    rig.editor->removeChildComponent(&second);
}

TEST(ControlRigTest, TheClockSeamMovesKivClockWithoutWaiting)
{
    // Read before the test clock is installed, for the comparison after it has gone.
    const auto before = KivClock::steadyNanoseconds();
    {
        // The seam lasts as long as this object, hence the inner block.
        controlrig::TestClock clock;
        const auto steady = KivClock::steadyNanoseconds();
        const auto wall = KivClock::wallMilliseconds();
        clock.advanceMs(251.0);
        EXPECT_EQ(KivClock::steadyNanoseconds() - steady, 251'000'000);
        EXPECT_EQ(KivClock::wallMilliseconds() - wall, 251);
        // Wall time shows whole milliseconds but the clock keeps the fraction: 251.5 still reads
        // 251, and the next half makes 252. Cutting each advance to whole milliseconds would lose
        // both halves.
        clock.advanceMs(0.5);
        EXPECT_EQ(KivClock::wallMilliseconds() - wall, 251);
        clock.advanceMs(0.5);
        EXPECT_EQ(KivClock::wallMilliseconds() - wall, 252);
    }
    // Uninstalled: the system's steady clock again.
    EXPECT_GE(KivClock::steadyNanoseconds(), before);
}

TEST(ControlRigTest, ThePaintStepPaintsAtTheScaleWithTheFramesFocus)
{
    CONTROL_RIG(rig, 200, 100);
    // Neither of the expected values 0 and 1, so a painter that never ran is noticed.
    int focusSeen = -1;
    scaffoldtest::PaintedComponent painted;
    painted.painter->draw = [&](gfx::Canvas& canvas)
    {
        focusSeen = painted.scaffold->data.focus;
        // Covers x 2 to 5 and y 1 to 3, far edges excluded. The probes below take its first pixel
        // and the first one past its corner: (2, 1) and (5, 3) at scale 1, (4, 2) and (10, 6) at
        // scale 2.
        canvas.drawRect(gfx::Rect::makeXYWH(2.0f, 1.0f, 3.0f, 2.0f), gfx::Paint(gfx::Color(0xFF2040A0u)));
    };
    painted.setBounds(20, 10, 10, 6);
    painted.setWantsKeyboardFocus(true);
    rig.editor->addAndMakeVisible(painted);

    for (const float scale : {1.0f, 2.0f})
    {
        const auto surface = controlrig::Rig::paint(painted, scale);
        ASSERT_EQ(surface->width(), int(10 * scale));
        ASSERT_EQ(surface->height(), int(6 * scale));
        EXPECT_EQ(surface->pixelAt(int(2 * scale), int(1 * scale)), 0xFF2040A0u);
        EXPECT_EQ(surface->pixelAt(int(5 * scale), int(3 * scale)), 0u);
        // Bounds and position stay in unscaled units at both scales; only the surface grows, from
        // 10 x 6 to 20 x 12.
        EXPECT_EQ(painted.scaffold->data.bounds, Rectangle<int>(20, 10, 10, 6));
        EXPECT_EQ(painted.scaffold->data.position, Point<float>(20.0f, 10.0f));
    }
    EXPECT_EQ(focusSeen, 0);
    painted.grabKeyboardFocus();
    // Taking the focus does not change focusSeen by itself; another paint has to hand the new
    // state to the draw callback. The returned surface is not needed.
    controlrig::Rig::paint(painted, 1.0f);
    EXPECT_EQ(focusSeen, 1);
    rig.editor->removeChildComponent(&painted);
}
