// ZYL0717SectionResponse: the level response that a filter or emphasis display shows, on the display
// curve's frequency grid: the tilt shape the engine designs, the trim, the two ladder bands' magnitude
// (the engine's own display query) and the loudness-weighted level change that the trim marker shows.
#pragma once

#include "dsp/blocks/ladder/ZYLLadderFilter.h"
#include "dsp/vector/ZYLArray.h"

#include <cstdint>

class ZYL0717SectionResponse
{
  public:
    /** One section's displayed values in parameter units. */
    struct Values
    {
        float lowFrequencyHz = 125.0f;
        float lowResonanceDb = 0.0f;
        float lowSlopePercent = 0.0f;
        float highFrequencyHz = 4000.0f;
        float highResonanceDb = 0.0f;
        float highSlopePercent = 0.0f;
        float tiltDb = 0.0f;
        float trimDb = 0.0f;
    };

    /** frequencies: n points (Hz) that must outlive this object; rightEdgeHz sets the ladder queries'
        sample rate (twice it, rounded up to a whole kHz). */
    ZYL0717SectionResponse(const float* frequencies, std::uint32_t n, float rightEdgeHz);

    /** Recomputes response and compensation for a section (emphasis: the emphasis weighting and the
        ladder bands' emphasis form). Allocates nothing. */
    void compute(const Values& values, bool emphasis) noexcept;

    /** The tilt in dB at each frequency for a tilt control value of tiltDb (the engine designs twice
        that value): 20 log10 T(f)^(-u/a). */
    static void tiltCurveDb(const float* frequencies, std::uint32_t n, float tiltDb, float* out) noexcept;
    /** The loudness weighting of the filter section at f (Hz, floored at 1). */
    static double filterWeighting(double f) noexcept;
    /** The emphasis section's: the filter weighting with a further gentle high cut. */
    static double emphasisWeighting(double f) noexcept;
    /** The ladder products' floor, -96 dB. */
    static constexpr float ladderFloor = 1.5848942e-5f;

    const float* mFrequencies;
    const std::uint32_t mNumPoints;
    const double mSampleRate;
    ZYLArray<float> mResponse;
    ZYLArray<float> mLadderProduct;
    ZYLArray<float> mFilterWeighting;
    ZYLArray<float> mEmphasisWeighting;
    /** Change of the weighted level caused by the response, sign reversed, dB. */
    float mCompensation = 0.0f;
    ZYLLadderFilter::FreqRespStruct mHighBand;
    ZYLLadderFilter::FreqRespStruct mLowBand;
};
