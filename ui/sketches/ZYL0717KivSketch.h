// ZYL0717KivSketch: this product's sketch set. It builds the window's sketches, connects the meters to
// the engine's metering channel, and each frame turns the set's parameter values into what its
// sketches show (for now the meters and the VU meter's scale).
#pragma once

#include "ui/sketches/KivSketchAbstract.h"

#include <memory>

class ZYLLevelMeter;
class ZYLVUMeter;

class ZYL0717KivSketch : public KivSketchAbstract
{
  public:
    /** Render thread, under the host's mutex. Without a channel no sink is registered and the meters
        rest. */
    ZYL0717KivSketch(const ZYLSketch::VisualParams& visual, const ZYLSketch::AudioParams& audio,
                     std::shared_ptr<MeterMessaging> channel);
    ~ZYL0717KivSketch() override;

    void prepareForDrawing(float seconds) override;
    void onSetAdvancedPaneOpen() override;

    /** Decibels to bar position of the input meter: -24 dB to +24 dB over the bar. */
    static float inputMapping(float db) noexcept { return (db + 24.0f) / 48.0f; }
    /** Decibels to bar position of the gain-reduction meter: 0 dB empty, -20 dB full. */
    static float gainReductionMapping(float db) noexcept { return (db + 20.0f) / 20.0f; }

    bool paneJustOpened = false;
    std::shared_ptr<ZYLVUMeter> vuMeter;
    std::shared_ptr<ZYLLevelMeter> inputMeter;
    std::shared_ptr<ZYLLevelMeter> outputMeter;
    std::shared_ptr<ZYLLevelMeter> gainReductionMeter;
};
