// The four FFT transform classes over float and double: forward real-to-complex, inverse
// complex-to-real, forward and inverse complex, each with three scaling conventions.
#pragma once

#include "dsp/vector/fft/FFTData.h"

namespace vZYL_FFT
{

/** Spectra of real data are packed: N/2 real parts and N/2 imaginary parts in two arrays, element 0
    holding the value at frequency 0 in its real part and the value at half the sampling rate in its
    imaginary part; elements 1 to N/2 - 1 are the ordinary bins. Every transform class owns its set-up,
    allocates nothing when it runs, and runs one transform at a time. Constructors throw as FFTData
    does. */

/** Forward real-to-complex transform of N real values into N/2 packed bins. */
template <typename T> class Fwd_RtoC
{
  public:
    explicit Fwd_RtoC(unsigned N);
    ~Fwd_RtoC();
    Fwd_RtoC(const Fwd_RtoC&) = delete;
    Fwd_RtoC& operator=(const Fwd_RtoC&) = delete;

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

    FFTData<RealData, T>& getData() const noexcept;

  private:
    FFTDataBase<T>* mData;
};

/** Inverse complex-to-real transform of N/2 packed bins into N real values. */
template <typename T> class Inv_CtoR
{
  public:
    explicit Inv_CtoR(unsigned N);
    ~Inv_CtoR();
    Inv_CtoR(const Inv_CtoR&) = delete;
    Inv_CtoR& operator=(const Inv_CtoR&) = delete;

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

    FFTData<RealData, T>& getData() const noexcept;

  private:
    FFTDataBase<T>* mData;
};

/** Forward complex transform of N points between split arrays. */
template <typename T> class Fwd_CtoC
{
  public:
    explicit Fwd_CtoC(unsigned N);
    ~Fwd_CtoC();
    Fwd_CtoC(const Fwd_CtoC&) = delete;
    Fwd_CtoC& operator=(const Fwd_CtoC&) = delete;

    /** The DFT sums. */
    void execute(const T* inRe, const T* inIm, T* outRe, T* outIm) noexcept;
    /** The same as execute. */
    void executeRaw(const T* inRe, const T* inIm, T* outRe, T* outIm) noexcept;
    /** The DFT divided by N. */
    void executeTrue(const T* inRe, const T* inIm, T* outRe, T* outIm) noexcept;
    /** 1 for Scaling 1, else 1/N. */
    T getScale(Scaling s) const noexcept;

    FFTData<ComplexData, T>& getData() const noexcept;

  private:
    FFTDataBase<T>* mData;
};

/** Inverse complex transform of N points between split arrays. */
template <typename T> class Inv_CtoC
{
  public:
    explicit Inv_CtoC(unsigned N);
    ~Inv_CtoC();
    Inv_CtoC(const Inv_CtoC&) = delete;
    Inv_CtoC& operator=(const Inv_CtoC&) = delete;

    /** The inverse DFT divided by N: inverts Fwd_CtoC::execute. */
    void execute(const T* inRe, const T* inIm, T* outRe, T* outIm) noexcept;
    /** The unscaled inverse DFT. */
    void executeRaw(const T* inRe, const T* inIm, T* outRe, T* outIm) noexcept;
    /** The unscaled inverse DFT: inverts Fwd_CtoC::executeTrue. */
    void executeTrue(const T* inRe, const T* inIm, T* outRe, T* outIm) noexcept;
    /** 1/N for Scaling 1, else 1. */
    T getScale(Scaling s) const noexcept;

    FFTData<ComplexData, T>& getData() const noexcept;

  private:
    FFTDataBase<T>* mData;
};

} // namespace vZYL_FFT
