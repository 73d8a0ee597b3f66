// Indexed controls over the product's rows through the window's peer: presses by control class, the
// crementer zones and their highlight, Return and the arrow keys, typed choices, the per-choice
// tooltip, focus-ring outsets, the momentary release, gestures and undo steps; and the choices menu:
// its items, its result, the popup-showing signal across a rebuild, and the real menu under Xvfb.
#include "SliderHost.h"

#include "ui/controls/KivIndexedControl.h"
#include "ui/graphics/KivDrawableCustomComponent.h"
#include "ui/graphics/KivLookAndFeel.h"

#include <gtest/gtest.h>

#include <vector>

namespace juce
{
// The framework's Linux message loop step: delivers the menus' asynchronous results.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

using namespace controltest;
using juce::KivIndexedControl;
using juce::Point;
using juce::Rectangle;

namespace
{

constexpr std::uint32_t masterId = 0;
constexpr std::uint32_t tubeModeId = 3;
constexpr std::uint32_t tapeModeId = 8;
constexpr std::uint32_t optoPositionId = 14;
constexpr std::uint32_t tubeOnOffId = 16;

std::shared_ptr<KivIndexedControl> makeIndexed(controlrig::Rig& rig, std::uint32_t id)
{
    return std::make_shared<KivIndexedControl>(rig.processor->getKivParameter(id), id);
}

std::shared_ptr<KivIndexedControl> makeIndexed(controlrig::Rig& rig, std::uint32_t id, const KiParameter& record)
{
    return std::make_shared<KivIndexedControl>(rig.processor->getKivParameter(id), id, record);
}

void deliverMenuResults()
{
    for (int i = 0; i < 500 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
}

/** Records the popup-showing signal. */
struct ShowingLog : KivSignals::Trackable
{
    void onShowing(bool showing) { values.push_back(showing); }
    std::vector<bool> values;
};

/** Closes every menu a test left open and delivers the results while the control still lives. */
struct MenuCloser
{
    ~MenuCloser()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        deliverMenuResults();
    }
};

} // namespace

TEST(KivIndexedControl, SwitchesToggleFromEitherHalfAndButtonsStepWithWrapping)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    auto& master = session.place(makeIndexed(rig, masterId));
    auto& opto = session.place(makeIndexed(rig, optoPositionId));
    session.setRaw(masterId, 1.0f);
    session.log.gestureTaking = true;

    // Master On/Off (middle 26): a press in either half toggles it, each one gesture and undo step.
    std::vector<float> seen;
    for (const float x : {10.0f, 40.0f, 26.0f, 27.0f})
    {
        rig.click(master, {x, 20});
        session.settle();
        seen.push_back(session.raw(masterId));
    }
    EXPECT_EQ(seen, (std::vector<float>{0.0f, 1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(session.log.begins[int(masterId)], 4);
    EXPECT_EQ(session.steps(), 4u);

    // Opto Position (a button): from its default POST to SAT, then wrapping to PRE.
    session.log.gestureTaking = false;
    session.setRaw(optoPositionId, Ki_Parameters[optoPositionId].defaultValue);
    session.log.gestureTaking = true;
    EXPECT_EQ(session.raw(optoPositionId), 2.0f);
    rig.click(opto, {40, 20});
    session.settle();
    EXPECT_EQ(session.raw(optoPositionId), 3.0f);
    rig.click(opto, {40, 20});
    session.settle();
    EXPECT_EQ(session.raw(optoPositionId), 0.0f);
    EXPECT_EQ(session.steps(), 6u);
    EXPECT_EQ(session.log.changesOutsideGestures, 0);
    EXPECT_TRUE(session.log.balanced());
}

TEST(KivIndexedControl, SwitchHalvesMeetAtTheTruncatedMiddle)
{
    // A three-valued switch shows which half took the press: x above the middle increments.
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    KiParameter record = Ki_Parameters[optoPositionId];
    record.controlKind = 1;
    record.activeArea = {4.5f, 4, 44, 34}; // middle trunc(26.5) = 26
    auto& sw = session.place(makeIndexed(rig, optoPositionId, record));
    const struct
    {
        float x;
        float expected;
    } cases[] = {{26.0f, 1.0f}, {27.0f, 3.0f}, {5.0f, 1.0f}, {80.0f, 3.0f}};
    for (const auto& c : cases)
    {
        session.setRaw(optoPositionId, 2.0f);
        rig.click(sw, {c.x, 20});
        session.settle();
        EXPECT_EQ(session.raw(optoPositionId), c.expected) << "x " << c.x;
    }
}

TEST(KivIndexedControl, TubeModeZonesStepPastTheHiddenValuesAndTheMiddleOpensTheMenu)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    MenuCloser closer;
    auto& tube = session.place(makeIndexed(rig, tubeModeId));
    EXPECT_EQ(tube.mDecrementRect, Rectangle<float>(0, 0, 25, 30));
    EXPECT_EQ(tube.mIncrementRect, Rectangle<float>(88, 0, 25, 30));
    EXPECT_EQ(tube.mMenuAnchor.getBounds(), juce::Rectangle<int>(3, -3, 107, 36));

    session.setRaw(tubeModeId, 8.0f);
    rig.click(tube, {100, 15});
    session.settle();
    EXPECT_EQ(session.raw(tubeModeId), 0.0f) << "past the hidden 9 to 31";
    rig.click(tube, {10, 15});
    session.settle();
    EXPECT_EQ(session.raw(tubeModeId), 8.0f);
    rig.click(tube, {24.5f, 15});
    session.settle();
    EXPECT_EQ(session.raw(tubeModeId), 7.0f) << "the decrement zone's last column";
    EXPECT_EQ(session.steps(), 3u);

    ShowingLog showing;
    tube.mPopupShowingSignal.connectWithArgs(&ShowingLog::onShowing, &showing, ArgPlaceholder<1>{});
    rig.press(tube, {56, 15});
    EXPECT_EQ(tube.mOpenMenuCount, 1);
    EXPECT_EQ(showing.values, (std::vector<bool>{true}));
    rig.release(tube, {56, 15});
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus()) << "a menu was open";
    // The dismissal came long after the press: nothing is reset.
    rig.clock.advanceMs(800);
    deliverMenuResults();
    EXPECT_EQ(tube.mOpenMenuCount, 0);
    EXPECT_EQ(showing.values, (std::vector<bool>{true, false}));
    EXPECT_EQ(session.raw(tubeModeId), 7.0f);
    EXPECT_EQ(session.steps(), 3u);
}

TEST(KivIndexedControl, CrementerHighlightStartsItsAnimationOncePerChange)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    auto& tube = session.place(makeIndexed(rig, tubeModeId));
    session.settle();
    auto& painter = *tube.mControlPainter;
    auto& hover = painter.animations[KivIndexedControl::crementerAnimation];
    EXPECT_EQ(hover.durationMs.load(), 250.0f);
    EXPECT_EQ(painter.animations[KivIndexedControl::pressPulseAnimation].durationMs.load(), 125.0f);
    EXPECT_EQ(painter.animations[0].durationMs.load(), 250.0f);

    // Each move: the highlight after it, and whether the hover run restarted from 0.
    const struct
    {
        Point<float> to;
        std::int32_t highlight;
        bool restarted;
    } moves[] = {{{56, 15}, 0, false}, {{95, 15}, 2, true}, {{100, 20}, 2, false}, {{110, 5}, 2, false},
                 {{10, 15}, 1, true},  {{20, 10}, 1, false}, {{56, 15}, 0, true}};
    for (const auto& m : moves)
    {
        // Let any run get under way, so that a restart shows as progress back at 0.
        controlrig::Rig::paint(tube, 1.0f);
        controlrig::Rig::paint(tube, 1.0f);
        const bool runningBefore = hover.running.load();
        rig.moveTo(tube, m.to);
        EXPECT_EQ(painter.mHighlight.load(), m.highlight) << m.to.x << "," << m.to.y;
        const bool restarted = hover.running.load() && hover.progress.load() == 0.0f;
        EXPECT_EQ(restarted, m.restarted) << m.to.x << "," << m.to.y << " running before " << runningBefore;
        session.tick();
    }
    rig.moveTo(tube, {95, 15});
    EXPECT_EQ(painter.mHighlight.load(), 2);
    rig.moveTo(*rig.editor, {10, 400});
    EXPECT_EQ(painter.mHighlight.load(), 0) << "leaving the control clears it";
}

TEST(KivIndexedControl, ReturnTogglesTwoValuesAndOpensTheMenuOfTheOthers)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    MenuCloser closer;
    auto& stage = session.place(makeIndexed(rig, tubeOnOffId));
    auto& tube = session.place(makeIndexed(rig, tubeModeId));
    auto& opto = session.place(makeIndexed(rig, optoPositionId));
    session.setRaw(tubeOnOffId, 1.0f);

    stage.grabKeyboardFocus();
    session.log.gestureTaking = true;
    EXPECT_TRUE(rig.key(juce::KeyPress::returnKey));
    session.settle();
    EXPECT_EQ(session.raw(tubeOnOffId), 0.0f);
    EXPECT_EQ(session.log.begins[int(tubeOnOffId)], 1);
    EXPECT_EQ(session.steps(), 1u);
    EXPECT_EQ(stage.mOpenMenuCount, 0);
    session.log.gestureTaking = false;

    for (KivIndexedControl* control : {&tube, &opto})
    {
        control->grabKeyboardFocus();
        EXPECT_TRUE(rig.key(juce::KeyPress::returnKey));
        EXPECT_EQ(control->mOpenMenuCount, 1) << control->mRecord.name;
        // A menu is open: Return does not open another.
        control->grabKeyboardFocus();
        EXPECT_TRUE(rig.key(juce::KeyPress::returnKey));
        EXPECT_EQ(control->mOpenMenuCount, 1) << control->mRecord.name;
        juce::PopupMenu::dismissAllActiveMenus();
        deliverMenuResults();
        EXPECT_EQ(control->mOpenMenuCount, 0) << control->mRecord.name;
    }
}

TEST(KivIndexedControl, ArrowsMoveThroughTheListAndADigitPicksAChoice)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    auto& tube = session.place(makeIndexed(rig, tubeModeId));
    session.setRaw(tubeModeId, 3.0f);
    tube.grabKeyboardFocus();

    const struct
    {
        int key;
        float expected;
    } keys[] = {{juce::KeyPress::upKey, 2.0f},   {juce::KeyPress::downKey, 3.0f}, {juce::KeyPress::leftKey, 2.0f},
                {juce::KeyPress::rightKey, 3.0f}, {juce::KeyPress::downKey, 4.0f}};
    for (const auto& k : keys)
    {
        EXPECT_TRUE(rig.key(k.key));
        session.settle();
        EXPECT_EQ(session.raw(tubeModeId), k.expected) << k.key;
    }
    EXPECT_EQ(session.steps(), 5u);
    EXPECT_FALSE(tube.mControlPainter->animations[KivIndexedControl::pressPulseAnimation].running.load());

    // A digit names a choice counted from 1, committed at once (nine visible choices) without a
    // gesture.
    session.log.clear();
    rig.type("3");
    session.settle();
    EXPECT_EQ(session.raw(tubeModeId), 2.0f);
    EXPECT_EQ(session.log.begins[int(tubeModeId)], 0);
    EXPECT_EQ(session.steps(), 5u);
}

TEST(KivIndexedControl, ValueAreaTooltipNamesTheChoice)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    auto& tape = session.place(makeIndexed(rig, tapeModeId));
    tape.mTooltipsEnabled.store(true);
    session.setRaw(tapeModeId, 0.0f);

    rig.moveTo(tape, {56, 15});
    EXPECT_EQ(tape.tooltipText, juce::String("Tape Mode: 15 IPS"));
    EXPECT_EQ(tape.getTooltip(), juce::String("Tape Mode: 15 IPS"));
    // The value changes under the pointer: the tooltip follows.
    session.setRaw(tapeModeId, 1.0f);
    EXPECT_EQ(tape.getTooltip(), juce::String("Tape Mode: 7.5 IPS"));
    // Off the value rectangle (the margin beside it): the parameter's name.
    rig.moveTo(tape, {1, 15});
    EXPECT_EQ(tape.tooltipText, juce::String("Tape Mode"));
    rig.moveTo(tape, {56, 15});
    EXPECT_EQ(tape.tooltipText, juce::String("Tape Mode: 7.5 IPS"));
    rig.moveTo(*rig.editor, {10, 400});
    EXPECT_EQ(tape.tooltipText, juce::String("Tape Mode"));

    // A value past the texts leaves the tooltip as it was.
    tape.mMouseOverValue = true;
    tape.setTooltipForParamValue(12.0f);
    EXPECT_EQ(tape.tooltipText, juce::String("Tape Mode"));
}

TEST(KivIndexedControl, FocusRingOutsetsByStyleAndHeight)
{
    CONTROL_RIG(rig, 1600, 420);
    KindSession session(rig);
    const struct
    {
        std::uint32_t id;
        float outset;
    } rows[] = {{masterId, 0.0f}, {44, 0.0f},  {tubeModeId, 2.0f}, {tapeModeId, 2.0f},
                {16, 2.0f},       {21, 2.0f},  {optoPositionId, 2.0f}, {55, 3.0f}};
    for (const auto& row : rows)
    {
        auto& control = session.place(makeIndexed(rig, row.id));
        EXPECT_EQ(control.mFocusRing->outset, row.outset) << Ki_Parameters[row.id].name;
        EXPECT_TRUE(control.mFocusRing->visible);
        const auto& a = Ki_Parameters[row.id].activeArea;
        EXPECT_EQ(control.mFocusRing->size, Point<float>(a.width, a.height));
        EXPECT_EQ(control.mFocusRing->cornerRadius, Ki_Parameters[row.id].cornerRadius);
    }
    // Style 0 on an on/off value: 1.
    KiParameter record = Ki_Parameters[tubeOnOffId];
    record.controlStyle = 0;
    EXPECT_EQ(session.place(makeIndexed(rig, tubeOnOffId, record)).mFocusRing->outset, 1.0f);
}

TEST(KivIndexedControl, MomentaryReleaseReturnsToTheDefaultAndReplaysThePulseAfterALongPress)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    KiParameter record = Ki_Parameters[tubeOnOffId];
    record.momentary = 1;
    auto& button = session.place(makeIndexed(rig, tubeOnOffId, record));
    auto& pulse = button.mControlPainter->animations[KivIndexedControl::pressPulseAnimation];
    session.settle();
    session.log.clear();

    for (const double heldMs : {250.0, 251.0, 600.0})
    {
        rig.clock.advanceMs(1000);
        rig.moveTo(button, {30, 12});
        rig.press(button, {30, 12});
        EXPECT_EQ(session.raw(tubeOnOffId), 0.0f) << "the press toggles the value";
        // Let the press's own pulse run out without moving the clock.
        for (int i = 0; i < 12; ++i)
        {
            session.tick();
            controlrig::Rig::paint(button, 1.0f);
        }
        session.tick();
        ASSERT_FALSE(pulse.running.load()) << heldMs;
        rig.clock.advanceMs(heldMs);
        rig.release(button, {30, 12});
        EXPECT_EQ(session.raw(tubeOnOffId), 1.0f) << "back to the default after " << heldMs;
        EXPECT_EQ(pulse.running.load(), heldMs >= 251.0) << heldMs;
        session.settle();
    }
    // Neither presses nor releases of a momentary control open gestures or make undo steps; arrows
    // do nothing.
    EXPECT_EQ(session.log.begins[int(tubeOnOffId)], 0);
    EXPECT_EQ(session.steps(), 0u);
    button.grabKeyboardFocus();
    EXPECT_TRUE(rig.key(juce::KeyPress::downKey));
    session.settle();
    EXPECT_EQ(session.raw(tubeOnOffId), 1.0f);
}

TEST(KivIndexedControl, ChoicesMenuListsTheVisibleChoicesWithTheirStates)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    auto& tube = session.place(makeIndexed(rig, tubeModeId));
    session.setRaw(tubeModeId, 4.0f);
    rig.processor->getKivParameter(tubeModeId).setDisallowedValues({1.0f, 6.0f});

    const auto colour = tube.scaffold->findColorInPalette(juce::KivLookAndFeel::textColorId).getARGB();
    const auto menu = tube.buildChoicesMenu();
    std::vector<int> ids;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        ids.push_back(item.itemID);
        const int value = item.itemID - 1;
        EXPECT_EQ(item.isTicked, value == 4) << value;
        EXPECT_EQ(item.isEnabled, value != 1 && value != 6) << value;
        auto* drawn = dynamic_cast<juce::KivDrawableCustomComponent*>(item.customComponent.get());
        ASSERT_NE(drawn, nullptr) << value;
        ASSERT_FALSE(drawn->mComposite.paths.empty()) << value;
        for (const auto* composite : {&drawn->mComposite, &drawn->mHighlightedComposite})
            for (const auto& path : composite->paths)
            {
                EXPECT_EQ(path.skFillColor, colour) << value;
                EXPECT_EQ(path.fill.colour.getARGB(), colour) << value;
            }
    }
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    rig.processor->getKivParameter(tubeModeId).setDisallowedValues({});

    // Without tinted drawings the items are the choices' texts.
    KiParameter record = Ki_Parameters[optoPositionId];
    record.tintChoiceDrawings = false;
    auto& opto = session.place(makeIndexed(rig, optoPositionId, record));
    std::vector<juce::String> texts;
    const auto optoMenu = opto.buildChoicesMenu();
    for (juce::PopupMenu::MenuItemIterator it(optoMenu); it.next();)
    {
        EXPECT_EQ(it.getItem().customComponent, nullptr);
        texts.push_back(it.getItem().text);
    }
    EXPECT_EQ(texts, (std::vector<juce::String>{"PRE", "BTW", "POST", "SAT"}));
}

TEST(KivIndexedControl, MenuResultSetsTheChoiceOrResetsOnAQuickDismissal)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    auto& tube = session.place(makeIndexed(rig, tubeModeId));
    session.setRaw(tubeModeId, 5.0f);

    // A choice: one gesture, one undo step; id 1 is value 0.
    session.log.gestureTaking = true;
    juce::comboBoxPopupMenuFinishedCallback(1, &tube);
    session.settle();
    EXPECT_EQ(session.raw(tubeModeId), 0.0f);
    EXPECT_EQ(session.log.begins[int(tubeModeId)], 1);
    EXPECT_EQ(session.steps(), 1u);
    session.log.gestureTaking = false;
    juce::comboBoxPopupMenuFinishedCallback(4, nullptr); // the control is gone: nothing
    EXPECT_EQ(session.raw(tubeModeId), 0.0f);

    // A dismissal resets to the default only within 499 ms of the press and under single-click focus,
    // without a gesture or an undo step.
    const struct
    {
        double afterPressMs;
        int focusMode;
        bool resets;
    } cases[] = {{0.0, 0, true}, {499.0, 0, true}, {499.9, 0, true}, {500.0, 0, false}, {100.0, 1, false}};
    for (const auto& c : cases)
    {
        session.setRaw(tubeModeId, 5.0f);
        tube.mFocusMode.store(c.focusMode);
        tube.mLastMouseDownTime = rig.clock.wallMilliseconds();
        rig.clock.advanceMs(c.afterPressMs);
        tube.mOpenMenuCount = 1;
        juce::comboBoxPopupMenuFinishedCallback(0, &tube);
        EXPECT_EQ(tube.mOpenMenuCount, 0);
        EXPECT_EQ(session.raw(tubeModeId), c.resets ? 0.0f : 5.0f) << c.afterPressMs << " ms, mode " << c.focusMode;
    }
    EXPECT_EQ(session.steps(), 1u);
}

TEST(KivIndexedControl, AMenuRebuiltByAParameterChangeNeitherResetsNorReportsItClosed)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    MenuCloser closer;
    auto& tube = session.place(makeIndexed(rig, tubeModeId));
    session.setRaw(tubeModeId, 3.0f);
    ShowingLog showing;
    tube.mPopupShowingSignal.connectWithArgs(&ShowingLog::onShowing, &showing, ArgPlaceholder<1>{});

    // The press opens the menu; automation changes the value 100 ms later, which shows the menu again
    // with the new tick and dismisses the first one.
    rig.press(tube, {56, 15});
    rig.release(tube, {56, 15});
    EXPECT_EQ(tube.mOpenMenuCount, 1);
    rig.clock.advanceMs(100);
    rig.processor->getKivParameter(tubeModeId).setValueNotifyingHost(normalised(tubeModeId, 6.0f));
    session.tick();
    EXPECT_EQ(tube.mOpenMenuCount, 2);
    deliverMenuResults();
    EXPECT_EQ(tube.mOpenMenuCount, 1);
    EXPECT_EQ(showing.values, (std::vector<bool>{true, true}));
    EXPECT_EQ(session.raw(tubeModeId), 6.0f) << "the replaced menu's 0 is not the user's second click";

    // The user dismisses the menu that is left: it was the last one.
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    deliverMenuResults();
    EXPECT_EQ(tube.mOpenMenuCount, 0);
    EXPECT_EQ(showing.values, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(session.raw(tubeModeId), 0.0f) << "dismissed within 499 ms of the press: reset";
}

TEST(KivIndexedControl, AMenuOutlivingItsControlChangesNothing)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    auto tube = makeIndexed(rig, tubeModeId);
    placeAtRecordBounds(rig, *tube);
    session.setRaw(tubeModeId, 3.0f);
    tube->showChoicesMenu();
    rig.editor->removeChildComponent(tube.get());
    tube.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    deliverMenuResults();
    EXPECT_EQ(session.raw(tubeModeId), 3.0f);
}

// The document places each choice's drawing where it sits in the editor (tube modes near y = 170).
// In a menu every drawn choice of a choice field is an item of the menu's standard height, 22 (the
// symbols of the buttons' menus get the height they need), with its drawing right of the 20 units
// that an item keeps for its tick and text margin and centred in the height; a menu of the nine
// tube modes is then short enough for any screen.
TEST(KivIndexedControl, DrawnChoicesAreMenuItemsOfTheStandardHeight)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    constexpr int itemHeight = 22, textColumn = 20;
    int fields = 0;
    for (const KiParameter& record : Ki_Parameters)
    {
        const auto kind = record.controlKind;
        if (kind != 1 && kind != 2 && kind != 3 && kind != 13)
            continue;
        auto& control = session.place(makeIndexed(rig, record.index));
        const auto menu = control.buildChoicesMenu();
        int drawn = 0;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            auto* item = dynamic_cast<juce::KivDrawableCustomComponent*>(it.getItem().customComponent.get());
            if (item == nullptr)
                continue;
            ++drawn;
            const std::string what = std::string(record.name) + " item " + std::to_string(it.getItem().itemID);
            int width = 0, height = 0;
            item->getIdealSize(width, height);
            if (kind == 3 || kind == 13)
                EXPECT_EQ(height, itemHeight) << what;
            else
                EXPECT_GE(height, itemHeight) << what;
            ASSERT_GT(width, textColumn) << what;
            ASSERT_LT(width, 200) << what;

            // The drawing's ink, right of the tick column.
            item->setSize(width, height);
            juce::Image image(juce::Image::ARGB, width, height, true);
            {
                juce::Graphics g(image);
                item->paint(g);
            }
            int left = width, right = -1, top = height, bottom = -1;
            for (int y = 0; y < height; ++y)
                for (int x = textColumn - 1; x < width; ++x)
                    if (image.getPixelAt(x, y).getAlpha() > 0x40)
                    {
                        left = std::min(left, x);
                        right = std::max(right, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            ASSERT_GE(right, left) << what << ": nothing drawn";
            EXPECT_NEAR(left, textColumn, 1) << what;
            EXPECT_LE(right, width - 8) << what;
            EXPECT_GE(top, 3) << what;
            EXPECT_LE(bottom, height - 4) << what;
            EXPECT_NEAR((top + bottom + 1) / 2.0, height / 2.0, 1.5) << what;
        }
        if (kind == 3 || kind == 13)
        {
            EXPECT_GT(drawn, 1) << record.name;
            ++fields;
        }
    }
    EXPECT_EQ(fields, 4); // Tube Mode, Tape Mode and the two ripple choices

    // The menu shown: its window holds the visible tube modes at 22 each, plus its border.
    MenuCloser closer;
    auto& tube = session.place(makeIndexed(rig, tubeModeId));
    const auto visibleModes = [&]
    {
        int n = 0;
        const auto menu = tube.buildChoicesMenu();
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            ++n;
        return n;
    }();
    tube.showChoicesMenu();
    juce::Component* window = nullptr;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i); c != rig.editor->getTopLevelComponent() && c->isVisible())
            window = c;
    ASSERT_NE(window, nullptr);
    EXPECT_GE(window->getHeight(), visibleModes * itemHeight);
    EXPECT_LE(window->getHeight(), visibleModes * itemHeight + 16);
}
