// KivSketchPublic: the component through which the editor owns its sketch set. It keeps the set under
// a recursive mutex and the values the message thread hands to the render thread, each with a
// changed flag the render thread clears when it applies it.
#pragma once

#include "ui/controls/KivFocusRing.h"
#include "ui/sketches/KivSketchAbstract.h"

#include <juce_gui_basics/juce_gui_basics.h>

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
    /** useGPU: the GPU Acceleration preference is Enabled. Takes no clicks until sketches exist. */
    explicit KivSketchPublic(bool useGPU);
    ~KivSketchPublic() override;

    /** Applies the host's state to a freshly made set: pane, focus, metering, tempo, dark mode and
        language. Render thread; nothing without a set. */
    void initializeSketch();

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
    ZYLSketch::AudioParams audioSettings{};
    /** Set once the processor's settings arrived (render thread): from then on only they make sets. */
    bool audioSettingsArrived = false;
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
    std::vector<std::pair<std::uint32_t, float>> changes;
    std::vector<std::pair<std::uint32_t, bool>> gestureEvents;
};
