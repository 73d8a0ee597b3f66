// Direct multichannel FIR filtering over the kernel set's sliding dot product.
#include "dsp/blocks/fir/ZYLFIRFilter.h"

#include "dsp/vector/ZYLSIMDWrapper.h"

#include <algorithm>
#include <cstring>

template <typename T>
ZYLFIRCoef<T>::ZYLFIRCoef (unsigned int length)
    : mLength (std::max (length, 1u)), mCoefs (std::max (length, 1u), true)
{
    // With the other taps at 0, this makes a new holder pass its input through undelayed.
    mCoefs.data[0] = T (1);
}

template <typename T>
void ZYLFIRCoef<T>::setImpulse (unsigned int tapIndex) noexcept
{
    std::fill (mCoefs.data, mCoefs.data + mLength, T (0));
    mCoefs.data[std::min (tapIndex, mLength - 1)] = T (1);
    // The flag holds for an impulse at whichever tap, so it does not imply zero delay.
    mIsIdentity = true;
}

// The initialisers run in the class's declaration order: mHistory is sized from mCoef,
// mNumChannels and mMaxBlockSize, which must stay declared before it.
template <typename T>
ZYLFIRFilter<T>::ZYLFIRFilter (unsigned int numChannels, unsigned int maxBlockSize, unsigned int firLength)
    : mCoef (std::make_unique<ZYLFIRCoef<T>> (firLength)),
      mReversed (mCoef->mLength, true),
      mNumChannels (std::max (numChannels, 1u)),
      mMaxBlockSize (std::max (maxBlockSize, 1u)),
      mHistory (std::make_unique<ZYLAudioBuffer<T>> (mNumChannels, mMaxBlockSize + mCoef->mLength))
{
    std::reverse_copy (mCoef->mCoefs.data, mCoef->mCoefs.data + mCoef->mLength, mReversed.data);
}

template <typename T>
void ZYLFIRFilter<T>::appendHistory (unsigned int c, const T* in, unsigned int n) noexcept
{
    const unsigned int L = mCoef->mLength;
    T* h = mHistory->mChannels[c];
    // A history row has room for L + mMaxBlockSize samples, so frames beyond that are dropped.
    n = std::min (n, mMaxBlockSize);
    std::memmove (h + L, in, n * sizeof (T));
    // With L = 4 and n = 2, h[2..5] moves to h[0..3] and the two oldest samples drop out. The
    // ranges overlap when n < L, hence memmove.
    std::memmove (h, h + n, L * sizeof (T));
}

template <typename T>
void ZYLFIRFilter<T>::filterChannel (unsigned int c, const T* in, T* out, unsigned int n) noexcept
{
    const unsigned int L = mCoef->mLength;
    T* h = mHistory->mChannels[c];
    n = std::min (n, mMaxBlockSize);
    if (n == 0)
        return;
    // Copying the input before any output is written is what lets out equal in. With L = 4, out[0]
    // then reads h[1..4], where h[4] is in[0] and meets tap 0 at mReversed[3].
    std::memmove (h + L, in, n * sizeof (T));
    // out[i] = sum over j of tap[j] * h[L + i - j]: the sliding dot product from h + 1 with the taps
    // last first (the same products and sums as reading the taps backwards with stride -1).
    wrapper->vConv (h + 1, 1, mReversed.data, 1, out, 1, n, L);
    // The shift must follow the convolution, which still reads the samples it overwrites.
    std::memmove (h, h + n, L * sizeof (T));
}

template <typename T>
void ZYLFIRFilter<T>::performFilter (const ZYLAudioBuffer<T>* in, ZYLAudioBuffer<T>* out, unsigned int n) noexcept
{
    n = std::min (n, mMaxBlockSize);
    if (n == 0)
        return;
    const unsigned int inChannels = std::min (in->mNumChannels, out->mNumChannels);
    if (in->mNumChannels == 1 && mNumChannels > 1)
    {
        // One input channel feeds every history channel; only channel 0 is written out.
        for (unsigned int c = 1; c < mNumChannels; ++c)
            appendHistory (c, in->mChannels[0], n);
        // Channel 0 goes last: when in and out are one buffer, it overwrites the input the other
        // histories need.
        filterChannel (0, in->mChannels[0], out->mChannels[0], n);
        return;
    }
    // Channels beyond the smallest count are left alone: their output is not written and their
    // history does not advance.
    const unsigned int common = std::min (inChannels, mNumChannels);
    for (unsigned int c = 0; c < common; ++c)
        filterChannel (c, in->mChannels[c], out->mChannels[c], n);
}

template <typename T>
void ZYLFIRFilter<T>::clearHistory() noexcept
{
    for (unsigned int c = 0; c < mNumChannels; ++c)
        std::fill (mHistory->mChannels[c], mHistory->mChannels[c] + mHistory->mLength, T (0));
}

template <typename T>
void ZYLFIRFilter<T>::setCoefficients (const T* coefs, unsigned int count) noexcept
{
    const unsigned int L = mCoef->mLength;
    const unsigned int k = std::min (count, L);
    std::copy (coefs, coefs + k, mCoef->mCoefs.data);
    std::fill (mCoef->mCoefs.data + k, mCoef->mCoefs.data + L, T (0));
    // With L = 4 and two taps a, b, mReversed becomes 0, 0, b, a. The history stays, so the next
    // block applies the new taps to past input.
    std::reverse_copy (mCoef->mCoefs.data, mCoef->mCoefs.data + L, mReversed.data);
    mCoef->mIsIdentity = false;
}

template class ZYLFIRCoef<float>;
template class ZYLFIRCoef<double>;
template class ZYLFIRFilter<float>;
template class ZYLFIRFilter<double>;
