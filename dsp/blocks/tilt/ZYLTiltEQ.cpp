// Tilt equaliser: a very gentle low-pass, 1 / ((f/20)^p + 1) with its small high-side complement,
// whose slope p is chosen so that it falls by a dB between 20 Hz and 20 kHz; its square root raised
// to -tilt / a gives the tilt (tilts below 12 dB scale the 12 dB shape in dB). The loudness offset
// compares the RMS of a weighting curve with and without the tilt.
#include "dsp/blocks/tilt/ZYLTiltEQ.h"

#include "dsp/vector/ZYLSIMDWrapper.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double dbToLn = 0.11512925464970228;
constexpr double lnToDb = 8.685889638065037;
// Tilts smaller than this use this tilt's shape scaled in dB.
constexpr double shapeMinDb = 12.0;
constexpr double lnOneMillion = 13.815510557964274; // ln 10^6: the slope is set over three decades
constexpr double referenceRate = 48000.0;

template <typename D>
D rms (const D* x, unsigned int n) noexcept
{
    D sum = D (0);
    for (unsigned int i = 0; i < n; ++i)
        sum += x[i] * x[i];
    return std::sqrt (sum / D (n));
}
} // namespace

template <typename F, typename D>
unsigned int ZYLTiltEQ<F, D>::scaledLength (D sampleRate, unsigned int firLength) noexcept
{
    const double c = std::ceil (std::max (0.0, std::log2 (double (sampleRate) / referenceRate)));
    return firLength * (1u << unsigned (c));
}

template <typename F, typename D>
ZYLTiltEQ<F, D>::ZYLTiltEQ (unsigned int maxBlockSize, unsigned int numChannels, D sampleRate,
                            unsigned int firLength, float windowParam)
{
    mFirLength = scaledLength (sampleRate, firLength);
    mNumPoints = mFirLength / 2;
    mEq = std::make_unique<ZYLFAMEQ<F, D>>();
    mEq->init (maxBlockSize, sampleRate, numChannels, mFirLength, false, D (windowParam));
    mFreqs = ZYLArray<D> (mNumPoints, true);
    mCurveDb = ZYLArray<D> (mNumPoints, true);
    mWeighting = ZYLArray<D> (mNumPoints, true);
    mWeighted = ZYLArray<D> (mNumPoints, true);
    mEq->getFreqs (mFreqs.data);

    // Loudness weighting: high-passes at 63 Hz and 500 Hz, low-passes at 5 kHz and 100 Hz, each of
    // the form sqrt(1 / (ratio^order + 1)).
    for (unsigned int i = 0; i < mNumPoints; ++i)
    {
        const D f = std::max (mFreqs.data[i], D (1));
        mWeighting.data[i] = std::sqrt (D (1) / (std::pow (D (63) / f, D (2.7)) + D (1)))
                             * std::sqrt (D (1) / (std::pow (D (500) / f, D (2)) + D (1)))
                             * std::sqrt (D (1) / (std::pow (f / D (5000), D (4.8)) + D (1)))
                             * std::sqrt (D (1) / (std::pow (f / D (100), D (1.5)) + D (1)));
    }
}

template <typename F, typename D>
void ZYLTiltEQ<F, D>::shape (D tiltDb) noexcept
{
    const D e = tiltDb;
    const D a = std::max (std::abs (e), D (shapeMinDb));
    const D g = std::exp (-D (dbToLn) * a);
    const D s = std::log (D (1) / (g * g) - D (1)) / D (lnOneMillion);
    const D p = D (2) * s;
    const D h = std::pow (D (1000), p);
    D* v = mCurveDb.data;
    for (unsigned int i = 0; i < mNumPoints; ++i)
    {
        const D m = std::max (mFreqs.data[i], D (1));
        v[i] = std::sqrt (D (1) / (std::pow (D (20000) / m, p) + D (1))) * (D (1) / (h + D (1)))
               + D (1) / (std::pow (m / D (20), p) + D (1));
        v[i] = std::exp (std::log (std::sqrt (v[i])) * (-e / a));
    }
}

template <typename F, typename D>
D ZYLTiltEQ<F, D>::weightedOffset() noexcept
{
    const D r1 = rms (mWeighting.data, mNumPoints);
    wrapper->vMul (mWeighting.data, mCurveDb.data, mWeighted.data, mNumPoints);
    const D r2 = rms (mWeighted.data, mNumPoints);
    return std::log (r1 / r2) * D (lnToDb);
}

template <typename F, typename D>
void ZYLTiltEQ<F, D>::handOver (D offsetDb) noexcept
{
    D* v = mCurveDb.data;
    for (unsigned int i = 0; i < mNumPoints; ++i)
        v[i] = std::log (v[i]) * D (lnToDb) + offsetDb;
    mEq->calcCurveWithKnownFreqs (mCurveDb.data, mNumPoints);
}

template <typename F, typename D>
D ZYLTiltEQ<F, D>::setTilt (D tiltDb)
{
    shape (tiltDb);
    const D offset = weightedOffset();
    handOver (offset);
    return offset;
}

template <typename F, typename D>
void ZYLTiltEQ<F, D>::setTiltWithOffset (D tiltDb, D offsetDb)
{
    shape (tiltDb);
    handOver (offsetDb);
}

template class ZYLTiltEQ<float, double>;
