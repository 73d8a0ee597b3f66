// Planning, rendering and post-easing of the smoothed value (cubic Hermite ramp with zero end slope).
#include "dsp/blocks/ZYLEasingFloat.h"

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/vector/ZYLSIMDWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Turns a changing target into a smooth per-sample signal. setDestWithMinPerc() plans a cubic from
// mCurrent and the slope given by mPrevious, vRampBlock() evaluates it into mBuffer and stores the
// new end values, and applyRampFunction() then runs the post-ease chain. While this ramp or an
// operand eases, the chain works on the whole buffer; at rest it works on one value, whose result
// is kept and reused. Chains read an operand's mOutput or mBuffer directly, so operands have to be
// rendered earlier in the same block and for at least as many samples.
constexpr double decibelsToNepers = 0.11512925464970228;
constexpr double halfPi = 1.5707963267948966;

// Rounds a positive sample count half away from zero with the constant just below one half, so that
// exact halves produced by rounding error do not add a sample. Non-finite and oversized counts are
// held to the 32-bit range.
template <typename T>
std::uint32_t roundedCount (T q) noexcept
{
    const T half = std::is_same_v<T, float> ? T (0.49999997f) : T (0.49999999999999994);
    if (! (q == q))
        return 1;
    const T r = std::trunc (q + std::copysign (half, q));
    // The count is never below 1, because it ends up as the ramp length that vRampBlock() divides
    // by.
    if (! (r >= T (1)))
        return 1;
    // As a float this limit is 2^32 itself, which does not fit the result type, so reaching it
    // must already return the maximum.
    if (r >= T (4294967295.0))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t> (r);
}

// Equal bits, so that -0 and +0 differ and a NaN matches itself: the chain's functions tell those
// apart, a comparison of values would not.
template <typename T>
bool sameBits (T a, T b) noexcept
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

template <typename T>
void applyUnary (T* x, unsigned int n, T (*f) (T)) noexcept
{
    for (unsigned int i = 0; i < n; ++i)
        x[i] = f (x[i]);
}

template <typename T>
T applyPlain (int code, T x) noexcept
{
    switch (code)
    {
        // The factor is ln 10 / 20, so 20 gives exp(2.3026) = 10 and -20 gives 0.1.
        case 0: return std::exp (x * T (decibelsToNepers));
        case 1: return std::exp (x);
        case 2: return std::abs (x);
        case 3: return x * x;
        case 4: return std::sqrt (x);
        case 5: return std::pow (x, T (1) / T (3));
        case 6: return std::pow (x, T (0.25));
        case 7: return T (1) - x;
        case 8: return std::log (x);
        default: return x;
    }
}
} // namespace

template <typename T>
ZYLEasingFloat<T>::ZYLEasingFloat (unsigned int maxBlockSize, double sampleRate)
    : mBuffer (maxBlockSize, true),
      mMaxBlockSize (maxBlockSize),
      mSampleRate (sampleRate),
      mRate (static_cast<T> (10.0 / sampleRate))
{
    mOutput = T (0);
    // Puts one valid sample in the buffer, so a later block longer than one sample still has to
    // fill it.
    applyRampFunction (1);
}

template <typename T>
ZYLEasingFloat<T>::ZYLEasingFloat (unsigned int maxBlockSize, double sampleRate, ZYLResetter& resetter)
    : ZYLEasingFloat (maxBlockSize, sampleRate)
{
    resetter.addCallback ([this] { setToJumpToNext(); });
    mJumpToNext = true;
}

template <typename T>
void ZYLEasingFloat<T>::dependOn (const ZYLEasingFloat& operand)
{
    // Keeps the list of flags complete whatever the order of set-up. If A uses B and B is later
    // given C, B adds C's flag here and then calls A, which picks it up from B's list. The
    // pointers stay good because ramps cannot be copied and each flag lives inside its ramp.
    bool added = false;
    const auto add = [&] (const bool* easing)
    {
        if (std::find (mOperandEasing.begin(), mOperandEasing.end(), easing) != mOperandEasing.end())
            return;
        mOperandEasing.push_back (easing);
        added = true;
    };
    add (&operand.mIsEasing);
    for (const bool* easing : operand.mOperandEasing)
        add (easing);
    // Stops where nothing is new, so a ring of operands ends too.
    if (added)
        for (ZYLEasingFloat* dependent : mDependents)
            dependent->dependOn (*this);
}

template <typename T>
void ZYLEasingFloat<T>::setDestWithMinPerc (T dest, T /*minPerc*/) noexcept
{
    // The jump request is not cleared here, so several destinations set before the next vRamp()
    // all land at once. Making mPrevious equal to mCurrent leaves no slope for the next ramp to
    // continue.
    if (mJumpToNext || mRate >= std::numeric_limits<T>::infinity())
    {
        if (dest != mCurrent)
            mChanged = true;
        mCurrent = mDest = mPrevious = mOutput = dest;
        mIsEasing = false;
        applyRampFunction (1);
        mHasFloorGuard = mHasCeilingGuard = false;
        return;
    }

    // A change in mid-ramp may overshoot along the old slope; it must not pass the farther of the
    // old and the new destination.
    mHasFloorGuard = mHasCeilingGuard = false;
    // Example: a ramp falling from 1 to 0 is at 0.6 when 0.8 is requested. The old slope carries
    // it down a little further before it turns, and the floor of min(0, 0.8) = 0 limits that dip.
    if (mIsEasing)
    {
        if (mCurrent > mDest)
        {
            mHasFloorGuard = true;
            mFloorGuard = std::min (mDest, dest);
        }
        else if (mCurrent < mDest)
        {
            mHasCeilingGuard = true;
            mCeilingGuard = std::max (mDest, dest);
        }
    }

    if (dest == mCurrent)
    {
        mIsEasing = false;
        return;
    }

    mChanged = true;
    mDest = dest;
    mIsEasing = true;

    const T d = dest - mCurrent;
    // Dividing d by its clamped self gives the number of full-rate steps, or 1 when a single step
    // suffices, and is positive for either direction. With mRange 1 and mRate 1/1024, a distance
    // of 0.5 takes 512 samples; a distance of 0.125 would take 128 but is stretched to the minimum
    // of 256.
    const T c = std::clamp (d, -mRate, mRate);
    const std::uint32_t byRate = roundedCount (d / c);
    const T shortest = mRange / mRate * T (0.25);
    const std::uint32_t minimum = shortest > T (1) ? roundedCount (std::trunc (shortest)) : 1u;
    mRampLength = std::max (byRate, minimum);
    mRampPos = 0;

    // p(t) = c3 t^3 + c2 t^2 + c1 t + c0 on t in (0, 1]: p(0) = x0 with the present slope,
    // p(1) = x1 with zero slope.
    const T x0 = mCurrent;
    const T x1 = dest;
    // x0 - mPrevious is the slope per sample; multiplied by mRampLength it becomes the slope over
    // t, and q is chosen so that mCoefs[2] = (x1 - q) / 2 equals it. From rest at 0 towards 1, q
    // is 1 and the coefficients are -2, 3, 0, 0, the curve 3t^2 - 2t^3.
    const T q = x1 - T (2) * static_cast<T> (mRampLength) * (x0 - mPrevious);
    mCoefs[0] = (T (3) * (x0 - x1) - q + x0) / T (2);
    mCoefs[1] = T (2) * x1 + q - T (3) * x0;
    mCoefs[2] = (x1 - q) / T (2);
    mCoefs[3] = x0;
}

template <typename T>
void ZYLEasingFloat<T>::jumpTo (T value) noexcept
{
    // Equal current and previous values mean that the next ramp starts with zero slope. Neither
    // mChanged nor a pending jump request is touched.
    mCurrent = mDest = mPrevious = mOutput = value;
    mIsEasing = false;
    mHasFloorGuard = mHasCeilingGuard = false;
    applyRampFunction (1);
}

template <typename T>
T ZYLEasingFloat<T>::clampValue (T v) const noexcept
{
    // An explicit bound replaces the guard on its side instead of combining with it, as in
    // clampBlock(). vRampBlock() uses this for the values it stores, so the next ramp starts from
    // the limited value.
    if (mHasLowerBound)
        v = std::max (v, mLowerBound);
    else if (mHasFloorGuard)
        v = std::max (v, mFloorGuard);
    if (mHasUpperBound)
        v = std::min (v, mUpperBound);
    else if (mHasCeilingGuard)
        v = std::min (v, mCeilingGuard);
    return v;
}

template <typename T>
void ZYLEasingFloat<T>::clampBlock (T* x, unsigned int n) const noexcept
{
    // Bounds always win over guards.
    if (mHasLowerBound && mHasUpperBound)
    {
        wrapper->vClip (x, mLowerBound, mUpperBound, x, n);
        return;
    }
    if (mHasLowerBound || mHasFloorGuard)
    {
        const T floor = mHasLowerBound ? mLowerBound : mFloorGuard;
        // Written so that a NaN fails the comparison and becomes the floor.
        for (unsigned int i = 0; i < n; ++i)
            x[i] = x[i] >= floor ? x[i] : floor;
    }
    if (mHasUpperBound || mHasCeilingGuard)
    {
        const T ceiling = mHasUpperBound ? mUpperBound : mCeilingGuard;
        for (unsigned int i = 0; i < n; ++i)
            x[i] = x[i] <= ceiling ? x[i] : ceiling;
    }
}

template <typename T>
void ZYLEasingFloat<T>::fillBuffer (T value, unsigned int n) noexcept
{
    wrapper->vFill (mBuffer.data, value, n);
}

template <typename T>
void ZYLEasingFloat<T>::vRampBlock (unsigned int n) noexcept
{
    if (mIsEasing && mRampPos < mRampLength)
    {
        // A zero-length block renders nothing and leaves the ramp where it is.
        if (n > 0)
        {
            // The buffer is about to hold a moving signal, so it can no longer stand for one
            // cached constant.
            mCacheValid = false;
            T* x = mBuffer.data;
            const T step = T (1) / static_cast<T> (mRampLength);
            const T start = static_cast<T> (mRampPos + 1) / static_cast<T> (mRampLength);
            // Fills the buffer with t first. With mRampLength 4, mRampPos 0 and n = 6 it becomes
            // 0.25, 0.5, 0.75, 1, 1, 1: the first sample has already moved, and samples after the
            // end stay at t = 1, where the cubic equals the destination.
            const unsigned int left = mRampLength - mRampPos;
            const unsigned int k = left > n ? n : left;
            for (unsigned int i = 0; i < k; ++i)
                x[i] = start + static_cast<T> (i) * step;
            wrapper->vFill (x + k, T (1), n - k);
            mRampPos += k;
            wrapper->vPoly (x, mCoefs, 4, x, n);

            clampBlock (x, n);

            mPrevious = mCurrent;
            // At the end mDest itself is stored instead of the computed sample, so rounding in the
            // cubic does not leave the ramp slightly off its target. Both stored values are taken
            // before the chain overwrites the buffer, because the next ramp is planned in values
            // from before the chain.
            mCurrent = clampValue (mRampPos >= mRampLength ? mDest : x[n - 1]);
            if (n >= 2)
                mPrevious = clampValue (x[n - 2]);
        }
    }
    else
    {
        // The block that reached the destination left the flag set, so that readers used its
        // buffer and not one constant. Only the following call ends the ramp.
        if (mIsEasing)
            mIsEasing = false;
        mPrevious = mCurrent;
    }

    // The chain starts from the raw value in every block; starting from the previous mOutput would
    // apply it twice.
    mOutput = mCurrent;
    applyRampFunction (n);
    mJumpToNext = false;
}

template <typename T>
void ZYLEasingFloat<T>::addPostEaseFunction (FuncType code)
{
    mFuncTypes.push_back (static_cast<int> (code));
    // mChain keeps the order across the two function lists. Exp, TimesOperand, Abs gives the steps
    // plain 0, operand 0, plain 1.
    mChain.push_back ({ false, static_cast<std::uint32_t> (mFuncTypes.size() - 1) });
    mRestValid = false;
}

template <typename T>
void ZYLEasingFloat<T>::addPostEaseFunction (FuncTypeWithOperand code, ZYLEasingFloat* operand)
{
    if (operand == nullptr)
        return;
    for (const auto& f : operand->mOperandFuncs)
        if (f.operand == this)
            return;
    mOperandFuncs.push_back ({ static_cast<int> (code), operand });
    operand->mDependents.push_back (this);
    dependOn (*operand);
    mChain.push_back ({ true, static_cast<std::uint32_t> (mOperandFuncs.size() - 1) });
    // Kept as long as mOperandFuncs, since operandsRestAsKept() indexes both lists together.
    mRestOperands.resize (mOperandFuncs.size());
    mRestValid = false;
}

template <typename T>
T ZYLEasingFloat<T>::applyStepToValue (const ChainStep& step, T x) const noexcept
{
    if (! step.withOperand)
        return applyPlain (mFuncTypes[step.index], x);

    const auto& f = mOperandFuncs[step.index];
    const T o = f.operand->mOutput;
    switch (f.code)
    {
        case 0: return x * o;
        case 1: return x / o;
        case 2: return std::pow (x, o);
        case 3: return std::pow (o, x);
        default: return x;
    }
}

template <typename T>
T ZYLEasingFloat<T>::applyChainToValue (T x) noexcept
{
    if (mChain.empty())
        return x;

    // The chain is a function of x and the operands' present outputs alone.
    bool same = mRestValid && sameBits (x, mRestInput);
    for (std::size_t i = 0; same && i < mOperandFuncs.size(); ++i)
        same = sameBits (mOperandFuncs[i].operand->mOutput, mRestOperands[i]);
    if (same)
        return mRestResult;

    // The inputs are recorded before the loop below, which writes mOutput and would change them if
    // this ramp is its own operand.
    mRestInput = x;
    for (std::size_t i = 0; i < mOperandFuncs.size(); ++i)
        mRestOperands[i] = mOperandFuncs[i].operand->mOutput;
    // Step by step through mOutput, which an operand may be (this ramp itself).
    mOutput = x;
    for (const auto& step : mChain)
        mOutput = applyStepToValue (step, mOutput);
    mRestResult = mOutput;
    mRestValid = true;
    return mOutput;
}

template <typename T>
void ZYLEasingFloat<T>::applyStepToBlock (const ChainStep& step, unsigned int n) noexcept
{
    T* x = mBuffer.data;
    const ZYLSIMD& k = *wrapper;

    if (step.withOperand)
    {
        const auto& f = mOperandFuncs[step.index];
        // An operand at rest still supplies a full block here, because its own rendering filled
        // its buffer with the constant.
        const T* o = f.operand->mBuffer.data;
        switch (f.code)
        {
            case 0: k.vMul (o, x, n); break;
            case 1:
                // Correctly rounded, as the scalar form: the kernel's float division is refined
                // from an estimate.
                for (unsigned int i = 0; i < n; ++i)
                    x[i] = x[i] / o[i];
                break;
            case 2:
                for (unsigned int i = 0; i < n; ++i)
                    x[i] = std::pow (x[i], o[i]);
                break;
            case 3:
                for (unsigned int i = 0; i < n; ++i)
                    x[i] = std::pow (o[i], x[i]);
                break;
            default: break;
        }
        return;
    }

    using Fn = T (*) (T);
    switch (mFuncTypes[step.index])
    {
        case 0:
            k.vsMul (x, T (decibelsToNepers), x, n);
            applyUnary (x, n, static_cast<Fn> (std::exp));
            break;
        case 1: applyUnary (x, n, static_cast<Fn> (std::exp)); break;
        case 2: k.vAbs (x, x, n); break;
        case 3: k.vSq (x, n); break;
        case 4: applyUnary (x, n, static_cast<Fn> (std::sqrt)); break;
        case 5:
        case 6:
            // Through the logarithm, so negative values give NaN as the scalar form does.
            applyUnary (x, n, static_cast<Fn> (std::log));
            // For example 8 becomes 2.079, a third of that is 0.693, and the exponential returns
            // 2. Zero passes through minus infinity and comes back as 0.
            k.vsMul (x, mFuncTypes[step.index] == 5 ? T (1) / T (3) : T (0.25), x, n);
            applyUnary (x, n, static_cast<Fn> (std::exp));
            break;
        case 7: k.vsMulsAdd (x, T (-1), T (1), x, n); break;
        case 8: applyUnary (x, n, static_cast<Fn> (std::log)); break;
        default: break;
    }
}

template <typename T>
void ZYLEasingFloat<T>::applyRampFunction (unsigned int n) noexcept
{
    // With nothing to render the chain still applies to the single value.
    const bool easing = isEasing() && n > 0;
    // Only an operand is moving: the resting value is spread over the block so that the chain can
    // combine it with the operand sample by sample.
    if (easing && ! mIsEasing)
    {
        fillBuffer (mOutput, n);
        mCacheValid = false;
    }

    if (easing)
    {
        for (const auto& step : mChain)
        {
            applyStepToBlock (step, n);
            mCacheValid = false;
        }
        mOutput = mBuffer.data[n - 1];
        return;
    }

    mOutput = applyChainToValue (mOutput);

    // A buffer filled for 64 samples also serves a block of 32, while a longer block refills it. A
    // NaN never equals the cached value and is filled again each time.
    if (mCacheValid && mCachedValue == mOutput && mCachedLength >= n)
        return;
    fillBuffer (mOutput, n);
    mCachedValue = mOutput;
    mCachedLength = n;
    mCacheValid = true;
}

template <typename T>
void ZYLEasingFloat<T>::vCrossfadeEqPwr (T* scratch, T* a, T* b, T* out, unsigned int n) const noexcept
{
    if (n == 0)
        return;
    const ZYLSIMD& k = *wrapper;
    const T* r = mBuffer.data;

    if (isEasing())
    {
        k.vsMul (r, T (halfPi), scratch, n);
        for (unsigned int i = 0; i < n; ++i)
        {
            // The sine has to be used before the next line, which replaces the angle in scratch
            // with its cosine.
            a[i] = a[i] * std::sin (scratch[i]);
            scratch[i] = std::cos (scratch[i]);
        }
        k.vMulAdd (b, scratch, a, out, n);
        return;
    }

    // At rest r[0] stands for the whole block. The end points are plain copies, which avoids the
    // small remainder that the cosine of a rounded half pi would leave at 1; when the source is
    // also the output, the general formula runs instead. At 0.5 both gains are about 0.707, so
    // their squares add up to 1.
    const T x = r[0];
    if (x == T (0) && b != out)
        std::copy (b, b + n, out);
    else if (x == T (1) && a != out)
        std::copy (a, a + n, out);
    else
        k.vsMulsMulAdd (a, std::sin (x * T (halfPi)), b, std::cos (x * T (halfPi)), out, n);
}

template <typename T>
void ZYLEasingFloat<T>::vCrossfadeEqPwr (T* scratch, ZYLAudioBuffer<T>* a, ZYLAudioBuffer<T>* b,
                                         ZYLAudioBuffer<T>* out, unsigned int n) const noexcept
{
    // The channel count comes from a, so b and out need at least as many channels. One scratch
    // array is enough because each channel writes it afresh before reading it.
    for (unsigned int c = 0; c < a->mNumChannels; ++c)
        vCrossfadeEqPwr (scratch, a->mChannels[c], b->mChannels[c], out->mChannels[c], n);
}

template class ZYLEasingFloat<float>;
template class ZYLEasingFloat<double>;
