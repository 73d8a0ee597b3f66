// Cartesian to polar conversion of spectrum records.
#include "dsp/blocks/stft/ZYLBinHolders.h"

#include <algorithm>
#include <cmath>

namespace ZYLSpectrum
{
// Polar records are filled channel by channel from a window of the Cartesian bins, destination bin
// i taking source bin firstBin + i.
template <typename T> void Polar<T>::fromCartesian(const Cartesian<T>& source, unsigned int firstBin) noexcept
{
    if (firstBin >= source.mNumBins)
        return;
    // The early return keeps this unsigned subtraction from wrapping: 2049 source bins with
    // firstBin 2000 leave at most 49.
    const unsigned int bins = std::min(this->mNumBins, source.mNumBins - firstBin);
    const unsigned int channels = std::min(this->mNumChannels, source.mNumChannels);
    for (unsigned int c = 0; c < channels; ++c)
    {
        const T* re = source.mFirst.mChannels[c] + firstBin;
        const T* im = source.mSecond.mChannels[c] + firstBin;
        T* mag = this->mFirst.mChannels[c];
        T* phase = mSecond.mChannels[c];
        for (unsigned int i = 0; i < bins; ++i)
        {
            mag[i] = std::sqrt(re[i] * re[i] + im[i] * im[i]);
            // Negative zeros also pass this test, so a silent bin reads 0 where atan2(0, -0) would
            // give pi.
            phase[i] = (re[i] == T(0) && im[i] == T(0)) ? T(0) : std::atan2(im[i], re[i]);
        }
    }
}

template class Base<float>;
template class Cartesian<float>;
template class Polar<float>;
} // namespace ZYLSpectrum
