// The per-sample gain-reduction record that the tube, tape and opto stages multiply their gain
// changes into and that the chain engine reads for its gain-reduction meters.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/vector/ZYLArray.h"

namespace ZYL0585DSP
{
/** A block of gain factors per channel and sample (1 = no reduction).

    The chain engine fills mReduction with 1 at the start of each block while mEnabled is set,
    passes the record to the stages, which multiply their reductions into it, and reads it after
    them. Stages touch it only while mEnabled is set. */
class CalcGR
{
  public:
    /** mReduction holds numChannels x maxBlock ones; the record starts disabled. Allocates. */
    CalcGR(unsigned int maxBlock, unsigned int numChannels);

    /** Multiplies min(|a| / |b|, 1) into channel `channel` of mReduction for n <= maxBlock samples,
        in single precision, both magnitudes floored at 1.0000002e-6 so that silence reads as no
        reduction. */
    void calculate(const double* a, const double* b, unsigned int n, unsigned int channel) noexcept;

    ZYLArray<float> mScratchA, mScratchB;
    ZYLAudioBuffer<float> mReduction;
    bool mEnabled = false;
};
} // namespace ZYL0585DSP
