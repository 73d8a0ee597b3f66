// The four FFT transform classes over float and double: forward real-to-complex, inverse
// complex-to-real, forward and inverse complex, each with three scaling conventions.
#pragma once

#include "dsp/vector/fft/FFTData.h"

#include <memory>

namespace vZYL_FFT
{

/** Spectra of real data are packed: N/2 real parts and N/2 imaginary parts in two arrays, element 0
    holding the value at frequency 0 in its real part and the value at half the sampling rate in its
    imaginary part; elements 1 to N/2 - 1 are the ordinary bins. Every transform class owns its set-up,
    allocates nothing when it runs, and runs one transform at a time. Constructors throw as FFTData
    does. */

/** What the four transform classes share: the set-up they own (made at construction, released with
    them) and access to it. Not copyable. */
template <DataType D, typename T> class FFTTransform
{
  public:
    explicit FFTTransform(unsigned N) : mData(std::make_unique<FFTData<D, T>>(N)) {}
    FFTTransform(const FFTTransform&) = delete;
    FFTTransform& operator=(const FFTTransform&) = delete;

    FFTData<D, T>& getData() const noexcept { return *mData; }

  private:
    std::unique_ptr<FFTData<D, T>> mData;
};

/** Forward real-to-complex transform of N real values into N/2 packed bins. */
template <typename T> class Fwd_RtoC : public FFTTransform<RealData, T>
{
  public:
    using FFTTransform<RealData, T>::FFTTransform;
    using FFTTransform<RealData, T>::getData;

    /** The DFT sums. */
    void execute(const T* in, T* re, T* im) noexcept;
    /** The same as execute. */
    void executeRaw(const T* in, T* re, T* im) noexcept;
    /** The DFT divided by N. */
    void executeTrue(const T* in, T* re, T* im) noexcept;
    /** Into the set-up's work buffer only, at twice the DFT, for code that reads that buffer. */
    void execute(const T* in) noexcept;
    /** 1 for Scaling 1, else 1/N. */
    T getScale(Scaling s) const noexcept;

};

/** Inverse complex-to-real transform of N/2 packed bins into N real values. */
template <typename T> class Inv_CtoR : public FFTTransform<RealData, T>
{
  public:
    using FFTTransform<RealData, T>::FFTTransform;
    using FFTTransform<RealData, T>::getData;

    /** The inverse DFT divided by N: inverts Fwd_RtoC::execute. */
    void execute(const T* re, const T* im, T* out) noexcept;
    /** The unscaled inverse DFT (N times what execute gives). */
    void executeRaw(const T* re, const T* im, T* out) noexcept;
    /** The unscaled inverse DFT: inverts Fwd_RtoC::executeTrue. */
    void executeTrue(const T* re, const T* im, T* out) noexcept;
    /** Does nothing. */
    void execute(const T* in, T* out) noexcept;
    /** 1/N for Scaling 1, else 1. */
    T getScale(Scaling s) const noexcept;

};

/** Forward complex transform of N points between split arrays. */
template <typename T> class Fwd_CtoC : public FFTTransform<ComplexData, T>
{
  public:
    using FFTTransform<ComplexData, T>::FFTTransform;
    using FFTTransform<ComplexData, T>::getData;

    /** The DFT sums. */
    void execute(const T* inRe, const T* inIm, T* outRe, T* outIm) noexcept;
    /** The same as execute. */
    void executeRaw(const T* inRe, const T* inIm, T* outRe, T* outIm) noexcept;
    /** The DFT divided by N. */
    void executeTrue(const T* inRe, const T* inIm, T* outRe, T* outIm) noexcept;
    /** 1 for Scaling 1, else 1/N. */
    T getScale(Scaling s) const noexcept;

};

/** Inverse complex transform of N points between split arrays. */
template <typename T> class Inv_CtoC : public FFTTransform<ComplexData, T>
{
  public:
    using FFTTransform<ComplexData, T>::FFTTransform;
    using FFTTransform<ComplexData, T>::getData;

    /** The inverse DFT divided by N: inverts Fwd_CtoC::execute. */
    void execute(const T* inRe, const T* inIm, T* outRe, T* outIm) noexcept;
    /** The unscaled inverse DFT. */
    void executeRaw(const T* inRe, const T* inIm, T* outRe, T* outIm) noexcept;
    /** The unscaled inverse DFT: inverts Fwd_CtoC::executeTrue. */
    void executeTrue(const T* inRe, const T* inIm, T* outRe, T* outIm) noexcept;
    /** 1/N for Scaling 1, else 1. */
    T getScale(Scaling s) const noexcept;

};

} // namespace vZYL_FFT
