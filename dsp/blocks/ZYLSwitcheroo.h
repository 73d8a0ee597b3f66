// Click-free changes of discrete settings: the common switch state, and the crossfade between the
// signal of the old state and that of the new one over a linear or equal-power ramp.
#pragma once

#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/vector/ZYLArray.h"

#include <cstdint>
#include <limits>

/** The value of a switch, the value requested last and the fade time. S is the sample type of the
    fade, V the switched value (bool, an enumeration, a tuple of enumerations). */
template <typename S, typename V>
class ZYLSwitcheroo
{
public:
    virtual ~ZYLSwitcheroo() = default;

    /** Sets the fade time in milliseconds (0: switches land at once). */
    virtual void setTiming (S milliseconds) = 0;

    /** Requests a value: compared with the target while a switch runs, else with the value in
        force; a differing value raises the request, and a raised request takes the latest value.
        It is taken up by the next block's step. */
    void request (V value) noexcept
    {
        const V& reference = mFading ? mTarget : mValue;
        if (! (value == reference))
            mRequested = true;
        if (mRequested)
            mTarget = value;
    }

    /** Requests a value even when it equals the one in force: an owner's initial value, so that
        the first block switches at once. */
    void forceRequest (V value) noexcept
    {
        mTarget = value;
        mRequested = true;
    }

    V mValue {};
    V mTarget {};
    bool mFading = false;
    bool mRequested = false;
    S mTimingMs = S (0);

protected:
    static S rateForMs (S milliseconds, double sampleRate) noexcept;
};

template <typename S, typename V>
S ZYLSwitcheroo<S, V>::rateForMs (S milliseconds, double sampleRate) noexcept
{
    if (milliseconds == S (0))
        return std::numeric_limits<S>::infinity();
    return static_cast<S> (1000.0 / (static_cast<double> (milliseconds) * sampleRate));
}

/** Crossfades from the signal of the value in force to the signal of the other state.

    Per block the owner calls step(n) before mixing; while mFading it mixes each channel with
    mix(old, new, out, n), old being the signal of mValue. At the end of a switch mValue becomes the
    requested value. The ramp starts in jump mode, so a switch requested before the first block lands
    at once.
*/
template <typename S, typename V = bool>
class ZYLCrossfaded : public ZYLSwitcheroo<S, V>
{
public:
    enum Mode : std::uint32_t
    {
        Linear = 0,
        EqualPower = 1
    };

    /** maxBlockSize: longest block; sampleRate in Hz; mode Linear or EqualPower. Fade time 100 ms. */
    ZYLCrossfaded (unsigned int maxBlockSize, double sampleRate, std::uint32_t mode);

    /** Fade time in milliseconds for the whole crossfade; 0 switches at once. */
    void setTiming (S milliseconds) override;

    /** Advances the switch by one block of n samples: ends a finished fade, starts a requested
        one, renders the ramp. */
    void step (unsigned int n) noexcept;

    /** Mixes one channel while fading: out = old + r (new - old) (linear) or
        new sin(pi r / 2) + old cos(pi r / 2) (equal power, which leaves newSignal scaled). out may
        be either input. */
    void mix (S* oldSignal, S* newSignal, S* out, unsigned int n) noexcept;

    std::uint32_t mMode;
    ZYLEasingFloat<S> mRamp;
    ZYLArray<S> mScratch;
    V mPending {};

private:
    double mSampleRate;
};
