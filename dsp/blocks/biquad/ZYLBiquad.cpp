// Biquad cascades: coefficient loading, the plain restart-on-change path and the 0.15 s crossfade path.
#include "dsp/blocks/biquad/ZYLBiquad.h"

#include "dsp/vector/ZYLSIMDWrapper.h"

#include <algorithm>
#include <atomic>

namespace
{
constexpr double crossfadeRatePerSecond = 6.666666666666667; // a full 0-to-1 fade in 0.15 s

// Numbers for the states the cascades' running filters take; 0 is never given. Atomic, as cascades
// may be set up on several threads (a lock-free add, only when a filter takes new coefficients).
std::atomic<uint64_t> nextFilterGen{1};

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
    filterRemade();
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
    mRestLimit = 0;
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
    mRestLimit = 0;
}

template <typename T> void ZYLBiquad<T>::addSectionCoefs(const BiquadCoefs& section) noexcept
{
    appendNormalised(section);
    mPending = true;
    mRestLimit = 0;
}

template <typename T> void ZYLBiquad<T>::copyCoefsFrom(const ZYLBiquad& other) noexcept
{
    mRestLimit = 0;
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
    filterRemade();
    mFilterStages = mNumStages;
    mPending = false;
}

template <typename T> void ZYLBiquad<T>::filterRemade() noexcept
{
    mFilterGen = nextFilterGen.fetch_add(1, std::memory_order_relaxed);
}

template <typename T> bool ZYLBiquad<T>::runsOneCascade() const noexcept
{
    return !mSmoothed || (!mPending && !mCrossfade->isEasing());
}

template <typename T> bool ZYLBiquad<T>::restsWithFilterOf(unsigned int stages) const noexcept
{
    return !mPending && mFilterStages == stages && (!mSmoothed || !mCrossfade->isEasing());
}

template <typename T>
void ZYLBiquad<T>::processPairUnkept(ZYLBiquad& other, T* a, T* b, unsigned int n) noexcept
{
    // Two cascades that rested in their last block and were not touched since: the filtering below,
    // without the checks and the crossfades' calls that would change nothing, keeping the run for the
    // next such blocks.
    if (&other != this && n > 0 && n <= mRestLimit && n <= other.mRestLimit)
    {
        filterPairKeeping(other, a, b, n);
        return;
    }
    processPairChecked(other, a, b, n);
}

template <typename T>
void ZYLBiquad<T>::filterPairKeeping(ZYLBiquad& other, T* a, T* b, unsigned int n) noexcept
{
    mKeptPair.gen = 0;
    const iir::PairRun<T> run = mFilter.pairRunWith(other.mFilter);
    if (run.kernel != nullptr)
    {
        mKeptPair = {mFilterGen, other.mFilterGen, run};
        run.run(a, b, int(n));
        return;
    }
    filterPair(other, a, b, n);
}

template <typename T>
void ZYLBiquad<T>::processPairChecked(ZYLBiquad& other, T* a, T* b, unsigned int n) noexcept
{
    mRestLimit = other.mRestLimit = 0;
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
    filterPair(other, a, b, n);
    // As process() does for a smoothed cascade at rest.
    for (ZYLBiquad* q : {this, &other})
    {
        if (q->mSmoothed)
            q->mCrossfade->vRamp(1);
        q->keepRestLimit();
    }
}

template <typename T> void ZYLBiquad<T>::filterPair(ZYLBiquad& other, T* a, T* b, unsigned int n) noexcept
{
    if (mFilterStages > 0 && other.mFilterStages > 0)
        mFilter.processPair(other.mFilter, a, b, n);
    else
    {
        filterWith(mFilter, mFilterStages, a, n);
        other.filterWith(other.mFilter, other.mFilterStages, b, n);
    }
}

template <typename T> void ZYLBiquad<T>::keepRestLimit() noexcept
{
    mRestLimit = !mSmoothed || mCrossfade->vRampChangesNothing(1) ? mScratch.size : 0;
}

template <typename T>
void ZYLBiquad<T>::processTwoPairs(ZYLBiquad& b, ZYLBiquad& c, ZYLBiquad& d, T* x, T* xb, T* xc, T* xd,
                                   unsigned int n) noexcept
{
    ZYLBiquad* all[4] = {this, &b, &c, &d};
    for (auto* q : all)
        q->mRestLimit = 0;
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

template <typename T>
void ZYLBiquad<T>::runEightKeeping(ZYLBiquad* const* q, T* const* x, unsigned int n, FourPairsKept* kept) noexcept
{
    vZYL_biquad::Vectorized<T>* filters[8];
    for (int i = 0; i < 8; ++i)
        filters[i] = &q[i]->mFilter;
    const bool packed = vZYL_biquad::Vectorized<T>::processFourPairs(filters, x, n, kept ? &kept->pack : nullptr);
    if (kept == nullptr)
        return;
    for (int i = 0; i < 8; ++i)
        kept->gens[i] = packed ? q[i]->mFilterGen : 0;
}

template <typename T>
bool ZYLBiquad<T>::fourPairsRestOn(ZYLBiquad* const* q, unsigned int n, const FourPairsKept& kept) noexcept
{
    bool holds = n > 0;
    for (int i = 0; i < 8; ++i)
        holds &= n <= q[i]->mRestLimit && kept.gens[i] == q[i]->mFilterGen;
    return holds;
}

template <typename T>
void ZYLBiquad<T>::processFourPairs(ZYLBiquad* const* q, T* const* x, unsigned int n, FourPairsKept* kept,
                                    bool twinInputs) noexcept
{
    // Eight cascades that rested in the last block and were not touched since: what the resting
    // path below comes to, without its checks and calls that would change nothing; straight to the
    // kernel while the kept pack holds the states their filters hold now.
    if (kept != nullptr && fourPairsRestOn(q, n, *kept))
    {
        iir::filterBiquadFourPairsKept(x, int(n), kept->pack, twinInputs);
        return;
    }
    bool still = n > 0;
    for (int i = 0; i < 8; ++i)
        still &= n <= q[i]->mRestLimit;
    if (twinInputs)
        for (int k = 0; k < 8; k += 2)
            std::copy_n(x[k], n, x[k + 1]);
    if (still)
    {
        runEightKeeping(q, x, n, kept);
        return;
    }
    // Every comparison made, without a branch each: this runs in every block.
    bool apart = n == 0;
    for (int i = 0; i < 8; ++i)
    {
        apart |= n > q[i]->mScratch.size;
        for (int j = i + 1; j < 8; ++j)
            apart |= q[i] == q[j];
    }
    if (apart)
    {
        q[0]->processTwoPairs(*q[1], *q[2], *q[3], x[0], x[1], x[2], x[3], n);
        q[4]->processTwoPairs(*q[5], *q[6], *q[7], x[4], x[5], x[6], x[7], n);
        return;
    }
    // At rest, the usual case, each cascade runs its one filter and its crossfade stays where it is:
    // with the even filters of one section count and the odd ones of another, one or two each, that
    // is one call of the kernel, which is what the grouping below comes to for them (their lanes
    // apart), without gathering and sorting jobs in every block.
    const unsigned int stages[2] = {q[0]->mFilterStages, q[1]->mFilterStages};
    bool resting = (stages[0] == 1 || stages[0] == 2) && (stages[1] == 1 || stages[1] == 2);
    for (int i = 0; i < 8; ++i)
        resting = resting && q[i]->restsWithFilterOf(stages[i % 2]);
    if (resting)
    {
        runEightKeeping(q, x, n, kept);
        for (int i = 0; i < 8; ++i)
        {
            if (q[i]->mSmoothed)
                q[i]->mCrossfade->vRamp(1); // as finishBlock() does at rest
            q[i]->keepRestLimit();
        }
        return;
    }
    // Each cascade does what process() does; the filters that run (two where one fades into the
    // next) are gathered and run together where their section counts allow.
    Job jobs[16];
    unsigned int counts[8], total = 0;
    for (int i = 0; i < 8; ++i)
    {
        counts[i] = q[i]->prepareBlock(x[i], n, jobs + total);
        total += counts[i];
    }
    runJobs(jobs, total, n);
    for (int i = 0; i < 8; ++i)
        q[i]->finishBlock(x[i], n, counts[i]);
}

template <typename T> void ZYLBiquad<T>::runJobs(Job* jobs, unsigned int count, unsigned int n) noexcept
{
    using V = vZYL_biquad::Vectorized<T>;
    Job* one[16];
    Job* two[16];
    Job* rest[16];
    unsigned int ones = 0, twos = 0, rests = 0;
    for (unsigned int i = 0; i < count; ++i)
    {
        Job& j = jobs[i];
        if (j.stages == 1)
            one[ones++] = &j;
        else if (j.stages == 2)
            two[twos++] = &j;
        else if (j.stages > 2)
            rest[rests++] = &j;
    }
    // Takes k jobs from the end of a list.
    auto take = [](Job** list, unsigned int& size, Job** to, unsigned int k) {
        size -= k;
        std::copy_n(list + size, k, to);
    };
    Job* group[8];
    auto runEight = [&] {
        V* filters[8];
        T* signals[8];
        for (int i = 0; i < 8; ++i)
        {
            filters[i] = group[i]->filter;
            signals[i] = group[i]->signal;
        }
        V::processFourPairs(filters, signals, n);
    };
    auto runFour = [&] {
        group[0]->filter->processTwoPairs(*group[1]->filter, *group[2]->filter, *group[3]->filter, group[0]->signal,
                                          group[1]->signal, group[2]->signal, group[3]->signal, n);
    };
    // Eight of one count, or four of each count interleaved (even lanes one section, odd lanes two).
    for (;;)
    {
        if (ones >= 8)
            take(one, ones, group, 8);
        else if (twos >= 8)
            take(two, twos, group, 8);
        else if (ones >= 4 && twos >= 4)
        {
            Job* a[4];
            Job* b[4];
            take(one, ones, a, 4);
            take(two, twos, b, 4);
            for (int i = 0; i < 4; ++i)
            {
                group[2 * i] = a[i];
                group[2 * i + 1] = b[i];
            }
        }
        else
            break;
        runEight();
    }
    // Then fours the same way.
    while (ones >= 4)
    {
        take(one, ones, group, 4);
        runFour();
    }
    while (twos >= 4)
    {
        take(two, twos, group, 4);
        runFour();
    }
    if (ones >= 2 && twos >= 2)
    {
        Job* a[2];
        Job* b[2];
        take(one, ones, a, 2);
        take(two, twos, b, 2);
        group[0] = a[0];
        group[1] = b[0];
        group[2] = a[1];
        group[3] = b[1];
        runFour();
    }
    // The rest in pairs and alone, of any count.
    for (unsigned int i = 0; i < ones; ++i)
        rest[rests++] = one[i];
    for (unsigned int i = 0; i < twos; ++i)
        rest[rests++] = two[i];
    for (unsigned int i = 0; i + 1 < rests; i += 2)
        rest[i]->filter->processPair(*rest[i + 1]->filter, rest[i]->signal, rest[i + 1]->signal, n);
    if (rests % 2 == 1)
        rest[rests - 1]->filter->process(rest[rests - 1]->signal, n);
}

template <typename T> void ZYLBiquad<T>::process(T* samples, unsigned int n) noexcept
{
    n = std::min(n, mScratch.size);
    if (n == 0)
        return;
    Job jobs[2];
    const unsigned int count = prepareBlock(samples, n, jobs);
    // The outgoing and the incoming cascade of a fade side by side, as two channels of a pair run.
    if (count == 2 && jobs[0].stages > 0 && jobs[1].stages > 0)
        jobs[0].filter->processPair(*jobs[1].filter, jobs[0].signal, jobs[1].signal, n);
    else
        for (unsigned int i = 0; i < count; ++i)
            filterWith(*jobs[i].filter, jobs[i].stages, jobs[i].signal, n);
    finishBlock(samples, n, count);
}

template <typename T> unsigned int ZYLBiquad<T>::prepareBlock(T* samples, unsigned int n, Job* jobs) noexcept
{
    mRestLimit = 0;
    if (!mSmoothed)
    {
        takePendingSet();
        jobs[0] = {&mFilter, mFilterStages, samples};
        return 1;
    }

    ZYLEasingFloat<T>& ramp = *mCrossfade;
    if (!ramp.isEasing())
    {
        if (!mPending)
        {
            jobs[0] = {&mFilter, mFilterStages, samples};
            return 1;
        }
        // Changes that arrive during a fade wait here until it has ended.
        mNextFilter.setCoefficients(mNumStages, mSectionCoefs.data);
        mNextFilter.clear();
        mNextFilterStages = mNumStages;
        ramp.jumpTo(T(0));
        ramp.setDestWithMinPerc(T(1), T(0));
        mPending = false;
    }
    std::copy_n(samples, n, mScratch.data);
    jobs[0] = {&mFilter, mFilterStages, samples};
    jobs[1] = {&mNextFilter, mNextFilterStages, mScratch.data};
    return 2;
}

template <typename T> void ZYLBiquad<T>::finishBlock(T* samples, unsigned int n, unsigned int jobs) noexcept
{
    if (!mSmoothed)
        return;
    ZYLEasingFloat<T>& ramp = *mCrossfade;
    if (jobs == 1)
    {
        ramp.vRamp(1); // at rest: keeps its value and drops a jump request nobody used
        return;
    }

    const T* scratch = mScratch.data;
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
        filterRemade();
        mFilterStages = mNextFilterStages;
    }
}

template <typename T> void ZYLBiquad<T>::clear() noexcept
{
    mFilter.clear();
    if (mSmoothed)
        mNextFilter.clear();
}

template <typename T> T ZYLBiquad<T>::settleAt(T input) noexcept
{
    if (!mSmoothed)
        takePendingSet();
    return mFilterStages > 0 ? mFilter.settleAt(input) : input;
}

template <typename T> void ZYLBiquad<T>::setStates(const T* states) noexcept
{
    mRestLimit = 0;
    if (mPending)
    {
        mFilter.setCoefficients(mNumStages, mSectionCoefs.data);
        filterRemade();
        mFilterStages = mNumStages;
        mPending = false;
    }
    mFilter.setDelays(states);
}

template <typename T> void ZYLBiquad<T>::setToJumpToNext() noexcept
{
    mRestLimit = 0;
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
