// Block biquad cascades over float and double: a state kept in caller-provided memory, built from six
// taps per section (b0, b1, b2, a0, a1, a2) and a delay line of two values per section, the s1 and s2 of
// the transposed direct form II, in section order: the layout a sample-by-sample cascade keeps, so
// states pass between the two. Each section computes y = b0 x + s1, s1 = b1 x + s2 - a1 y,
// s2 = b2 x - a2 y with a0 divided out.
#pragma once

#include <cstddef>

namespace iir
{

template <typename T> struct BiquadState;

/** Bytes of state memory a cascade of numStages sections needs; a state for fewer sections fits in
    the same memory. 0 for a negative count. */
template <typename T> size_t biquadStateBytes(int numStages) noexcept;

/** Builds a cascade of numStages sections (at least 1) in memory of biquadStateBytes(numStages) bytes
    or more, aligned to 64 bytes (allocateStateMemory gives such memory). delays may be null for a
    silent start. Returns the state, which lives in that memory, or null when numStages is below 1 or
    an a0 is 0. */
template <typename T>
BiquadState<T>* initBiquad(const T* taps, int numStages, const T* delays, void* memory) noexcept;

/** Loads 2 * numStages delay values into the state. */
template <typename T> void setBiquadDelays(BiquadState<T>* state, const T* delays) noexcept;

/** Copies the state's 2 * numStages delay values out, or only the first maxValues of them when
    maxValues is not negative and smaller. */
template <typename T>
void getBiquadDelays(const BiquadState<T>* state, T* delays, int maxValues = -1) noexcept;

/** Sections of the cascade. */
template <typename T> int biquadStages(const BiquadState<T>* state) noexcept;

/** Filters n samples of x in place through every section, carrying the delays from call to call.
    Allocates nothing. */
template <typename T> void filterBiquadInPlace(T* x, int n, BiquadState<T>* state) noexcept;

/** Filters two signals in place, each through its own cascade, as filterBiquadInPlace does for each
    alone and with the same results; cascades of up to four sections each (the counts may differ) run
    side by side, so that the two recurrences overlap in the pipeline (the rate a lone section is held to by its own latency
    nearly doubles). */
template <typename T>
void filterBiquadPairInPlace(T* x0, BiquadState<T>* state0, T* x1, BiquadState<T>* state1, int n) noexcept;

/** The kernel filterBiquadPairInPlace runs two states with and the memory it hands it, taken once so
    that a caller whose two states stay as they are can run them again without the checks and the
    dispatch on section counts. Valid until initBiquad is called again on either state's memory. */
template <typename T> struct PairRun
{
    using Kernel = void (*)(T*, T*, int, const T*, T*, const T*, T*, const T*);
    /** Null where filterBiquadPairInPlace would not run the two side by side. */
    Kernel kernel = nullptr;
    const T* coefs0 = nullptr;
    T* delays0 = nullptr;
    const T* coefs1 = nullptr;
    T* delays1 = nullptr;
    /** Coefficient j (b0, b1, b2, a1, a2) of section st of both cascades side by side, from
        packed[at(st, j)] on, in a 16-byte vector each; zeros past a cascade's last section. */
    alignas(16) T packed[4 * 5 * (16 / sizeof(T))]{};
    static constexpr int at(int st, int j) noexcept { return (5 * st + j) * int(16 / sizeof(T)); }

    /** filterBiquadPairInPlace(x0, state0, x1, state1, n) on the states this was taken from; n >= 1. */
    void run(T* x0, T* x1, int n) const noexcept
    {
        kernel(x0, x1, n, coefs0, delays0, coefs1, delays1, packed);
    }
};

/** The run of state0 and state1 side by side as filterBiquadPairInPlace makes it. A null state stands
    for a signal that passes unfiltered: the run is then filterBiquadInPlace on the other alone (kernel
    null above four sections), or nothing. */
template <typename T> PairRun<T> pairRunOf(BiquadState<T>* state0, BiquadState<T>* state1) noexcept;

/** filterBiquadPairInPlace(x[0], states[0], x[1], states[1]) and the same for 2 and 3, with the same
    results; when states 0 and 2 have the same section count, as have 1 and 3, each of one or two
    sections (two channels of two blended cascades), the two pairs run interleaved, so that their
    recurrences overlap in the pipeline. The four states are distinct. */
template <typename T>
void filterBiquadTwoPairsInPlace(T* const* x, BiquadState<T>* const* states, int n) noexcept;

/** The coefficients of eight cascades laid out lane by lane as filterBiquadFourPairsInPlace runs them
    together, kept from call to call: while the same eight states come again with the coefficients
    they had (initBiquad gives every state it makes a stamp of its own), a call neither checks them
    again nor gathers their coefficients. Only the calls that pass it use or change it. */
template <typename T> struct FourPairsPack
{
    /** b0, b1, b2, a1, a2 of each group's two sections, one lane per cascade of the group; zeros in
        the lanes of a cascade with one section. */
    alignas(32) T coefs[2][2][5][4]{};
    const BiquadState<T>* states[8]{};
    /** The states' stamps when their coefficients were gathered; 0 while nothing is kept. */
    unsigned long long stamps[8]{};
    /** The states' delays, as the kernel updates them. */
    T* delays[8]{};
    int stages[2]{};
};

/** filterBiquadTwoPairsInPlace on states 0 to 3 and on states 4 to 7, with the same results; when
    the even states all have one section count and the odd ones another, each of one or two sections
    (two channels of two filters of two blended cascades), all eight run together. The eight states
    are distinct. pack, when given, keeps their gathered coefficients for the next call. Returns
    whether the eight ran together: only then does pack hold these states. */
template <typename T>
bool filterBiquadFourPairsInPlace(T* const* x, BiquadState<T>* const* states, int n,
                                  FourPairsPack<T>* pack = nullptr) noexcept;

/** filterBiquadFourPairsInPlace(x, states, n, &pack) on the states pack holds, for n >= 1, while
    none of them has been made again by initBiquad since the call that filled pack: the caller
    vouches for that, nothing here checks it. With twinInputs, cascade 2k + 1 takes cascade 2k's
    input (from x[2k]) and x[2k + 1] is only written: the same as copying x[2k] into it first (two
    cascades blended over one signal), without the copies. */
template <typename T>
void filterBiquadFourPairsKept(T* const* x, int n, const FourPairsPack<T>& pack, bool twinInputs = false) noexcept;

/** Filters two signals in place, each through a chain of cascades in series (chain0[0] first), as
    filterBiquadInPlace through each cascade in turn does and with the same results; chains of up to
    four sections in all run side by side as one pair (separate cascades in series are one cascade
    of their sections), longer ones cascade by cascade. */
template <typename T>
void filterBiquadChainPairInPlace(T* x0, BiquadState<T>* const* chain0, int count0, T* x1,
                                  BiquadState<T>* const* chain1, int count1, int n) noexcept;

/** Memory for states: aligned to 64 bytes; null when it cannot be had. */
void* allocateStateMemory(size_t bytes) noexcept;
void freeStateMemory(void* memory) noexcept;

} // namespace iir
