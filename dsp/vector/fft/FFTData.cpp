// FFT set-up data: length check, buffers and the platform set-up.
#include "dsp/vector/fft/FFTData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace vZYL_FFT
{

namespace
{

// The smallest power of two not below n, in 32-bit arithmetic (0 for 0 and above 2^31).
uint32_t nextPowerOfTwo(uint32_t n)
{
    uint32_t v = n - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

template <typename T> T* allocateOrThrow(size_t count)
{
    auto* p = static_cast<T*>(std::malloc(count * sizeof(T)));
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

} // namespace

template <DataType D, typename T>
FFTData<D, T>::FFTData(unsigned length)
    : FFTData(length, D == RealData ? accel::FftUse::real : accel::FftUse::complex)
{
}

template <DataType D, typename T> FFTData<D, T>::FFTData(unsigned length, accel::FftUse use) : mUse(use)
{
    // 0 and 1 would pass the power-of-two test (0 wraps round) but no transform serves them.
    if (length < 2 || nextPowerOfTwo(length) != length)
        throw std::runtime_error("vZYL_FFT: FFT length is not a power of two");
    log2N = int(std::log2(double(length)));
    N = length;
    // 2^31 points is past what the platform set-up serves; refuse it before asking for gigabytes.
    if (log2N > 30)
        throw std::bad_alloc();
    try
    {
        if (D == RealData)
        {
            array = ZYLArray<T>(N, true);
        }
        const size_t workCount = (size_t(N) + 2) & ~size_t(1);
        const size_t tempCount = N <= 16384 ? 4 * size_t(N) : 65536;
        work.realp = allocateOrThrow<T>(workCount);
        work.imagp = allocateOrThrow<T>(workCount);
        temp.realp = allocateOrThrow<T>(tempCount);
        temp.imagp = allocateOrThrow<T>(tempCount);
        // The platform set-up comes last: its own allocations cannot report failure gracefully, so
        // it is asked only once everything else is in hand.
        setup = accel::createFftSetup<T>(unsigned(log2N), mUse);
        if (setup == nullptr)
            throw std::bad_alloc();
    }
    catch (...)
    {
        release();
        throw;
    }
}

template <DataType D, typename T> FFTData<D, T>::~FFTData()
{
    release();
}

template <DataType D, typename T> void FFTData<D, T>::release() noexcept
{
    std::free(work.realp);
    std::free(work.imagp);
    std::free(temp.realp);
    std::free(temp.imagp);
    work = {nullptr, nullptr};
    temp = {nullptr, nullptr};
    if (setup != nullptr)
        accel::destroyFftSetup(setup);
    setup = nullptr;
}

template <DataType D, typename T> void FFTData<D, T>::init(unsigned k)
{
    accel::FftSetup<T>* fresh = accel::createFftSetup<T>(k, mUse);
    if (fresh == nullptr)
        throw std::bad_alloc();
    accel::destroyFftSetup(setup);
    setup = fresh;
}

template class FFTData<RealData, float>;
template class FFTData<RealData, double>;
template class FFTData<ComplexData, float>;
template class FFTData<ComplexData, double>;

} // namespace vZYL_FFT
