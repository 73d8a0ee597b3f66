// A stand-in for the chain engine around the filter wrapper: the 57 parameter entries at their
// defaults (all changed, as in a new engine's first block), the resetter, and one block in the order
// the engine runs it (intake, emphasis first half, filter section, emphasis second half, flags).
#pragma once

#include "core/parameters/KivDSPParameter.h"
#include "dsp/engine/ZYL0717ParameterId.h"
#include "dsp/engine/filter/ZYL0717FilterWrapper.h"

#include <cmath>
#include <vector>

namespace filter_test
{
namespace Id = ZYL0717ParameterId;
using Wrapper = ZYL0717DSP::FilterWrapper;
using Param = Wrapper::Emphasis::Param;
using Tilt = ZYLTiltEQ<float, double>;

struct Engine
{
    explicit Engine(double rate = 48000.0, unsigned block = 512, unsigned channels = 2,
                    bool oversampled = false)
        : wrapper(block, rate, channels, oversampled, resetter), buffer(channels, block), blockSize(block)
    {
        for (const auto& row : ZYL0717KivDSP_Parameters)
            params.emplace_back(row.defaultValue, true);
    }

    /** Writes an entry by the engine's record rule. */
    void set(Id::Id id, float v) { params[id].set(v); }
    void clearFlags()
    {
        for (auto& p : params)
            p.clearFlags();
    }
    /** One engine block over the first n frames of buffer (the whole block by default). */
    void run(unsigned n = 0)
    {
        n = n == 0 ? blockSize : n;
        wrapper.intake(params);
        wrapper.processEmphasisPre(&buffer, n);
        wrapper.processInternal(&buffer, n);
        wrapper.processEmphasisPost(&buffer, n);
        clearFlags();
    }
    void fill(double v)
    {
        for (unsigned c = 0; c < buffer.mNumChannels; ++c)
            std::fill(buffer.mChannels[c], buffer.mChannels[c] + blockSize, v);
    }

    ZYLResetter resetter;
    Wrapper wrapper;
    std::vector<ZYLParameterValue<float>> params;
    ZYLAudioBuffer<double> buffer;
    unsigned blockSize;
};

/** The ladder's slope law: ramp destination for a slope fraction s. */
inline double slopeLaw(double s)
{
    return s > 0.0 ? -4.0 * s : (std::pow(25.0, -s) - 1.0) / 3.0;
}
} // namespace filter_test
