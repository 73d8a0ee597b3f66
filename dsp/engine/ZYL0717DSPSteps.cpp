// The chain engine's one-pass steps, built for AVX2 as well as the baseline: the loader picks the
// variant the processor runs. Both compute each element with the same operations in the same order.
#include "dsp/engine/ZYL0717DSPSteps.h"

#include "platform/TargetClones.h"

namespace ZYL0717DSPSteps
{
QUANDREL_CLONES_AVX2 void widenedIntoWork(const float* __restrict x, double* __restrict out,
                                          unsigned int n) noexcept
{
    for (unsigned int i = 0; i < n; ++i)
        out[i] = static_cast<double>(x[i]);
}

QUANDREL_CLONES_AVX2 void gainedIntoOutput(const double* __restrict x, double first, double second,
                                           float* __restrict out, unsigned int n) noexcept
{
    for (unsigned int i = 0; i < n; ++i)
        out[i] = static_cast<float>((x[i] * first) * second);
}

QUANDREL_CLONES_AVX2 void gainedIntoOutputHeld(const double* __restrict x, double first, double second,
                                               float lowest, float highest, float* __restrict out,
                                               unsigned int n) noexcept
{
    for (unsigned int i = 0; i < n; ++i)
    {
        const float y = static_cast<float>((x[i] * first) * second);
        const float atLeast = y > lowest ? y : lowest;
        out[i] = atLeast < highest ? atLeast : highest;
    }
}
} // namespace ZYL0717DSPSteps
