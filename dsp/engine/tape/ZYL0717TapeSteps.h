// Element-wise steps of the tape stage's saturation branch taken in one pass over a channel, where the
// block path would otherwise run one whole-block kernel after another at rest. Each step rounds every
// product and sum on its own in the order the kernels did (the project compiles without contraction
// into fused multiply-adds), so the samples are the same bits.
#pragma once

namespace ZYL0717TapeSteps
{
/** The table's residual taken into the branch and summed with the dry signal for the limiter:
    wet = (residual - dc) x gain + dry, level = |wet| raised to 0 where it is NaN (as the limiter's
    own first step would raise it, so that the limiter may skip that step). The arrays lie apart. */
void residualIntoLimiter (const double* residual, double dc, double gain, const double* dry, double* wet,
                          double* level, unsigned int n) noexcept;

/** The limited sum less the dry signal, scaled by the amount: wet = (wet x limit - dry) x amount. */
void limitedBranch (const double* limit, const double* dry, double amount, double* wet, unsigned int n) noexcept;

/** Dry and branch summed and gained into the output, dry = (dry + wet) x biasGain x outputGain, and
    the branch's single-precision copy for the drive meter's side signal. The arrays lie apart. */
void branchIntoOutput (const double* wet, double biasGain, double outputGain, double* dry, float* side,
                       unsigned int n) noexcept;
} // namespace ZYL0717TapeSteps
