// Radix-2 FFT set-ups and transforms over split-complex arrays, in float and double, built on FFTW3.
// Forward transforms use e^(-2 pi i k n / N), inverse ones e^(+2 pi i k n / N); nothing is normalised.
// Real transforms of N points work on N/2 packed bins: bin 0 holds the DC value in its real part and
// the Nyquist value in its imaginary part; the forward real transform returns twice the DFT, the
// inverse real transform of a DFT returns N times the signal.
#pragma once

#include <memory>
#include <vector>

namespace accel
{

enum class FftDirection : int
{
    forward = 1,
    inverse = -1
};

/** Which transforms of its full length a set-up is mainly made for: those get measured plans (slow to
    plan, fastest to run) once they are known; the others FFTW's estimate. With complex, real and all
    every transform works either way; the two own-length uses plan their transforms alone. */
enum class FftUse
{
    complex,
    real,
    all,
    /** Only the complex transforms of the set-up's own length are planned; every other transform on
        the set-up does nothing, as one longer than the set-up does. */
    complexOwnLength,
    /** Only the inverse real transform of the set-up's own length is planned; every other transform
        does nothing. For a user that runs that one transform alone (a minimum-phase FIR design):
        planning the transforms it never runs was most of the first engine build of a process. */
    realInverseOwnLength
};

template <typename T> struct FftPlanSet;

/** Everything the transforms of up to 2^maxLog2n points need: FFTW plans for every power of two up to
    that length and one aligned scratch block. Made and released off the audio thread, under the
    process's planner lock (FftPlannerLock.h); the transforms only execute plans and allocate
    nothing. The scratch block makes a set-up serve one transform at a time: give each thread its own
    set-up. */
template <typename T> class FftSetup
{
  public:
    ~FftSetup();
    FftSetup(const FftSetup&) = delete;
    FftSetup& operator=(const FftSetup&) = delete;

    unsigned maxLog2n() const noexcept { return mMaxLog2n; }

    // For the transforms: plans of the length 2^k (k = 0 .. maxLog2n) and the scratch block of
    // 5 * 2^maxLog2n values at FFTW's alignment.
    const FftPlanSet<T>& plans(unsigned k) const noexcept { return *mPlans[k]; }
    T* scratch() const noexcept { return mScratch; }

  private:
    template <typename U> friend FftSetup<U>* createFftSetup(unsigned log2n, FftUse use) noexcept;
    explicit FftSetup(unsigned log2n) : mMaxLog2n(log2n) {}

    unsigned mMaxLog2n;
    std::vector<std::unique_ptr<FftPlanSet<T>>> mPlans;
    T* mScratch = nullptr;
};

/** Makes a set-up for transforms of up to 2^log2n points (log2n at most 30). Returns null when memory
    or a plan cannot be had. The plans it is made for (one for complex transforms, two for real ones)
    are FFTW's measured ones where the user's plan cache held them when this copy of the code made its
    first set-up; otherwise estimated ones, and the length is pending, to be measured beside the audio
    (FftMeasuring.h): measuring costs about 0.3-0.5 s per plan at 2^14 points. Set-ups share their
    plans: each transform is planned once per process, and a transform runs the same plan in every
    set-up; a set-up whose plans all serve another set-up already, or are kept (FftPlanKeeper), waits
    for no planner lock. */
template <typename T> FftSetup<T>* createFftSetup(unsigned log2n, FftUse use = FftUse::all) noexcept;

/** Releases a set-up; null is allowed. Not on the audio thread. */
template <typename T> void destroyFftSetup(FftSetup<T>* setup) noexcept;

/** While one lives in this copy of the code, every plan a set-up uses outlives its set-ups, so that a
    later set-up of the same transform (a transform a build makes and releases again, such as a
    filter design's, made again by the next instance's build) takes no planner call and no planner
    lock, which a measurement of plans beside the audio holds for up to its planning bound. Once the
    last one is gone, plans go with their last set-up again. An engine host holds one. Never waits. */
class FftPlanKeeper
{
  public:
    FftPlanKeeper() noexcept;
    ~FftPlanKeeper();
    FftPlanKeeper(const FftPlanKeeper&) = delete;
    FftPlanKeeper& operator=(const FftPlanKeeper&) = delete;
};

// Every transform below does nothing when log2n exceeds the set-up (or is 0 for a real transform), and
// multiplies its result by scale (a power of two scales exactly).

/** Complex transform of 2^log2n points from (inRe, inIm) to (outRe, outIm); the output may be the
    input (in place). */
template <typename T>
void fftComplex(const FftSetup<T>& setup, const T* inRe, const T* inIm, T* outRe, T* outIm, unsigned log2n,
                FftDirection direction, T scale = T(1)) noexcept;

/** Real transform of 2^log2n points on packed split pairs of 2^(log2n-1) values each. Forward: the
    time signal enters with even samples in the real array and odd samples in the imaginary one (see
    deinterleave) and leaves as twice its DFT, packed. Inverse: the packed spectrum enters and the
    signal leaves, even samples in the real array and odd ones in the imaginary; a DFT gives back N
    times the signal. The output may be the input (in place). */
template <typename T>
void fftReal(const FftSetup<T>& setup, const T* inRe, const T* inIm, T* outRe, T* outIm, unsigned log2n,
             FftDirection direction, T scale = T(1)) noexcept;

/** fftReal in place on (re, im). */
template <typename T>
void fftRealInPlace(const FftSetup<T>& setup, T* re, T* im, unsigned log2n, FftDirection direction,
                    T scale = T(1)) noexcept;

/** Forward real transform straight from 2^log2n contiguous samples into the packed pair (re, im):
    the same result as deinterleave followed by a forward fftReal, in fewer passes. */
template <typename T>
void fftRealForwardFromSignal(const FftSetup<T>& setup, const T* signal, T* re, T* im, unsigned log2n,
                              T scale = T(1)) noexcept;

/** Inverse real transform of the packed pair (re, im) straight into 2^log2n contiguous samples: the
    same result as an inverse fftReal followed by interleave. */
template <typename T>
void fftRealInverseToSignal(const FftSetup<T>& setup, const T* re, const T* im, T* signal, unsigned log2n,
                            T scale = T(1)) noexcept;

/** Splits interleaved pairs into two arrays: re[i * splitStride] = in[i * inStride],
    im[i * splitStride] = in[i * inStride + 1] for i < n. inStride counts values of T, so 2 reads
    consecutive pairs. */
template <typename T>
void deinterleave(const T* in, long inStride, T* re, T* im, long splitStride, unsigned long n) noexcept;

/** Joins two arrays into interleaved pairs: out[i * outStride] = re[i * splitStride],
    out[i * outStride + 1] = im[i * splitStride] for i < n. */
template <typename T>
void interleave(const T* re, const T* im, long splitStride, T* out, long outStride, unsigned long n) noexcept;

} // namespace accel
