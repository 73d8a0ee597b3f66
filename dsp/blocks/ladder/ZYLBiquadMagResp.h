// Magnitude response of a list of biquad sections on a fixed frequency grid, from precomputed
// cos and sin of w and 2w per grid point.
#pragma once

#include "dsp/blocks/biquad/ZYLBiquadCoefGen.h"
#include "dsp/vector/ZYLArray.h"

#include <cstdint>
#include <vector>

template <typename T> class ZYLBiquadMagResp
{
public:
    using BiquadCoefs = typename ZYLBiquadCoefGen<double>::BiquadCoefs;

    /** grid: n frequencies in Hz at sampleRate. Allocates. */
    ZYLBiquadMagResp(const float* grid, unsigned int n, double sampleRate);

    /** out[i] = product over mCoefs of |B(e^jw)| / |A(e^jw)| at grid point i. */
    void calc(T* out) const noexcept;

    uint32_t mNumPoints;
    double mSampleRate;
    ZYLArray<T> mCosW, mCos2W, mSinW, mSin2W;
    ZYLArray<T> mScratch; // three rows of n
    std::vector<BiquadCoefs> mCoefs;
};

extern template class ZYLBiquadMagResp<double>;
