// FIR equaliser: Kaiser-windowed designs from dB curves, two filter slots and an equal-power
// crossfade whose incoming path carries sqrt(r) and outgoing path sqrt(1 - r) before and after
// their FIRs, so that a held position r mixes (1 - r) x old + r x new.
#include "dsp/blocks/fir/ZYLFAMEQ.h"

#include "dsp/blocks/fir/ZYLFR2FIRShare.h"
#include "platform/TargetClones.h"
#include "dsp/vector/ZYLSIMDWrapper.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include <xmmintrin.h>

namespace
{
// The conversion of a scaled block is built for AVX2 as well as the baseline; both round the product,
// then the conversion.

// y = float(x g), for the single-precision filters the equaliser is built with (multiversioned
// functions cannot be templates for every compiler).
QUANDREL_CLONES_AVX2 void narrowScaled (const double* __restrict x, double g, float* __restrict y,
                                         unsigned int n) noexcept
{
    for (unsigned int i = 0; i < n; ++i)
        y[i] = static_cast<float> (x[i] * g);
}

// y = double(x), the filtered block back into the caller's precision.
QUANDREL_CLONES_AVX2 void widen (const float* __restrict x, double* __restrict y, unsigned int n) noexcept
{
    for (unsigned int i = 0; i < n; ++i)
        y[i] = static_cast<double> (x[i]);
}

// y = z = double(x): the filtered block into the caller's block and a copy of it in one pass.
QUANDREL_CLONES_AVX2 void widenTwice(const float* __restrict x, double* __restrict y, double* __restrict z,
                                     unsigned int n) noexcept
{
    for (unsigned int i = 0; i < n; ++i)
    {
        const double v = static_cast<double>(x[i]);
        y[i] = v;
        z[i] = v;
    }
}

// step(source channel, destination channel) over the channels ZYLAudioBuffer::fill copies: a mono
// source into every destination channel, otherwise the channels both have.
template <typename S, typename T, typename Step>
void forFilledChannels (const ZYLAudioBuffer<S>& source, ZYLAudioBuffer<T>& destination, Step&& step) noexcept
{
    if (source.mNumChannels == 1 && destination.mNumChannels != 1)
    {
        for (unsigned int c = 0; c < destination.mNumChannels; ++c)
            step (source.mChannels[0], destination.mChannels[c]);
        return;
    }
    const unsigned int common = std::min (source.mNumChannels, destination.mNumChannels);
    for (unsigned int c = 0; c < common; ++c)
        step (source.mChannels[c], destination.mChannels[c]);
}

void scaleChannels (ZYLAudioBuffer<double>* buffer, double g, unsigned int n) noexcept
{
    for (unsigned int c = 0; c < buffer->mNumChannels; ++c)
        wrapper->vsMul (buffer->mChannels[c], g, buffer->mChannels[c], n);
}

// A full crossfade 0 -> 1 takes this long unless the owner sets another time.
constexpr double defaultCrossfadeMs = 75.0;
constexpr double curveLimitDb = 300.0;
constexpr double identityBelowDb = 1e-6;
constexpr unsigned int directMaxLength = 256;

// The crossfade's path gains at positions r: sqrt(max(1 - r, 0)) outgoing and sqrt(max(r, 0))
// incoming. Float rows go four at a time (the square root rounds correctly in every width, and the
// maximum's operand order keeps std::max's result for -0 and NaN).
template <typename F> void equalPowerGains (const F* r, F* outgoing, F* incoming, unsigned int n) noexcept
{
    unsigned int i = 0;
    if constexpr (std::is_same_v<F, float>)
    {
        const __m128 one = _mm_set1_ps (1.0f), zero = _mm_setzero_ps();
        for (; i + 4 <= n; i += 4)
        {
            const __m128 x = _mm_loadu_ps (r + i);
            _mm_storeu_ps (outgoing + i, _mm_sqrt_ps (_mm_max_ps (zero, _mm_sub_ps (one, x))));
            _mm_storeu_ps (incoming + i, _mm_sqrt_ps (_mm_max_ps (zero, x)));
        }
    }
    for (; i < n; ++i)
    {
        outgoing[i] = std::sqrt (std::max (F (1) - r[i], F (0)));
        incoming[i] = std::sqrt (std::max (r[i], F (0)));
    }
}
} // namespace

template <typename F, typename D>
void ZYLFAMEQ<F, D>::init (unsigned int maxBlockSize, D sampleRate, unsigned int numChannels, unsigned int firLength,
                           bool linearPhase, D windowParam)
{
    if (firLength < 2 || (firLength & (firLength - 1)) != 0)
        throw std::runtime_error ("vZYL_FFT: FFT length is not a power of two");
    const unsigned int B = std::max (maxBlockSize, 1u);
    const unsigned int C = std::max (numChannels, 1u);
    const unsigned int L = firLength;
    mLinearPhase = linearPhase;
    mFirLength = L;
    mNumPoints = L / 2;
    mNumChannels = C;
    mMaxBlockSize = B;
    mNewGains = ZYLArray<F> (B, true);

    mCrossfade = std::make_unique<ZYLEasingFloat<F>> (B, double (sampleRate));
    mCrossfade->mRange = F (1);
    mCrossfade->mRate = F (1000.0 / (defaultCrossfadeMs * double (sampleRate)));
    mCrossfade->mLowerBound = F (0);
    mCrossfade->mHasLowerBound = true;
    mCrossfade->mUpperBound = F (1);
    mCrossfade->mHasUpperBound = true;

    mDirect = L <= directMaxLength;
    mConvA.reset();
    mConvB.reset();
    mFirA.reset();
    mFirB.reset();
    if (mDirect)
    {
        mFirA = std::make_unique<ZYLFIRFilter<F>> (C, B, L);
        mFirB = std::make_unique<ZYLFIRFilter<F>> (C, B, L);
    }
    else
    {
        mConvA = std::make_unique<ZYLUPConv<F>> (C, L);
        mConvB = std::make_unique<ZYLUPConv<F>> (C, L);
    }

    mNewCoefs = std::make_unique<ZYLFIRCoef<F>> (L);
    mNewCoefs->setImpulse (linearPhase ? L / 2 : 0);

    mOldPath = std::make_unique<ZYLAudioBuffer<F>> (C, B);
    mWorkBuffer = ZYLAudioBuffer<F> (C, B);
    mImpulse = ZYLArray<D> (L, true);
    mCurveDb = ZYLArray<D> (mNumPoints, true);
    mCoefsFloat = ZYLArray<F> (L, true);
    mOldGains = ZYLArray<F> (B, true);

    // The window and the designer are shared: the window with every equaliser of the same length,
    // parameter and phase; the designer with the equalisers of an open share (those of one engine).
    mWindow = zylSharedKaiserWindow<D> (L, windowParam, linearPhase);
    D rate = sampleRate;
    if (auto* share = ZYLFR2FIRShare<D>::current())
        mDesigner = share->designer (&rate, L, linearPhase);
    else
        mDesigner = std::make_shared<ZYLFR2FIR<D>> (&rate, L, linearPhase);

    mRampDelay.reset();
    if (linearPhase)
    {
        mRampDelay = std::make_unique<ZYLAudioCircBuffer<F>> (1, B + L, false);
        mRampDelay->init();
        (void) mRampDelay->fillWithValue (F (0), mNumPoints);
    }

    mPreparedCoefs.reset();
    mPreparedCoefsHeld = false;
    mPreparedKernel = {};
    mPreparedKernelHeld = false;
    mNewIsPrepared = false;
    mSampleRate = sampleRate;
    mCurvePending = false;
    mNewFirReady = true;
    mCrossfading = false;
    mSlotACurrent = true;
    mFirstBlock = true;
    mNewIsIdentity = false;
    mTailCount = 0;
}

template <typename F, typename D>
void ZYLFAMEQ<F, D>::reset()
{
    moveNewFirIntoPlace (false);
    // The next block starts as the first after init does: a FIR designed before it lands at once.
    // (A crossfade there would only blend in from the FIR before the reset, and a fresh equaliser
    // and a reset one would then give different output for the same curve.)
    mFirstBlock = ! mCrossfading;
}

template <typename F, typename D>
void ZYLFAMEQ<F, D>::setTiming (D ms)
{
    if (! mCrossfade)
        return;
    const float msF = float (ms);
    mCrossfade->mRange = F (1);
    mCrossfade->mRate = msF <= 0.0f ? std::numeric_limits<F>::infinity()
                                    : F (1000.0 / (double (msF) * double (mSampleRate)));
}

template <typename F, typename D>
void ZYLFAMEQ<F, D>::getFreqs (D* out)
{
    for (unsigned int k = 0; k < mNumPoints; ++k)
        out[k] = D (k) * mSampleRate / D (mFirLength);
}

template <typename F, typename D>
void ZYLFAMEQ<F, D>::calcCurveWithKnownFreqs (D* curveDb, unsigned int)
{
    if (! mNewCoefs)
        return;
    std::copy (curveDb, curveDb + mNumPoints, mCurveDb.data);
    if (! mCrossfading)
        calcCurve();
    else
        mCurvePending = true;
}

template <typename F, typename D>
void ZYLFAMEQ<F, D>::calcCurveWithFreqs (D* freqs, D* valuesDb, unsigned int n)
{
    if (n == 0 || mNumPoints == 0)
        return;
    const D nyquist = mSampleRate / D (2);
    for (unsigned int i = 0; i < n; ++i)
        freqs[i] = std::clamp (freqs[i], D (1), nyquist);

    // The curve is sampled at the designer's own grid points, k x sampleRate / L.
    D* grid = mImpulse.data;
    unsigned int j = 1;
    for (unsigned int i = 0; i < mNumPoints; ++i)
    {
        const D g = std::max (D (i) * mSampleRate / D (mFirLength), D (1));
        D value;
        if (freqs[0] >= g)
            value = valuesDb[0];
        else if (g > freqs[n - 1])
            value = valuesDb[n - 1];
        else
        {
            j = std::max (j, 1u);
            while (j < n - 1 && freqs[j] < g)
                ++j;
            const D lo = std::log (freqs[j - 1]), hi = std::log (freqs[j]);
            const D t = hi > lo ? (std::log (g) - lo) / (hi - lo) : D (1);
            value = (D (1) - t) * valuesDb[j - 1] + t * valuesDb[j];
        }
        grid[i] = value;
    }
    this->calcCurveWithKnownFreqs (grid, mNumPoints);
}

template <typename F, typename D>
void ZYLFAMEQ<F, D>::design (const D* curveDb, ZYLFIRCoef<F>& coefs) noexcept
{
    const unsigned int L = mFirLength, P = mNumPoints;
    D largest = D (0);
    for (unsigned int k = 0; k < P; ++k)
        largest = std::max (largest, std::abs (curveDb[k]));
    if (largest < D (identityBelowDb))
    {
        coefs.setImpulse (mLinearPhase ? L / 2 : 0);
        return;
    }
    D* spectrum = mDesigner->mSpectrum.data;
    for (unsigned int k = 0; k < P; ++k)
        spectrum[k] = std::clamp (curveDb[k], D (-curveLimitDb), D (curveLimitDb));
    mDesigner->calc (mImpulse.data, true);
    wrapper->vMul (mWindow->data, mImpulse.data, L);
    for (unsigned int k = 0; k < L; ++k)
        mCoefsFloat.data[k] = F (mImpulse.data[k]);
    std::copy (mCoefsFloat.data, mCoefsFloat.data + L, coefs.mCoefs.data);
    coefs.mIsIdentity = false;
}

template <typename F, typename D>
void ZYLFAMEQ<F, D>::calcCurve() noexcept
{
    mNewIsPrepared = false;
    design (mCurveDb.data, *mNewCoefs);
    mCurvePending = false;
    mNewFirReady = true;
}

template <typename F, typename D>
unsigned int ZYLFAMEQ<F, D>::prepareCurve (const D* curveDb)
{
    if (! mNewCoefs)
        return 0;
    mPreparedCoefs = std::make_unique<ZYLFIRCoef<F>> (mFirLength);
    design (curveDb, *mPreparedCoefs);
    mPreparedCoefsHeld = true;
    // Only the partitioned convolvers transform their FIR; a flat one is never installed (it passes).
    mPreparedKernelHeld = ! mDirect && ! (mPreparedCoefs->mIsIdentity && ! mLinearPhase);
    if (mPreparedKernelHeld)
        mConvA->transformKernel (mPreparedCoefs->mCoefs.data, mFirLength, mPreparedKernel);
    // Numbers never repeat within an equaliser: a number kept from an earlier preparation is refused.
    return ++mPreparedNumber;
}

template <typename F, typename D>
bool ZYLFAMEQ<F, D>::takePrepared (unsigned int prepared) noexcept
{
    if (! mNewCoefs || mCrossfading || prepared == 0 || prepared != mPreparedNumber)
        return false;
    if (mPreparedCoefsHeld)
    {
        std::swap (mNewCoefs, mPreparedCoefs);
        mPreparedCoefsHeld = false;
        mNewIsPrepared = true;
    }
    // Taken already and still waiting to be placed: setting the curve again changes nothing.
    else if (! (mNewFirReady && mNewIsPrepared))
        return false;
    mCurvePending = false;
    mNewFirReady = true;
    return true;
}

template <typename F, typename D>
void ZYLFAMEQ<F, D>::setPosition (F value) noexcept
{
    mCrossfade->jumpTo (value);
}

template <typename F, typename D>
void ZYLFAMEQ<F, D>::refillRampDelay() noexcept
{
    auto& ring = *mRampDelay;
    ring.mReadPos = ring.mLastWritePos = ring.mWritePos = ring.mNumFilled = 0;
    ring.mLastWriteLength = 0;
    (void) ring.fillWithValue (F (0), mNumPoints);
    mTailCount = 0;
}

template <typename F, typename D> void ZYLFAMEQ<F, D>::placeNewFir(bool crossfade) noexcept
{
    mFirstBlock = false;
    if (mCurvePending && ! mCrossfading)
        calcCurve();
    if (! mNewFirReady || mCrossfading)
        return;

    mNewIsIdentity = mNewCoefs->mIsIdentity;
    const bool targetA = ! mSlotACurrent;
    if (mDirect)
    {
        auto& fir = targetA ? *mFirA : *mFirB;
        fir.clearHistory();
        fir.setCoefficients (mNewCoefs->mCoefs.data, mFirLength);
    }
    else
    {
        auto& conv = targetA ? *mConvA : *mConvB;
        conv.clear();
        if (mNewIsIdentity && ! mLinearPhase)
            conv.mPassThrough = true;
        else if (mNewIsPrepared && mPreparedKernelHeld)
        {
            conv.swapKernel (mPreparedKernel);
            mPreparedKernelHeld = false;
        }
        else
            conv.setH (mNewCoefs->mCoefs.data, mFirLength);
    }

    if (crossfade)
    {
        setPosition (F (0));
        mCrossfade->setDestWithMinPerc (F (1));
        mCrossfading = true;
    }
    else
    {
        setPosition (F (1));
        mSlotACurrent = ! mSlotACurrent;
        mCrossfading = false;
    }
    if (mLinearPhase)
        refillRampDelay();
    mNewFirReady = false;
}

template <typename F, typename D>
void ZYLFAMEQ<F, D>::clearHistory() noexcept
{
    if (mDirect)
    {
        if (mFirA)
            mFirA->clearHistory();
        if (mFirB)
            mFirB->clearHistory();
    }
    else
    {
        if (mConvA)
            mConvA->clear();
        if (mConvB)
            mConvB->clear();
    }
}

template <typename F, typename D>
void ZYLFAMEQ<F, D>::filterSlot (bool slotA, ZYLAudioBuffer<F>* buffer, unsigned int n) noexcept
{
    if (mDirect)
        (slotA ? mFirA : mFirB)->performFilter (buffer, buffer, n);
    else
        (slotA ? mConvA : mConvB)->process (buffer, buffer, n);
}

template <typename F, typename D>
void ZYLFAMEQ<F, D>::performFir (ZYLAudioBuffer<F>* buffer, unsigned int n) noexcept
{
    n = std::min (n, mMaxBlockSize);
    if (n == 0 || ! mCrossfade)
        return;
    moveNewFirIntoPlace (! mFirstBlock);
    if (! mCrossfading)
    {
        filterSlot (mSlotACurrent, buffer, n);
        return;
    }

    mCrossfade->vRamp (n);
    const F* r = mCrossfade->mBuffer.data;
    if (mLinearPhase)
    {
        const F* rows[1] = { r };
        (void) mRampDelay->fillOffset (rows, 0, n);
    }
    equalPowerGains (r, mOldGains.data, mNewGains.data, n);
    const unsigned int C = std::min (mNumChannels, buffer->mNumChannels);
    for (unsigned int c = 0; c < C; ++c)
    {
        wrapper->vMul (buffer->mChannels[c], mOldGains.data, mOldPath->mChannels[c], n);
        wrapper->vMul (mNewGains.data, buffer->mChannels[c], n);
    }
    filterSlot (mSlotACurrent, mOldPath.get(), n);
    filterSlot (! mSlotACurrent, buffer, n);

    if (mLinearPhase)
    {
        // The linear-phase FIRs delay by P samples: the gains after them follow the position
        // delayed by as much.
        const F* d = mRampDelay->mBuffers[0].data + mRampDelay->mReadPos;
        equalPowerGains (d, mOldGains.data, mNewGains.data, n);
    }
    for (unsigned int c = 0; c < C; ++c)
    {
        wrapper->vMul (mOldGains.data, mOldPath->mChannels[c], n);
        wrapper->vMul (mNewGains.data, buffer->mChannels[c], n);
        wrapper->vAdd (mOldPath->mChannels[c], buffer->mChannels[c], n);
    }

    if (! mCrossfade->isEasing())
    {
        if (mLinearPhase && mTailCount < mNumPoints)
            mTailCount += n;
        else
        {
            mSlotACurrent = ! mSlotACurrent;
            mCrossfading = false;
        }
    }
    if (mLinearPhase)
        mRampDelay->consume (n);
}

template <typename F, typename D>
void ZYLFAMEQ<F, D>::processInternal (ZYLAudioBuffer<float>* buffer, unsigned int n)
{
    performFir (buffer, n);
}

template <typename F, typename D>
void ZYLFAMEQ<F, D>::processScaled(ZYLAudioBuffer<double>* buffer, unsigned int n, D inputGain,
                                   ZYLAudioBuffer<double>* copy) noexcept
{
    n = std::min (n, mMaxBlockSize);
    if (n == 0)
        return;
    const bool scaled = inputGain != D (1);
    // A flat minimum-phase FIR leaves the double samples as they are, at full precision. Once a
    // waiting FIR is in place, a flat one that passes the block through (no crossfade, a partitioned
    // convolver with nothing to filter) is neither converted nor run.
    const bool placed = mCrossfade != nullptr && !mDirect;
    if (placed)
    {
        moveNewFirIntoPlace (! mFirstBlock);
        if (mNewIsIdentity && ! mCrossfading && ! mLinearPhase)
        {
            if (scaled)
                scaleChannels (buffer, double (inputGain), n);
            if (copy != nullptr)
                copy->copyFrom(*buffer, n);
            return;
        }
    }
    // Where the block's and the work buffer's rows each lie one after another, every channel is
    // converted in one call (the conversions go element by element).
    const unsigned int C = buffer->mNumChannels;
    const bool joined = C > 1 && mWorkBuffer.mNumChannels == C &&
                        zylRowsAdjacent(buffer->mChannels.data(), C, n) &&
                        zylRowsAdjacent(mWorkBuffer.mChannels.data(), C, n);
    // The gain multiplies as the block is converted (a gain of 1 exactly).
    if (joined)
        narrowScaled(buffer->mChannels[0], double(inputGain), mWorkBuffer.mChannels[0], C * n);
    else
        forFilledChannels(*buffer, mWorkBuffer,
                          [g = double(inputGain), n](const double* x, F* y) { narrowScaled(x, g, y, n); });
    // With the FIR placed above and no crossfade running, performFir() would only run the current slot.
    if (placed && !mCrossfading)
        filterSlot(mSlotACurrent, &mWorkBuffer, n);
    else
        performFir(&mWorkBuffer, n);
    if (! (mNewIsIdentity && ! mCrossfading && ! mLinearPhase))
    {
        // Every channel of the block comes from the work buffer one to one: the copy is written
        // with it.
        if (copy != nullptr && copy->mNumChannels == C && mWorkBuffer.mNumChannels >= C)
        {
            if (joined && zylRowsAdjacent(copy->mChannels.data(), C, n))
                widenTwice(mWorkBuffer.mChannels[0], buffer->mChannels[0], copy->mChannels[0], C * n);
            else
                for (unsigned int c = 0; c < C; ++c)
                    widenTwice(mWorkBuffer.mChannels[c], buffer->mChannels[c], copy->mChannels[c], n);
            return;
        }
        if (joined)
            widen(mWorkBuffer.mChannels[0], buffer->mChannels[0], C * n);
        else
            forFilledChannels(mWorkBuffer, *buffer, [n](const F* y, double* x) { widen(y, x, n); });
    }
    else if (scaled)
        scaleChannels (buffer, double (inputGain), n);
    if (copy != nullptr)
        copy->copyFrom(*buffer, n);
}

template class ZYLFAMEQ<float, double>;
