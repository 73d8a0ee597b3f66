// The chain engine's one-pass steps, built for AVX2 as well as the baseline: the loader picks the
// variant the processor runs. Both compute each element with the same operations in the same order.
#include "dsp/engine/ZYL0717DSPSteps.h"

// A ThreadSanitizer build takes the plain path: the loader runs the clones' resolver before the
// sanitizer's runtime is ready.
#if defined(__SANITIZE_THREAD__)
#define CHAIN_STEP_CLONES
#else
#define CHAIN_STEP_CLONES __attribute__((target_clones("avx2", "default")))
#endif

namespace ZYL0717DSPSteps
{
CHAIN_STEP_CLONES void widenedIntoWork(const float* __restrict x, double* __restrict out, unsigned int n) noexcept
{
    for (unsigned int i = 0; i < n; ++i)
        out[i] = static_cast<double>(x[i]);
}

CHAIN_STEP_CLONES void gainedIntoOutput(const double* __restrict x, double first, double second,
                                        float* __restrict out, unsigned int n) noexcept
{
    for (unsigned int i = 0; i < n; ++i)
        out[i] = static_cast<float>((x[i] * first) * second);
}
} // namespace ZYL0717DSPSteps
