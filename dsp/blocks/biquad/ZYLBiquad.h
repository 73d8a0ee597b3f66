// A cascade of biquad sections on one channel, loaded from filter descriptions. In its smoothed form a
// change of coefficients starts a second cascade from silence and crossfades linearly to it in 0.15 s,
// so a setting that moves while audio runs never clicks.
#pragma once

#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/blocks/ZYLResetter.h"
#include "dsp/blocks/biquad/ZYLBiquadCoefGen.h"
#include "dsp/vector/ZYLArray.h"
#include "dsp/vector/biquad/Vectorized.h"

#include <cstdint>
#include <memory>
#include <vector>

/** One channel's cascade of up to maxStages sections, over float or double samples. */
template <typename T> class ZYLBiquad
{
public:
    using CoefGen = ZYLBiquadCoefGen<double>;
    using BiquadCoefs = CoefGen::BiquadCoefs;
    using ZYLBiquadType = CoefGen::ZYLBiquadType;

    /** @param maxStages capacity in sections; @param blockSize largest n given to process;
        @param smoothed  coefficient changes crossfade over 0.15 s instead of restarting the cascade. */
    ZYLBiquad(unsigned int maxStages, unsigned int blockSize, double sampleRate, bool smoothed);
    /** As above, and registers clear (and, when smoothed, setToJumpToNext) in the resetter. */
    ZYLBiquad(unsigned int maxStages, unsigned int blockSize, double sampleRate, bool smoothed,
              ZYLResetter& resetter);

    /** Every section back to pass-through, no sections, a new set pending. */
    void clearCoefs() noexcept;
    /** Appends the sections of one design (normalised by a0); sections past the capacity are dropped. */
    void addCoefsForSpecs(ZYLBiquadType type, double frequencyHz, double gainDb, double q, double order,
                          bool invert) noexcept;
    /** Appends one caller-made section (normalised by its a0) if there is room. */
    void addSectionCoefs(const BiquadCoefs& section) noexcept;
    /** Takes the section count and coefficients of another cascade (multichannel owners design one
        channel and copy it to the others). */
    void copyCoefsFrom(const ZYLBiquad& other) noexcept;

    /** Filters n <= blockSize samples in place. */
    void process(T* samples, unsigned int n) noexcept;
    /** process(a) here and other.process(b), bit for bit; two cascades that each run one filter (not
        smoothed, or smoothed and resting with no change waiting) run side by side, which takes about
        the time of one. */
    void processPair(ZYLBiquad& other, T* a, T* b, unsigned int n) noexcept
    {
        // Two cascades that rested in their last block and were not touched since, with the run
        // kept from such a block while this filter and the partner's hold the states it was taken
        // from: the filtering, straight to the kernel. Inline, as stages run several such pairs in
        // every block.
        if (&other != this && n > 0 && n <= mRestLimit && n <= other.mRestLimit &&
            mKeptPair.gen == mFilterGen && mKeptPair.partnerGen == other.mFilterGen)
        {
            mKeptPair.run.run(a, b, int(n));
            return;
        }
        processPairUnkept(other, a, b, n);
    }

    /** processPair(b, x, xb) and c.processPair(d, xc, xd), bit for bit; when all four each run one
        filter, the two pairs run interleaved (two channels of two blended cascades). */
    void processTwoPairs(ZYLBiquad& b, ZYLBiquad& c, ZYLBiquad& d, T* x, T* xb, T* xc, T* xd,
                         unsigned int n) noexcept;

    /** q[0]->processTwoPairs(*q[1], *q[2], *q[3], x[0], ..., x[3]), then the same for q[4] to q[7] and
        x[4] to x[7], bit for bit (two channels of two filters of two blended cascades); the filters
        all eight run, two where one fades into the next, run together in groups of eight, four and
        two as their section counts allow. The eight cascades are distinct. kept, when given, is the
        caller's to keep for these eight from block to block: while they rest, blocks then go
        straight to the kernel, without the checks and the gathering of coefficients that would
        come to the same again. With twinInputs, q[2k + 1] filters q[2k]'s input: the call is the
        same as copying x[2k] into x[2k + 1] first (two cascades blended over one signal), and
        leaves the copies out where it can. */
    struct FourPairsKept;
    static void processFourPairs(ZYLBiquad* const* q, T* const* x, unsigned int n, FourPairsKept* kept = nullptr,
                                 bool twinInputs = false) noexcept;
    /** processFourPairs(q, x, n, &kept, twin) would go straight to the kernel with kept's pack: the
        eight rested in their last block, nothing changed them since, and the pack holds their
        filters. It stays so until one of them is changed or runs otherwise. */
    static bool fourPairsRestOn(ZYLBiquad* const* q, unsigned int n, const FourPairsKept& kept) noexcept;

    /** Zeroes the delays of the running (and, when smoothed, the incoming) cascade. */
    void clear() noexcept;
    /** Not smoothed: takes a pending set, then puts the cascade in the state a constant input leaves
        it in after a long time, and returns the output it then gives (so that a filter ahead of a
        constant offset starts at rest instead of rising to it). */
    T settleAt(T input) noexcept;
    /** Takes a pending set at once (smoothed: without a crossfade; call it while none runs) and loads
        the cascade's states from states: two per section (s1, s2), as the sample-by-sample cascade
        keeps them, for a state its owner worked out. */
    void setStates(const T* states) noexcept;
    /** Smoothed: the next coefficient change lands within one block, without a fade. */
    void setToJumpToNext() noexcept;

    unsigned int getNumStages() const noexcept { return mNumStages; }
    unsigned int getMaxStages() const noexcept { return mMaxStages; }
    bool isSmoothed() const noexcept { return mSmoothed; }
    bool isFading() const noexcept { return mCrossfade != nullptr && mCrossfade->isEasing(); }
    const double* getSectionCoefs() const noexcept { return mSectionCoefs.data; }

    /** What processFourPairs keeps for eight cascades from block to block: their coefficients laid
        out for the kernel, and which filter states they came from. */
    struct FourPairsKept
    {
        typename vZYL_biquad::Vectorized<T>::FourPairsPack pack;
        /** The cascades' filter numbers (mFilterGen) when pack was filled; 0 while it holds nothing. */
        uint64_t gens[8]{};
    };

private:
    /** A filter to run over a signal for process(). */
    struct Job
    {
        vZYL_biquad::Vectorized<T>* filter;
        unsigned int stages;
        T* signal;
    };

    /** process() up to its filtering: writes the filters to run (one, or the outgoing and the
        incoming one of a fade) and returns how many; n is 1 .. the block size. */
    unsigned int prepareBlock(T* samples, unsigned int n, Job* jobs) noexcept;
    /** process() after its filtering, given prepareBlock's count. */
    void finishBlock(T* samples, unsigned int n, unsigned int jobs) noexcept;
    /** Runs the jobs (at most 16), grouped where their section counts allow. */
    static void runJobs(Job* jobs, unsigned int count, unsigned int n) noexcept;
    void appendNormalised(const BiquadCoefs& c) noexcept;
    /** Not smoothed, or smoothed with no crossfade running and no new set waiting. */
    bool runsOneCascade() const noexcept;
    /** No new set waiting, no crossfade running, and the running cascade has this many sections. */
    bool restsWithFilterOf(unsigned int stages) const noexcept;
    /** Unsmoothed: loads a pending set into the running cascade, from silence. */
    void takePendingSet() noexcept;
    void filterWith(vZYL_biquad::Vectorized<T>& filter, unsigned int stages, T* samples, unsigned int n) noexcept;
    /** processPair() apart from a kept run. */
    void processPairUnkept(ZYLBiquad& other, T* a, T* b, unsigned int n) noexcept;
    /** processPair() apart from its resting path, which this leaves out of line so that the resting
        path's call stays lean. */
    __attribute__((noinline)) void processPairChecked(ZYLBiquad& other, T* a, T* b, unsigned int n) noexcept;
    /** This cascade's one filter over a and other's over b, side by side where both have sections. */
    void filterPair(ZYLBiquad& other, T* a, T* b, unsigned int n) noexcept;
    /** After a resting block: sets mRestLimit where the crossfade's vRamp(1) would now change nothing. */
    void keepRestLimit() noexcept;
    /** The resting path of processPair when no run with other is kept: filterPair, keeping the run
        of the two filters side by side for the next resting blocks. */
    __attribute__((noinline)) void filterPairKeeping(ZYLBiquad& other, T* a, T* b, unsigned int n) noexcept;
    /** mFilter took a new state (coefficients or a copy): a kept run that used the old one ends. */
    void filterRemade() noexcept;
    /** The eight cascades' filters run together as processFourPairs' resting paths do, noting in
        kept, when given, which states its pack now holds. */
    static void runEightKeeping(ZYLBiquad* const* q, T* const* x, unsigned int n, FourPairsKept* kept) noexcept;

    uint32_t mMaxStages;
    double mSampleRate;
    bool mSmoothed;
    uint32_t mNumStages = 0;
    ZYLArray<double> mSectionCoefs;
    ZYLArray<T> mScratch;
    std::vector<BiquadCoefs> mSpecCoefs;
    vZYL_biquad::Vectorized<T> mFilter;
    vZYL_biquad::Vectorized<T> mNextFilter;
    std::unique_ptr<ZYLEasingFloat<T>> mCrossfade;
    bool mPending = true;
    uint32_t mFilterStages = 0;     // sections loaded into mFilter
    uint32_t mNextFilterStages = 0; // sections loaded into mNextFilter
    /** Blocks of up to this many samples may run the one filter alone, leaving out the crossfade's
        vRamp(1): the cascade rested in its last block (run in a pair or a group of eight) with a ramp
        that call leaves as it is, and nothing changed it since. 0 otherwise; every other call that
        may change it sets 0. */
    uint32_t mRestLimit = 0;
    /** Which state mFilter holds: a number unique among all cascades, new each time it takes one
        (never 0). */
    uint64_t mFilterGen = 0;
    /** The kernel run of mFilter beside a partner's filter, kept from a resting pair block for the
        next ones while both filters still hold the states they had: the numbers name both the states
        and the partner. gen 0 while nothing is kept. */
    struct KeptPair
    {
        uint64_t gen = 0;
        uint64_t partnerGen = 0;
        iir::PairRun<T> run;
    };
    KeptPair mKeptPair;
};

/** One ZYLBiquad per channel. */
template <typename T> class ZYLBiquadM
{
public:
    ZYLBiquadM(unsigned int numChannels, unsigned int maxStages, unsigned int blockSize, double sampleRate,
               bool smoothed);
    /** As above, and registers clear (and, when smoothed, setToJumpToNext) of every channel. */
    ZYLBiquadM(unsigned int numChannels, unsigned int maxStages, unsigned int blockSize, double sampleRate,
               bool smoothed, ZYLResetter& resetter);

    ZYLBiquad<T>& operator[](unsigned int channel) noexcept { return *mBiquads[channel]; }
    const ZYLBiquad<T>& operator[](unsigned int channel) const noexcept { return *mBiquads[channel]; }
    unsigned int getNumChannels() const noexcept { return mNumChannels; }

    void clear() noexcept;
    void setToJumpToNext() noexcept;

private:
    std::vector<std::unique_ptr<ZYLBiquad<T>>> mBiquads;
    uint32_t mNumChannels;
};

extern template class ZYLBiquad<float>;
extern template class ZYLBiquad<double>;
extern template class ZYLBiquadM<float>;
extern template class ZYLBiquadM<double>;
