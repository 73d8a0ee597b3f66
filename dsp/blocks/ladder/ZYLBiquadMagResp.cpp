// Evaluates |b0 + b1 e^-jw + b2 e^-2jw| / |a0 + a1 e^-jw + a2 e^-2jw| per section and grid point.
#include "dsp/blocks/ladder/ZYLBiquadMagResp.h"

#include <cmath>

// Tabulates the cosines and sines of w and 2w once in the constructor, so calc needs no
// trigonometry and only multiplies section magnitudes together. The list mCoefs starts as one
// pass-through section and is read afresh on each calc, so replacing it is enough to get a new
// curve on the same grid.
template <typename T>
ZYLBiquadMagResp<T>::ZYLBiquadMagResp(const float* grid, unsigned int n, double sampleRate)
    : mNumPoints(n), mSampleRate(sampleRate), mCosW(n, true), mCos2W(n, true), mSinW(n, true),
      mSin2W(n, true), mScratch(3 * n, true), mCoefs(1, BiquadCoefs{1, 0, 0, 1, 0, 0})
{
    for (unsigned int i = 0; i < n; ++i)
    {
        const T w = T(6.283185307179586) * T(grid[i]) / T(sampleRate);
        mCosW.data[i] = std::cos(w);
        mCos2W.data[i] = std::cos(2 * w);
        mSinW.data[i] = std::sin(w);
        mSin2W.data[i] = std::sin(2 * w);
    }
}

template <typename T> void ZYLBiquadMagResp<T>::calc(T* out) const noexcept
{
    for (unsigned int i = 0; i < mNumPoints; ++i)
        out[i] = T(1);
    for (const auto& c : mCoefs)
        for (unsigned int i = 0; i < mNumPoints; ++i)
        {
            const T cw = mCosW.data[i], c2w = mCos2W.data[i], sw = mSinW.data[i], s2w = mSin2W.data[i];
            // Real and imaginary parts by Euler's formula; a0 stays in the denominator, so
            // sections need not be normalised.
            const T nr = c.b0 + c.b1 * cw + c.b2 * c2w, ni = -(c.b1 * sw + c.b2 * s2w);
            const T dr = c.a0 + c.a1 * cw + c.a2 * c2w, di = -(c.a1 * sw + c.a2 * s2w);
            out[i] *= std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
        }
}

template class ZYLBiquadMagResp<double>;
