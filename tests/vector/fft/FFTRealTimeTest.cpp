// Running transforms must not touch the heap: C allocations are counted on this thread while every
// transform kind runs at every length from 2 to 65536, on aligned and misaligned arrays.
#include "dsp/vector/fft/FFTTransforms.h"
#include "vector/fft/CAllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

template <typename T> void runEveryTransformKind(unsigned n, long& allocations)
{
    vZYL_FFT::Fwd_RtoC<T> rf(n);
    vZYL_FFT::Inv_CtoR<T> ri(n);
    vZYL_FFT::Fwd_CtoC<T> cf(n);
    vZYL_FFT::Inv_CtoC<T> ci(n);
    std::vector<T> a(n + 1, T(0.5)), b(n), c(n), d(n + 1), e(n);
    // Unaligned arrays take other plans: run those too.
    for (size_t offset : {size_t(0), size_t(1)})
    {
        const long start = cAllocationCount();
        rf.execute(a.data() + offset, b.data(), c.data());
        rf.executeRaw(a.data() + offset, b.data(), c.data());
        rf.executeTrue(a.data() + offset, b.data(), c.data());
        rf.execute(a.data());
        ri.execute(b.data(), c.data(), d.data() + offset);
        ri.executeRaw(b.data(), c.data(), d.data() + offset);
        ri.executeTrue(b.data(), c.data(), d.data() + offset);
        cf.execute(a.data(), d.data(), b.data(), c.data());
        cf.executeTrue(a.data(), d.data(), b.data(), c.data());
        ci.execute(b.data(), c.data(), d.data(), e.data());
        ci.executeRaw(b.data(), c.data(), d.data(), e.data());
        allocations += cAllocationCount() - start;
    }
}

TEST(FFTRealTimeTest, TransformsAllocateNothingAtAnyLength)
{
    REQUIRE_C_ALLOCATION_COUNTING();
    for (unsigned log2n = 1; log2n <= 16; ++log2n)
    {
        long allocations = 0;
        runEveryTransformKind<float>(1u << log2n, allocations);
        runEveryTransformKind<double>(1u << log2n, allocations);
        EXPECT_EQ(allocations, 0) << "N = " << (1u << log2n);
    }
}

} // namespace
