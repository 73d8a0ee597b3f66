// The filter handles in the real editor window (Xvfb): the editor's sketch controls bound to the
// set's handles, synthetic mouse events on the sketch host that reach the processor's parameters with
// one gesture per parameter, and the handles' keys stepping both bands.
#include "core/parameters/ParameterLaws.h"
#include "ui/controls/KivSketchControl.h"
#include "ui/editor/EditorTestRig.h"
#include "ui/sketches/ZYL0717FilterControls.h"
#include "ui/sketches/ZYL0717KivSketch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Recorder : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int index, bool starting) override
    {
        std::string entry = starting ? "b" : "e";
        entry += std::to_string(index);
        log.push_back(entry);
    }
    std::vector<std::string> log;
};

juce::MouseEvent hostEvent(juce::Component& host, juce::Point<float> at, juce::Point<float> down)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at,
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &host, &host, now, down,
                            now, 1, false);
}

float raw(juce::KivAudioProcessor& processor, std::uint32_t id)
{
    return ZYL0717PercentageToParameterFloatValue(id, processor.getKivParameter(id).getValue());
}
} // namespace

TEST(ZYL0717FilterHandlesWindowTest, DraggingTheLowHandleMovesItsParametersInOneGestureEach)
{
    editortest::Rig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    editortest::ScopedPrefs restore;
    auto& editor = rig.open(true);
    if (!rig.tickUntil([&] { return editor.glStatus.load() != juce::KivAudioProcessorEditor::glNotStarted; }))
        GTEST_SKIP() << "the OpenGL context did not start";
    ASSERT_EQ(editor.glStatus.load(), juce::KivAudioProcessorEditor::glRunning);
    auto& host = editor.sketchHost;
    ZYL0717KivSketch* set = nullptr;
    ASSERT_TRUE(rig.tickUntil(
        [&]
        {
            std::lock_guard lock(host.mutex);
            set = dynamic_cast<ZYL0717KivSketch*>(host.set.get());
            return set != nullptr && set->filterHandles->mGainRange.load() == 33.0f;
        }));

    // After binding: the section's seven controls, both bands in the default view, no focus for the
    // scales.
    {
        std::lock_guard lock(host.mutex);
        ASSERT_EQ(set->filterHandles->mControls.size(), 7u);
        ASSERT_EQ(set->emphasisHandles->mControls.size(), 7u);
        for (const auto& control : set->filterHandles->mControls)
        {
            const auto id = control->mParameterIndex;
            EXPECT_EQ(control->mControlPainter->mHidden.load(), id != 25 && id != 28 && id != 31) << id;
        }
    }
    for (const auto& component : host.components)
    {
        auto* control = dynamic_cast<juce::KivSketchControl*>(component.get());
        if (control != nullptr && (control->mParameterIndex == 31 || control->mParameterIndex == 41))
        {
            EXPECT_FALSE(control->getWantsKeyboardFocus()) << control->mParameterIndex;
        }
    }

    Recorder recorder;
    for (const std::uint32_t id : {25u, 26u, 27u})
        rig.processor.getKivParameter(id).addListener(&recorder);
    const juce::Point<float> centre{466.0f + 102.67f, 62.0f + 136.0f};
    const juce::Point<float> to = centre + juce::Point<float>(24.0f, -13.6f);
    EXPECT_TRUE(host.mouseEvent(ZYLSketch::Down, hostEvent(host, centre, centre)));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"b25", "b26"}));
    EXPECT_TRUE(host.mouseEvent(ZYLSketch::Drag, hostEvent(host, centre + juce::Point<float>(12.0f, -6.8f), centre)));
    EXPECT_TRUE(host.mouseEvent(ZYLSketch::Drag, hostEvent(host, to, centre)));
    EXPECT_EQ(recorder.log.size(), 2u) << "no second begin while the gesture is open";
    EXPECT_TRUE(host.mouseEvent(ZYLSketch::Up, hostEvent(host, to, centre)));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"b25", "b26", "e25", "e26"}));
    EXPECT_FLOAT_EQ(raw(rig.processor, 25), 249.0f);
    EXPECT_FLOAT_EQ(raw(rig.processor, 26), 3.3f);

    // The keys of the handles step both bands: left lowers both frequencies, up raises both
    // resonances, each in a gesture of its own.
    // The editor's tick hands the new values to the controls, which step from them.
    for (int i = 0; i < 3; ++i)
        editor.timerCallback();
    recorder.log.clear();
    const float high = raw(rig.processor, 28);
    const float low = raw(rig.processor, 25);
    EXPECT_TRUE(host.keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_LT(raw(rig.processor, 28), high);
    EXPECT_LT(raw(rig.processor, 25), low);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"b25", "e25"}));
    const float reso = raw(rig.processor, 26);
    for (int i = 0; i < 3; ++i)
        editor.timerCallback();
    EXPECT_TRUE(host.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_GT(raw(rig.processor, 26), reso);
    EXPECT_FALSE(host.keyPressed(juce::KeyPress('a')));

    // The link bar dragged far past the right edge: both frequencies reach the host clamped to 20 kHz.
    ASSERT_TRUE(rig.tickUntil([&] { return set->filterHandles->getValue(26) == raw(rig.processor, 26); }));
    juce::Point<float> bar;
    {
        std::lock_guard lock(host.mutex);
        bar = set->filterHandles->linkBarRect().getCentre() + juce::Point<float>(466.0f, 62.0f);
    }
    EXPECT_TRUE(host.mouseEvent(ZYLSketch::Down, hostEvent(host, bar, bar)));
    EXPECT_TRUE(host.mouseEvent(ZYLSketch::Drag, hostEvent(host, bar + juce::Point<float>(700.0f, 0.0f), bar)));
    EXPECT_TRUE(host.mouseEvent(ZYLSketch::Up, hostEvent(host, bar + juce::Point<float>(700.0f, 0.0f), bar)));
    EXPECT_EQ(raw(rig.processor, 25), 20000.0f);
    EXPECT_EQ(raw(rig.processor, 28), 20000.0f);
    for (const std::uint32_t id : {25u, 26u, 27u})
        rig.processor.getKivParameter(id).removeListener(&recorder);
}

namespace
{
/** The parameter of the component that has the keyboard focus, or -1. */
int focusedPid()
{
    auto* control = dynamic_cast<juce::KivControl*>(juce::Component::getCurrentlyFocusedComponent());
    return control != nullptr ? int(control->mParameterIndex) : -1;
}
} // namespace

TEST(ZYL0717FilterHandlesWindowTest, TabAndShiftTabWalkTheSketchControlsInTheirOrder)
{
    editortest::Rig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    editortest::ScopedPrefs restore;
    // With the engine running the controls are enabled, and under the default preferences (single
    // click keyboard entry) they want the focus; the sketch controls show on the open advanced
    // pane's filter page.
    rig.processor.setPlayConfigDetails(2, 2, 44100.0, 256);
    rig.processor.prepareToPlay(44100.0, 256);
    auto& editor = rig.open(true);
    ASSERT_TRUE(editor.controls.at(25)->getWantsKeyboardFocus());
    editor.setAdvancedPaneOpen(true, false);
    ASSERT_EQ(editor.currentAdvPage, 0u);
    if (!rig.tickUntil([&] { return editor.glStatus.load() != juce::KivAudioProcessorEditor::glNotStarted; }))
        GTEST_SKIP() << "the OpenGL context did not start";
    auto& host = editor.sketchHost;
    ASSERT_TRUE(rig.tickUntil(
        [&]
        {
            std::lock_guard lock(host.mutex);
            auto* set = dynamic_cast<ZYL0717KivSketch*>(host.set.get());
            return set != nullptr && set->filterHandles->mControls.size() == 7u;
        }));
    auto* peer = editor.getPeer();
    ASSERT_NE(peer, nullptr);
    const juce::KeyPress tab(juce::KeyPress::tabKey);
    const juce::KeyPress shiftTab(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);

    // Tab keys as the window receives them: through each focused control's own key handling and
    // the sketch host's key listener, which leave Tab to the editor's tab order. The display's scale
    // control (31) is passed over.
    editor.controls.at(23)->grabKeyboardFocus();
    ASSERT_EQ(focusedPid(), 23);
    std::vector<int> forwards;
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_TRUE(peer->handleKeyPress(tab));
        forwards.push_back(focusedPid());
    }
    EXPECT_EQ(forwards, (std::vector<int>{24, 27, 25, 26, 28, 29, 30, 32}));
    std::vector<int> backwards;
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_TRUE(peer->handleKeyPress(shiftTab));
        backwards.push_back(focusedPid());
    }
    EXPECT_EQ(backwards, (std::vector<int>{30, 29, 28, 26, 25, 27, 24}));

    // Tab on the display itself, after a press on a handle made it the sketch that takes the keys:
    // the high band's frequency control takes the focus, shift-Tab the low band's.
    const juce::Point<float> centre{466.0f + 102.67f, 62.0f + 136.0f};
    ASSERT_TRUE(host.mouseEvent(ZYLSketch::Down, hostEvent(host, centre, centre)));
    ASSERT_TRUE(host.mouseEvent(ZYLSketch::Up, hostEvent(host, centre, centre)));
    EXPECT_TRUE(host.keyPressed(tab));
    EXPECT_EQ(focusedPid(), 28);
    ASSERT_TRUE(host.mouseEvent(ZYLSketch::Down, hostEvent(host, centre, centre)));
    ASSERT_TRUE(host.mouseEvent(ZYLSketch::Up, hostEvent(host, centre, centre)));
    EXPECT_TRUE(host.keyPressed(shiftTab));
    EXPECT_EQ(focusedPid(), 25);
    // From there the window's Tab goes on in the tab order.
    EXPECT_TRUE(peer->handleKeyPress(tab));
    EXPECT_EQ(focusedPid(), 26);
}
