// An editor stand-in for the control tests: a plug-in editor window over the processor that holds
// test controls at their records' bounds, runs the 16 ms tick (the control's half of the editor's
// parameter update, fed from getValueIfUpdated, then update), writes the preference members, and
// takes the relayed context clicks. Input reaches it through the window's peer with chosen times.
#pragma once

#include "ControlTestSupport.h"

#include "core/KivAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace controltest
{

class EditorStandIn : public juce::AudioProcessorEditor
{
  public:
    explicit EditorStandIn(juce::KivAudioProcessor& processorIn)
        : AudioProcessorEditor(processorIn), kivProcessor(processorIn)
    {
        setSize(900, 400);
        setWantsKeyboardFocus(true);
    }

    /** Adds a test control over parameter id (with a record of the caller's when given) at the
        record's bounds. */
    TestControl& add(std::uint32_t id, Config config, const KiParameter* record = nullptr)
    {
        auto& parameter = kivProcessor.getKivParameter(id);
        auto control = record != nullptr ? std::make_shared<TestControl>(parameter, id, config, *record)
                                         : std::make_shared<TestControl>(parameter, id, config);
        const auto& b = control->mRecord.bounds;
        control->setBounds(int(b.x), int(b.y), int(b.width), int(b.height));
        addAndMakeVisible(*control);
        control->update(true);
        controls.push_back(control);
        return *control;
    }

    /** One 16 ms tick: deliver changed values, then update every control. */
    void tick()
    {
        for (auto& control : controls)
        {
            float value = 0.0f;
            if (kivProcessor.getKivParameterUIs()[control->mParameterIndex]->getValueIfUpdated(value))
                control->updateParameterValue(value);
            control->update(false);
        }
    }

    /** The four preference members the editor writes. */
    void setPrefs(int focusMode, bool scrolling, bool tooltips, int coarse)
    {
        for (auto& control : controls)
        {
            control->mFocusMode.store(focusMode);
            control->mScrollEnabled.store(scrolling);
            control->mTooltipsEnabled.store(tooltips);
            control->mCoarse.store(coarse);
            control->setMouseClickGrabsKeyboardFocus(focusMode == 0);
        }
    }

    void mouseDown(const juce::MouseEvent& e) override
    {
        ++relayedClicks;
        lastRelayedMods = e.mods;
    }
    void paint(juce::Graphics&) override {}

    juce::KivAudioProcessor& kivProcessor;
    std::vector<std::shared_ptr<TestControl>> controls;
    int relayedClicks = 0;
    juce::ModifierKeys lastRelayedMods;
};

/** Mouse, wheel and key events through the window's peer, at chosen event times (milliseconds). */
class PeerInput
{
  public:
    explicit PeerInput(juce::Component& windowIn) : window(windowIn) {}

    juce::ComponentPeer& peer() const { return *window.getPeer(); }

    void move(juce::Point<float> p, std::int64_t t) { mouse(p, {}, t); }
    void press(juce::Point<float> p, juce::ModifierKeys keys, std::int64_t t, bool right = false)
    {
        mouse(p, keys.withFlags(right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier),
              t);
    }
    void drag(juce::Point<float> p, juce::ModifierKeys keys, std::int64_t t)
    {
        mouse(p, keys.withFlags(juce::ModifierKeys::leftButtonModifier), t);
    }
    void release(juce::Point<float> p, juce::ModifierKeys keys, std::int64_t t) { mouse(p, keys, t); }
    void click(juce::Point<float> p, juce::ModifierKeys keys, std::int64_t t, bool right = false)
    {
        press(p, keys, t, right);
        release(p, keys, t + 1);
    }

    void wheel(juce::Point<float> p, float dx, float dy, juce::ModifierKeys keys, std::int64_t t, bool smooth = false,
               bool inertial = false, bool reversed = false)
    {
        juce::ModifierKeys::currentModifiers = keys;
        juce::MouseWheelDetails details{dx, dy, reversed, smooth, inertial};
        peer().handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, p, t, details);
        juce::ModifierKeys::currentModifiers = {};
    }

    bool key(int code, juce::ModifierKeys keys = {}, juce::juce_wchar character = 0)
    {
        return peer().handleKeyPress(juce::KeyPress(code, keys, character));
    }
    bool type(juce::juce_wchar character) { return key(int(character), {}, character); }

  private:
    void mouse(juce::Point<float> p, juce::ModifierKeys mods, std::int64_t t)
    {
        juce::ModifierKeys::currentModifiers = mods;
        peer().handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                t);
    }

    juce::Component& window;
};

} // namespace controltest
