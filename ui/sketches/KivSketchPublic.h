// KivSketchPublic: the component through which the editor owns its sketch set. It keeps the set under
// a recursive mutex and the values the message thread hands to the render thread, each with a
// changed flag the render thread clears when it applies it; it routes mouse, keys and focus to the
// sketches and turns the parameter changes they report into host gestures and values.
#pragma once

#include "ui/controls/KivFocusRing.h"
#include "ui/sketches/KivSketchAbstract.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace juce
{
class KivComponent;
} // namespace juce

class KivSketchPublic : public juce::Component
{
  public:
    /** useGPU: the GPU Acceleration preference is Enabled. */
    explicit KivSketchPublic(bool useGPU);
    /** Ends every gesture still open, then releases the set. */
    ~KivSketchPublic() override;

    /** Entry i becomes the processor's parameter i (null where it has none): the targets of the
        gestures and values that sketches report. */
    void setParameters(const juce::Array<juce::AudioProcessorParameter*>& processorParameters);

    /** Applies the host's state to a freshly made set: pane, focus, metering, tempo, dark mode and
        language. Render thread; nothing without a set. */
    void initializeSketch();

    /** Render thread: every sketch of the set is reset, then the host's state applied again. Nothing
        without a set. */
    void resetSketches();

    /** Message thread: routes the event to the sketches under its mouse-down position and sends the
        changes they report to the host. False, keeping the changes queued, when no sketch handled it. */
    bool mouseEvent(ZYLSketch::MouseEventType type, const juce::MouseEvent& event);

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    /** Takes clicks only where a sketch that takes input (no bound parameter) lies. */
    bool hitTest(int x, int y) override;

    /** Message thread: appends a sketch-bound control to the components every set is given, listens
        to its keys (forwarded to the current set under the mutex, so no key reaches a set that was
        replaced) and keeps a section's display-scale control out of the keyboard focus. */
    void addComponent(std::shared_ptr<juce::KivComponent> component);
    /** What the bound controls' key listener does: the key to the current set, under the mutex;
        false without a set. */
    bool forwardControlKey(const juce::KeyPress& key, juce::Component* origin);

    /** Message thread: whether the render thread has something of the host's to apply (a value, a
        setting, the layout, input that reached a sketch): the editor draws a frame for it. */
    bool hasPendingChanges() const noexcept;

    /** Writes a value and then raises its flag, both atomically (message thread). */
    template <typename T, typename V> static void publish(std::atomic<T>& value, std::atomic<bool>& flag, V v)
    {
        value.exchange(T(v));
        flag.exchange(true);
    }

    std::shared_ptr<juce::KivFocusRing::Data> focusRingData;
    const bool useGPU;
    std::atomic<bool> hasKeyboardFocus{false};
    std::atomic<bool> layoutChanged{false};
    /** Raised when mouse, key or focus input reached the set, or the tick's work ahead of the frame
        changed what a sketch shows (message thread); cleared by the frame that then prepares the
        sketches: what the input changed shows in that frame. */
    std::atomic<bool> inputArrived{false};
    ZYLSketch::AudioParams audioSettings{};
    /** Set once the processor's settings arrived (render thread): from then on only they make sets. */
    bool audioSettingsArrived = false;
    std::array<juce::AudioProcessorParameter*, KivSketchAbstract::numValues> parameters{};
    std::atomic<double> tempo{120.0};
    std::atomic<bool> tempoChanged{true};
    std::unique_ptr<KivSketchAbstract> set;
    std::recursive_mutex mutex;
    std::shared_ptr<MeterMessaging> meterChannel;
    std::array<std::atomic<float>, 57> values{};
    std::atomic<bool> valuesChanged{false};
    std::vector<std::shared_ptr<juce::KivComponent>> components;
    std::atomic<bool> advancedPaneOpen{false};
    std::atomic<bool> advancedPaneOpenChanged{false};
    std::atomic<std::int32_t> language{0};
    std::atomic<bool> languageChanged{false};
    std::atomic<std::int32_t> darkState{0};
    std::atomic<bool> darkStateChanged{false};
    std::atomic<bool> metering{false};
    std::atomic<bool> meteringChanged{false};
    std::atomic<std::int32_t> focusIndex{0};
    std::atomic<bool> focusIndexChanged{false};
    ZYLSketch::Changes changes;
    std::vector<std::pair<std::uint32_t, bool>> gestureEvents;
    /** Parameters with a begun gesture, ended on the next mouse-up. Kept here rather than in the set,
        so that a set replaced during a drag cannot leave the host's gestures open. */
    std::vector<std::uint32_t> openGestures;

  private:
    /** The one key listener of every bound control. */
    struct ControlKeys : juce::KeyListener
    {
        explicit ControlKeys(KivSketchPublic& owner) : host(owner) {}
        bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
        KivSketchPublic& host;
    };
    ControlKeys controlKeys{*this};

    /** The sketches found under the last press position (in order), with the state that found them. */
    struct Route
    {
        struct Hit
        {
            std::size_t index = 0;
            const ZYLSketch* sketch = nullptr;
            const KiSketch* row = nullptr;
            juce::Point<float> origin;
        };
        const KivSketchAbstract* set = nullptr;
        std::size_t count = 0;
        juce::Point<float> down;
        float offset = 0.0f;
        std::array<Hit, 8> hits{};
        std::size_t numHits = 0;
    };
    Route route;
    /** Bit id set for each id below 64 in openGestures, so that a drag's events find their open
        gestures without a search. */
    std::uint64_t openGestureMask = 0;

    bool isGestureOpen(std::uint32_t id) const
    {
        if (id < 64)
            return ((openGestureMask >> id) & 1u) != 0;
        return std::find(openGestures.begin(), openGestures.end(), id) != openGestures.end();
    }
    void sendToHost();
    juce::AudioProcessorParameter& parameterFor(std::uint32_t id) const;
};
