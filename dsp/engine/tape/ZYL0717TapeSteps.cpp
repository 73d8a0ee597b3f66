// The tape stage's one-pass steps, built for AVX2 as well as the baseline: the loader picks the
// variant the processor runs. Both compute each element with the same operations in the same order.
#include "dsp/engine/tape/ZYL0717TapeSteps.h"

#include "platform/TargetClones.h"

#include <cmath>

namespace ZYL0717TapeSteps
{
QUANDREL_CLONES_AVX2 void residualIntoLimiter (const double* __restrict residual, double dc, double gain,
                                               const double* __restrict dry, double* __restrict wet,
                                               double* __restrict level, unsigned int n) noexcept
{
    for (unsigned int i = 0; i < n; ++i)
    {
        const double sum = ((residual[i] + -dc) * gain) + dry[i];
        wet[i] = sum;
        // The limiter's first step, max(level, 0): a NaN level becomes 0.
        const double magnitude = std::abs(sum);
        level[i] = magnitude > 0.0 ? magnitude : 0.0;
    }
}

QUANDREL_CLONES_AVX2 void limitedBranch (const double* __restrict limit, const double* __restrict dry,
                                         double amount, double* __restrict wet, unsigned int n) noexcept
{
    for (unsigned int i = 0; i < n; ++i)
        wet[i] = ((wet[i] * limit[i]) - dry[i]) * amount;
}

QUANDREL_CLONES_AVX2 void branchIntoOutput (const double* __restrict wet, double biasGain, double outputGain,
                                            double* __restrict dry, float* __restrict side,
                                            unsigned int n) noexcept
{
    for (unsigned int i = 0; i < n; ++i)
    {
        dry[i] = ((dry[i] + wet[i]) * biasGain) * outputGain;
        side[i] = static_cast<float> (wet[i]);
    }
}
} // namespace ZYL0717TapeSteps
