// ZYL0717KivSketch: this product's sketch set. It builds the window's sketches, connects the meters to
// the engine's metering channel, and each frame turns the set's parameter values into what its
// sketches show: the meters, the VU meter's scale, the lettering's weights, the filter and emphasis
// displays (response curve, handles, grid, trim line and marker), the calibration marker, the ripple
// curves and the wow scope.
#pragma once

#include "core/tables/KiSketches.h"
#include "dsp/vector/ZYLArray.h"
#include "dsp/vector/ZYLTypes.h"
#include "ui/sketches/KivSketchAbstract.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class ZYLLevelMeter;
class ZYLLevelIndicator;
class ZYL0717FilterControls;
class ZYL0717SharedFilterWrapper;
class ZYL0717SectionResponse;
class ZYLVUMeter;
class ZYL0717VariableFontSketch;
class ZYL0717TubeRippleSketch;
class ZYL0717TapeWowSketch;
class ZYL0717ColorBars;

class ZYL0717KivSketch : public KivSketchAbstract
{
  public:
    /** The sketch ids (KiSketch::id) of the sketches made here; each id's bounds and drawing
        settings come from Ki_Sketches. */
    enum SketchId : std::int32_t
    {
        InputMeterId = 0,
        OutputMeterId = 1,
        GainReductionId = 2,
        LetteringId = 3,
        FilterTrimLineId = 5,
        FilterDisplayId = 6,
        FilterReadoutId = 7,
        CalibrationMarkerId = 8,
        EmphasisTrimLineId = 9,
        EmphasisDisplayId = 10,
        EmphasisReadoutId = 11
    };

    /** Render thread, under the host's mutex. Without a channel no sink is registered and the meters
        rest. */
    ZYL0717KivSketch(const ZYLSketch::VisualParams& visual, const ZYLSketch::AudioParams& audio,
                     std::shared_ptr<MeterMessaging> channel);
    ~ZYL0717KivSketch() override;

    /** The base's, then both sections' handles bind their controls. */
    void addSketchComponents(const std::vector<std::shared_ptr<juce::KivComponent>>& components) override;
    void prepareForDrawing(float seconds) override;
    void onSetAdvancedPaneOpen() override;
    /** The wow display's records wake the render thread only while the display is listed, the
        spectrum's (drained apart, by the tick) count as news only while a section display is: hidden
        with the pane or off their page, they show nothing. Listed, the wow display's wake it for
        every record until its picture rests: a steady stream after a moving one still moves it. The
        meters' records and the spectrum's count only for a change above the level each shows as
        silence. */
    void drawListMade() override;
    /** The spectrum's intake and analysis, as a frame took them in before: for every frame that
        comes, and while the bars are listed for news in their records or until they rest. A frame
        is due for it only when an analysis changed a bar. */
    bool prepareAheadOfFrame(bool frameCanFollow, bool frameComing, bool withSketches) override;
    /** Keys on a bound control go to the handles of its section. */
    bool controlKeyPressed(const juce::KeyPress& key, juce::Component* origin) override;

    /** The left and right edges of the section displays (Hz) for a display w units wide: 20 Hz and
        20 kHz lie 39 units inside the edges. */
    static ZYLRange<float> displayRange(float w) noexcept;
    /** The dB at a section display's top edge for a display scale choice (0, 1, 2; others as 0). */
    static float gainRangeFor(float scaleChoice) noexcept;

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
    ZYLRange<float> frequencyRange;
    std::shared_ptr<ZYLLevelIndicator> calibrationMarker;
    std::shared_ptr<ZYL0717FilterControls> filterHandles;
    std::shared_ptr<ZYL0717FilterControls> emphasisHandles;
    std::shared_ptr<ZYL0717SharedFilterWrapper> filterDisplay;
    std::shared_ptr<ZYL0717SharedFilterWrapper> emphasisDisplay;
    /** The colour-bar spectrum shown in both section displays: never in the set itself, drawn through
        the displays' mSpectrum and prepared here (ZYL0717KivSketchSpectrum.cpp). Null: nothing. */
    std::shared_ptr<ZYL0717ColorBars> spectrum;
    /** Whether a section display, and so the spectrum, was listed in the last frame (render thread
        writes, the tick reads). */
    std::atomic<bool> spectrumShown{false};
    std::uint32_t pointCount = 0;
    std::unique_ptr<ZYL0717SectionResponse> section;
    /** The de-emphasis curve on the emphasis page. */
    ZYLArray<float> work;
    bool trimFocused = false;
    std::vector<std::uint32_t> filterSectionIds{25, 28, 26, 29, 27, 30, 24, 31, 32};
    std::vector<std::uint32_t> emphasisSectionIds{35, 38, 36, 39, 37, 40, 34, 41, 42};
    /** The current page's groups (a table of the product, not a copy). */
    const std::map<ZYL0717Sketch::Primary, std::vector<std::uint32_t>>* sectionGroups = nullptr;
    /** Times the section response was computed (only when a section value or the page changes). */
    std::uint64_t responseComputations = 0;
    std::shared_ptr<ZYL0717TubeRippleSketch> tubeRipple;
    std::shared_ptr<ZYL0717TapeWowSketch> tapeWow;
    /** Times the lettering was handed new values (it is only when it is dirty or one of its nine
        parameters changed). */
    std::uint64_t letteringUpdates = 0;

  private:
    // The spectrum's hooks (ZYL0717KivSketchSpectrum.cpp): made and connected to the engine's spectrum meter
    // at construction (its records drained by the tick), reset when the pane opens, its analysis taken
    // every frame under the section curve's heights.
    void installSpectrum(const ZYLSketch::AudioParams& audio, MeterMessaging* channel);
    void resetSpectrum();
    void prepareSpectrum(const float* curveHeights, float seconds);

    void prepareSections(float seconds);
};
