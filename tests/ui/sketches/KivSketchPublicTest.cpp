// The sketch host with synthetic mouse events in a shown window, fixture sketches that report changes,
// and the processor's 57 parameters with a listener recording begins, values and ends: routing by the
// mouse-down position, hover and exit, gestures across a drag and across a replaced set, snapping,
// keys and focus, and the host's state applied to a new set.
#include "core/KivAudioProcessor.h"
#include "tools/gltest/GLTestWindow.h"
#include "ui/controls/KivSketchControl.h"
#include "ui/graphics/KivComponent.h"
#include "ui/sketches/KivSketchAbstract.h"
#include "ui/sketches/KivSketchPublic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using juce::MouseEvent;

namespace
{
using Log = std::vector<std::string>;

/** Handles chosen event types, reporting fixed changes; records what it received. */
struct Handle : ZYLSketch
{
    // The log is held by reference, so sketches and their set write into one list and the order
    // between them can be checked.
    Handle(std::int32_t id, Log& logIn, std::string nameIn)
        : ZYLSketch(id, Input::Mouse), log(logIn), name(std::move(nameIn))
    {
    }
    bool mouseEvent(MouseEventType type, const juce::MouseEvent& e, Changes& changes) override
    {
        // An entry reads name:type@x,y, with the coordinates cut to whole numbers. In the expected
        // logs 1 is an exit, 2 a down, 3 an up, 4 a move and 5 a drag.
        log.push_back(name + ":" + std::to_string(int(type)) + "@" + std::to_string(int(e.position.x)) + ","
                      + std::to_string(int(e.position.y)));
        // The report is not used up: it is appended again on every event, exits included, until
        // the test assigns another.
        for (const auto& change : report)
            changes.push_back(change);
        // An exit is never claimed as handled, whatever the test has set in handles.
        return type == Exit ? false : handles;
    }
    bool sketchKeyPressed(const juce::KeyPress&) override
    {
        log.push_back(name + ":key");
        return true;
    }
    void setFocus(std::int32_t f) override
    {
        // The base class still receives the value, so the sketch's own focus state stays real and
        // the log is an addition to it.
        ZYLSketch::setFocus(f);
        log.push_back(name + ":focus " + std::to_string(f));
    }
    void reset() override { log.push_back(name + ":reset enabled " + std::to_string(enabled)); }
    void setDarkMode(bool dark) override { log.push_back(name + ":dark " + std::to_string(dark)); }
    void setLanguage(KivLanguage::Language l) override { log.push_back(name + ":language " + std::to_string(l)); }

    Log& log;
    std::string name;
    bool handles = true;
    Changes report;
};

/** A set that logs the operations the host's initialisation reaches. */
struct LoggingSet : KivSketchAbstract
{
    // The set has the size the rig gives the host, 826 by 428, so event positions and sketch rows
    // share one unit and the expected coordinates need no scaling.
    explicit LoggingSet(Log& logIn)
        : KivSketchAbstract({826, 428, false}, ZYLSketch::defaultAudioParams(), nullptr), log(logIn)
    {
    }
    void onSetAdvancedPaneOpen() override { log.push_back("set:pane " + std::to_string(advancedPaneOpen.load())); }
    void tempoUpdated(double bpm) override { log.push_back("set:tempo " + std::to_string(int(bpm))); }
    void onSetDarkMode() override { log.push_back("set:dark"); }
    Log& log;
};

/** The parent the host passes unhandled events to. */
struct Parent : juce::Component
{
    // These overrides count without calling the base class, so a count rises exactly when an event
    // arrives here.
    void mouseDown(const MouseEvent&) override { ++downs; }
    void mouseMove(const MouseEvent&) override { ++moves; }
    int downs = 0;
    int moves = 0;
};

/** Records every gesture and value of the 57 parameters, in order. */
struct Recorder : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int index, float value) override
    {
        // Values are kept apart from the log, which holds just the index. The n-th "v" entry
        // therefore belongs to values[n], counting both from 0.
        values.push_back(value);
        std::string entry = "v";
        entry += std::to_string(index);
        log.push_back(entry);
    }
    void parameterGestureChanged(int index, bool starting) override
    {
        // "b" marks the begin of a gesture and "e" its end, so b27, v27, e27 is one complete
        // change of parameter 27.
        std::string entry = starting ? "b" : "e";
        entry += std::to_string(index);
        log.push_back(entry);
    }
    Log log;
    std::vector<float> values;
};

struct HostRig
{
    HostRig()
    {
        parent.setBounds(0, 0, 826, 428);
        parent.addAndMakeVisible(host);
        host.setBounds(0, 0, 826, 428);
        if (display)
        {
            parent.addToDesktop(0);
            parent.setVisible(true);
        }
        // The host gets the same parameter objects that the recorder listens to, so whatever the
        // host sends shows up in the recorder's log.
        host.setParameters(processor.getParameters());
        for (auto* parameter : processor.getParameters())
            parameter->addListener(&recorder);
        // The host owns the set through its smart pointer and the rig keeps a plain one for
        // access. A test that replaces or drops the host's set must update this pointer too, or
        // add() would use a deleted set.
        set = new LoggingSet(log);
        host.set.reset(set);
    }
    ~HostRig()
    {
        // The recorder is declared after the processor and is destroyed before it, so the
        // parameters must let go of it here, while both still exist.
        for (auto* parameter : processor.getParameters())
            parameter->removeListener(&recorder);
    }

    std::shared_ptr<Handle> add(std::int32_t id, std::string name)
    {
        // The caller shares ownership with the set, so a test can change the report between
        // events, and the handle outlives a set that is replaced.
        auto handle = std::make_shared<Handle>(id, log, std::move(name));
        set->addSketch(handle);
        return handle;
    }

    /** An event at position with the button gone down at down (both in the host's units). */
    MouseEvent event(juce::Point<float> position, juce::Point<float> down)
    {
        // The host is both the event's component and its originator, so positions are relative to
        // the host. The was-dragged flag stays false even for drags; the tests choose the kind of
        // event by the host method they call.
        const auto now = juce::Time::getCurrentTime();
        return MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
                          juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &host, &host, now, down,
                          now, 1, false);
    }
    MouseEvent event(juce::Point<float> position) { return event(position, position); }

    // Members initialise in the order of declaration: the display is ensured before JUCE's GUI
    // starts, and JUCE runs before the processor and the components are built.
    bool display = quandrel::gltest::ensureDisplay();
    juce::ScopedJuceInitialiser_GUI framework;
    juce::KivAudioProcessor processor;
    Parent parent;
    // Declared after the processor, so it is destroyed first. Its destructor ends open gestures
    // through the parameters, which must still exist then.
    KivSketchPublic host{false};
    Log log;
    LoggingSet* set;
    Recorder recorder;
};

// Relative to the row this is 420 - 411 = 9 and 80 - 68 = 12, the "@9,12" of the logs below.
const juce::Point<float> inSidebarSketch{420.0f, 80.0f}; // row 4: {411, 68, 48, 38}
const juce::Point<float> outside{300.0f, 400.0f};
} // namespace

TEST(KivSketchPublicTest, ADragThatLeavesTheSketchStillReachesItAndItsUpEndsEveryGesture)
{
    HostRig rig;
    auto handle = rig.add(4, "vu");
    // 0.333 lies between two steps: over a range of -100 to 100 it is -33.4, and the snapped -33
    // goes back to (-33 + 100) / 200 = 0.335.
    handle->report = {{27, 0.333f}};
    rig.host.mouseDown(rig.event(inSidebarSketch));
    // Parameter 27 is already open from the down, so the drag begins 31 alone. Begins go out
    // before the values of the same event: b31, v27, v31.
    handle->report = {{27, 0.333f}, {31, -0.0001f}};
    rig.host.mouseDrag(rig.event(outside, inSidebarSketch));
    // With nothing reported on the up, the two ends can come just from the host's own record of
    // open gestures.
    handle->report = {};
    rig.host.mouseUp(rig.event(outside, inSidebarSketch));

    // The drag is at 300 - 411 = -111 and 400 - 68 = 332, far outside the sketch. It arrives
    // because the press point, not the current position, selects the sketch.
    const Log received{"vu:2@9,12", "vu:5@-111,332", "vu:3@-111,332"};
    EXPECT_EQ(rig.log, received) << "relative to the sketch, by the mouse-down position";
    const Log host{"b27", "v27", "b31", "v27", "v31", "e27", "e31"};
    EXPECT_EQ(rig.recorder.log, host) << "one begin per parameter, every value, all ends on the up";
    ASSERT_EQ(rig.recorder.values.size(), 3u);
    EXPECT_FLOAT_EQ(rig.recorder.values[0], 0.335f) << "-33.4 snapped to -33";
    EXPECT_EQ(rig.recorder.values[2], 0.0f);
    // The comparison above cannot tell the zeros apart, since -0 equals +0; the sign bit can.
    EXPECT_FALSE(std::signbit(rig.recorder.values[2])) << "a negative zero reaches the host as +0";
    EXPECT_TRUE(rig.host.openGestures.empty());
}

TEST(KivSketchPublicTest, ParameterRowsTakeNoInputAndUnhandledEventsReachTheParent)
{
    HostRig rig;
    auto meter = rig.add(0, "meter"); // row 0 is bound to Drive
    meter->report = {{1, 0.9f}};
    // Called directly, mouseEvent just returns false. Passing the event on to the parent is the
    // work of mouseDown, tried next.
    EXPECT_FALSE(rig.host.mouseEvent(ZYLSketch::Down, rig.event({30.0f, 100.0f})));
    EXPECT_TRUE(rig.log.empty());
    rig.host.mouseDown(rig.event({30.0f, 100.0f}));
    EXPECT_EQ(rig.parent.downs, 1);
    EXPECT_TRUE(rig.recorder.log.empty());

    rig.host.set.reset();
    // The reset has deleted the set, so the rig's plain pointer must not be kept.
    rig.set = nullptr;
    EXPECT_FALSE(rig.host.mouseEvent(ZYLSketch::Down, rig.event(inSidebarSketch)));
    EXPECT_FALSE(rig.host.keyPressed(juce::KeyPress('a')));
    rig.host.mouseMove(rig.event(inSidebarSketch));
    EXPECT_EQ(rig.parent.moves, 1) << "without a set events go to the parent";
}

TEST(KivSketchPublicTest, UnhandledEventsKeepTheirChangesForTheNextHandledOne)
{
    HostRig rig;
    auto handle = rig.add(4, "vu");
    // The sketch still receives the event and reports a change, but refuses it. The host then
    // sends nothing and keeps the change.
    handle->handles = false;
    handle->report = {{27, 0.5f}};
    EXPECT_FALSE(rig.host.mouseEvent(ZYLSketch::Move, rig.event(inSidebarSketch)));
    EXPECT_TRUE(rig.recorder.log.empty());
    handle->handles = true;
    handle->report = {{27, 0.6f}};
    EXPECT_TRUE(rig.host.mouseEvent(ZYLSketch::Move, rig.event(inSidebarSketch)));
    // The first v27 is the kept 0.5 and the second the new 0.6, both sent by the one handled move.
    const Log host{"b27", "v27", "v27"};
    EXPECT_EQ(rig.recorder.log, host) << "a second change of an open gesture sends no second begin";
    EXPECT_FLOAT_EQ(rig.recorder.values[0], 0.5f);
    EXPECT_FLOAT_EQ(rig.recorder.values[1], 0.6f);
}

TEST(KivSketchPublicTest, OverlappingSketchesHoverAndExit)
{
    HostRig rig;
    auto first = rig.add(4, "a");
    auto second = rig.add(4, "b");
    auto letters = rig.add(3, "letters"); // row 3: {0, 0, 404, 376}
    rig.host.mouseMove(rig.event(inSidebarSketch));
    // Hover passes along in the order the sketches were added: "a" takes it, then "b" does, which
    // sends "a" its exit although the pointer is still over it.
    const Log both{"a:4@9,12", "b:4@9,12", "a:1@9,12"};
    EXPECT_EQ(rig.log, both) << "both get it; the later one hovers, the earlier one gets an exit first";
    EXPECT_EQ(rig.set->hoveredIndex, 1);
    rig.log.clear();
    rig.host.mouseMove(rig.event({100.0f, 100.0f}));
    // The new sketch gets its move before the old one gets its exit. The exit carries the current
    // position relative to the old sketch: 100 - 411 = -311, 100 - 68 = 32.
    const Log moved{"letters:4@100,100", "b:1@-311,32"};
    EXPECT_EQ(rig.log, moved);
    EXPECT_EQ(rig.set->hoveredIndex, 2);
    rig.log.clear();
    rig.host.mouseMove(rig.event({600.0f, 20.0f}));
    EXPECT_EQ(rig.log, Log{"letters:1@600,20"}) << "empty space: an exit, and the parent gets the move";
    EXPECT_EQ(rig.set->hoveredIndex, -1);
    EXPECT_EQ(rig.parent.moves, 1);
    // JUCE asks hitTest whether a component takes the mouse at a point, so false over empty space
    // leaves it to whatever lies beneath.
    EXPECT_FALSE(rig.host.hitTest(600, 20));
    EXPECT_TRUE(rig.host.hitTest(420, 80));
}

TEST(KivSketchPublicTest, KeysGoToTheSketchThatTookTheMouseDownUntilFocusLeaves)
{
    HostRig rig;
    rig.add(4, "vu");
    // Before any mouse-down no sketch has been chosen for keys, so the key is refused.
    EXPECT_FALSE(rig.host.keyPressed(juce::KeyPress('a')));
    rig.host.focusGained(juce::Component::focusChangedByMouseClick);
    rig.host.mouseDown(rig.event(inSidebarSketch));
    rig.log.clear();
    EXPECT_TRUE(rig.host.keyPressed(juce::KeyPress('a')));
    EXPECT_EQ(rig.log, Log{"vu:key"});
    // Made visible by hand, so that the check below proves that losing focus hides it.
    rig.host.focusRingData->visible = true;
    rig.host.focusLost(juce::Component::focusChangedDirectly);
    EXPECT_FALSE(rig.host.hasKeyboardFocus.load());
    EXPECT_FALSE(rig.host.focusRingData->visible);
    EXPECT_FALSE(rig.host.keyPressed(juce::KeyPress('a')));
}

TEST(KivSketchPublicTest, ASetReplacedMidDragStillSeesEveryBegunGestureEnded)
{
    HostRig rig;
    auto handle = rig.add(4, "vu");
    // Index 13 is listed after 27 on purpose: begins, values and ends all follow the order of the
    // report, not that of the indices.
    handle->report = {{27, 0.2f}, {13, 0.4f}};
    rig.host.mouseDown(rig.event(inSidebarSketch));
    {
        // New audio settings make a new set on the render thread in the middle of the drag.
        std::lock_guard lock(rig.host.mutex);
        // The host's mutex is held while its set is swapped, and the rig's pointer changes with it
        // so that the next add() reaches the new set.
        rig.set = new LoggingSet(rig.log);
        rig.host.set.reset(rig.set);
    }
    // The new sketch reports nothing and never saw the down, so the ends must come from the host,
    // which remembers open gestures across sets.
    rig.add(4, "fresh");
    rig.host.mouseUp(rig.event(inSidebarSketch));
    const Log host{"b27", "b13", "v27", "v13", "e27", "e13"};
    EXPECT_EQ(rig.recorder.log, host);

    // A window closed during a drag ends its gestures too.
    auto* listener = &rig.recorder;
    auto processor = std::make_unique<juce::KivAudioProcessor>();
    for (auto* parameter : processor->getParameters())
        parameter->addListener(listener);
    {
        // Declared before the host in this scope, so it outlives the sketches that refer to it.
        // The processor lives outside the scope and outlasts the host.
        Log log;
        KivSketchPublic closing(false);
        closing.setBounds(0, 0, 826, 428);
        closing.setParameters(processor->getParameters());
        auto* set = new LoggingSet(log);
        closing.set.reset(set);
        auto sketch = std::make_shared<Handle>(4, log, "vu");
        sketch->report = {{40, 0.5f}};
        set->addSketch(sketch);
        const auto now = juce::Time::getCurrentTime();
        closing.mouseDown(MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), inSidebarSketch,
                                     juce::ModifierKeys(), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &closing, &closing, now,
                                     inSidebarSketch, now, 1, false));
        // The begin and value of the mouse-down are dropped, which leaves the log to what the
        // host's destructor sends at the end of the scope.
        rig.recorder.log.clear();
    }
    EXPECT_EQ(rig.recorder.log, Log{"e40"});
    for (auto* parameter : processor->getParameters())
        parameter->removeListener(listener);
}

TEST(KivSketchPublicTest, TheEventsOfOnePressFollowThePaneOffsetAndTheSetsSketches)
{
    HostRig rig;
    // The press at 500, 100 is 34, 38 inside this row.
    auto pane = rig.add(6, "pane"); // row 6, on the advanced pane: {466, 62, 318, 272}
    const juce::Point<float> press{500.0f, 100.0f};
    rig.host.mouseDown(rig.event(press));
    rig.host.mouseDrag(rig.event(press + juce::Point<float>(10.0f, 0.0f), press));
    // The pane slides while the button is down: the sketch follows it, then leaves the press point.
    rig.set->advancedPaneOffset.store(-100.0f);
    // With the offset the row starts at 466 - 100 = 366, so the pointer at 510 is at 144. The
    // press at 500 is still within it, as it ends at 684.
    rig.host.mouseDrag(rig.event(press + juce::Point<float>(10.0f, 0.0f), press));
    rig.set->advancedPaneOffset.store(-400.0f);
    // Now the row spans 66 to 384 and no longer holds the press at 500. The sketch gets an exit
    // instead of the drag, at 520 - 66 = 454.
    rig.host.mouseDrag(rig.event(press + juce::Point<float>(20.0f, 0.0f), press));
    const Log followed{"pane:2@34,38", "pane:5@44,38", "pane:5@144,38", "pane:1@454,38"};
    EXPECT_EQ(rig.log, followed);

    // A sketch added under the press, and a set replaced, get the next events of the same press.
    rig.set->advancedPaneOffset.store(0.0f);
    rig.add(6, "added");
    rig.log.clear();
    rig.host.mouseDrag(rig.event(press, press));
    // Both sketches hold the press point, so the later one takes the hover and the earlier one
    // gets an exit after its drag.
    EXPECT_EQ(rig.log, (Log{"pane:5@34,38", "added:5@34,38", "pane:1@34,38"}));
    {
        std::lock_guard lock(rig.host.mutex);
        rig.set = new LoggingSet(rig.log);
        rig.host.set.reset(rig.set);
    }
    rig.add(6, "fresh");
    rig.log.clear();
    rig.host.mouseUp(rig.event(press, press));
    // The new sketch gets the up without having had a down: the target is looked up for each event
    // in the current set.
    EXPECT_EQ(rig.log, Log{"fresh:3@34,38"});
}

TEST(KivSketchPublicTest, InitializeSketchAppliesTheHostsStateInOrder)
{
    HostRig rig;
    rig.add(4, "vu");
    rig.add(3, "letters");
    // Storing the atomics directly notifies no sketch, so the entries below come from
    // initializeSketch alone.
    rig.host.advancedPaneOpen.store(true);
    rig.host.focusIndex.store(27);
    rig.host.metering.store(true);
    rig.host.tempo.store(98.0);
    rig.host.darkState.store(1);
    rig.host.language.store(2);
    rig.log.clear();
    rig.host.initializeSketch();
    const Log applied{"set:pane 1",     "vu:focus 27",           "letters:focus 27",
                      "vu:reset enabled 1", "letters:reset enabled 1", "set:tempo 98",
                      "letters:dark 1", "set:dark",                "vu:language 2",
                      "letters:language 2"};
    EXPECT_EQ(rig.log, applied) << "the sidebar's sketch gets no dark mode";
    // Metering reaches the set without a log entry, so it is checked on the set itself.
    EXPECT_TRUE(rig.set->meteringEnabled);

    rig.log.clear();
    rig.host.resetSketches();
    ASSERT_GE(rig.log.size(), 2u);
    EXPECT_EQ(rig.log[0], "vu:reset enabled 1") << "a processor reset resets every sketch, then initialises";
    // The resets of the two sketches fill entries 0 and 1, which puts the first step of the
    // initialisation at entry 2.
    EXPECT_EQ(rig.log[2], "set:pane 1");
}

TEST(KivSketchPublicTest, ANewSetKeepsTheSketchControlsOfTheHostsComponents)
{
    HostRig rig;
    auto control = std::make_shared<juce::KivSketchControl>(rig.processor.getKivParameter(25), 25u, &rig.host);
    auto other = std::make_shared<juce::KivComponent>();
    // The plain component stands on both sides of the control, so the set has to pick by type and
    // not by position.
    rig.host.components = {other, control, other};
    rig.set->addSketchComponents(rig.host.components);
    ASSERT_EQ(rig.set->sketchControls.size(), 1u);
    // Comparing the shared pointers shows that the set holds the very same control and not a new
    // one for the same parameter.
    EXPECT_EQ(rig.set->sketchControls.front(), control);
}
