// Element-wise steps of the chain engine's block taken in one pass over a channel where the block
// would otherwise copy, convert and scale it in separate passes. Each rounds every product on its own
// in the order the separate passes did, so the samples are the same bits.
#pragma once

namespace ZYL0717DSPSteps
{
/** The host's single-precision input into the work buffer's channel: out = double(x). The arrays
    lie apart. */
void widenedIntoWork(const float* x, double* out, unsigned int n) noexcept;

/** The work buffer's channel gained into the host's single-precision output:
    out = float(x x first x second). The arrays lie apart. */
void gainedIntoOutput(const double* x, double first, double second, float* out, unsigned int n) noexcept;

/** gainedIntoOutput() held within lowest .. highest as it is written: each sample as
    min(max(y, lowest), highest), max and min taking the second operand for equal values and NaN
    (a NaN becomes lowest), as the vector library's clip gives it. */
void gainedIntoOutputHeld(const double* x, double first, double second, float lowest, float highest,
                          float* out, unsigned int n) noexcept;
} // namespace ZYL0717DSPSteps
