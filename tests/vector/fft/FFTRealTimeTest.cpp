// Running transforms and cascades must not touch the heap: the C allocation functions are counted
// per thread (FFTW allocates with malloc, not operator new) while every transform kind and length and
// every cascade kind runs.
#include "dsp/vector/biquad/Biquad.h"
#include "dsp/vector/biquad/Vectorized.h"
#include "dsp/vector/fft/FFTTransforms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

extern "C"
{
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace
{
thread_local long cAllocationsOnThisThread = 0;
}

// Counting forwards to the C library's allocator. Weak, so that another counting definition in the
// test binary may take their place; the canary in the test notices when counting is not active.
extern "C"
{
__attribute__((weak)) void* malloc(size_t n)
{
    ++cAllocationsOnThisThread;
    return __libc_malloc(n);
}
__attribute__((weak)) void* calloc(size_t n, size_t size)
{
    ++cAllocationsOnThisThread;
    return __libc_calloc(n, size);
}
__attribute__((weak)) void* realloc(void* p, size_t n)
{
    ++cAllocationsOnThisThread;
    return __libc_realloc(p, n);
}
__attribute__((weak)) int posix_memalign(void** out, size_t alignment, size_t n)
{
    ++cAllocationsOnThisThread;
    void* p = __libc_memalign(alignment, n);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
__attribute__((weak)) void* aligned_alloc(size_t alignment, size_t n)
{
    ++cAllocationsOnThisThread;
    return __libc_memalign(alignment, n);
}
__attribute__((weak)) void* memalign(size_t alignment, size_t n)
{
    ++cAllocationsOnThisThread;
    return __libc_memalign(alignment, n);
}
__attribute__((weak)) void free(void* p)
{
    __libc_free(p);
}
}

namespace
{

bool countingActive()
{
    const long before = cAllocationsOnThisThread;
    void* volatile canary = std::malloc(16);
    std::free(canary);
    return cAllocationsOnThisThread == before + 1;
}

template <typename T>
void runEveryTransformKind(unsigned n, long& allocations)
{
    vZYL_FFT::Fwd_RtoC<T> rf(n);
    vZYL_FFT::Inv_CtoR<T> ri(n);
    vZYL_FFT::Fwd_CtoC<T> cf(n);
    vZYL_FFT::Inv_CtoC<T> ci(n);
    std::vector<T> a(n + 1, T(0.5)), b(n), c(n), d(n + 1), e(n);
    // Unaligned arrays take other plans: run those too.
    for (size_t offset : {size_t(0), size_t(1)})
    {
        const long start = cAllocationsOnThisThread;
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
        allocations += cAllocationsOnThisThread - start;
    }
}

TEST(FFTRealTimeTest, TransformsAllocateNothingAtAnyLength)
{
    if (!countingActive())
        GTEST_SKIP() << "allocation counting is not active in this binary";
    for (unsigned log2n = 1; log2n <= 16; ++log2n)
    {
        long allocations = 0;
        runEveryTransformKind<float>(1u << log2n, allocations);
        runEveryTransformKind<double>(1u << log2n, allocations);
        EXPECT_EQ(allocations, 0) << "N = " << (1u << log2n);
    }
}

TEST(FFTRealTimeTest, CascadesAllocateNothingWhileRunning)
{
    if (!countingActive())
        GTEST_SKIP() << "allocation counting is not active in this binary";
    vZYL_biquad::Vectorized<double> block(8);
    vZYL_biquad::Scalar<double> scalar(8);
    std::vector<double> coefs(40, 0.0), x(512, 0.25);
    for (int s = 0; s < 8; ++s)
        coefs[5 * s] = 1.0;
    const long start = cAllocationsOnThisThread;
    for (unsigned stages : {1u, 3u, 8u, 0u, 2u})
    {
        block.setCoefficients(stages, coefs.data());
        scalar.setCoefficients(stages, coefs.data());
        block.process(x.data(), 512);
        scalar.process(x.data(), 512);
        scalar.copyDelays(block);
        block.copyDelays(scalar);
        block.clear();
    }
    EXPECT_EQ(cAllocationsOnThisThread - start, 0);
}

} // namespace
