// The FFT transform classes: each scaling convention is one platform transform whose result is
// scaled on its way out (0.5 turns the platform's doubled real spectrum into the DFT sums; 1/N
// normalises). Every factor is a power of two, so scaling in the platform pass is exact.
#include "dsp/vector/fft/FFTTransforms.h"

namespace vZYL_FFT
{

namespace
{

// The count is converted to T before dividing, since an integer 1 / n would be 0 for every n above
// 1. n must not be 0; n = 8 gives 0.125.
template <typename T> T oneOver(uint32_t n)
{
    return T(1) / T(n);
}

// Runs the pass on d's own set-up and writes N/2 packed bins to re and im. The platform's doubling
// is still in the result unless scale cancels it, so the caller's scale has to account for it.
template <typename T> void realForward(FFTData<RealData, T>& d, const T* in, T* re, T* im, T scale)
{
    accel::fftRealForwardFromSignal(*d.setup, in, re, im, unsigned(d.log2N), scale);
}

template <typename T> void realInverse(FFTData<RealData, T>& d, const T* re, const T* im, T* out, T scale)
{
    accel::fftRealInverseToSignal(*d.setup, re, im, out, unsigned(d.log2N), scale);
}

template <typename T>
void complexTransform(FFTData<ComplexData, T>& d, const T* inRe, const T* inIm, T* outRe, T* outIm,
                      accel::FftDirection direction, T scale)
{
    accel::fftComplex(*d.setup, inRe, inIm, outRe, outIm, unsigned(d.log2N), direction, scale);
}

} // namespace

// Fwd_RtoC

template <typename T> void Fwd_RtoC<T>::execute(const T* in, T* re, T* im) noexcept
{
    // With N = 8 and eight ones as input, the platform's bin 0 would be 16; the factor 0.5 makes
    // re[0] the sum, 8.
    realForward(getData(), in, re, im, T(0.5));
}

template <typename T> void Fwd_RtoC<T>::executeRaw(const T* in, T* re, T* im) noexcept
{
    realForward(getData(), in, re, im, T(0.5));
}

template <typename T> void Fwd_RtoC<T>::executeTrue(const T* in, T* re, T* im) noexcept
{
    // Both corrections go into one factor, so no second pass over the bins is needed: for N = 8 it
    // is 0.0625, and eight ones give re[0] = 16 * 0.0625 = 1, their mean.
    realForward(getData(), in, re, im, T(0.5) * oneOver<T>(getData().N));
}

template <typename T> void Fwd_RtoC<T>::execute(const T* in) noexcept
{
    auto& d = getData();
    // Scale 1 leaves the doubling in, so a reader of work must halve the values to get DFT sums.
    // The next call overwrites them.
    realForward(d, in, d.work.realp, d.work.imagp, T(1));
}

// The factor is relative to the DFT sums, so the 0.5 passed to the platform is not part of it: 1
// matches execute and 1/N matches executeTrue. Any Scaling value other than 1 takes the 1/N
// branch.
template <typename T> T Fwd_RtoC<T>::getScale(Scaling s) const noexcept
{
    return s == 1 ? T(1) : oneOver<T>(getData().N);
}

// Inv_CtoR

template <typename T> void Inv_CtoR<T>::execute(const T* re, const T* im, T* out) noexcept
{
    // No 0.5 appears here because the unscaled inverse of true DFT sums is already N times the
    // signal. For N = 8, a lone re[0] = 8 gives 8 in each sample, and 1/8 brings that back to 1.
    realInverse(getData(), re, im, out, oneOver<T>(getData().N));
}

template <typename T> void Inv_CtoR<T>::executeRaw(const T* re, const T* im, T* out) noexcept
{
    // Fed from Fwd_RtoC::executeRaw, this returns N times the original signal, as neither side
    // divides by N.
    realInverse(getData(), re, im, out, T(1));
}

template <typename T> void Inv_CtoR<T>::executeTrue(const T* re, const T* im, T* out) noexcept
{
    realInverse(getData(), re, im, out, T(1));
}

template <typename T> void Inv_CtoR<T>::execute(const T*, T*) noexcept {}

// Mirrors Fwd_RtoC::getScale, so for the same Scaling the two factors multiply to 1/N and a round
// trip is normalised once.
template <typename T> T Inv_CtoR<T>::getScale(Scaling s) const noexcept
{
    return s == 1 ? oneOver<T>(getData().N) : T(1);
}

// Fwd_CtoC

template <typename T> void Fwd_CtoC<T>::execute(const T* inRe, const T* inIm, T* outRe, T* outIm) noexcept
{
    // The complex pass has no doubling to cancel, hence 1 where the real transform passes 0.5.
    complexTransform(getData(), inRe, inIm, outRe, outIm, accel::FftDirection::forward, T(1));
}

template <typename T> void Fwd_CtoC<T>::executeRaw(const T* inRe, const T* inIm, T* outRe, T* outIm) noexcept
{
    complexTransform(getData(), inRe, inIm, outRe, outIm, accel::FftDirection::forward, T(1));
}

template <typename T> void Fwd_CtoC<T>::executeTrue(const T* inRe, const T* inIm, T* outRe, T* outIm) noexcept
{
    complexTransform(getData(), inRe, inIm, outRe, outIm, accel::FftDirection::forward,
                     oneOver<T>(getData().N));
}

template <typename T> T Fwd_CtoC<T>::getScale(Scaling s) const noexcept
{
    return s == 1 ? T(1) : oneOver<T>(getData().N);
}

// Inv_CtoC

template <typename T> void Inv_CtoC<T>::execute(const T* inRe, const T* inIm, T* outRe, T* outIm) noexcept
{
    complexTransform(getData(), inRe, inIm, outRe, outIm, accel::FftDirection::inverse,
                     oneOver<T>(getData().N));
}

template <typename T> void Inv_CtoC<T>::executeRaw(const T* inRe, const T* inIm, T* outRe, T* outIm) noexcept
{
    complexTransform(getData(), inRe, inIm, outRe, outIm, accel::FftDirection::inverse, T(1));
}

template <typename T> void Inv_CtoC<T>::executeTrue(const T* inRe, const T* inIm, T* outRe, T* outIm) noexcept
{
    complexTransform(getData(), inRe, inIm, outRe, outIm, accel::FftDirection::inverse, T(1));
}

template <typename T> T Inv_CtoC<T>::getScale(Scaling s) const noexcept
{
    return s == 1 ? oneOver<T>(getData().N) : T(1);
}

// The member definitions are visible only in this source file, so other files can link just the
// types instantiated here. These lines must follow the definitions, because an explicit
// instantiation covers only members already defined.
template class Fwd_RtoC<float>;
template class Fwd_RtoC<double>;
template class Inv_CtoR<float>;
template class Inv_CtoR<double>;
template class Fwd_CtoC<float>;
template class Fwd_CtoC<double>;
template class Inv_CtoC<float>;
template class Inv_CtoC<double>;

} // namespace vZYL_FFT
