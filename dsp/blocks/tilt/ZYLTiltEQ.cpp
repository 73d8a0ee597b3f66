// Tilt equaliser: a very gentle low-pass, 1 / ((f/20)^p + 1) with its small high-side complement,
// whose slope p is chosen so that it falls by a dB between 20 Hz and 20 kHz; its square root raised
// to -tilt / a gives the tilt (tilts below 12 dB scale the 12 dB shape in dB). The loudness offset
// compares the RMS of a weighting curve with and without the tilt.
#include "dsp/blocks/tilt/ZYLTiltEQ.h"

#include "dsp/vector/ZYLSIMDWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
void ZYLTiltEQ<F, D>::shape (D tiltDb, D* curve) noexcept
{
    const D e = tiltDb;
    const D a = std::max (std::abs (e), D (shapeMinDb));
    const D g = std::exp (-D (dbToLn) * a);
    const D s = std::log (D (1) / (g * g) - D (1)) / D (lnOneMillion);
    const D p = D (2) * s;
    const D h = std::pow (D (1000), p);
    D* v = curve;
    for (unsigned int i = 0; i < mNumPoints; ++i)
    {
        const D m = std::max (mFreqs.data[i], D (1));
        v[i] = std::sqrt (D (1) / (std::pow (D (20000) / m, p) + D (1))) * (D (1) / (h + D (1)))
               + D (1) / (std::pow (m / D (20), p) + D (1));
        v[i] = std::exp (std::log (std::sqrt (v[i])) * (-e / a));
    }
}

template <typename F, typename D>
D ZYLTiltEQ<F, D>::weightedOffset (const D* curve) noexcept
{
    const D r1 = rms (mWeighting.data, mNumPoints);
    wrapper->vMul (mWeighting.data, curve, mWeighted.data, mNumPoints);
    const D r2 = rms (mWeighted.data, mNumPoints);
    return std::log (r1 / r2) * D (lnToDb);
}

template <typename F, typename D>
void ZYLTiltEQ<F, D>::toDb (D* curve, D offsetDb) noexcept
{
    for (unsigned int i = 0; i < mNumPoints; ++i)
        curve[i] = std::log (curve[i]) * D (lnToDb) + offsetDb;
}

template <typename F, typename D>
void ZYLTiltEQ<F, D>::handOver() noexcept
{
    mEq->calcCurveWithKnownFreqs (mCurveDb.data, mNumPoints);
}

template <typename F, typename D>
bool ZYLTiltEQ<F, D>::isPrepared (D tiltDb, bool computedOffset, D offsetDb) const noexcept
{
    // Bit for bit: a tilt that only compares equal (-0 and +0) could shape differently.
    return mPrepared.held && mPrepared.computedOffset == computedOffset
           && std::memcmp (&mPrepared.tiltDb, &tiltDb, sizeof (D)) == 0
           && (computedOffset || std::memcmp (&mPrepared.offsetDb, &offsetDb, sizeof (D)) == 0);
}

template <typename F, typename D>
void ZYLTiltEQ<F, D>::prepare (D tiltDb, bool computedOffset, D offsetDb)
{
    mPreparedCurveDb = ZYLArray<D> (mNumPoints, false);
    shape (tiltDb, mPreparedCurveDb.data);
    if (computedOffset)
        offsetDb = weightedOffset (mPreparedCurveDb.data);
    toDb (mPreparedCurveDb.data, offsetDb);
    mPrepared = { tiltDb, offsetDb, computedOffset, true, mEq->prepareCurve (mPreparedCurveDb.data) };
}

template <typename F, typename D>
D ZYLTiltEQ<F, D>::setTilt (D tiltDb)
{
    if (isPrepared (tiltDb, true, D (0)))
    {
        takePrepared();
        return mPrepared.offsetDb;
    }
    shape (tiltDb, mCurveDb.data);
    const D offset = weightedOffset (mCurveDb.data);
    toDb (mCurveDb.data, offset);
    handOver();
    return offset;
}

template <typename F, typename D>
void ZYLTiltEQ<F, D>::setTiltWithOffset (D tiltDb, D offsetDb)
{
    if (isPrepared (tiltDb, false, offsetDb))
    {
        takePrepared();
        return;
    }
    shape (tiltDb, mCurveDb.data);
    toDb (mCurveDb.data, offsetDb);
    handOver();
}

template <typename F, typename D>
void ZYLTiltEQ<F, D>::takePrepared() noexcept
{
    // The prepared curve becomes the one handed over, by exchange, and its FIR the equaliser's:
    // the block copies and designs nothing.
    std::swap (mCurveDb, mPreparedCurveDb);
    mPrepared.held = false;
    if (! mEq->takePrepared (mPrepared.number))
        handOver();
}

template <typename F, typename D>
D ZYLTiltEQ<F, D>::prepareTilt (D tiltDb)
{
    prepare (tiltDb, true, D (0));
    return mPrepared.offsetDb;
}

template <typename F, typename D>
void ZYLTiltEQ<F, D>::prepareTiltWithOffset (D tiltDb, D offsetDb)
{
    prepare (tiltDb, false, offsetDb);
}

template class ZYLTiltEQ<float, double>;
