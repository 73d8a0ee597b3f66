// ZYL0717KivSketch: this product's sketch set. It builds the window's sketches, connects the meters to
// the engine's metering channel, and each frame turns the set's parameter values into what its
// sketches show (for now the meters, the VU meter's scale, the lettering's weights, the ripple
// curves and the wow scope).
#pragma once

#include "dsp/vector/ZYLTypes.h"
#include "ui/sketches/KivSketchAbstract.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZYLLevelMeter;
class ZYLVUMeter;
class ZYL0717VariableFontSketch;
class ZYL0717TubeRippleSketch;
class ZYL0717TapeWowSketch;
class ZYL0717ColorBars;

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
    std::shared_ptr<ZYL0717VariableFontSketch> lettering;
    std::shared_ptr<ZYLLevelMeter> gainReductionMeter;
    std::shared_ptr<ZYL0717TubeRippleSketch> tubeRipple;
    std::shared_ptr<ZYL0717TapeWowSketch> tapeWow;
    /** Times the lettering was handed new values (it is only when it is dirty or one of its nine
        parameters changed). */
    std::uint64_t letteringUpdates = 0;

    // The output's spectrum under the section displays' curve. It is not in the set: the set analyses
    // it every frame while the advanced pane is open and the display groups draw it.
    /** Left and right edge of a section display of the given width, in Hz: 20 Hz and 20 kHz lie 39
        units inside its edges, on a logarithmic axis. */
    static ZYLRange<float> sectionFrequencyRange(float width) noexcept;
    ZYLRange<float> frequencyRange{};
    std::shared_ptr<ZYL0717ColorBars> spectrum;
    /** Heights above the display's bottom edge of the curve the spectrum stands under (flat at the
        display's middle until a section display supplies its curve). */
    std::vector<float> spectrumCurve;
};
