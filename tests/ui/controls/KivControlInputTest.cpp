// Control input through the window's peer: presses, drags, modifier clicks, wheel, keys and focus,
// the host gestures they bracket, and the undo steps the parameter manager makes of them.
#include "ControlHost.h"

#include "core/manager/KivParameterManager.h"
#include "core/undo/KivUndoManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace controltest;
using juce::ModifierKeys;
using juce::Point;

namespace
{

constexpr std::uint32_t tubeAmountId = 2;
constexpr std::uint32_t tubeModeId = 3;
constexpr std::uint32_t outputGainId = 11;
constexpr std::uint32_t optoPositionId = 14;
constexpr std::uint32_t masterMixId = 15;

const ModifierKeys none{};
const ModifierKeys shift{ModifierKeys::shiftModifier};
const ModifierKeys command{ModifierKeys::commandModifier};
const ModifierKeys alt{ModifierKeys::altModifier};
const ModifierKeys shiftAlt{ModifierKeys::shiftModifier | ModifierKeys::altModifier};

/** The centre of a control's track rectangle, in its own coordinates. */
Point<float> trackCentre(const KivControl& c)
{
    const auto& r = c.mRecord.activeArea;
    return {r.x + r.width / 2, r.y + r.height / 2};
}

/** The rig with the controls' editor side, an undo history on the rig's clock kept by a parameter
    manager over the rig's processor, and a log of every parameter's gestures. */
struct Session
{
    explicit Session(controlrig::Rig& rigIn) : rig(rigIn), manager(*rig.processor, undo), host(rig)
    {
        for (auto* p : rig.processor->getKivParameters())
            p->addListener(&log);
    }
    ~Session()
    {
        for (auto* p : rig.processor->getKivParameters())
            p->removeListener(&log);
    }

    float raw(std::uint32_t id) const { return rig.processor->getKivParameter(id).getRawValue(); }
    /** Sets a value as the host would (no gesture, so no undo step) and delivers it. */
    void setRaw(std::uint32_t id, float v)
    {
        const bool taking = log.gestureTaking;
        log.gestureTaking = false;
        rig.processor->getKivParameter(id).setValueNotifyingHost(normalised(id, v));
        host.tick();
        log.gestureTaking = taking;
    }
    /** Moves the clock on and runs a tick. */
    void wait(double ms)
    {
        rig.clock.advanceMs(ms);
        host.tick();
    }
    std::size_t steps() const { return undo.getCurrentIndex(); }

    void press(KivControl& c, Point<float> p, ModifierKeys mods = {}) { rig.press(c, p, mods); }
    void drag(KivControl& c, Point<float> p, ModifierKeys mods = {}) { rig.dragTo(c, p, mods); }
    void release(KivControl& c, Point<float> p, ModifierKeys mods = {}) { rig.release(c, p, mods); }
    void wheel(KivControl& c, float dx, float dy, ModifierKeys mods = {}, bool smooth = false, bool inertial = false,
               bool reversed = false)
    {
        juce::ModifierKeys::currentModifiers = mods;
        rig.wheel(c, trackCentre(c), juce::MouseWheelDetails{dx, dy, reversed, smooth, inertial});
        juce::ModifierKeys::currentModifiers = {};
    }

    controlrig::Rig& rig;
    KivUndoManager undo{[this] { return rig.clock.wallMilliseconds(); }};
    KivParameterManager manager;
    ControlHost host;
    GestureLog log;
};

} // namespace

TEST(KivControlInput, AScriptedSessionKeepsGesturesPairedAndMakesTheExpectedUndoSteps)
{
    CONTROL_RIG(rig, 900, 400);
    Session session(rig);
    auto& host = session.host;
    auto& gain = host.add(outputGainId, sliderConfig(1));
    auto& choice = host.add(optoPositionId, {2, true, false, true});
    host.setPrefs(0, true, true, 0);
    const auto at = trackCentre(gain);
    session.setRaw(outputGainId, 0.0f);
    session.log.gestureTaking = true;

    // One drag is one step; undo restores the value before it.
    session.wait(1000);
    session.press(gain, at);
    rig.clock.advanceMs(16);
    session.drag(gain, at - Point<float>(0, 40));
    EXPECT_EQ(gain.mValue.load(), 0.5f) << "mValue moves only when the editor delivers";
    EXPECT_EQ(gain.mPainter->mDataMover.getStaged().value, 0.5f);
    rig.clock.advanceMs(16);
    session.drag(gain, at - Point<float>(0, 80));
    rig.clock.advanceMs(16);
    session.release(gain, at - Point<float>(0, 80));
    const float dragged = session.raw(outputGainId);
    EXPECT_GT(dragged, 10.0f);
    session.wait(16);
    EXPECT_EQ(gain.mValue.load(), normalised(outputGainId, dragged));
    EXPECT_EQ(gain.mPainter->mDataMover.getStaged().value, gain.mValue.load());
    EXPECT_EQ(session.steps(), 1u);
    session.log.gestureTaking = false; // undo and redo set values as the host does
    session.undo.undo();
    EXPECT_EQ(session.raw(outputGainId), 0.0f);
    session.undo.redo();
    EXPECT_EQ(session.raw(outputGainId), dragged);
    session.wait(16);
    session.log.gestureTaking = true;

    // Twenty wheel notches 16 ms apart make one step.
    session.wait(2000);
    for (int i = 0; i < 20; ++i)
    {
        session.wheel(gain, 0.0f, -50.0f / 256.0f);
        session.wait(16);
    }
    EXPECT_LT(session.raw(outputGainId), dragged);
    EXPECT_EQ(session.steps(), 2u);

    // A quick run of arrow keys makes one step.
    session.wait(2000);
    gain.grabKeyboardFocus();
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE(rig.key(juce::KeyPress::upKey));
        session.wait(16);
    }
    EXPECT_EQ(session.steps(), 3u);

    // Two drags 1 s apart make two.
    for (int i = 0; i < 2; ++i)
    {
        session.wait(1000);
        session.press(gain, at);
        rig.clock.advanceMs(20);
        session.drag(gain, at + Point<float>(0, 30));
        rig.clock.advanceMs(20);
        session.release(gain, at + Point<float>(0, 30));
        session.wait(16);
    }
    EXPECT_EQ(session.steps(), 5u);

    // The double-click reset and typed choice digits change the value without a gesture or a step.
    const std::size_t before = session.steps();
    session.log.gestureTaking = false;
    rig.clicks(gain, at, 2);
    session.wait(16);
    EXPECT_EQ(session.raw(outputGainId), 0.0f);
    choice.grabKeyboardFocus();
    rig.type("1");
    session.wait(16);
    EXPECT_EQ(session.raw(optoPositionId), 0.0f);
    EXPECT_EQ(session.steps(), before);

    // The Alt-click reset makes one step, which undo takes back.
    session.log.gestureTaking = true;
    session.setRaw(outputGainId, 6.0f);
    rig.click(gain, at, alt);
    session.wait(16);
    EXPECT_EQ(session.raw(outputGainId), 0.0f);
    EXPECT_EQ(session.steps(), before + 1);

    EXPECT_TRUE(session.log.balanced());
    EXPECT_EQ(session.log.changesOutsideGestures, 0);
    EXPECT_FALSE(session.manager.hasPendingAction());
    session.log.gestureTaking = false;
    session.undo.undo();
    EXPECT_EQ(session.raw(outputGainId), 6.0f);
}

TEST(KivControlInput, ContextClicksModifierResetsAndDoubleClicks)
{
    CONTROL_RIG(rig, 900, 400);
    Session session(rig);
    auto& host = session.host;
    auto& gain = host.add(outputGainId, sliderConfig(1));
    auto& amount = host.add(tubeAmountId, sliderConfig(1));
    auto& choice = host.add(optoPositionId, {2, true, false, true});
    auto& plain = host.add(masterMixId, {0, false, true, false});
    host.setPrefs(0, true, true, 0);
    const auto gainAt = trackCentre(gain);
    auto& log = session.log;

    // A right click reaches the editor, with no gesture and no press.
    rig.click(gain, gainAt, none, ModifierKeys::rightButtonModifier);
    EXPECT_EQ(rig.editor->mouseDowns, 1);
    EXPECT_TRUE(log.begins.empty());
    EXPECT_FALSE(gain.mMouseActive);
    // Ctrl-click is an ordinary press here (fine steps), not a context click.
    rig.click(gain, gainAt, command);
    EXPECT_EQ(rig.editor->mouseDowns, 1);
    EXPECT_EQ(log.begins[int(outputGainId)], 1);

    // Alt-click sets the default; Shift-Alt-click negates a bipolar value and leaves others.
    session.setRaw(outputGainId, 6.0f);
    rig.click(gain, gainAt, alt);
    EXPECT_EQ(session.raw(outputGainId), 0.0f);
    session.setRaw(outputGainId, 6.0f);
    rig.clock.advanceMs(1000);
    session.press(gain, gainAt, shiftAlt);
    EXPECT_EQ(session.raw(outputGainId), -6.0f);
    session.wait(16);
    // Dragging on with both keys held moves nothing and never reads the missing anchor.
    EXPECT_NO_THROW(session.drag(gain, gainAt - Point<float>(0, 50), shiftAlt));
    EXPECT_EQ(session.raw(outputGainId), -6.0f);
    // Changing the keys re-anchors: that event moves nothing, the next one does.
    // (The framework sends a drag only when the pointer moves, so each event moves a little.)
    rig.clock.advanceMs(16);
    session.drag(gain, gainAt - Point<float>(0, 60));
    EXPECT_EQ(session.raw(outputGainId), -6.0f);
    rig.clock.advanceMs(16);
    session.drag(gain, gainAt - Point<float>(0, 100));
    EXPECT_GT(session.raw(outputGainId), -6.0f);
    session.release(gain, gainAt - Point<float>(0, 100));
    session.wait(16);

    session.setRaw(tubeAmountId, 50.0f);
    rig.click(amount, trackCentre(amount), shiftAlt);
    EXPECT_EQ(session.raw(tubeAmountId), 50.0f);

    // A double click resets; with the double-click focus preference it takes the focus instead; in
    // entry modes 0 and 2 it is a plain press.
    session.setRaw(outputGainId, 6.0f);
    rig.clicks(gain, gainAt, 2);
    EXPECT_EQ(session.raw(outputGainId), 0.0f);
    session.setRaw(outputGainId, 6.0f);
    host.setPrefs(1, true, true, 0);
    rig.editor->grabKeyboardFocus();
    rig.clicks(gain, gainAt, 2);
    EXPECT_EQ(session.raw(outputGainId), 6.0f);
    EXPECT_TRUE(gain.hasKeyboardFocus(false));
    host.setPrefs(0, true, true, 0);
    for (TestControl* control : {&choice, &plain})
    {
        const int pressesBefore = control->presses;
        const float value = session.raw(control->mParameterIndex);
        const int beginsBefore = log.begins[int(control->mParameterIndex)];
        rig.clicks(*control, trackCentre(*control), 2);
        EXPECT_EQ(session.raw(control->mParameterIndex), value) << control->mParameterIndex;
        EXPECT_EQ(control->presses, pressesBefore + 2);
        // Two ordinary presses: with host gestures, each brackets a gesture of its own.
        EXPECT_EQ(log.begins[int(control->mParameterIndex)] - beginsBefore, control->mConfig.hostGestures ? 2 : 0);
    }
    EXPECT_TRUE(log.balanced());
}

TEST(KivControlInput, ShiftPressedMidDragMovesNothingOnThatEvent)
{
    CONTROL_RIG(rig, 900, 400);
    Session session(rig);
    auto& gain = session.host.add(outputGainId, sliderConfig(1));
    session.setRaw(outputGainId, 0.0f);
    const auto at = trackCentre(gain);
    session.press(gain, at);
    rig.clock.advanceMs(16);
    session.drag(gain, at - Point<float>(0, 20));
    const float afterFirst = session.raw(outputGainId);
    EXPECT_GT(afterFirst, 0.0f);
    rig.clock.advanceMs(16);
    session.drag(gain, at - Point<float>(0, 60), shift);
    EXPECT_EQ(session.raw(outputGainId), afterFirst);
    rig.clock.advanceMs(16);
    session.drag(gain, at - Point<float>(0, 100), shift);
    EXPECT_GT(session.raw(outputGainId), afterFirst);
    session.release(gain, at - Point<float>(0, 100));
    EXPECT_TRUE(session.log.balanced());
}

TEST(KivControlInput, WheelNotchesAndSmoothScrolling)
{
    CONTROL_RIG(rig, 900, 400);
    Session session(rig);
    auto& host = session.host;
    auto& gain = host.add(outputGainId, sliderConfig(1));
    auto& modes = host.add(tubeModeId, {2, true, false, true});
    host.setPrefs(0, true, true, 0);
    const float notch = 50.0f / 256.0f; // one notch of a Linux wheel

    // One notch at 0 dB: +1.0 dB, +0.3 dB with Ctrl, +3 dB under the coarse preference.
    struct Case
    {
        ModifierKeys keys;
        int coarse;
        float expected;
    };
    for (const auto& c : {Case{none, 0, 1.0f}, Case{command, 0, 0.3f}, Case{none, 1, 3.0f}, Case{shift, 1, 1.0f},
                          Case{shift, 0, 3.0f}})
        for (const float sign : {1.0f, -1.0f})
        {
            host.setPrefs(0, true, true, c.coarse);
            session.setRaw(outputGainId, 0.0f);
            session.wait(1000);
            session.wheel(gain, 0.0f, sign * notch, c.keys);
            EXPECT_NEAR(session.raw(outputGainId), sign * c.expected, 1e-4f)
                << c.keys.getRawFlags() << " coarse " << c.coarse << " sign " << sign;
        }
    host.setPrefs(0, true, true, 0);

    // The same event time twice: the second does nothing.
    session.setRaw(outputGainId, 0.0f);
    session.wait(1000);
    session.wheel(gain, 0.0f, notch);
    session.host.tick();
    session.wheel(gain, 0.0f, notch);
    EXPECT_NEAR(session.raw(outputGainId), 1.0f, 1e-4f);

    // Smooth scrolling: 150 ms keeps the accumulator, 151 ms clears it.
    session.setRaw(outputGainId, 0.0f);
    session.wait(1000);
    const float small = 0.001f; // 0.128 accumulator units
    session.wheel(gain, 0.0f, small, none, true);
    EXPECT_NEAR(gain.mWheelAccumulator.y, 0.128f, 1e-5f);
    rig.clock.advanceMs(150);
    session.wheel(gain, 0.0f, small, none, true);
    EXPECT_NEAR(gain.mWheelAccumulator.y, 0.256f, 1e-5f);
    rig.clock.advanceMs(151);
    session.wheel(gain, 0.0f, small, none, true);
    EXPECT_NEAR(gain.mWheelAccumulator.y, 0.128f, 1e-5f);
    // Inertial events count half; a reversed wheel and invertWheel flip the vertical only.
    rig.clock.advanceMs(1000);
    session.wheel(gain, 0.0f, small, none, true, true);
    EXPECT_NEAR(gain.mWheelAccumulator.y, 0.064f, 1e-5f);
    rig.clock.advanceMs(1000);
    session.wheel(gain, small, small, none, true, false, true);
    EXPECT_NEAR(gain.mWheelAccumulator.y, -0.128f, 1e-5f);
    EXPECT_NEAR(gain.mWheelAccumulator.x, 0.128f, 1e-5f);
    rig.clock.advanceMs(1000);
    session.wheel(modes, small, small, none, true);
    EXPECT_NEAR(modes.mWheelAccumulator.y, -0.128f, 1e-5f);
    EXPECT_NEAR(modes.mWheelAccumulator.x, 0.128f, 1e-5f);
    rig.clock.advanceMs(1000);
    session.wheel(modes, small, small, none, true, false, true);
    EXPECT_NEAR(modes.mWheelAccumulator.y, 0.128f, 1e-5f);
    EXPECT_EQ(session.raw(outputGainId), 0.0f);

    // A choice list steps after 3.0 smooth units, and at most once per 151 ms. (Its wheel is
    // inverted: scrolling down moves up the list.)
    session.setRaw(tubeModeId, 4.0f);
    session.wait(1000);
    const float unit = 1.0f / 128.0f; // one accumulator unit
    session.wheel(modes, 0.0f, -2.9f * unit, none, true);
    EXPECT_EQ(session.raw(tubeModeId), 4.0f);
    rig.clock.advanceMs(10);
    session.wheel(modes, 0.0f, -0.2f * unit, none, true);
    EXPECT_EQ(session.raw(tubeModeId), 5.0f);
    session.host.tick();
    rig.clock.advanceMs(140);
    session.wheel(modes, 0.0f, -3.1f * unit, none, true);
    EXPECT_EQ(session.raw(tubeModeId), 5.0f);
    rig.clock.advanceMs(11);
    session.wheel(modes, 0.0f, -0.1f * unit, none, true);
    EXPECT_EQ(session.raw(tubeModeId), 6.0f);
    EXPECT_TRUE(session.log.balanced());
}

TEST(KivControlInput, KeysAndFocus)
{
    CONTROL_RIG(rig, 900, 400);
    Session session(rig);
    auto& host = session.host;
    auto& gain = host.add(outputGainId, sliderConfig(1));
    auto& amount = host.add(tubeAmountId, sliderConfig(1));
    host.setPrefs(0, true, true, 0);
    session.setRaw(outputGainId, 0.0f);

    juce::Component* editor = rig.editor.get();
    struct Step
    {
        const char* what;
        int code;
        ModifierKeys keys;
        juce::juce_wchar character;
        bool consumed;
        const char* text;       // typed text afterwards
        float gain;             // Output Gain afterwards
        juce::Component* focus; // the focused component afterwards
    };
    const Step steps[] = {
        {"a space with no text", ' ', none, ' ', false, "", 0.0f, &gain},
        {"a letter with no text", 'x', none, 'x', false, "", 0.0f, &gain},
        {"1", '1', none, '1', true, "1", 0.0f, &gain},
        {"2", '2', none, '2', true, "12", 0.0f, &gain},
        {"a swallowed letter", 'a', none, 'a', true, "12", 0.0f, &gain},
        {"Backspace", juce::KeyPress::backspaceKey, none, 0, true, "1", 0.0f, &gain},
        {"Return commits", juce::KeyPress::returnKey, none, 0, true, "", 1.0f, &gain},
        {"Return with nothing typed", juce::KeyPress::returnKey, none, 0, false, "", 1.0f, &gain},
        {"Backspace with nothing typed", juce::KeyPress::backspaceKey, none, 0, false, "", 1.0f, &gain},
        {"Up", juce::KeyPress::upKey, none, 0, true, "", 1.5f, &gain},
        {"Shift-Down", juce::KeyPress::downKey, shift, 0, true, "", 0.0f, &gain},
        {"Ctrl-Right", juce::KeyPress::rightKey, command, 0, true, "", 0.1f, &gain},
        {"Left", juce::KeyPress::leftKey, none, 0, true, "", 0.0f, &gain},
        {"5", '5', none, '5', true, "5", 0.0f, &gain},
        {"an arrow discards", juce::KeyPress::upKey, none, 0, true, "", 0.5f, &gain},
        {"-", '-', none, '-', true, "-", 0.5f, &gain},
        {"Escape discards and leaves", juce::KeyPress::escapeKey, none, 0, true, "", 0.5f, editor},
    };
    gain.grabKeyboardFocus();
    for (const auto& s : steps)
    {
        EXPECT_EQ(rig.key(s.code, s.keys, s.character), s.consumed) << s.what;
        EXPECT_EQ(gain.mTextInput.get(), juce::String(s.text)) << s.what;
        EXPECT_NEAR(session.raw(outputGainId), s.gain, 1e-4f) << s.what;
        EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(), s.focus) << s.what;
        session.wait(16);
    }

    // Tab commits and moves on (Output Gain sits above Tube Amount, so it comes first); losing the
    // focus discards; the backtick moves back.
    gain.grabKeyboardFocus();
    rig.type("7");
    EXPECT_TRUE(rig.key(juce::KeyPress::tabKey));
    EXPECT_NEAR(session.raw(outputGainId), 7.0f, 1e-4f);
    EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(), &amount);
    rig.type("4");
    EXPECT_EQ(amount.mTextInput.get(), "4");
    gain.grabKeyboardFocus();
    EXPECT_TRUE(amount.mTextInput.isEmpty());
    EXPECT_EQ(session.raw(tubeAmountId), Ki_Parameters[tubeAmountId].defaultValue);
    amount.grabKeyboardFocus();
    EXPECT_TRUE(rig.key('`', none, '`'));
    EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(), &gain);

    // Return under the double-click focus preference hands the focus to the editor.
    host.setPrefs(1, true, true, 0);
    gain.grabKeyboardFocus();
    EXPECT_TRUE(rig.key(juce::KeyPress::returnKey));
    EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(), editor);
    EXPECT_TRUE(session.log.balanced());
}

TEST(KivControlInput, TapTempo)
{
    CONTROL_RIG(rig, 900, 400);
    Session session(rig);
    constexpr std::uint32_t filterFreqLowId = 25;
    KiParameter tapped = Ki_Parameters[filterFreqLowId];
    tapped.tapTempoScale = 120.0f;
    auto& control = session.host.add(filterFreqLowId, sliderConfig(3), &tapped);
    session.setRaw(filterFreqLowId, 1000.0f);
    control.grabKeyboardFocus();
    struct Tap
    {
        double afterMs;
        float expected;
    };
    // The first tap only arms; the next sets factor / dt, snapped fine; a tap more than 5 s after the
    // one before keeps only its time.
    for (const auto& t : {Tap{0, 1000}, Tap{500, 240}, Tap{5000.001, 240}, Tap{1000, 120}})
    {
        rig.clock.advanceMs(t.afterMs);
        EXPECT_TRUE(rig.key('t', none, 't'));
        EXPECT_EQ(session.raw(filterFreqLowId), t.expected) << t.afterMs;
    }

    // Without a tap factor, t is an ordinary character (refused by a number field).
    auto& gain = session.host.add(outputGainId, sliderConfig(1));
    gain.grabKeyboardFocus();
    EXPECT_FALSE(rig.key('t', none, 't'));
}
