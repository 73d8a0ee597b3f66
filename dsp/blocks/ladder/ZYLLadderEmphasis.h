// One band of the emphasis section: a resonance peak and a shelf shaped by the ladder filter's
// resonance law, as a pre-emphasis filter and its exact inverse for de-emphasis.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLResetter.h"
#include "dsp/blocks/biquad/ZYLBiquadS.h"

#include <map>
#include <memory>
#include <utility>

/** Pre-emphasis before the colouring stages, de-emphasis after them. The de filters mirror the pre
    filters with negated gains, so with only linear processing between them the band cancels. A flat
    setting bypasses the band once the de-emphasis side has settled. */
class ZYLLadderEmphasis
{
public:
    using Filter = ZYLBiquadS<double>;
    using CoefGenType = ZYLBiquadCoefGen<double>::ZYLBiquadType;

    /** lowShelf: the low band (low shelf, corner moving like the high-pass ladder's); otherwise the
        high band. */
    ZYLLadderEmphasis(unsigned int blockSize, double sampleRate, unsigned int numChannels, bool lowShelf,
                      ZYLResetter& resetter);

    /** frequencyHz: band frequency; resonanceDb: -24 .. 24; slope: fraction -1 .. 1 (shelf of
        24 x slope dB on the pre side). */
    void setParameters(double frequencyHz, double resonanceDb, double slope) noexcept;

    /** Pre-emphasis of the first n frames in place (shelf, then peak). */
    void processPre(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept;
    /** De-emphasis of the first n frames in place (shelf, then peak); bypasses a settled flat band. */
    void processPost(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept;
    /** Clears every filter of both pairs. */
    void clear() noexcept;

    /** low.processPre then high.processPre (pre) or low.processPost then high.processPost, with the
        same results: while every section of the two runs block-wise, each channel pair's sections
        run as one cascade, side by side. */
    static void processBands(ZYLLadderEmphasis& low, ZYLLadderEmphasis& high, ZYLAudioBuffer<double>* buffer,
                             unsigned int n, bool pre) noexcept;

    bool mLowShelf;
    std::map<int, std::pair<std::unique_ptr<Filter>, std::unique_ptr<Filter>>> mFilters;
    bool mFlat = false;
    bool mBypassed = false;
};
