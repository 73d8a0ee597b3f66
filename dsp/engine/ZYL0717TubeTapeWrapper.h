// The chain engine's saturating stages and what they report: the tape, tube and opto stages, the two
// gain-reduction collectors (VU meter and opto meter) and the drive-meter buffer.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/blocks/ZYLResetter.h"
#include "dsp/engine/ZYL0717DSP.h"
#include "dsp/engine/opto/ZYL0717Opto.h"
#include "dsp/engine/sat/ZYL0585CalcGR.h"
#include "dsp/engine/tape/ZYL0717AnalogTape.h"
#include "dsp/engine/tube/ZYL0717AnalogTube.h"

#include <memory>

/** The tube and tape wrapper of the chain engine.

    The chain runs the tape through processInternal() and the tube and the opto directly, feeding
    them the collectors: mVuGR (enabled while VU Meter Mode is 1) and mOptoGR (always enabled).
    reset() returns all three stages to a clean state: at an engine reset and in the block in which
    the routing switches. */
class ZYL0717DSP::TubeTapeWrapper
{
  public:
    /** maxBlock, sampleRate and numChannels as the engine's; resetter: the engine's; seed: the
        engine's noise seed; oversampled: the high-quality engine; compensation: the chain's level
        compensation ramp. Builds the tape, the tube, then the opto, which lines its gain handed
        back in the position "SAT" up with the tape's and the tube's oversampling latency.
        Allocates; throws std::bad_alloc or a stage's error. */
    TubeTapeWrapper(unsigned int maxBlock, double sampleRate, unsigned int numChannels, ZYLResetter& resetter,
                    unsigned int seed, bool oversampled, std::shared_ptr<ZYLEasingFloat<double>> compensation);

    /** The tape block on the first n frames of buffer in place: pad, restarts, the tape's core with
        mVuGR, the wow rate and depth, the wow engine, tape noise, the tape map's flags cleared,
        unpad. The flag has no effect. */
    void processInternal(ZYLAudioBuffer<double>* buffer, unsigned int n, bool flag = false) noexcept;

    /** Tape and tube: saturation state, oversampling dry lines, dropout filters and flag cleared;
        opto: unity gain in every history and idle. */
    void reset() noexcept;

    /** The oversampling latency of the tape, the tube and the opto, in samples at the engine's
        rate (0 in the engine at the host rate). */
    unsigned int getStagesLatency() const noexcept;

    ZYL0717AnalogTape mTape;
    ZYL0717AnalogTube mTube;
    ZYL0717Opto mOpto;
    ZYL0585DSP::CalcGR mVuGR;
    ZYL0585DSP::CalcGR mOptoGR;
    ZYLAudioBuffer<float> mDriveMeter;
};
