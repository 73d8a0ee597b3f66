// ZYL0717SharedFilterWrapper: one section display of the advanced pane (filter or emphasis) as a group
// of sketches: the grid, the trim line, the trim marker and one or two response curves, plus the
// colour-bar spectrum the set installs. The group has no layer of its own; the set adds each part.
#pragma once

#include "dsp/vector/ZYLTypes.h"
#include "ui/sketches/ZYLSketch.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZYL0717FilterBackground;
class ZYL0717FilterTrimLine;
class ZYLLevelIndicator;
class ZYLFreqResp;

class ZYL0717SharedFilterWrapper : public ZYLSketch
{
  public:
    /** displayId: the display's row (6 or 10); readoutId and trimLineId: the trim marker's and the
        trim line's rows; curveCount response curves over freqRange. Throws std::out_of_range for a
        missing row. */
    ZYL0717SharedFilterWrapper(std::int32_t displayId, std::int32_t readoutId, std::int32_t trimLineId,
                               const ZYLSketch::AudioParams& audio, unsigned curveCount,
                               ZYLRange<float> freqRange, bool isEmphasis);
    ~ZYL0717SharedFilterWrapper() override;

    /** The spectrum's direct drawing, inside this display. Nothing while no spectrum is installed. */
    void draw(juce::KivOpenGLContext* context) override;
    void reset() override {}
    /** Every curve takes the mode; the group itself keeps none. */
    void setDarkMode(bool dark) override;

    /** The colour-bar spectrum drawn in this display: installed by the set once after building the
        group and before the first frame. An empty slot draws nothing. */
    std::shared_ptr<ZYLSketch> mSpectrum;
    std::shared_ptr<ZYL0717FilterTrimLine> mTrimLine;
    std::shared_ptr<ZYL0717FilterBackground> mBackground;
    std::shared_ptr<ZYLLevelIndicator> mTrimReadout;
    std::vector<std::shared_ptr<ZYLFreqResp>> mCurves;
};
