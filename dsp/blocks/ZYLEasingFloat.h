// A smoothed value: once per block it renders one value per sample along a cubic that continues the
// present slope and arrives at the destination with zero slope, then applies a chain of post-ease
// functions (decibels to gain, roots, combinations with other ramps).
#pragma once

#include "dsp/blocks/ZYLResetter.h"
#include "dsp/vector/ZYLArray.h"

#include <cstdint>
#include <cstring>
#include <vector>

template <typename T>
class ZYLAudioBuffer;

/** A value that ramps smoothly to its destination, block by block.

    The owner sets a destination with setDestWithMinPerc() and calls vRamp(n) once per block; mBuffer
    then holds n values and mOutput the last of them (after the post-ease chain). While isEasing() is
    false, mOutput may be used as a constant for the whole block.

    Timing: mRate is the largest change per sample and mRange the span that one full-speed travel
    covers; a full-range travel of T ms at sample rate fs has mRate = mRange * 1000 / (T * fs), and
    +infinity makes every destination land at once. The shortest ramp lasts a quarter of the
    full-range time. Owners set mRange, mRate and the bounds directly after construction.
*/
template <typename T>
class ZYLEasingFloat
{
public:
    /** Plain post-ease functions of the rendered value x. */
    enum FuncType : int
    {
        DecibelsToGain = 0, ///< exp(x * ln 10 / 20)
        Exp = 1,
        Abs = 2,
        Square = 3,
        SquareRoot = 4,
        CubeRoot = 5,   ///< pow(x, 1/3), NaN below 0
        FourthRoot = 6, ///< pow(x, 1/4), NaN below 0
        OneMinus = 7,
        Log = 8
    };

    /** Post-ease functions combining x with another ramp's value o. */
    enum FuncTypeWithOperand : int
    {
        TimesOperand = 0,
        DividedByOperand = 1,
        PowerOfOperand = 2, ///< pow(x, o)
        OperandToPower = 3  ///< pow(o, x)
    };

    /** maxBlockSize: the longest block vRamp() will be asked for; sampleRate in Hz. The value starts
        at 0 with a full range of 1 travelled in 100 ms. */
    ZYLEasingFloat (unsigned int maxBlockSize, double sampleRate);

    /** As above, and registers a callback in the resetter that makes the next destination land at
        once; the first destination lands at once too. The resetter must not outlive this ramp. */
    ZYLEasingFloat (unsigned int maxBlockSize, double sampleRate, ZYLResetter& resetter);

    ZYLEasingFloat (const ZYLEasingFloat&) = delete;
    ZYLEasingFloat& operator= (const ZYLEasingFloat&) = delete;

    /** The next destination lands at once; the next vRamp() clears the request. */
    void setToJumpToNext() noexcept { mJumpToNext = true; }

    /** Sets a new destination and plans the ramp from the present value and slope. The second
        argument is unused: the shortest ramp is always a quarter of the full-range time. Call it
        when the target changes, not every block. */
    void setDestWithMinPerc (T dest, T minPerc = T (0)) noexcept;

    /** Puts the ramp at value at once: current, destination, previous and output value, not easing,
        no guards, the buffer holding value (after the chain) for one sample. */
    void jumpTo (T value) noexcept;

    /** Renders the next n samples (n <= the maximum block size) into mBuffer and updates mOutput.
        Operand ramps of the chain must be rendered first. Inline for a ramp at rest whose buffer
        already holds its value: owners render dozens of ramps in every block, most of them resting,
        and at small blocks the full call would cost more than the audio work of some stages. */
    void vRamp (unsigned int n) noexcept
    {
        if (! mIsEasing && mCacheValid && mCachedLength >= n)
        {
            // What the full call gives at rest: the chain's cached result for the present value
            // and operands' outputs, with the buffer left as it is.
            const bool chainEmpty = mChain.empty();
            if (chainEmpty
                || (mRestValid && std::memcmp (&mCurrent, &mRestInput, sizeof (T)) == 0 && operandsRestAsKept()))
            {
                const T out = chainEmpty ? mCurrent : mRestResult;
                if (mCachedValue == out)
                {
                    mPrevious = mCurrent;
                    mOutput = out;
                    mJumpToNext = false;
                    return;
                }
            }
        }
        vRampBlock (n);
    }

    /** vRamp(n) would change nothing now: the ramp rests, its buffer holds its value for n samples,
        the chain's kept result was made from its value and its operands' outputs as they are, and its
        previous value and output already have the bits that call would write, with no jump requested.
        It stays so until this ramp or an operand ramp is changed; an owner that knows neither was
        may leave such calls out. */
    bool vRampChangesNothing (unsigned int n) const noexcept
    {
        if (mIsEasing || ! mCacheValid || mCachedLength < n || mJumpToNext)
            return false;
        T out = mCurrent;
        if (! mChain.empty())
        {
            if (! mRestValid || std::memcmp (&mCurrent, &mRestInput, sizeof (T)) != 0 || ! operandsRestAsKept())
                return false;
            out = mRestResult;
        }
        return mCachedValue == out && std::memcmp (&mPrevious, &mCurrent, sizeof (T)) == 0
               && std::memcmp (&mOutput, &out, sizeof (T)) == 0;
    }

    /** No operand ramp eases, and each one's output has the bits the kept chain result was made
        from. */
    bool operandsRestAsKept() const noexcept
    {
        for (const bool* easing : mOperandEasing)
            if (*easing)
                return false;
        for (std::size_t i = 0; i < mOperandFuncs.size(); ++i)
            if (std::memcmp (&mOperandFuncs[i].operand->mOutput, &mRestOperands[i], sizeof (T)) != 0)
                return false;
        return true;
    }

    /** True while this ramp or any operand ramp of its chain is easing. Inline: owners ask it for
        every ramp in every block. */
    bool isEasing() const noexcept
    {
        if (mIsEasing)
            return true;
        for (const bool* easing : mOperandEasing)
            if (*easing)
                return true;
        return false;
    }

    /** Appends a plain function to the post-ease chain (at set-up, not while audio runs). */
    void addPostEaseFunction (FuncType code);
    /** Appends a function of this value and the operand ramp's value. A null operand, or one whose
        own chain already uses this ramp, is ignored. The operand is owned elsewhere; the two ramps
        know each other until both are gone, so neither may be given a new function after the other
        is destroyed. */
    void addPostEaseFunction (FuncTypeWithOperand code, ZYLEasingFloat* operand);

    /** Applies the post-ease chain to the first n samples of mBuffer, or to mOutput alone at rest. */
    void applyRampFunction (unsigned int n) noexcept;

    /** Equal-power crossfade by this ramp's block r: out = a sin(pi r / 2) + b cos(pi r / 2), so
        r = 1 gives a and r = 0 gives b. While easing, a is left scaled. scratch holds n samples. */
    void vCrossfadeEqPwr (T* scratch, T* a, T* b, T* out, unsigned int n) const noexcept;
    /** The same for every channel of a (channel i of a, b and out). */
    void vCrossfadeEqPwr (T* scratch, ZYLAudioBuffer<T>* a, ZYLAudioBuffer<T>* b,
                          ZYLAudioBuffer<T>* out, unsigned int n) const noexcept;

    struct OperandFunc
    {
        int code;
        ZYLEasingFloat* operand;
    };
    struct ChainStep
    {
        bool withOperand;
        std::uint32_t index;
    };

    ZYLArray<T> mBuffer;
    T mCachedValue = T (0);
    std::uint32_t mCachedLength = 0;
    bool mCacheValid = false;
    std::uint32_t mMaxBlockSize = 0;
    T mCurrent = T (0);
    T mDest = T (0);
    bool mIsEasing = false;
    T mPrevious = T (0);
    T mRange = T (1);
    double mSampleRate = 0.0;
    T mRate = T (0);
    std::uint32_t mRampLength = 0;
    std::uint32_t mRampPos = 0;
    T mCoefs[4] {};
    bool mJumpToNext = false;
    bool mChanged = true;
    T mLowerBound = T (0);
    bool mHasLowerBound = false;
    T mUpperBound = T (0);
    bool mHasUpperBound = false;
    T mFloorGuard = T (0);
    bool mHasFloorGuard = false;
    T mCeilingGuard = T (0);
    bool mHasCeilingGuard = false;
    T mOutput = T (0);
    /** The last value the chain turned into a single output at rest, the operands' outputs it used
        (in chain order) and what came out: the same bits in give the same bits out, so the chain's
        exponentials and roots run again only when one of them changes. */
    T mRestInput = T (0);
    T mRestResult = T (0);
    std::vector<T> mRestOperands;
    bool mRestValid = false;
    std::vector<int> mFuncTypes;
    std::vector<OperandFunc> mOperandFuncs;
    std::vector<ChainStep> mChain;
    /** The easing flags of every ramp the chain depends on, through operands of operands too, each
        once: isEasing() reads them in a row instead of walking the operands' chains. */
    std::vector<const bool*> mOperandEasing;
    /** The ramps whose chains use this one as an operand: they take over what this one comes to
        depend on later. */
    std::vector<ZYLEasingFloat*> mDependents;

private:
    void vRampBlock (unsigned int n) noexcept;
    /** Adds the operand's easing flag and those it depends on, and passes what was new on to the
        dependents. */
    void dependOn (const ZYLEasingFloat& operand);
    void clampBlock (T* x, unsigned int n) const noexcept;
    T clampValue (T v) const noexcept;
    void fillBuffer (T value, unsigned int n) noexcept;
    void applyStepToBlock (const ChainStep& step, unsigned int n) noexcept;
    T applyStepToValue (const ChainStep& step, T x) const noexcept;
    T applyChainToValue (T x) noexcept;
};
