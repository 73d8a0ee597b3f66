// Biquad cascades: coefficient loading, the plain restart-on-change path and the 0.15 s crossfade path.
#include "dsp/blocks/biquad/ZYLBiquad.h"

#include "dsp/vector/ZYLSIMDWrapper.h"

#include <algorithm>

namespace
{
constexpr double crossfadeRatePerSecond = 6.666666666666667; // a full 0-to-1 fade in 0.15 s

void setPassThrough(double* coefs, unsigned int sections) noexcept
{
    for (unsigned int s = 0; s < sections; ++s)
    {
        double* c = coefs + 5 * s;
        c[0] = 1.0;
        c[1] = c[2] = c[3] = c[4] = 0.0;
    }
}
} // namespace

template <typename T>
ZYLBiquad<T>::ZYLBiquad(unsigned int maxStages, unsigned int blockSize, double sampleRate, bool smoothed)
    : mMaxStages(maxStages), mSampleRate(sampleRate), mSmoothed(smoothed), mSectionCoefs(5 * maxStages, true),
      mScratch(blockSize, true), mSpecCoefs(maxStages, BiquadCoefs{1.0, 0.0, 0.0, 1.0, 0.0, 0.0}),
      mFilter(maxStages)
{
    setPassThrough(mSectionCoefs.data, maxStages);
    if (smoothed)
    {
        mNextFilter = vZYL_biquad::Vectorized<T>(maxStages);
        mCrossfade = std::make_unique<ZYLEasingFloat<T>>(blockSize, sampleRate);
        mCrossfade->mRange = T(1);
        mCrossfade->mRate = T(crossfadeRatePerSecond / sampleRate);
        mCrossfade->mJumpToNext = true;
    }
}

template <typename T>
ZYLBiquad<T>::ZYLBiquad(unsigned int maxStages, unsigned int blockSize, double sampleRate, bool smoothed,
                        ZYLResetter& resetter)
    : ZYLBiquad(maxStages, blockSize, sampleRate, smoothed)
{
    resetter.addCallback([this] { clear(); });
    clear();
    if (smoothed)
    {
        resetter.addCallback([this] { setToJumpToNext(); });
        setToJumpToNext();
    }
}

template <typename T> void ZYLBiquad<T>::clearCoefs() noexcept
{
    setPassThrough(mSectionCoefs.data, mMaxStages);
    mNumStages = 0;
    mPending = true;
}

template <typename T> void ZYLBiquad<T>::appendNormalised(const BiquadCoefs& c) noexcept
{
    if (mNumStages >= mMaxStages)
        return;
    double* out = mSectionCoefs.data + 5 * mNumStages;
    out[0] = c.b0 / c.a0;
    out[1] = c.b1 / c.a0;
    out[2] = c.b2 / c.a0;
    out[3] = c.a1 / c.a0;
    out[4] = c.a2 / c.a0;
    ++mNumStages;
}

template <typename T>
void ZYLBiquad<T>::addCoefsForSpecs(ZYLBiquadType type, double frequencyHz, double gainDb, double q, double order,
                                    bool invert) noexcept
{
    const unsigned int n =
        CoefGen::getCoefsForSpecs(mSpecCoefs, mSampleRate, frequencyHz, gainDb, q, order, type, invert);
    for (unsigned int i = 0; i < n; ++i)
        appendNormalised(mSpecCoefs[i]);
    mPending = true;
}

template <typename T> void ZYLBiquad<T>::addSectionCoefs(const BiquadCoefs& section) noexcept
{
    appendNormalised(section);
    mPending = true;
}

template <typename T> void ZYLBiquad<T>::copyCoefsFrom(const ZYLBiquad& other) noexcept
{
    mNumStages = std::min(other.mNumStages, mMaxStages);
    std::copy_n(other.mSectionCoefs.data, 5 * mNumStages, mSectionCoefs.data);
    mPending = true;
}

template <typename T>
void ZYLBiquad<T>::filterWith(vZYL_biquad::Vectorized<T>& filter, unsigned int stages, T* samples,
                              unsigned int n) noexcept
{
    if (stages > 0)
        filter.process(samples, n);
}

template <typename T> void ZYLBiquad<T>::takePendingSet() noexcept
{
    // A new set restarts the cascade from silence.
    if (!mPending)
        return;
    mFilter.clear();
    mFilter.setCoefficients(mNumStages, mSectionCoefs.data);
    mFilterStages = mNumStages;
    mPending = false;
}

template <typename T> bool ZYLBiquad<T>::runsOneCascade() const noexcept
{
    return !mSmoothed || (!mPending && !mCrossfade->isEasing());
}

template <typename T> void ZYLBiquad<T>::processPair(ZYLBiquad& other, T* a, T* b, unsigned int n) noexcept
{
    if (&other == this || !runsOneCascade() || !other.runsOneCascade())
    {
        process(a, n);
        other.process(b, n);
        return;
    }
    n = std::min({n, mScratch.size, other.mScratch.size});
    if (n == 0)
        return;
    takePendingSet();
    other.takePendingSet();
    if (mFilterStages > 0 && other.mFilterStages > 0)
        mFilter.processPair(other.mFilter, a, b, n);
    else
    {
        filterWith(mFilter, mFilterStages, a, n);
        other.filterWith(other.mFilter, other.mFilterStages, b, n);
    }
    // As process() does for a smoothed cascade at rest.
    if (mSmoothed)
        mCrossfade->vRamp(1);
    if (other.mSmoothed)
        other.mCrossfade->vRamp(1);
}

template <typename T>
void ZYLBiquad<T>::processTwoPairs(ZYLBiquad& b, ZYLBiquad& c, ZYLBiquad& d, T* x, T* xb, T* xc, T* xd,
                                   unsigned int n) noexcept
{
    ZYLBiquad* all[4] = {this, &b, &c, &d};
    bool together = n > 0;
    for (int i = 0; i < 4; ++i)
    {
        together = together && all[i]->runsOneCascade() && n <= all[i]->mScratch.size;
        for (int j = i + 1; j < 4; ++j)
            together = together && all[i] != all[j];
    }
    if (together)
        for (auto* q : all)
        {
            q->takePendingSet();
            together = together && q->mFilterStages > 0;
        }
    if (!together)
    {
        processPair(b, x, xb, n);
        c.processPair(d, xc, xd, n);
        return;
    }
    mFilter.processTwoPairs(b.mFilter, c.mFilter, d.mFilter, x, xb, xc, xd, n);
    // As process() does for a smoothed cascade at rest.
    for (auto* q : all)
        if (q->mSmoothed)
            q->mCrossfade->vRamp(1);
}

template <typename T> void ZYLBiquad<T>::processFourPairs(ZYLBiquad* const* q, T* const* x, unsigned int n) noexcept
{
    bool together = n > 0;
    for (int i = 0; i < 8; ++i)
    {
        together = together && q[i]->runsOneCascade() && n <= q[i]->mScratch.size;
        for (int j = i + 1; j < 8; ++j)
            together = together && q[i] != q[j];
    }
    if (together)
        for (int i = 0; i < 8; ++i)
        {
            q[i]->takePendingSet();
            together = together && q[i]->mFilterStages > 0;
        }
    if (!together)
    {
        q[0]->processTwoPairs(*q[1], *q[2], *q[3], x[0], x[1], x[2], x[3], n);
        q[4]->processTwoPairs(*q[5], *q[6], *q[7], x[4], x[5], x[6], x[7], n);
        return;
    }
    vZYL_biquad::Vectorized<T>* filters[8];
    for (int i = 0; i < 8; ++i)
        filters[i] = &q[i]->mFilter;
    vZYL_biquad::Vectorized<T>::processFourPairs(filters, x, n);
    // As process() does for a smoothed cascade at rest.
    for (int i = 0; i < 8; ++i)
        if (q[i]->mSmoothed)
            q[i]->mCrossfade->vRamp(1);
}

template <typename T> void ZYLBiquad<T>::process(T* samples, unsigned int n) noexcept
{
    n = std::min(n, mScratch.size);
    if (n == 0)
        return;

    if (!mSmoothed)
    {
        takePendingSet();
        filterWith(mFilter, mFilterStages, samples, n);
        return;
    }

    ZYLEasingFloat<T>& ramp = *mCrossfade;
    if (!ramp.isEasing())
    {
        if (!mPending)
        {
            filterWith(mFilter, mFilterStages, samples, n);
            ramp.vRamp(1); // at rest: keeps its value and drops a jump request nobody used
            return;
        }
        // Changes that arrive during a fade wait here until it has ended.
        mNextFilter.setCoefficients(mNumStages, mSectionCoefs.data);
        mNextFilter.clear();
        mNextFilterStages = mNumStages;
        ramp.jumpTo(T(0));
        ramp.setDestWithMinPerc(T(1), T(0));
        mPending = false;
    }

    T* scratch = mScratch.data;
    std::copy_n(samples, n, scratch);
    // The outgoing and the incoming cascade side by side, as two channels of a pair run.
    if (mFilterStages > 0 && mNextFilterStages > 0)
        mFilter.processPair(mNextFilter, samples, scratch, n);
    else
    {
        filterWith(mFilter, mFilterStages, samples, n);
        filterWith(mNextFilter, mNextFilterStages, scratch, n);
    }
    ramp.vRamp(n);

    if (ramp.isEasing())
    {
        wrapper->vCrossfade(scratch, samples, ramp.mBuffer.data, samples, n);
    }
    else
    {
        const T r = ramp.mBuffer.data[0];
        if (r == T(1))
            std::copy_n(scratch, n, samples);
        else if (r != T(0))
            for (unsigned int i = 0; i < n; ++i)
                samples[i] = samples[i] + r * (scratch[i] - samples[i]);
    }

    if (!ramp.isEasing())
    {
        // From the next block on only the new cascade runs.
        mFilter = mNextFilter;
        mFilterStages = mNextFilterStages;
    }
}

template <typename T> void ZYLBiquad<T>::clear() noexcept
{
    mFilter.clear();
    if (mSmoothed)
        mNextFilter.clear();
}

template <typename T> void ZYLBiquad<T>::setToJumpToNext() noexcept
{
    if (mCrossfade != nullptr)
        mCrossfade->setToJumpToNext();
}

template <typename T>
ZYLBiquadM<T>::ZYLBiquadM(unsigned int numChannels, unsigned int maxStages, unsigned int blockSize,
                          double sampleRate, bool smoothed)
    : mNumChannels(numChannels)
{
    mBiquads.reserve(numChannels);
    for (unsigned int c = 0; c < numChannels; ++c)
        mBiquads.push_back(std::make_unique<ZYLBiquad<T>>(maxStages, blockSize, sampleRate, smoothed));
}

template <typename T>
ZYLBiquadM<T>::ZYLBiquadM(unsigned int numChannels, unsigned int maxStages, unsigned int blockSize,
                          double sampleRate, bool smoothed, ZYLResetter& resetter)
    : ZYLBiquadM(numChannels, maxStages, blockSize, sampleRate, smoothed)
{
    resetter.addCallback([this] { clear(); });
    clear();
    if (smoothed)
    {
        resetter.addCallback([this] { setToJumpToNext(); });
        setToJumpToNext();
    }
}

template <typename T> void ZYLBiquadM<T>::clear() noexcept
{
    for (auto& b : mBiquads)
        b->clear();
}

template <typename T> void ZYLBiquadM<T>::setToJumpToNext() noexcept
{
    for (auto& b : mBiquads)
        b->setToJumpToNext();
}

template class ZYLBiquad<float>;
template class ZYLBiquad<double>;
template class ZYLBiquadM<float>;
template class ZYLBiquadM<double>;
