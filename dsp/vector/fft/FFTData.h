// FFT set-up data: the platform FFT set-up of one power-of-two length with the work buffers its
// transforms use, for real or complex data over float or double.
#pragma once

#include "dsp/vector/ZYLArray.h"
#include "dsp/vector/ZYLTypes.h"
#include "platform/accelerate/FftSetup.h"

#include <cstdint>

namespace vZYL_FFT
{

/** The kind of data a set-up transforms. */
enum DataType
{
    RealData = 0,
    ComplexData = 1
};

/** Scaling conventions for getScale: with 1 the forward transform is unscaled and the inverse carries
    1/N; with any other value the forward transform carries 1/N and the inverse is unscaled. */
enum Scaling
{
    ForwardCarriesOneOverN = 0,
    InverseCarriesOneOverN = 1
};

/** Common base of the set-ups of one element type. */
template <typename T> class FFTDataBase
{
  public:
    virtual ~FFTDataBase() = default;
};

/** The set-up for transforms of N points (N a power of two, at least 2): the platform set-up, the
    split work buffer (N + 2 values per part), the split temp buffer (4 N values per part up to
    N = 16384, 65536 beyond) and, for real data, an array of N values. Built off the audio thread.
    Throws std::runtime_error "vZYL_FFT: FFT length is not a power of two" for any other N and
    std::bad_alloc when memory or the platform set-up cannot be had; nothing leaks either way. */
template <DataType D, typename T> class FFTData : public FFTDataBase<T>
{
  public:
    explicit FFTData(unsigned length);
    /** As above, with the platform set-up made for the given use (see accel::FftUse): an owner that
        runs one transform of the full length only asks for that one. */
    FFTData(unsigned length, accel::FftUse use);
    ~FFTData() override;
    FFTData(const FFTData&) = delete;
    FFTData& operator=(const FFTData&) = delete;

    /** Replaces the platform set-up by one for up to 2^k points (releasing the previous one); log2N
        and N stay. Throws std::bad_alloc when the set-up cannot be made, keeping the previous one. */
    void init(unsigned k);

    int log2N = 0;
    uint32_t N = 0;
    ZYLSplitComplex<T> work{nullptr, nullptr};
    ZYLSplitComplex<T> temp{nullptr, nullptr};
    accel::FftSetup<T>* setup = nullptr;
    /** N zeroed values for real data; empty for complex data. */
    ZYLArray<T> array;

  private:
    void release() noexcept;

    accel::FftUse mUse;
};

} // namespace vZYL_FFT
