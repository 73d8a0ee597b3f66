// An engine that copies its input to its output unchanged, with no latency: the engine the engine host
// runs until the product's own engine takes its place.
#pragma once

#include "dsp/engine/ZYLAbstractDSP.h"

/** Copies the main input to the output by the channel rule (equal counts channel by channel, one
    input channel into every output channel, otherwise the channels both have); output channels that
    no input feeds are cleared. Keeps one entry per product parameter, starting at the rows' defaults. */
class ZYLPassThroughDSP : public ZYLAbstractDSP
{
  public:
    /** @param oversampling 0 at the host rate; a factor when the engine stands for the raised-rate one. */
    ZYLPassThroughDSP(unsigned int blockSize, double sampleRate, unsigned int numInputs,
                      unsigned int numOutputs, unsigned int numSidechains, unsigned int oversampling);

    void process(ZYLAudioBuffer<float>* input, ZYLAudioBuffer<float>* output,
                 ZYLAudioBuffer<float>* sidechain, unsigned int numFrames, bool flag) noexcept override;
    using ZYLAbstractDSP::process;
    unsigned int parameterCount() override;
};
