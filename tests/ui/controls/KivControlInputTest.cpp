// Control input through the window's peer: presses, drags, modifier clicks, wheel, keys and focus,
// the host gestures they bracket, and the undo steps the parameter manager makes of them.
#include "ControlEditorStandIn.h"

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

/** The centre of a record's track rectangle in editor coordinates. */
Point<float> trackCentre(const KiParameter& r)
{
    return {r.bounds.x + r.activeArea.x + r.activeArea.width / 2, r.bounds.y + r.activeArea.y + r.activeArea.height / 2};
}

struct InputFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI framework;
    std::int64_t nowMs = 1'000'000;
    juce::KivAudioProcessor processor;
    KivUndoManager undo{[this] { return nowMs; }};
    KivParameterManager manager{processor, undo};
    EditorStandIn editor{processor};
    PeerInput input{editor};
    GestureLog log;
    std::int64_t steadyNs = 5'000'000'000;

    void SetUp() override
    {
        KivControl::steadyClockNs = [this] { return steadyNs; };
        KivControl::wallClockMs = [this] { return nowMs; };
        editor.addToDesktop(0);
        editor.setVisible(true);
        for (auto* p : processor.getKivParameters())
            p->addListener(&log);
    }
    void TearDown() override
    {
        for (auto* p : processor.getKivParameters())
            p->removeListener(&log);
        KivControl::steadyClockNs = nullptr;
        KivControl::wallClockMs = nullptr;
    }

    float raw(std::uint32_t id) const { return processor.getKivParameter(id).getRawValue(); }
    /** Sets a value as the host would (no gesture, so no undo step) and delivers it. */
    void setRaw(std::uint32_t id, float v)
    {
        const bool taking = log.gestureTaking;
        log.gestureTaking = false;
        processor.getKivParameter(id).setValueNotifyingHost(normalised(id, v));
        editor.tick();
        log.gestureTaking = taking;
    }
    /** Advances both clocks and runs a tick. */
    void wait(std::int64_t ms)
    {
        nowMs += ms;
        steadyNs += ms * 1'000'000;
        editor.tick();
    }
    std::size_t steps() const { return undo.getCurrentIndex(); }
};

} // namespace

TEST_F(InputFixture, AScriptedSessionKeepsGesturesPairedAndMakesTheExpectedUndoSteps)
{
    auto& gain = editor.add(outputGainId, sliderConfig(1));
    auto& choice = editor.add(optoPositionId, {2, true, false, true});
    editor.setPrefs(0, true, true, 0);
    const auto at = trackCentre(gain.mRecord);
    setRaw(outputGainId, 0.0f);
    log.gestureTaking = true;

    // One drag is one step; undo restores the value before it.
    input.press(at, none, nowMs);
    input.drag(at - Point<float>(0, 40), none, nowMs + 16);
    EXPECT_EQ(gain.mValue.load(), 0.5f) << "mValue moves only when the editor delivers";
    input.drag(at - Point<float>(0, 80), none, nowMs + 32);
    input.release(at - Point<float>(0, 80), none, nowMs + 48);
    const float dragged = raw(outputGainId);
    EXPECT_GT(dragged, 10.0f);
    wait(60);
    EXPECT_EQ(gain.mValue.load(), normalised(outputGainId, dragged));
    EXPECT_EQ(steps(), 1u);
    log.gestureTaking = false; // undo and redo set values as the host does
    undo.undo();
    EXPECT_EQ(raw(outputGainId), 0.0f);
    undo.redo();
    EXPECT_EQ(raw(outputGainId), dragged);
    wait(16);
    log.gestureTaking = true;

    // Twenty wheel notches 16 ms apart make one step.
    wait(2000);
    for (int i = 0; i < 20; ++i)
    {
        input.wheel(at, 0.0f, 50.0f / 256.0f, none, nowMs);
        wait(16);
    }
    EXPECT_EQ(steps(), 2u);
    // A quick run of arrow keys makes one step.
    wait(2000);
    gain.grabKeyboardFocus();
    for (int i = 0; i < 5; ++i)
    {
        input.key(juce::KeyPress::downKey);
        wait(16);
    }
    EXPECT_EQ(steps(), 3u);
    // Two drags 1 s apart make two.
    for (int i = 0; i < 2; ++i)
    {
        wait(1000);
        input.press(at, none, nowMs);
        input.drag(at + Point<float>(0, 30), none, nowMs + 20);
        input.release(at + Point<float>(0, 30), none, nowMs + 40);
        wait(50);
    }
    EXPECT_EQ(steps(), 5u);

    // The double-click reset and typed choice digits change the value without a gesture or a step.
    wait(2000);
    const std::size_t before = steps();
    log.gestureTaking = false;
    input.click(at, none, nowMs);
    input.click(at, none, nowMs + 100);
    wait(150);
    EXPECT_EQ(raw(outputGainId), 0.0f);
    choice.grabKeyboardFocus();
    input.type('3');
    wait(20);
    EXPECT_EQ(raw(optoPositionId), 2.0f);
    EXPECT_EQ(steps(), before);

    // The Alt-click reset makes one step.
    log.gestureTaking = true;
    setRaw(outputGainId, 6.0f);
    wait(2000);
    input.click(at, alt, nowMs);
    wait(20);
    EXPECT_EQ(raw(outputGainId), 0.0f);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_TRUE(log.balanced());
    EXPECT_EQ(log.changesOutsideGestures, 0);
    log.gestureTaking = false;
    undo.undo();
    EXPECT_EQ(raw(outputGainId), 6.0f);

    EXPECT_TRUE(log.balanced());
    EXPECT_EQ(log.changesOutsideGestures, 0);
    EXPECT_FALSE(manager.hasPendingAction());
}

TEST_F(InputFixture, ContextClicksModifierResetsAndDoubleClicks)
{
    auto& gain = editor.add(outputGainId, sliderConfig(1));
    auto& amount = editor.add(tubeAmountId, sliderConfig(1));
    auto& choice = editor.add(optoPositionId, {2, true, false, true});
    auto& plain = editor.add(masterMixId, {0, false, true, false});
    editor.setPrefs(0, true, true, 0);
    const auto gainAt = trackCentre(gain.mRecord);

    // A right click reaches the editor, with no gesture and no press.
    input.click(gainAt, none, nowMs, true);
    EXPECT_EQ(editor.relayedClicks, 1);
    EXPECT_TRUE(log.begins.empty());
    EXPECT_FALSE(gain.mMouseActive);
    // Ctrl-click is an ordinary press here (fine steps), not a context click.
    wait(1000);
    input.click(gainAt, command, nowMs);
    EXPECT_EQ(editor.relayedClicks, 1);
    EXPECT_EQ(log.begins[int(outputGainId)], 1);

    // Alt-click sets the default; Shift-Alt-click negates a bipolar value and leaves others.
    setRaw(outputGainId, 6.0f);
    wait(1000);
    input.click(gainAt, alt, nowMs);
    EXPECT_EQ(raw(outputGainId), 0.0f);
    setRaw(outputGainId, 6.0f);
    wait(1000);
    input.press(gainAt, shift.withFlags(ModifierKeys::altModifier), nowMs);
    EXPECT_EQ(raw(outputGainId), -6.0f);
    // Dragging on with both keys held moves nothing and never reads the empty anchor.
    wait(20);
    EXPECT_NO_THROW(input.drag(gainAt - Point<float>(0, 50), shift.withFlags(ModifierKeys::altModifier), nowMs));
    EXPECT_EQ(raw(outputGainId), -6.0f);
    // Changing the keys re-anchors; the drag after it moves.
    input.drag(gainAt - Point<float>(0, 50), none, nowMs + 16);
    EXPECT_EQ(raw(outputGainId), -6.0f);
    input.drag(gainAt - Point<float>(0, 90), none, nowMs + 32);
    EXPECT_GT(raw(outputGainId), -6.0f);
    input.release(gainAt - Point<float>(0, 90), none, nowMs + 48);
    wait(20);

    setRaw(tubeAmountId, 50.0f);
    wait(1000);
    input.click(trackCentre(amount.mRecord), shift.withFlags(ModifierKeys::altModifier), nowMs);
    EXPECT_EQ(raw(tubeAmountId), 50.0f);

    // A double click resets; with the double-click focus preference it takes the focus instead; in
    // entry modes 0 and 2 it is a plain press.
    setRaw(outputGainId, 6.0f);
    wait(1000);
    input.click(gainAt, none, nowMs);
    input.click(gainAt, none, nowMs + 100);
    EXPECT_EQ(raw(outputGainId), 0.0f);
    setRaw(outputGainId, 6.0f);
    editor.setPrefs(1, true, true, 0);
    editor.grabKeyboardFocus();
    wait(1000);
    input.click(gainAt, none, nowMs);
    input.click(gainAt, none, nowMs + 100);
    EXPECT_EQ(raw(outputGainId), 6.0f);
    EXPECT_TRUE(gain.hasKeyboardFocus(false));
    editor.setPrefs(0, true, true, 0);
    for (auto* control : {static_cast<TestControl*>(&choice), &plain})
    {
        wait(1000);
        const int pressesBefore = control->presses;
        const auto at = trackCentre(control->mRecord);
        const float value = raw(control->mParameterIndex);
        input.click(at, none, nowMs);
        input.click(at, none, nowMs + 100);
        EXPECT_EQ(raw(control->mParameterIndex), value) << control->mParameterIndex;
        EXPECT_EQ(control->presses, pressesBefore + 2);
    }
    EXPECT_TRUE(log.balanced());
}

TEST_F(InputFixture, ShiftPressedMidDragMovesNothingOnThatEvent)
{
    auto& gain = editor.add(outputGainId, sliderConfig(1));
    setRaw(outputGainId, 0.0f);
    const auto at = trackCentre(gain.mRecord);
    input.press(at, none, nowMs);
    input.drag(at - Point<float>(0, 20), none, nowMs + 16);
    const float afterFirst = raw(outputGainId);
    EXPECT_GT(afterFirst, 0.0f);
    input.drag(at - Point<float>(0, 60), shift, nowMs + 32);
    EXPECT_EQ(raw(outputGainId), afterFirst);
    input.drag(at - Point<float>(0, 100), shift, nowMs + 48);
    EXPECT_GT(raw(outputGainId), afterFirst);
    input.release(at - Point<float>(0, 100), none, nowMs + 64);
    EXPECT_TRUE(log.balanced());
}

TEST_F(InputFixture, WheelNotchesAndSmoothScrolling)
{
    auto& gain = editor.add(outputGainId, sliderConfig(1));
    auto& modes = editor.add(tubeModeId, {2, true, false, true});
    editor.setPrefs(0, true, true, 0);
    const auto at = trackCentre(gain.mRecord);
    const float notch = 50.0f / 256.0f;

    // One notch at 0 dB: +1.0 dB, +0.3 dB with Ctrl, +3 dB under the coarse preference.
    struct Case
    {
        ModifierKeys keys;
        int coarse;
        float expected;
    };
    for (const auto& c : {Case{none, 0, 1.0f}, Case{command, 0, 0.3f}, Case{none, 1, 3.0f}, Case{shift, 1, 1.0f}})
    {
        editor.setPrefs(0, true, true, c.coarse);
        setRaw(outputGainId, 0.0f);
        wait(1000);
        input.wheel(at, 0.0f, notch, c.keys, nowMs);
        EXPECT_NEAR(raw(outputGainId), c.expected, 1e-4f) << c.keys.getRawFlags() << " coarse " << c.coarse;
        wait(16);
        setRaw(outputGainId, 0.0f);
        wait(1000);
        input.wheel(at, 0.0f, -notch, c.keys, nowMs);
        EXPECT_NEAR(raw(outputGainId), -c.expected, 1e-4f);
    }
    editor.setPrefs(0, true, true, 0);

    // The same event time twice: the second does nothing.
    setRaw(outputGainId, 0.0f);
    wait(1000);
    input.wheel(at, 0.0f, notch, none, nowMs);
    wait(0);
    input.wheel(at, 0.0f, notch, none, nowMs);
    EXPECT_NEAR(raw(outputGainId), 1.0f, 1e-4f);

    // Smooth scrolling: 150 ms keeps the accumulator, 151 ms clears it.
    setRaw(outputGainId, 0.0f);
    wait(1000);
    input.wheel(at, 0.0f, 0.001f, none, nowMs, true);
    EXPECT_NEAR(gain.mWheelAccumulator.y, 0.128f, 1e-5f);
    input.wheel(at, 0.0f, 0.001f, none, nowMs + 150, true);
    EXPECT_NEAR(gain.mWheelAccumulator.y, 0.256f, 1e-5f);
    input.wheel(at, 0.0f, 0.001f, none, nowMs + 301, true);
    EXPECT_NEAR(gain.mWheelAccumulator.y, 0.128f, 1e-5f);
    // Inertial events count half; a reversed wheel and invertWheel flip the vertical only.
    input.wheel(at, 0.0f, 0.001f, none, nowMs + 1000, true, true);
    EXPECT_NEAR(gain.mWheelAccumulator.y, 0.064f, 1e-5f);
    input.wheel(at, 0.001f, 0.001f, none, nowMs + 2000, true, false, true);
    EXPECT_NEAR(gain.mWheelAccumulator.y, -0.128f, 1e-5f);
    EXPECT_NEAR(gain.mWheelAccumulator.x, 0.128f, 1e-5f);
    const auto modesAt = trackCentre(modes.mRecord);
    input.wheel(modesAt, 0.001f, 0.001f, none, nowMs + 3000, true);
    EXPECT_NEAR(modes.mWheelAccumulator.y, -0.128f, 1e-5f);
    EXPECT_NEAR(modes.mWheelAccumulator.x, 0.128f, 1e-5f);
    EXPECT_EQ(raw(outputGainId), 0.0f);

    // A choice list steps after 3.0 smooth units and at most once per 151 ms.
    setRaw(tubeModeId, 4.0f);
    std::int64_t t = nowMs + 10'000;
    const float unit = 1.0f / 128.0f; // one accumulator unit
    input.wheel(modesAt, 0.0f, -2.9f * unit, none, t, true);
    EXPECT_EQ(raw(tubeModeId), 4.0f);
    input.wheel(modesAt, 0.0f, -0.2f * unit, none, t + 10, true);
    EXPECT_EQ(raw(tubeModeId), 5.0f);
    wait(0);
    input.wheel(modesAt, 0.0f, -3.1f * unit, none, t + 150, true);
    EXPECT_EQ(raw(tubeModeId), 5.0f);
    input.wheel(modesAt, 0.0f, -0.1f * unit, none, t + 161, true);
    EXPECT_EQ(raw(tubeModeId), 6.0f);
    EXPECT_TRUE(log.balanced());
}

TEST_F(InputFixture, KeysAndFocus)
{
    auto& gain = editor.add(outputGainId, sliderConfig(1));
    auto& amount = editor.add(tubeAmountId, sliderConfig(1));
    editor.setPrefs(0, true, true, 0);
    setRaw(outputGainId, 0.0f);

    struct Step
    {
        const char* what;
        int code;
        ModifierKeys keys;
        juce::juce_wchar character;
        bool consumed;
        const char* text;      // typed text afterwards
        float gain;            // Output Gain afterwards
        juce::Component* focus; // the focused component afterwards
    };
    juce::Component* editorComponent = &editor;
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
        {"Escape discards and leaves", juce::KeyPress::escapeKey, none, 0, true, "", 0.5f, editorComponent},
    };
    gain.grabKeyboardFocus();
    for (const auto& s : steps)
    {
        EXPECT_EQ(input.key(s.code, s.keys, s.character), s.consumed) << s.what;
        EXPECT_EQ(gain.mTextInput.get(), juce::String(s.text)) << s.what;
        EXPECT_NEAR(raw(outputGainId), s.gain, 1e-4f) << s.what;
        EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(), s.focus) << s.what;
        wait(16);
    }

    // Tab commits and moves on; Shift-Tab and the backtick move back; losing the focus discards.
    gain.grabKeyboardFocus();
    input.type('7');
    EXPECT_TRUE(input.key(juce::KeyPress::tabKey));
    EXPECT_NEAR(raw(outputGainId), 7.0f, 1e-4f);
    EXPECT_NE(juce::Component::getCurrentlyFocusedComponent(), &gain);
    amount.grabKeyboardFocus();
    input.type('4');
    amount.giveAwayKeyboardFocus();
    EXPECT_TRUE(amount.mTextInput.isEmpty());
    EXPECT_EQ(raw(tubeAmountId), Ki_Parameters[tubeAmountId].defaultValue);
    gain.grabKeyboardFocus();
    EXPECT_TRUE(input.key('`', none, '`'));
    EXPECT_NE(juce::Component::getCurrentlyFocusedComponent(), &gain);

    // Return under the double-click focus preference hands the focus to the editor.
    editor.setPrefs(1, true, true, 0);
    gain.grabKeyboardFocus();
    EXPECT_TRUE(input.key(juce::KeyPress::returnKey));
    EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(), editorComponent);
    EXPECT_TRUE(log.balanced());
}

TEST_F(InputFixture, TapTempo)
{
    constexpr std::uint32_t filterFreqLowId = 25;
    KiParameter tapped = Ki_Parameters[filterFreqLowId];
    tapped.tapTempoScale = 120.0f;
    auto& control = editor.add(filterFreqLowId, sliderConfig(3), &tapped);
    setRaw(filterFreqLowId, 1000.0f);
    control.grabKeyboardFocus();
    EXPECT_TRUE(input.type('t'));
    EXPECT_EQ(raw(filterFreqLowId), 1000.0f); // the first tap only arms
    steadyNs += 500'000'000;
    EXPECT_TRUE(input.type('t'));
    EXPECT_EQ(raw(filterFreqLowId), 240.0f); // 120 / 0.5 s
    steadyNs += 5'000'000'001;
    EXPECT_TRUE(input.type('t'));
    EXPECT_EQ(raw(filterFreqLowId), 240.0f); // more than 5 s: only the time is kept
    steadyNs += 1'000'000'000;
    EXPECT_TRUE(input.type('t'));
    EXPECT_EQ(raw(filterFreqLowId), 120.0f);

    // Without a tap factor, t is an ordinary character (refused by a number field).
    auto& gain = editor.add(outputGainId, sliderConfig(1));
    gain.grabKeyboardFocus();
    EXPECT_FALSE(input.type('t'));
}
