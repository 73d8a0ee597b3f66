// The section handles without a window: their geometry from the parameter values, the groups of a
// section, and how presses, drags and modifier keys on the handles, the link bar and the scale strip
// become parameter changes; with the section's controls bound: the views, the focus ring and the
// scale control kept out of the keyboard focus.
#include "core/KivAudioProcessor.h"
#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "platform/canvas/Drawing2D.h"
#include "ui/controls/KivSketchControl.h"
#include "ui/sketches/KivSketchPublic.h"
#include "ui/sketches/ZYL0717FilterControls.h"
#include "ui/sketches/ZYL0717KivSketch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <thread>

namespace juce
{
// Declared by hand because JUCE's public headers don't offer it. Nothing else runs a message loop
// in these tests, so they call this to handle queued messages themselves. With true it returns
// false when nothing is waiting instead of blocking.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

using namespace ZYL0717Sketch;
using juce::ModifierKeys;

namespace
{
// Size of a section display in sketch units. The width is 39 + 240 + 39: 20 Hz to 20 kHz take the
// middle 240 units, so a decade is 80 units wide. 125 Hz therefore lies at 39 + 240 * ln(6.25) /
// ln(1000) = 102.67, the x of lowCentre.
constexpr float W = 318.0f;
// Half of it, 136, is the line of zero resonance, where both band handles rest at their default
// values.
constexpr float H = 272.0f;
const juce::Point<float> lowCentre{39.0f + 240.0f * std::log(6.25f) / std::log(1000.0f), 136.0f};

// The filter section's handles on their own, with no controls and no host bound. Events go
// straight to them, and what they report is collected in changes, so a test decides itself whether
// the new values come back, by calling apply().
struct Handles
{
    // A gain range of 33 puts +33 on the top edge and -33 on the bottom, which makes 2 * 33 / 272
    // of resonance per unit of height. The expected numbers below count on it unless a test stores
    // another range.
    Handles() : handles(6, {}, ZYL0717KivSketch::displayRange(W), false) { handles.mGainRange.store(33.0f); }

    /** An event in sketch units with the button gone down at down. */
    juce::MouseEvent event(juce::Point<float> position, juce::Point<float> down, int mods = 0, int clicks = 1)
    {
        // One time serves both as the event's time and as the time of the press.
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, ModifierKeys(mods),
                                juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &dummy, &dummy, now,
                                down, now, clicks, false);
    }

    // Clears changes first, so a test sees just what this press reported. The left button bit is
    // added to mods in each case, so the right-click cases carry both button bits.
    bool press(juce::Point<float> at, int mods = 0, int clicks = 1)
    {
        changes.clear();
        return handles.mouseEvent(ZYLSketch::Down, event(at, at, mods | ModifierKeys::leftButtonModifier, clicks),
                                  changes);
    }
    // Both points are absolute: from is where the button went down, not where the previous drag
    // ended. Successive drags therefore don't add up; each is measured from the press, or from the
    // point where command re-anchored it.
    bool drag(juce::Point<float> from, juce::Point<float> to, int mods = 0)
    {
        changes.clear();
        return handles.mouseEvent(ZYLSketch::Drag, event(to, from, mods | ModifierKeys::leftButtonModifier), changes);
    }
    /** The last change of id, in parameter units. */
    float raw(std::uint32_t id) const
    {
        // Searched from the back, so the newest report wins if an id occurs more than once. An id
        // that was not reported gives NaN, which fails each EXPECT_NEAR and EXPECT_FLOAT_EQ, so a
        // missing change can't pass as a value.
        for (auto it = changes.rbegin(); it != changes.rend(); ++it)
            if (it->first == id)
                return ZYL0717PercentageToParameterFloatValue(id, it->second);
        return std::nanf("");
    }
    /** The set's answer to the reported changes: the values come back to the handles. */
    void apply()
    {
        // The reports are normalised values while setValue takes parameter units, hence the
        // conversion.
        for (const auto& [id, v] : changes)
            handles.setValue(id, ZYL0717PercentageToParameterFloatValue(id, v));
    }

    // Declared first, so JUCE is initialised before the component and the handles are constructed
    // and is shut down after they are destroyed.
    juce::ScopedJuceInitialiser_GUI framework;
    juce::Component dummy;
    ZYL0717FilterControls handles;
    ZYLSketch::Changes changes;
};

// Keeps the order of the reports and any duplicates, so comparing the result with a list also
// checks the order in which the handles report.
std::vector<std::uint32_t> ids(const ZYLSketch::Changes& changes)
{
    std::vector<std::uint32_t> out;
    for (const auto& change : changes)
        out.push_back(change.first);
    return out;
}
} // namespace

// The search returns the group together with its ids. An id outside the section, such as 33, gives
// NoGroup and an empty list rather than an error. The last constructor argument changes the extra
// control: 58 with false, 59 with true.
TEST(ZYL0717FilterControls, GroupsOfASectionAndTheSearchForAnId)
{
    Handles rig;
    EXPECT_EQ(rig.handles.mPids.allPids, (std::vector<std::uint32_t>{25, 26, 27, 28, 29, 30, 24, 32, 31, 58}));
    EXPECT_EQ(rig.handles.mPids.findVectorContaining(58), (std::pair{ExtraControl, std::vector<std::uint32_t>{58}}));
    EXPECT_EQ(rig.handles.mPids.findVectorContaining(33), (std::pair{NoGroup, std::vector<std::uint32_t>{}}));
    EXPECT_EQ(rig.handles.mPids.findVectorContaining(29).first, HighBand);
    ZYL0717FilterControls emphasis(10, {}, ZYL0717KivSketch::displayRange(W), true);
    EXPECT_EQ(emphasis.mPids.findVectorContaining(59).first, ExtraControl);
    EXPECT_EQ(emphasis.layer, 10);
}

TEST(ZYL0717FilterControls, HandlesLieWhereTheValuesPutThem)
{
    Handles rig;
    auto& h = rig.handles;
    const auto low = h.getRectForControl(LowBand, Freq).getBounds();
    const auto high = h.getRectForControl(HighBand, Freq).getBounds();
    EXPECT_NEAR(low.getCentreX(), 102.67f, 0.01f);
    EXPECT_NEAR(high.getCentreX(), 223.08f, 0.01f);
    EXPECT_FLOAT_EQ(low.getCentreY(), H / 2.0f);
    EXPECT_FLOAT_EQ(low.getWidth(), 36.0f);
    // A slope of 0 sits 29 units beside the band's centre, outward; +100 % 29 units higher.
    auto slope = h.getRectForControl(LowBand, Slope).getBounds();
    EXPECT_NEAR(slope.getCentreX(), low.getCentreX() - 29.0f, 1e-3f);
    EXPECT_FLOAT_EQ(slope.getWidth(), 13.0f);
    // Changes the high band only. Its slope handle lies to the right of its band, the mirror image
    // of the low one.
    h.setValue(30, 100.0f);
    slope = h.getRectForControl(HighBand, Slope).getBounds();
    EXPECT_NEAR(slope.getCentreX(), high.getCentreX() + 29.0f, 1e-3f);
    EXPECT_NEAR(slope.getCentreY(), H / 2.0f - 29.0f, 1e-3f);
    // Resonance +G on the top edge, -G on the bottom, beyond G outside: no clamping.
    const struct
    {
        float reso;
        float y;
    } cases[] = {{33.0f, 0.0f}, {-33.0f, H}, {-49.5f, H * 1.25f}};
    for (const auto& c : cases)
    {
        h.setValue(26, c.reso);
        EXPECT_NEAR(h.getRectForControl(LowBand, Reso).getBounds().getCentreY(), c.y, 1e-3f) << c.reso;
    }
    // A control without a handle in a known band gives an empty rectangle, but a group that is no
    // band throws, so callers must not pass NoGroup.
    EXPECT_TRUE(h.getRectForControl(LowBand, Secondary(3)).isEmpty());
    EXPECT_THROW(h.getRectForControl(NoGroup, Freq), std::out_of_range);

    // The link bar spans the two band centres, 223.08 - 102.67 = 120.41 wide, and ends 5 units
    // above the bottom edge. It has to be asked for again after a frequency changes.
    const auto bar = h.linkBarRect();
    EXPECT_NEAR(bar.getX(), 102.67f, 0.01f);
    EXPECT_EQ(bar.getY(), 257.0f);
    EXPECT_NEAR(bar.getWidth(), 120.41f, 0.01f);
    EXPECT_EQ(bar.getHeight(), 10.0f);
}

// 24 units to the right are 0.3 of a decade, a factor of 1.995, so 125 Hz becomes about 249 Hz. Up
// is negative y: -13.6 units give 2 * 33 * 13.6 / 272 = 3.3 of resonance.
TEST(ZYL0717FilterControls, ADragMovesFrequencyAcrossAndResonanceUpAndDown)
{
    Handles rig;
    ASSERT_TRUE(rig.press(lowCentre));
    EXPECT_EQ(ids(rig.changes), (std::vector<std::uint32_t>{25, 26})) << "the press reports the unchanged values";
    EXPECT_NEAR(rig.raw(25), 125.0f, 0.5f);
    ASSERT_TRUE(rig.drag(lowCentre, lowCentre + juce::Point<float>(24.0f, -13.6f)));
    EXPECT_NEAR(rig.raw(25), 249.0f, 1.0f);
    EXPECT_FLOAT_EQ(rig.raw(26), 3.3f);
    EXPECT_EQ(rig.handles.mRingPid.load(), 25);
}

// Where a press lands and which modifiers it carries decide whether it is handled and which id
// gets the ring. The points don't overlap: the slope handle covers x from 67.2 to 80.2, while the
// band handle beside it starts at 84.7.
TEST(ZYL0717FilterControls, PressOutcomes)
{
    const struct
    {
        const char* what;
        juce::Point<float> at;
        int mods;
        bool handled;
        std::int32_t ring;
    } cases[] = {
        {"right-click on a handle", lowCentre, ModifierKeys::rightButtonModifier, false, -1},
        {"right-click with shift", lowCentre, ModifierKeys::rightButtonModifier | ModifierKeys::shiftModifier, true, 25},
        {"the low slope handle", lowCentre - juce::Point<float>(29.0f, 0.0f), 0, true, 27},
        {"the link bar", {160.0f, 262.0f}, 0, true, 58},
        {"the scale strip", {310.0f, 40.0f}, 0, true, 31},
        {"empty space", {160.0f, 40.0f}, 0, false, -1},
    };
    for (const auto& c : cases)
    {
        // A new rig for each case, so a ring of -1 means this press set none, not that an earlier
        // one was cleared.
        Handles rig;
        EXPECT_EQ(rig.press(c.at, c.mods), c.handled) << c.what;
        EXPECT_EQ(rig.handles.mRingPid.load(), c.ring) << c.what;
        if (!c.handled)
        {
            EXPECT_TRUE(rig.changes.empty()) << c.what;
        }
    }
}

// With command the pointer's movement counts for a fifth, so 10 units with it must report the same
// value as 2 without.
TEST(ZYL0717FilterControls, CommandMovesFiveTimesFinerAndReanchors)
{
    Handles fine;
    Handles plain;
    const int command = ModifierKeys::commandModifier;
    fine.press(lowCentre, command);
    fine.drag(lowCentre, lowCentre + juce::Point<float>(10.0f, 0.0f), command);
    plain.press(lowCentre);
    plain.drag(lowCentre, lowCentre + juce::Point<float>(2.0f, 0.0f));
    EXPECT_FLOAT_EQ(fine.changes.front().second, plain.changes.front().second);

    // Pressing command mid-drag re-anchors: the handle stays; releasing it does not.
    Handles rig;
    rig.press(lowCentre);
    rig.drag(lowCentre, lowCentre + juce::Point<float>(20.0f, 0.0f));
    // Feeds the values back before at20 is read, since getValue answers with what the handles
    // hold. The next drag repeats the same position with command down, so any change of value
    // there would come from the modifier alone.
    rig.apply();
    const float at20 = rig.handles.getValue(25);
    rig.drag(lowCentre, lowCentre + juce::Point<float>(20.0f, 0.0f), command);
    EXPECT_NEAR(rig.raw(25), at20, 1.0f) << "no jump when command goes down";
    rig.drag(lowCentre, lowCentre + juce::Point<float>(30.0f, 0.0f), command);
    rig.apply();
    rig.drag(lowCentre, lowCentre + juce::Point<float>(30.0f, 0.0f));
    // The expected end point is built as a separate gesture: a press on the handle where it stood
    // when command went down, at 20 units, then a plain drag by the remaining 10. Had releasing
    // command re-anchored as well, rig would have kept the 2 units of fine movement and stayed
    // behind this value.
    Handles reference;
    reference.handles.setValue(25, at20);
    const auto moved = reference.handles.getRectForControl(LowBand, Freq).getBounds().getCentre();
    reference.press(moved);
    reference.drag(moved, moved + juce::Point<float>(10.0f, 0.0f));
    EXPECT_NEAR(rig.raw(25), reference.raw(25), 1.0f) << "released: the full movement since the anchor";
}

// With shift the press reports nothing, unlike a plain press, because no axis has been chosen yet.
// A movement of (0.3, 0.2) is too small to choose one; (0.2, 3.0) chooses the vertical. The choice
// then holds for the rest of the gesture, even at (40, 3), where the horizontal part is much the
// larger.
TEST(ZYL0717FilterControls, ShiftLocksTheFirstClearAxis)
{
    Handles rig;
    const int shift = ModifierKeys::shiftModifier;
    rig.press(lowCentre, shift);
    EXPECT_TRUE(rig.changes.empty());
    rig.drag(lowCentre, lowCentre + juce::Point<float>(0.3f, 0.2f), shift);
    EXPECT_TRUE(rig.changes.empty()) << "undecided";
    rig.drag(lowCentre, lowCentre + juce::Point<float>(0.2f, 3.0f), shift);
    EXPECT_EQ(ids(rig.changes), (std::vector<std::uint32_t>{26}));
    rig.drag(lowCentre, lowCentre + juce::Point<float>(40.0f, 3.0f), shift);
    EXPECT_EQ(ids(rig.changes), (std::vector<std::uint32_t>{26})) << "still vertical";
}

// Alt alone resets both frequencies and both resonances, shift narrows that to the resonances, and
// command adds the slopes. The reports come in pairs, low band before high.
TEST(ZYL0717FilterControls, AltClickOnTheLinkResets)
{
    const int alt = ModifierKeys::altModifier;
    const struct
    {
        int mods;
        std::vector<std::uint32_t> reset;
    } cases[] = {{alt, {25, 28, 26, 29}},
                 {alt | ModifierKeys::shiftModifier, {26, 29}},
                 {alt | ModifierKeys::commandModifier, {25, 28, 26, 29, 27, 30}}};
    for (const auto& c : cases)
    {
        Handles rig;
        // Moves the six values off their defaults first, so that a report of the present value
        // could not be mistaken for a reset.
        for (const auto id : {25u, 26u, 27u, 28u, 29u, 30u})
            rig.handles.setValue(id, id == 25 || id == 28 ? 1000.0f : 5.0f);
        EXPECT_TRUE(rig.press(rig.handles.linkBarRect().getCentre(), c.mods));
        EXPECT_EQ(ids(rig.changes), c.reset) << c.mods;
        for (const auto& [id, v] : rig.changes)
            EXPECT_FLOAT_EQ(v, ZYL0717ParameterFloatValueToPercentage(id, ZYL0717KivDSP_Parameters[id].defaultValue));
    }
    // Without alt the bar moves both frequencies by the same share of the width.
    Handles rig;
    // Dragging the bar by W / 10 = 31.8 units adds 0.1 to each normalised frequency, which keeps
    // the ratio between the two bands. Here the high band is reported first, the reverse of the
    // reset order.
    rig.press({160.0f, 262.0f});
    rig.drag({160.0f, 262.0f}, {160.0f + W / 10.0f, 262.0f});
    ASSERT_EQ(ids(rig.changes), (std::vector<std::uint32_t>{28, 25}));
    EXPECT_NEAR(rig.changes[0].second, ZYL0717ParameterFloatValueToPercentage(28, 4000.0f) + 0.1f, 1e-5f);
    EXPECT_NEAR(rig.changes[1].second, ZYL0717ParameterFloatValueToPercentage(25, 125.0f) + 0.1f, 1e-5f);
}

// The limit is the largest multiple of 6 within the gain range: 8.25 gives 6 and 16.5 gives 12.
// For 33 that would be 30, but the resonance already stops at 24.
TEST(ZYL0717FilterControls, ResonanceStopsAtTheScalesLimit)
{
    const struct
    {
        float gain;
        float limit;
    } cases[] = {{8.25f, 6.0f}, {16.5f, 12.0f}, {33.0f, 24.0f}};
    for (const auto& c : cases)
    {
        Handles rig;
        rig.handles.mGainRange.store(c.gain);
        rig.press(lowCentre);
        // Far past the edge on purpose: even at the smallest range, 500 units ask for 2 * 8.25 *
        // 500 / 272 = 30.3. The second drag starts from the same press, so it runs to the opposite
        // limit without first undoing the first.
        rig.drag(lowCentre, lowCentre + juce::Point<float>(0.0f, -500.0f));
        EXPECT_FLOAT_EQ(rig.raw(26), c.limit) << c.gain;
        rig.drag(lowCentre, lowCentre + juce::Point<float>(0.0f, 500.0f));
        EXPECT_FLOAT_EQ(rig.raw(26), -c.limit) << c.gain;
    }
}

// The slope handle reports only its own id, however the pointer moves. A drag up by a tenth of the
// height takes the normalised value from 0.5 to 0.6375, and an alt press puts it back to 0.5.
TEST(ZYL0717FilterControls, TheSlopeHandleFollowsTheLawAndAltResetsIt)
{
    Handles rig;
    const auto slope = lowCentre - juce::Point<float>(29.0f, 0.0f);
    rig.press(slope);
    rig.drag(slope, slope + juce::Point<float>(0.0f, -H / 10.0f));
    // s - G u / (m H) with G 33, m 24: 0.5 + 33 / 240.
    ASSERT_EQ(ids(rig.changes), (std::vector<std::uint32_t>{27}));
    EXPECT_NEAR(rig.changes[0].second, 0.5f + 33.0f / 240.0f, 1e-5f);
    // Letting go clears the selected id, so the alt press that follows starts a gesture of its
    // own.
    rig.handles.mouseEvent(ZYLSketch::Up, rig.event(slope, slope), rig.changes);
    EXPECT_EQ(rig.handles.mSelectedPid, -1);
    rig.press(slope, ModifierKeys::altModifier);
    EXPECT_EQ(ids(rig.changes), (std::vector<std::uint32_t>{27}));
    EXPECT_FLOAT_EQ(rig.changes[0].second, 0.5f);
}

namespace
{
/** The filter section's controls made as the editor makes them and handed to the host and the set. */
struct Bound
{
    // Each control must be in the host before the last line, because addSketchComponents works
    // from host.components as it stands at that call.
    Bound()
    {
        for (const auto id : Ki_Sketches.at(6).parameterIds)
        {
            auto control = std::make_shared<juce::KivSketchControl>(processor.getKivParameter(id), id, &host,
                                                                    Ki_Parameters.at(id));
            controls[id] = control;
            host.addComponent(control);
        }
        handles.addSketchComponents(host.components);
    }
    // The order of these members matters. The controls are built from the processor's parameters
    // and the host's address, so both are declared before them and outlive them, and JUCE's
    // initialiser comes before everything and goes last.
    juce::ScopedJuceInitialiser_GUI framework;
    juce::KivAudioProcessor processor;
    KivSketchPublic host{false};
    ZYL0717FilterControls handles{6, {}, ZYL0717KivSketch::displayRange(W), false};
    std::map<std::uint32_t, std::shared_ptr<juce::KivSketchControl>> controls;

    // Reads the painter's own flag, the state that setFocus changes from whichever thread calls
    // it.
    bool hidden(std::uint32_t id) { return controls.at(id)->mControlPainter->mHidden.load(); }
    // Being hidden doesn't by itself stop clicks: a hidden control lets them through only if
    // mNoHitWhileHidden is set too. That is how an undrawn slope control can still be pressed.
    bool takesClicks(std::uint32_t id) { return !hidden(id) || !controls.at(id)->mNoHitWhileHidden.load(); }
};
} // namespace

// Each band shows one of its three controls at a time. Frequency and resonance share the round
// handle, so the hidden one of the two must give up its clicks, except that the frequency takes
// them while the slope is shown. The slope has its own square and takes clicks in each view.
TEST(ZYL0717FilterControls, BindingShowsTheDefaultViewAndKeepsTheScaleOutOfTheFocus)
{
    Bound rig;
    EXPECT_EQ(rig.handles.mControls.size(), 7u);
    EXPECT_FALSE(rig.controls.at(31)->getWantsKeyboardFocus());
    EXPECT_TRUE(rig.controls.at(25)->getWantsKeyboardFocus());
    // Views: (frequency, resonance, slope) hidden and clicks, per focus.
    const struct
    {
        std::int32_t focus;
        bool hidden[3];
        bool clicks[3];
    } views[] = {{-1, {false, true, true}, {true, false, true}},
                 {26, {true, false, true}, {false, true, true}},
                 {27, {true, true, false}, {true, false, true}},
                 {25, {false, true, true}, {true, false, true}}};
    for (const auto& v : views)
    {
        // The first row skips setFocus, so it tests the view that binding alone leaves behind. The
        // rows share one rig, and the last one returns from the slope's view to the frequency's.
        if (v.focus >= 0)
            rig.handles.setFocus(v.focus);
        const std::uint32_t band[3] = {25, 26, 27};
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(rig.hidden(band[i]), v.hidden[i]) << v.focus << " " << band[i];
            EXPECT_EQ(rig.takesClicks(band[i]), v.clicks[i]) << v.focus << " " << band[i];
        }
        // The other band stays in its default view.
        EXPECT_FALSE(rig.hidden(28));
        EXPECT_TRUE(rig.hidden(29));
    }
    EXPECT_EQ(rig.controls.at(27)->mFocusRing->outset, 1.0f);
    EXPECT_TRUE(rig.controls.at(25)->mValueInTooltip.load());
}

// Focus can change on the render thread while tooltips belong to the message thread, so the test
// follows a change across both. Bound initialises JUCE on the test's own thread, which makes that
// the message thread; the std::threads stand for the render thread.
TEST(ZYL0717FilterControls, AControlThatBecomesHiddenDropsItsTooltipOnTheMessageThread)
{
    Bound rig;
    // The pointer rests on the low band's handle (frequency shown) and on its slope square (slope
    // hidden but taking clicks): both show their tooltips.
    for (const std::uint32_t id : {25u, 27u})
    {
        auto& control = *rig.controls.at(id);
        // Brings the control up to date before the pointer enters, so there is a tooltip text to
        // show.
        control.updateControl();
        control.tooltipPointerEntered(true);
        ASSERT_TRUE(control.getTooltip().isNotEmpty()) << id;
    }
    // The render thread focuses the resonance: the frequency control becomes hidden, the slope
    // control stays hidden.
    std::thread render([&] { rig.handles.setFocus(26); });
    // Joined before anything is read, so the flags below are final. The queued work still waits,
    // since no message has been handled yet.
    render.join();
    ASSERT_TRUE(rig.hidden(25));
    EXPECT_TRUE(rig.controls.at(25)->getTooltip().isNotEmpty()) << "tooltips change on the message thread only";

    // Handles messages until the queue is empty. The cap of 100 keeps a queue that refills itself
    // from hanging the test.
    for (int i = 0; i < 100 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
    EXPECT_TRUE(rig.controls.at(25)->getTooltip().isEmpty());
    EXPECT_FALSE(rig.controls.at(25)->tooltipShown);
    EXPECT_TRUE(rig.controls.at(27)->getTooltip().isNotEmpty()) << "no change of its state, no change of its tooltip";

    // Hidden and shown again before the message thread gets to it: the tooltip stays.
    auto& slope = *rig.controls.at(27);
    std::thread([&] { rig.handles.setFocus(27); }).join();
    ASSERT_FALSE(rig.hidden(27));
    std::thread(
        [&]
        {
            // Both changes happen before the queue runs again, so when the message is handled the
            // slope is visible once more. What counts is the state at that moment, not the fact
            // that it was hidden in between.
            rig.handles.setFocus(25);
            rig.handles.setFocus(27);
        })
        .join();
    for (int i = 0; i < 100 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
    EXPECT_TRUE(slope.getTooltip().isNotEmpty());

    // On the message thread the tooltip goes at once.
    rig.handles.setFocus(25);
    EXPECT_TRUE(slope.getTooltip().isEmpty());
}

// A colour of 0 means that no ring is drawn, as before the first press. The ring takes the shape
// of its handle: a radius of 18, half the handle's width of 36, for a band, and square corners for
// the link bar. The scale strip does become the selected ring id, 31, but its colour stays 0.
TEST(ZYL0717FilterControls, TheFocusRingFollowsThePressedHandle)
{
    Handles rig;
    EXPECT_EQ(rig.handles.getFocusRingData().colour, 0u);
    rig.press(lowCentre);
    auto ring = rig.handles.getFocusRingData();
    EXPECT_EQ(ring.parameterId, 25);
    EXPECT_EQ(ring.colour, 0xFFAC396Au);
    EXPECT_NEAR(ring.x + ring.w / 2.0f, lowCentre.x, 1e-3f);
    EXPECT_EQ(ring.cornerRadius, 18.0f);
    rig.press({160.0f, 262.0f});
    ring = rig.handles.getFocusRingData();
    EXPECT_EQ(ring.parameterId, 58);
    EXPECT_EQ(ring.y, 257.0f);
    EXPECT_EQ(ring.cornerRadius, 0.0f);
    rig.press({310.0f, 40.0f});
    EXPECT_EQ(rig.handles.getFocusRingData().colour, 0u) << "the scale strip shows no ring";
}

// Checks the drawing by reading pixels of a raster surface, then the rectangles given to the bound
// controls. The order is fixed: values and focus are set, prepareForDrawing takes the curve, and
// only then is a picture drawn.
TEST(ZYL0717FilterControls, DrawingTheHandlesAndPlacingTheControls)
{
    Bound rig;
    auto& h = rig.handles;
    // Unlike Handles, Bound doesn't set the gain range, so it is stored here before anything is
    // placed.
    h.mGainRange.store(33.0f);
    h.setValue(27, 100.0f); // the low slope handle 29 units up and to the left
    // A curve 40 units above the bottom everywhere: the dashed line runs from y = H - 40 up to the handle.
    std::vector<float> curve(319, 40.0f);
    // The curve has 319 points, one for each unit of x from 0 to 318, given as heights above the
    // bottom edge. They are kept as y values counted from the top, so 40 becomes 232.
    h.prepareForDrawing(curve.data(), 1.0f / 60.0f, true, true);
    EXPECT_EQ(h.mCurveY[0], H - 40.0f);

    const auto draw = [&]
    {
        // A new surface for each picture, so the second one shows nothing left over from the
        // first.
        auto surface = gfx::Surface::makeRaster(int(W), int(H));
        h.updateSkiaBackground(surface->getCanvas());
        return surface;
    };
    const auto colourAt = [](const gfx::Surface& s, juce::Point<float> p)
    {
        // Drops the alpha byte, as rgb() does, so only the colour itself is compared.
        return s.pixelAt(int(p.x), int(p.y)) & 0xFFFFFFu;
    };
    const auto rgb = [](std::uint32_t id) { return Ki_Parameters.at(id).color.toARGB() & 0xFFFFFFu; };
    auto picture = draw();
    const int cx = int(std::floor(lowCentre.x));
    int dashed = 0;
    // Starts 20 units below the centre, clear of the handle's radius of 18, and stops at the
    // curve. Any pixel that isn't fully transparent counts as part of a dash.
    for (int y = int(lowCentre.y) + 20; y < int(H - 40.0f); ++y)
        dashed += (picture->pixelAt(cx, y) >> 24) > 0 ? 1 : 0;
    // 232 - 156 = 76 rows. More than 19 of them must be drawn for a line to exist, and fewer than
    // 76 for it to have gaps.
    const int span = int(H - 40.0f) - (int(lowCentre.y) + 20);
    EXPECT_GT(dashed, span / 4) << "a dashed line from the curve up to the handle";
    EXPECT_LT(dashed, span) << "with gaps";
    EXPECT_EQ(colourAt(*picture, lowCentre), rgb(25)) << "filled in the frequency's colour";
    const auto slopeCentre = lowCentre + juce::Point<float>(-29.0f, -29.0f);
    EXPECT_EQ(colourAt(*picture, slopeCentre), rgb(27));
    h.setFocus(26);
    picture = draw();
    EXPECT_EQ(colourAt(*picture, lowCentre), rgb(26)) << "in the resonance's colour while it has the focus";

    // The controls on their handles: labels on the band handle, the slope's turned by half the angle
    // between the two centres; hit areas on each control's own handle.
    const auto& band = *rig.controls.at(25)->mControlPainter;
    const auto box = band.mDrawRect.load();
    EXPECT_NEAR(box.getCentreX(), lowCentre.x, 1e-3f);
    EXPECT_EQ(box.getWidth(), 36.0f);
    EXPECT_EQ(band.mHitRect.load(), box);
    EXPECT_EQ(band.mCornerRadius.load(), 18.0f);
    const auto& slope = *rig.controls.at(27)->mControlPainter;
    // The slope handle is 29 units left and 29 up, a direction of 45 degrees, so the label is
    // turned by 22.5 degrees, about 0.393 radians.
    EXPECT_NEAR(slope.mAngle.load(), 0.5f * std::atan2(29.0f, 29.0f), 1e-5f);
    EXPECT_EQ(slope.mDrawRect.load(), box);
    const auto slopeHit = slope.mHitRect.load();
    // The hit area is 15 wide around a handle of 13, one more unit on each side. The band's hit
    // area equals the rectangle it is drawn in.
    EXPECT_EQ(slopeHit.getWidth(), 15.0f);
    EXPECT_NEAR(slopeHit.getCentreX(), slopeCentre.x, 1e-3f);
    EXPECT_EQ(slope.mCornerRadius.load(), 2.0f);
    EXPECT_TRUE(rig.controls.at(31)->mControlPainter->mHitRect.load().isEmpty()) << "the scale is not placed";
}

namespace
{
/** The handles of a whole set behind the sketch host, whose values reach the processor's parameters. */
struct ThroughHost
{
    // The host owns the set once reset() has taken it; the member set only borrows it and is valid
    // as long as the host holds that object. The host is given the processor's parameters, so a
    // handled event ends in a value that hostValue can read.
    ThroughHost()
    {
        host.setParameters(processor.getParameters());
        set = new ZYL0717KivSketch({826, 428, false}, ZYLSketch::defaultAudioParams(), nullptr);
        host.set.reset(set);
    }
    juce::MouseEvent event(juce::Point<float> at, juce::Point<float> down, int mods)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at,
                                ModifierKeys(mods | ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f,
                                0.0f, &host, &host, now, down, now, 1, false);
    }
    // The normalised value from 0 to 1, as the processor's parameter holds it.
    float hostValue(int id) { return processor.getKivParameter(id).getValue(); }

    juce::ScopedJuceInitialiser_GUI framework;
    juce::KivAudioProcessor processor;
    KivSketchPublic host{false};
    ZYL0717KivSketch* set;
};

/** What the host receives for a normalised value a sketch reports: snapped in fine mode. */
float sentToHost(std::uint32_t id, float v)
{
    // Converts to parameter units, snaps, and normalises again. Negative zero equals 0.0f, so the
    // conditional replaces it with positive zero, and adding 0.0f does the same for the result.
    const float snapped = ZYL0717CoerceValue(id, ZYL0717PercentageToRawParameterFloatValue(id, v));
    return ZYL0717ParameterFloatValueToPercentage(id, snapped == 0.0f ? 0.0f : snapped) + 0.0f;
}
} // namespace

// The frequency and resonance laws in the form the handles once computed them (the frequency as exp,
// then its normalised value by the parameter's logarithmic law; the resonance snapped, clamped to the
// scale's limit and normalised again), against the values a drag through the host sets, over a
// table of start values, scales, modifiers and pointer offsets: the host must receive the same values.
TEST(ZYL0717FilterControls, DragValuesReachTheHostAsTheLawsGiveThem)
{
    ThroughHost rig;
    auto& handles = *rig.set->filterHandles;
    const auto range = ZYL0717KivSketch::displayRange(W);
    // The display is logarithmic in frequency: x / W * lnSpan + lnMin is the logarithm of the
    // frequency at x, and the lines below use this in both directions.
    const float lnMin = std::log(range.first);
    const float lnSpan = std::log(range.second) - std::log(range.first);
    const struct
    {
        float gain;
        float frequency;
        float resonance;
        int mods;
    } starts[] = {{33.0f, 125.0f, 0.0f, 0},
                  {16.5f, 60.0f, -6.0f, 0},
                  {8.25f, 1000.0f, 5.5f, 0},
                  {33.0f, 4370.0f, 23.9f, ModifierKeys::commandModifier},
                  {12.0f, 20.0f, -11.3f, ModifierKeys::commandModifier}};
    // Where the filter display begins within the set. The host takes positions in the set's
    // coordinates while getRectForControl answers in the display's, so the origin is added before
    // an event is sent.
    const juce::Point<float> origin{466.0f, 62.0f};
    int events = 0;
    for (const auto& s : starts)
    {
        handles.mGainRange.store(s.gain);
        handles.setValue(25, s.frequency);
        handles.setValue(26, s.resonance);
        const auto centre = origin + handles.getRectForControl(LowBand, Freq).getBounds().getCentre();
        ASSERT_TRUE(rig.host.mouseEvent(ZYLSketch::Down, rig.event(centre, centre, s.mods)));
        // The command rows press with the modifier already down, so the factor of a fifth holds
        // from the start and no re-anchoring takes place.
        const float k = s.mods != 0 ? 0.2f : 1.0f;
        // Each start value goes to its normalised form and back, because that trip can change the
        // last bits of a float and the results are compared exactly.
        const float f0 = ZYL0717PercentageToParameterFloatValue(
            25, ZYL0717ParameterFloatValueToPercentage(25, s.frequency));
        const float r0 = ZYL0717PercentageToParameterFloatValue(
            26, ZYL0717ParameterFloatValueToPercentage(26, s.resonance));
        // The handle's x at the press; for 125 Hz this gives 102.67 again.
        const float x0 = (std::log(f0) - lnMin) / lnSpan * W;
        // The largest multiple of 6 within the range: 16.5 gives 12, and 12 itself stays 12.
        const float limit = std::floor(s.gain / 6.0f) * 6.0f;
        // Offsets beyond the display's own 318 by 272, so from each start the pointer also leaves
        // it on all sides. That covers the ends of both parameters as well as the values between.
        for (float dx = -330.0f; dx <= 330.0f; dx += 1.37f)
            for (float dy = -280.0f; dy <= 280.0f; dy += 3.1f)
            {
                const auto at = centre + juce::Point<float>(dx, dy);
                ASSERT_TRUE(rig.host.mouseEvent(ZYLSketch::Drag, rig.event(at, centre, s.mods)));
                // The offsets as the handles see them, in the display's coordinates.
                const auto moved = (at - origin) - (centre - origin);
                // Both points are shifted by the origin before they are subtracted, since at -
                // centre taken directly might round differently in the last bit and break the
                // exact comparison.
                const float u = moved.x * k;
                const float v = moved.y * k;
                const float f = std::exp((x0 + u) / W * lnSpan + lnMin);
                const float frequency = ZYL0717ParameterFloatValueToPercentage(25, f);
                const float r = ZYL0717ParameterFloatValueToPercentage(26, r0 - 2.0f * s.gain * v / H);
                // The order matters: the resonance is normalised and turned back into its own
                // units first, and only then held to the scale's limit.
                const float db = std::clamp(ZYL0717PercentageToParameterFloatValue(26, r), -limit, limit);
                const float resonance = ZYL0717ParameterFloatValueToPercentage(26, db);
                ASSERT_EQ(rig.hostValue(25), sentToHost(25, frequency))
                    << dx << " " << dy << " from " << s.frequency;
                ASSERT_EQ(rig.hostValue(26), sentToHost(26, resonance))
                    << dx << " " << dy << " from " << s.resonance;
                ++events;
            }
        // Ends the gesture before the next row stores a new gain range and new start values.
        rig.host.mouseEvent(ZYLSketch::Up, rig.event(centre, centre, s.mods));
    }
    // Guards against loops that run empty. The steps make 482 by 181 offsets for each start, 87242
    // events, so even one row exceeds this.
    EXPECT_GT(events, 40000);
}
