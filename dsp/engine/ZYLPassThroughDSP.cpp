// The pass-through engine: a plain copy of the input block.
#include "dsp/engine/ZYLPassThroughDSP.h"

#include "core/parameters/KivDSPParameter.h"
#include "dsp/blocks/ZYLAudioBuffer.h"

#include <cstring>

// Stands in the chain engine's place with no signal processing: construction hands the product's
// parameter table to the base class, and each block is then copied straight across, without
// reading any parameter.
ZYLPassThroughDSP::ZYLPassThroughDSP(unsigned int blockSize, double sampleRate, unsigned int numInputs,
                                     unsigned int numOutputs, unsigned int numSidechains,
                                     unsigned int oversampling)
    : ZYLAbstractDSP(blockSize, sampleRate, numInputs, numOutputs, numSidechains, oversampling,
                     ZYL0717KivDSP_Parameters.data(), unsigned(ZYL0717KivDSP_Parameters.size()), 1, 0, {}, {})
{
    // Only the engine's own delay: for an oversampled engine the host's latencyOf() still adds the
    // converters' latency.
    setLatency(0);
}

void ZYLPassThroughDSP::process(ZYLAudioBuffer<float>* input, ZYLAudioBuffer<float>* output,
                                ZYLAudioBuffer<float>*, unsigned int numFrames, bool) noexcept
{
    // An early return leaves the output's samples untouched.
    if (input == nullptr || output == nullptr || numFrames == 0)
        return;
    // With 2 inputs and 4 outputs this fills channels 0 and 1, and the loop below clears 2 and 3.
    zylCopyChannels<float, float>(input->mChannels.data(), input->mNumChannels, output->mChannels.data(),
                                  output->mNumChannels, numFrames);
    // Outputs beyond the inputs (more than one input, more outputs) carry silence, never stale data.
    if (input->mNumChannels > 1)
        for (unsigned int c = input->mNumChannels; c < output->mNumChannels; ++c)
            std::memset(output->mChannels[c], 0, numFrames * sizeof(float));
}

unsigned int ZYLPassThroughDSP::parameterCount()
{
    return getNumParams();
}
