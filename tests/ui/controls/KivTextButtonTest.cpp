// The text button through the window's peer: states and their signals, modifier clicks, the right
// click, disabled states, keys and focus, the pulse, tooltips, and the content setters' bad input.
#include "ui/controls/ControlRig.h"
#include "ui/controls/KivTextButton.h"
#include "ui/graphics/KivLookAndFeel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace juce;
using controlrig::Rig;

namespace
{
// Differs from the state numbers used below, so a signal that swapped its state and id would fail
// the comparisons.
constexpr unsigned buttonId = 17;

/** Every signal of a button, recorded in order. */
struct Signals : KivSignals::Trackable
{
    explicit Signals(KivTextButton& button)
    {
        // A plain click passes two arguments, the new state and then the button's id; the other
        // three signals pass the id only.
        button.clicked.connectWithArgs(&Signals::onClicked, this, ArgPlaceholder<1>{}, ArgPlaceholder<2>{});
        button.commandClicked.connectWithArgs(&Signals::onCommand, this, ArgPlaceholder<1>{});
        button.optionClicked.connectWithArgs(&Signals::onOption, this, ArgPlaceholder<1>{});
        button.pulseFinished.connectWithArgs(&Signals::onPulse, this, ArgPlaceholder<1>{});
    }
    void onClicked(unsigned state, unsigned id) { clicks.push_back({state, id}); }
    void onCommand(unsigned id) { commands.push_back(id); }
    void onOption(unsigned id) { options.push_back(id); }
    void onPulse(unsigned id) { pulses.push_back(id); }

    std::vector<std::pair<unsigned, unsigned>> clicks;
    std::vector<unsigned> commands, options, pulses;
};

AttributedString label(const String& text)
{
    AttributedString string;
    string.append(text, Font(KivLookAndFeel::boldTextFace, 15.0f, Font::plain), Colours::white);
    return string;
}

/** A button of numStates states, 60 x 22 at (20, 20) in the rig's editor, after one editor tick. */
struct ButtonInRig
{
    ButtonInRig(Rig& rigIn, unsigned numStates) : rig(rigIn), button(buttonId, numStates), signals(button)
    {
        button.setBounds(20, 20, 60, 22);
        rig.editor->addAndMakeVisible(button);
        // The first update passes the initial state on to the painter, so that what a test sees
        // afterwards comes from its own actions.
        button.update(false);
    }
    ~ButtonInRig() { rig.editor->removeChildComponent(&button); }
    void click(ModifierKeys mods = {}) { rig.click(button, Rig::centreOf(button), mods); }

    // The declaration order matters: signals is built from button, so it must come after it, and
    // it is destroyed first.
    Rig& rig;
    KivTextButton button;
    Signals signals;
};
} // namespace

// Checks a freshly built button without a window. A request for 0 states is raised to 1, and the
// on colours are filled in only when there is a second state to show them.
TEST(KivTextButtonTest, ZeroStatesActAsOneWithTransparentOnColours)
{
    ScopedJuceInitialiser_GUI framework;
    const struct
    {
        unsigned asked, states;
        Colour onBackground, onOutline;
    } cases[] = {
        {0, 1, Colour(), Colour()},
        {1, 1, Colour(), Colour()},
        {2, 2, Colour(0x66000000u), Colour(0x40000000u)},
        {5, 5, Colour(0x66000000u), Colour(0x40000000u)},
    };
    for (const auto& row : cases)
    {
        KivTextButton button(buttonId, row.asked);
        EXPECT_EQ(button.numStates, row.states);
        EXPECT_EQ(button.stateData.size(), row.states);
        EXPECT_EQ(button.stateAlpha, std::vector<float>(row.states, 1.0f));
        const auto& scaffold = *button.scaffold;
        EXPECT_EQ(scaffold.findColorInPalette(0), Colour());
        EXPECT_EQ(scaffold.findColorInPalette(1), Colour());
        EXPECT_EQ(scaffold.findColorInPalette(2), row.onBackground) << row.asked;
        EXPECT_EQ(scaffold.findColorInPalette(3), row.onOutline) << row.asked;
        EXPECT_EQ(scaffold.findColorInPalette(4), Colour(0x1A000000u));
        EXPECT_EQ(scaffold.findColorInPalette(5), Colour());
        // The first animation is the state change with its pop, the second the pulse. Other tests
        // reach them by these indices.
        EXPECT_EQ(button.painter->animations.size(), 2u);
        EXPECT_EQ(button.painter->animations[0].durationMs.load(), 125.0f);
        EXPECT_EQ(button.painter->animations[1].durationMs.load(), 500.0f);
        // A new button must ask for its first update, or its initial look would not be handed on.
        EXPECT_TRUE(button.needsUpdate);
        EXPECT_FALSE(button.getMouseClickGrabsKeyboardFocus());
    }
}

// A click moves to the next state and wraps round, so two states report 1, 0, 1. With one state
// the value stays 0, yet each click still emits the signal and restarts the pop.
TEST(KivTextButtonTest, ATwoStateButtonAlternatesAndAOneStateButtonReplaysThePop)
{
    CONTROL_RIG(rig, 200, 100);
    {
        ButtonInRig two(rig, 2);
        for (int i = 0; i < 3; ++i)
            two.click();
        const std::vector<std::pair<unsigned, unsigned>> expected{{1, buttonId}, {0, buttonId}, {1, buttonId}};
        EXPECT_EQ(two.signals.clicks, expected);
        EXPECT_EQ(two.button.value, 1u);
        // Takes the staged data as the painter would; it must be there after the clicks, and it
        // must show the on state the third click ended in.
        const auto taken = two.button.painter->data.take();
        ASSERT_NE(taken.data, nullptr);
        EXPECT_TRUE(taken.data->isOn);
    }
    {
        ButtonInRig one(rig, 1);
        auto& pop = one.button.painter->animations[0];
        // Built and ticked once: the start made while building shows no motion.
        EXPECT_EQ(pop.progress.load(), 1.0f);
        for (int i = 0; i < 2; ++i)
        {
            // Nothing is painted between the clicks, so the run is put to rest by hand. Only then
            // does a running flag with progress 0 prove that this click started it again.
            pop.progress = 1.0f;
            pop.running = false;
            one.click();
            EXPECT_TRUE(pop.running.load());
            EXPECT_EQ(pop.progress.load(), 0.0f);
        }
        const std::vector<std::pair<unsigned, unsigned>> expected{{0, buttonId}, {0, buttonId}};
        EXPECT_EQ(one.signals.clicks, expected);
    }
}

// Command and Option clicks each go to their own signal and leave the value alone, so they neither
// emit clicked nor change the state.
TEST(KivTextButtonTest, ModifierClicksEmitOnlyTheirSignal)
{
    CONTROL_RIG(rig, 200, 100);
    ButtonInRig b(rig, 2);
    b.click(ModifierKeys::commandModifier);
    EXPECT_EQ(b.signals.commands, std::vector<unsigned>{buttonId});
    EXPECT_TRUE(b.signals.clicks.empty() && b.signals.options.empty());
    b.click(ModifierKeys::altModifier);
    EXPECT_EQ(b.signals.options, std::vector<unsigned>{buttonId});
    EXPECT_TRUE(b.signals.clicks.empty());
    EXPECT_EQ(b.button.value, 0u);
    // Command with Shift (or Shift alone) is a plain click.
    b.click(ModifierKeys::commandModifier | ModifierKeys::shiftModifier);
    b.click(ModifierKeys::shiftModifier);
    // The first plain click reports 1, which confirms that the two modifier clicks before it left
    // the button in state 0.
    const std::vector<std::pair<unsigned, unsigned>> expected{{1, buttonId}, {0, buttonId}};
    EXPECT_EQ(b.signals.clicks, expected);
    EXPECT_EQ(b.signals.commands.size(), 1u);
    EXPECT_EQ(b.signals.options.size(), 1u);
}

// The press has to arrive at the editor with its popup flag intact, so that the parent can react
// to it, while the button keeps its value and emits no click signal.
TEST(KivTextButtonTest, ARightClickReachesTheParentAndChangesNothing)
{
    CONTROL_RIG(rig, 200, 100);
    ButtonInRig b(rig, 2);
    rig.click(b.button, Rig::centreOf(b.button), {}, ModifierKeys::rightButtonModifier);
    EXPECT_EQ(rig.editor->mouseDowns, 1);
    EXPECT_TRUE(rig.editor->lastMouseDownMods.isPopupMenu());
    EXPECT_EQ(b.button.value, 0u);
    EXPECT_TRUE(b.signals.clicks.empty() && b.signals.commands.empty() && b.signals.options.empty());
}

TEST(KivTextButtonTest, SetValueIgnoresStatesPastTheLastAndDisabledStatesIgnoreClicks)
{
    CONTROL_RIG(rig, 200, 100);
    ButtonInRig b(rig, 2);
    // Cleared first so that a request made by the rejected call would show. With two states only 0
    // and 1 are valid, and 2 must have no effect at all.
    b.button.needsUpdate = false;
    b.button.setValue(2, true);
    EXPECT_EQ(b.button.value, 0u);
    EXPECT_FALSE(b.button.needsUpdate);

    b.button.setDisabledForValue(0);
    // Disabling the same state twice must leave one entry in the list.
    b.button.setDisabledForValue(0);
    EXPECT_EQ(b.button.disabledValues, std::vector<std::uint32_t>{0});
    b.click();
    EXPECT_TRUE(b.signals.clicks.empty());
    EXPECT_EQ(rig.editor->mouseDowns, 1); // the press fell through to the editor
    // What counts is the state the button is in, not the one it would move to. From state 1 a
    // click is accepted and leads to the disabled state 0, and from there clicks no longer work.
    b.button.setValue(1, false);
    b.click();
    const std::vector<std::pair<unsigned, unsigned>> expected{{0, buttonId}};
    EXPECT_EQ(b.signals.clicks, expected);
    // Back in state 0 by that click: ignored again.
    b.click();
    EXPECT_EQ(b.signals.clicks.size(), 1u);
}

// Return acts as a click, with or without Shift, but only if the whole chain of parents is
// enabled. A false result from keyPressed leaves the key to other handlers.
TEST(KivTextButtonTest, ReturnClicksOnlyWhileTheButtonAndItsParentsAreEnabled)
{
    CONTROL_RIG(rig, 200, 100);
    Component group;
    group.setBounds(0, 0, 200, 100);
    rig.editor->addAndMakeVisible(group);
    KivTextButton button(buttonId, 2);
    Signals signals(button);
    button.setWantsKeyboardFocus(true);
    button.setBounds(10, 10, 60, 22);
    group.addAndMakeVisible(button);
    button.grabKeyboardFocus();
    ASSERT_TRUE(button.hasKeyboardFocus(false));

    EXPECT_TRUE(rig.key(KeyPress::returnKey));
    EXPECT_TRUE(rig.key(KeyPress::returnKey, ModifierKeys::shiftModifier));
    EXPECT_EQ(signals.clicks.size(), 2u);
    group.setEnabled(false);
    // A disabled parent drops the focus; keys reach the button directly.
    EXPECT_FALSE(button.keyPressed(KeyPress(KeyPress::returnKey)));
    group.setEnabled(true);
    button.setEnabled(false);
    EXPECT_FALSE(button.keyPressed(KeyPress(KeyPress::returnKey)));
    EXPECT_EQ(signals.clicks.size(), 2u);
    // Tab is taken even then.
    EXPECT_TRUE(button.keyPressed(KeyPress(KeyPress::tabKey)));
    // Taken apart from the inside out: the button leaves the group before the group leaves the
    // editor, while all of them still exist.
    group.removeChildComponent(&button);
    rig.editor->removeChildComponent(&group);
}

// The steps form a chain, each starting from the focus the previous one left, so their order
// cannot be changed without new expected indices. The middle button has the focus at the start.
TEST(KivTextButtonTest, TabShiftTabAndTheBacktickMoveTheFocus)
{
    CONTROL_RIG(rig, 300, 100);
    std::vector<std::unique_ptr<KivTextButton>> row;
    for (int i = 0; i < 3; ++i)
    {
        row.push_back(std::make_unique<KivTextButton>(unsigned(i), 1));
        row.back()->setWantsKeyboardFocus(true);
        row.back()->setBounds(10 + 70 * i, 10, 60, 22);
        rig.editor->addAndMakeVisible(*row.back());
    }
    row[1]->grabKeyboardFocus();
    // Shift-Tab and the backtick go back, from 2 to 1 and from 1 to 0. Shift together with Ctrl
    // goes forward, from 1 to 2, so Shift moves back only without Ctrl.
    const struct
    {
        KeyPress key;
        int focused;
    } steps[] = {
        {KeyPress(KeyPress::tabKey), 2},
        {KeyPress(KeyPress::tabKey, ModifierKeys::shiftModifier, 0), 1},
        {KeyPress('`', ModifierKeys(), '`'), 0},
        {KeyPress(KeyPress::tabKey, ModifierKeys::ctrlModifier, 0), 1},
        {KeyPress(KeyPress::tabKey, ModifierKeys::shiftModifier | ModifierKeys::ctrlModifier, 0), 2},
    };
    for (const auto& step : steps)
    {
        EXPECT_TRUE(rig.key(step.key)) << step.key.getTextDescription();
        EXPECT_TRUE(row[std::size_t(step.focused)]->hasKeyboardFocus(false)) << step.key.getTextDescription();
    }
    // Other keys must be reported as unused, so that they are not swallowed by a focused button.
    EXPECT_FALSE(rig.key('a', {}, 'a'));
    for (auto& button : row)
        rig.editor->removeChildComponent(button.get());
}

// Runs the same click under three settings. The other button takes the focus again before each
// one, so that every case starts alike.
TEST(KivTextButtonTest, AClickNeverTakesTheFocusTheEditorTakesItOrNobody)
{
    CONTROL_RIG(rig, 200, 100);
    ButtonInRig b(rig, 2);
    KivTextButton other(99, 1);
    other.setWantsKeyboardFocus(true);
    other.setBounds(100, 20, 60, 22);
    rig.editor->addAndMakeVisible(other);

    other.grabKeyboardFocus();
    // Neither the clicked button nor the editor wants the focus here, so the other button loses it
    // and nobody gains it.
    b.click();
    EXPECT_EQ(Component::getCurrentlyFocusedComponent(), nullptr);

    rig.editor->setWantsKeyboardFocus(true);
    other.grabKeyboardFocus();
    b.click();
    EXPECT_TRUE(rig.editor->hasKeyboardFocus(false));

    // A button that wants the focus keeps whatever focus there is: its click takes none.
    b.button.setWantsKeyboardFocus(true);
    other.grabKeyboardFocus();
    b.click();
    EXPECT_TRUE(other.hasKeyboardFocus(false));
    // The focus rules must not cost a click: all three were still reported.
    EXPECT_EQ(b.signals.clicks.size(), 3u);
    rig.editor->removeChildComponent(&other);
}

// Plays the editor's loop of an update followed by a paint. The run lasts 500 ms, so 31 paints
// amount to roughly 16 ms each.
TEST(KivTextButtonTest, APulseEndsAbout31PaintsLaterWithOnePulseFinished)
{
    CONTROL_RIG(rig, 200, 100);
    ButtonInRig b(rig, 1);
    b.button.startPulse();
    int paints = 0;
    float lowest = 1.0f;
    // The limit of 100 only keeps a pulse that does not end from hanging the test; the loop
    // normally stops at the finished signal.
    while (paints < 100)
    {
        // The editor's tick, then the frame; the tick after the run's last frame reports its end.
        const bool repaint = b.button.update(false);
        if (!b.signals.pulses.empty())
            break;
        EXPECT_TRUE(repaint);
        // The staged alpha is read after the update that computes it. With about 31 steps, one
        // falls close enough to the middle of the run for the lowest value to be within 0.002 of
        // 0.35.
        lowest = std::min(lowest, b.button.painter->data.getStaged().pulseAlpha);
        Rig::paint(b.button, 1.0f);
        ++paints;
    }
    EXPECT_GE(paints, 30);
    EXPECT_LE(paints, 33);
    EXPECT_EQ(b.signals.pulses, std::vector<unsigned>{buttonId});
    EXPECT_NEAR(lowest, 0.35f, 0.01f);
    // The update that reports the end must also restore full alpha, or the content would stay
    // slightly dimmed.
    EXPECT_FLOAT_EQ(b.button.painter->data.getStaged().pulseAlpha, 1.0f);
    // Nothing more to paint, and no second notice.
    Rig::paint(b.button, 1.0f);
    EXPECT_FALSE(b.button.update(false));
    EXPECT_EQ(b.signals.pulses.size(), 1u);
}

// Hovering sets the tooltip state and the painter's hover flag. A press clears the tooltip
// although the pointer has not left the button.
TEST(KivTextButtonTest, TooltipsShowOnHoverOnlyWhenEnabledAndAPressHidesThem)
{
    CONTROL_RIG(rig, 200, 100);
    ButtonInRig b(rig, 2);
    b.button.tooltipText = "Undo";
    rig.moveTo(b.button, Rig::centreOf(b.button));
    EXPECT_EQ(b.button.getTooltip(), "Undo");
    EXPECT_TRUE(b.button.tooltipShown && b.button.mouseOver);
    EXPECT_TRUE(b.button.painter->data.getStaged().hover);
    rig.press(b.button, Rig::centreOf(b.button));
    EXPECT_EQ(b.button.getTooltip(), "");
    EXPECT_FALSE(b.button.tooltipShown || b.button.mouseOver);
    rig.release(b.button, Rig::centreOf(b.button));
    // Leaving the button clears the hover and also makes the next move a fresh entry, which the
    // check with tooltips switched off relies on.
    rig.moveTo(*rig.editor, {150.0f, 80.0f});
    EXPECT_FALSE(b.button.painter->data.getStaged().hover);

    b.button.showTooltips = false;
    rig.moveTo(b.button, Rig::centreOf(b.button));
    EXPECT_EQ(b.button.getTooltip(), "");
    EXPECT_FALSE(b.button.tooltipShown);
}

TEST(KivTextButtonTest, ContentSettersIgnoreStatesPastTheListAndUnplaceableParagraphs)
{
    ScopedJuceInitialiser_GUI framework;
    KivTextButton button(buttonId, 2);
    button.setButtonText(label("A"), false);
    // A copy of the list of content pointers. Later comparisons against it show whether a rejected
    // call replaced even one of them.
    const auto before = button.stateData;
    ASSERT_NE(before[0], nullptr);
    // The form without a state number gives both states the same content object, not two equal
    // ones.
    EXPECT_EQ(before[0], before[1]);
    EXPECT_EQ(button.painter->buttonData.load(), before[0]);

    // Valid state numbers are 0 and 1. The first call lies just past the end and the second far
    // past it, and both must leave the list as it was.
    button.setButtonText(2, label("B"), true);
    KivDrawableComposite drawing;
    button.setButtonDrawable(7, drawing, true);
    EXPECT_EQ(button.stateData, before);

    KivParagraph notLaidOut;
    notLaidOut.reset(false);
    notLaidOut.append("Factory Default", {KivTypeface::TextBold, 14.0f, 0xFFFFFFFF, KivAlign::Centre});
    // A paragraph that has not been laid out is refused as a whole: the call returns false, and
    // neither the list nor the painter's content changes.
    EXPECT_FALSE(button.setButtonParagraph(std::move(notLaidOut), false));
    EXPECT_EQ(button.stateData, before);
    EXPECT_EQ(button.painter->buttonData.load(), before[0]);

    KivParagraph laidOut;
    laidOut.reset(false);
    laidOut.append("Factory Default", {KivTypeface::TextBold, 14.0f, 0xFFFFFFFF, KivAlign::Centre});
    laidOut.layout(120.0f);
    EXPECT_TRUE(button.setButtonParagraph(std::move(laidOut), false));
    ASSERT_NE(button.stateData[1], nullptr);
    EXPECT_NE(button.stateData[1]->paragraph, nullptr);
    EXPECT_EQ(button.painter->buttonData.load(), button.stateData[0]);

    // The state form replaces one state only.
    button.setButtonText(1, label("On"), false);
    EXPECT_NE(button.stateData[1], button.stateData[0]);
    EXPECT_EQ(button.painter->buttonData.load(), button.stateData[0]);
    button.setValue(1, false);
    EXPECT_EQ(button.painter->buttonData.load(), button.stateData[1]);
}

TEST(KivTextButtonTest, PopAmountFollowsTheSizeAndIsZeroWithoutArea)
{
    ScopedJuceInitialiser_GUI framework;
    KivTextButton button(buttonId, 1);
    const struct
    {
        int width, height;
        float pop;
    } cases[] = {{60, 22, float(5.0 / std::sqrt(60.0 * 22.0))}, {100, 1, 0.5f}, {0, 22, 0.0f}, {40, 0, 0.0f}};
    // The same button is resized from row to row. The empty sizes come after 0.5, so they also
    // show that an earlier amount is reset and not kept.
    for (const auto& row : cases)
    {
        button.setSize(row.width, row.height);
        EXPECT_FLOAT_EQ(button.painter->data.getStaged().popAmount, row.pop) << row.width << "x" << row.height;
    }
}
