// The rig of the control and widget tests: a desktop window (under Xvfb when no display is set) whose
// content is a juce::AudioProcessorEditor over a KivAudioProcessor; mouse, wheel and key events
// injected through the window's peer at times of a test clock that also drives KivClock, so hit
// tests, click counts, focus and key routing are the framework's own and nothing sleeps; and the
// paint step, which runs a component's painter on a raster surface at a pixel scale with the
// scaffold's frame data filled as the editor's timer fills it.
#pragma once

#include "core/KivAudioProcessor.h"
#include "platform/canvas/Drawing2D.h"
#include "platform/canvas/Surface.h"
#include "ui/controls/KivClock.h"
#include "ui/graphics/KivSkiaComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace controlrig
{

/** Steady and wall clocks that move only when told, installed as KivClock's source for its
    lifetime. The wall clock starts at a fixed moment, so event times are reproducible. */
class TestClock : public KivClock::Source
{
  public:
    TestClock() { KivClock::setSource(this); }
    ~TestClock() override { KivClock::setSource(nullptr); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    /** Moves both clocks on by ms milliseconds (whole nanoseconds). */
    void advanceMs(double ms)
    {
        steadyNs += std::int64_t(ms * 1.0e6);
        wallUs += std::int64_t(ms * 1.0e3);
    }
    std::int64_t steadyNanoseconds() const override { return steadyNs; }
    std::int64_t wallMilliseconds() const override { return wallUs / 1000; }

    std::int64_t steadyNs = 1'000'000'000'000;
    std::int64_t wallUs = 1'800'000'000'000'000; ///< microseconds since the epoch
};

/** The editor stand-in: the window's content and the parent that plain components hand their
    presses to. It records what reaches it. */
class RigEditor : public juce::AudioProcessorEditor
{
  public:
    explicit RigEditor(juce::AudioProcessor& processor) : AudioProcessorEditor(processor) {}
    void paint(juce::Graphics&) override {}
    void mouseDown(const juce::MouseEvent& e) override
    {
        ++mouseDowns;
        lastMouseDownMods = e.mods;
    }
    bool keyPressed(const juce::KeyPress& key) override
    {
        keysReceived.push_back(key);
        return false;
    }

    int mouseDowns = 0;
    juce::ModifierKeys lastMouseDownMods;
    std::vector<juce::KeyPress> keysReceived; ///< keys that no component below consumed
};

/** The window, its editor and processor, the test clock and the input and paint steps. Made and
    used on the message thread (the test's thread). */
class Rig
{
  public:
    /** Opens a window of width x height at the screen's top-left corner; check ready(). */
    explicit Rig(int width = 400, int height = 300);
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bool ready() const noexcept { return mReady; }
    const std::string& problem() const noexcept { return mProblem; }
    juce::ComponentPeer& peer() const { return *editor->getPeer(); }

    // Input through the peer. Positions are in the coordinates of the component given (or of the
    // editor); modifiers are those held besides the mouse buttons. Each event carries the clock's
    // wall time; only the named steps advance the clock.

    /** The point of the peer under local of component. */
    juce::Point<float> peerPosition(juce::Component& component, juce::Point<float> local) const;
    /** The pointer moves to the point (with no button held). */
    void moveTo(juce::Component& component, juce::Point<float> local, juce::ModifierKeys mods = {});
    /** A press with the buttons of buttonMods (default the left one). */
    void press(juce::Component& component, juce::Point<float> local, juce::ModifierKeys mods = {},
               juce::ModifierKeys buttonMods = juce::ModifierKeys::leftButtonModifier);
    /** The pointer moves while the buttons of buttonMods stay held. */
    void dragTo(juce::Component& component, juce::Point<float> local, juce::ModifierKeys mods = {},
                juce::ModifierKeys buttonMods = juce::ModifierKeys::leftButtonModifier);
    /** The buttons are released at the point. */
    void release(juce::Component& component, juce::Point<float> local, juce::ModifierKeys mods = {});
    /** One click at the point, 1 s after anything before it (so it starts a new click count): move,
        press, 20 ms, release, 20 ms. */
    void click(juce::Component& component, juce::Point<float> local, juce::ModifierKeys mods = {},
               juce::ModifierKeys buttonMods = juce::ModifierKeys::leftButtonModifier);
    /** count clicks at the point 40 ms apart, the first 1 s after anything before it, so that the
        framework counts them as one multiple click. */
    void clicks(juce::Component& component, juce::Point<float> local, int count, juce::ModifierKeys mods = {});
    /** The centre of component. */
    static juce::Point<float> centreOf(const juce::Component& component);
    /** A wheel event at the point. */
    void wheel(juce::Component& component, juce::Point<float> local, const juce::MouseWheelDetails& details);
    /** A key press delivered to the focused component (or the editor) and up its parents, with the
        framework's Tab handling; true when some component consumed it. */
    bool key(const juce::KeyPress& keyPress);
    /** key() of a key code with modifiers and, where it has one, its text character. */
    bool key(int keyCode, juce::ModifierKeys mods = {}, juce::juce_wchar character = 0);
    /** Types each character of text as a key press of its own. */
    void type(const juce::String& text);

    // The paint step: one frame of component at scale, as the render thread paints it: the
    // scaffold takes the frame data the editor's timer collects for it (focus, bounds, position,
    // visible part), the canvas is scaled, cleared and clipped to the visible part, and the
    // painter paints. Returns the surface of ceil(width × scale) x ceil(height × scale) pixels
    // (premultiplied ARGB words); a component without a painter comes back transparent.
    static std::unique_ptr<gfx::Surface> paint(juce::KivSkiaComponent& component, float scale);
    /** paint() n times, keeping only the last surface. */
    static std::unique_ptr<gfx::Surface> paintTimes(juce::KivSkiaComponent& component, float scale, int n);
    /** Writes the surface as a PNG picture (unpremultiplied by the framework's image code). */
    static bool writePng(const gfx::Surface& surface, const juce::File& file);

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
    TestClock clock;
    std::unique_ptr<juce::KivAudioProcessor> processor;
    std::unique_ptr<RigEditor> editor;

  private:
    void mouseEvent(juce::Component& component, juce::Point<float> local, juce::ModifierKeys mods);
    bool mReady = false;
    std::string mProblem;
};

/** Makes rig (width x height) or skips the test when there is no display. */
#define CONTROL_RIG(rig, width, height)                                                                       \
    controlrig::Rig rig(width, height);                                                                     \
    if (!rig.ready())                                                                                       \
    GTEST_SKIP() << "no window: " << rig.problem()

/** The framework colour of a premultiplied ARGB word. */
juce::Colour colourOfPixel(std::uint32_t premultiplied);
/** Largest channel difference of two premultiplied ARGB words. */
int pixelDistance(std::uint32_t a, std::uint32_t b);
/** The folder where tests leave their pictures for review (build/test-pictures). */
juce::File pictureFolder();

} // namespace controlrig
