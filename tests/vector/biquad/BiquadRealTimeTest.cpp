// Running cascades must not touch the heap: C allocations are counted on this thread while both
// cascade kinds run, change stage counts, exchange states and take each other over.
#include "dsp/vector/biquad/Biquad.h"
#include "dsp/vector/biquad/Vectorized.h"
#include "vector/fft/CAllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

TEST(BiquadRealTimeTest, CascadesAllocateNothingWhileRunning)
{
    REQUIRE_C_ALLOCATION_COUNTING();
    vZYL_biquad::Vectorized<double> block(8), next(8);
    vZYL_biquad::Scalar<double> scalar(8);
    std::vector<double> coefs(40, 0.0), x(512, 0.25);
    for (int s = 0; s < 8; ++s)
        coefs[5 * s] = 1.0;
    const long start = cAllocationCount();
    for (unsigned stages : {1u, 3u, 8u, 0u, 2u})
    {
        block.setCoefficients(stages, coefs.data());
        scalar.setCoefficients(stages, coefs.data());
        block.process(x.data(), 512);
        scalar.process(x.data(), 512);
        scalar.copyDelays(block);
        block.copyDelays(scalar);
        // A cascade of the same capacity taking over another (the end of a crossfade) reuses its memory.
        next.setCoefficients(stages, coefs.data());
        block = next;
        scalar = block;
        block.clear();
    }
    EXPECT_EQ(cAllocationCount() - start, 0);
}

} // namespace
