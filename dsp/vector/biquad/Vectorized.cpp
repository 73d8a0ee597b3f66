// The block biquad cascade over the platform block filter: the filter state lives in memory sized
// for the capacity and is rebuilt from taps and delays whenever coefficients or a copy arrive.
#include "dsp/vector/biquad/Vectorized.h"

#include "platform/ipp/BiquadIir.h"

#include <algorithm>
#include <climits>
#include <new>

namespace vZYL_biquad
{

// Runs biquad cascades through the platform block filter, keeping the filter's memory and state
// handle beside the taps and delays of the base class. Coefficients and states enter through the
// base arrays, and the handle is then built from them or loaded with the new delays. While a
// handle exists, filtering advances the delays inside it, so the base delays go stale and readers
// must ask the handle. A null handle means the signal passes unchanged. The pair, four and eight
// cascade forms gather several handles for one platform call and fall back to smaller forms when a
// cascade is inactive or a count exceeds int.
template <typename T> struct Vectorized<T>::PlatformState
{
    iir::BiquadState<T>* state = nullptr; // null while absent
    // Owned block, sized for the capacity rather than the active count, so changing coefficients
    // within the capacity needs no allocation. The state is built inside it and must be set to
    // null whenever this block is replaced.
    void* memory = nullptr;

    PlatformState() = default;
    // Copying is barred because two holders of the same memory would both free it in their
    // destructors.
    PlatformState(const PlatformState&) = delete;
    PlatformState& operator=(const PlatformState&) = delete;
    ~PlatformState() { iir::freeStateMemory(memory); }
};

namespace
{

// Turns a null result into an exception, so callers can replace their old block knowing that the
// new one exists.
void* allocateOrThrow(size_t bytes)
{
    void* memory = iir::allocateStateMemory(bytes);
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}

} // namespace

template <typename T> Vectorized<T>::Vectorized() : mState(std::make_unique<PlatformState>()) {}

template <typename T>
Vectorized<T>::Vectorized(unsigned stages) : Biquad<T>(stages), mState(std::make_unique<PlatformState>())
{
    // The base starts with no active section, so only memory is reserved here; the state stays
    // null until setCoefficients activates something.
    allocateState(stages);
}

template <typename T>
Vectorized<T>::Vectorized(const Biquad<T>& other)
    : Biquad<T>(other), mState(std::make_unique<PlatformState>())
{
    // The base constructor has already taken the taps and current states; the memory must exist
    // before initialiseState can build from them.
    allocateState(this->maxStages);
    initialiseState();
}

// Needed beside the constructor from the base type: the unique_ptr member would otherwise leave
// the implicit copy constructor deleted.
template <typename T>
Vectorized<T>::Vectorized(const Vectorized& other) : Vectorized(static_cast<const Biquad<T>&>(other))
{
}

template <typename T> Vectorized<T>& Vectorized<T>::operator=(const Biquad<T>& other)
{
    assignFrom(other);
    return *this;
}

template <typename T> Vectorized<T>& Vectorized<T>::operator=(const Vectorized& other)
{
    assignFrom(other);
    return *this;
}

// Defined here, where PlatformState is complete, because unique_ptr must see the full type to
// delete it.
template <typename T> Vectorized<T>::~Vectorized() = default;

template <typename T> void Vectorized<T>::assignFrom(const Biquad<T>& other)
{
    if (this == &other)
        return;
    // The memory size depends only on the capacity, so equal capacities reuse the block and just
    // rebuild the state in it.
    if (this->maxStages != other.getMaxStages())
    {
        // New memory first, so that a failed allocation leaves this cascade as it was.
        void* memory = other.getMaxStages() > 0
                           ? allocateOrThrow(iir::biquadStateBytes<T>(int(other.getMaxStages())))
                           : nullptr;
        try
        {
            Biquad<T>::operator=(other);
        }
        catch (...)
        {
            // The new block has no owner yet and must be freed by hand. The old one stays with
            // mState, but its state is dropped because the base data may no longer match it.
            iir::freeStateMemory(memory);
            mState->state = nullptr;
            throw;
        }
        // The old block is released only once nothing can throw any more.
        iir::freeStateMemory(mState->memory);
        mState->memory = memory;
        mState->state = nullptr;
    }
    else
    {
        try
        {
            Biquad<T>::operator=(other);
        }
        catch (...)
        {
            mState->state = nullptr;
            throw;
        }
    }
    initialiseState();
}

template <typename T> void Vectorized<T>::allocateState(unsigned stages)
{
    if (stages == 0)
        return;
    void* memory = allocateOrThrow(iir::biquadStateBytes<T>(int(stages)));
    iir::freeStateMemory(mState->memory);
    mState->memory = memory;
    mState->state = nullptr;
}

template <typename T> void Vectorized<T>::initialiseState()
{
    // Also covers capacity 0, where no memory was ever allocated.
    if (this->numStages == 0 || mState->memory == nullptr)
    {
        mState->state = nullptr;
        return;
    }
    mState->state =
        iir::initBiquad<T>(this->taps.data, int(this->numStages), this->delays.data, mState->memory);
}

template <typename T> void Vectorized<T>::clear()
{
    // The base zeroes its own array, which the running filter does not follow; the zeros take
    // effect once they are loaded into the state. The other delay setters work in the same two
    // steps.
    Biquad<T>::clear();
    if (mState->state != nullptr)
        iir::setBiquadDelays(mState->state, this->delays.data);
}

template <typename T> void Vectorized<T>::copyDelays(const Biquad<T>& other)
{
    if (this == &other)
        return;
    Biquad<T>::copyDelays(other);
    if (mState->state != nullptr)
        iir::setBiquadDelays(mState->state, this->delays.data);
}

template <typename T> T Vectorized<T>::settleAt(T input)
{
    const T output = Biquad<T>::settleAt(input);
    if (mState->state != nullptr)
        iir::setBiquadDelays(mState->state, this->delays.data);
    return output;
}

template <typename T> void Vectorized<T>::setDelays(const T* src)
{
    Biquad<T>::setDelays(src);
    if (mState->state != nullptr)
        iir::setBiquadDelays(mState->state, this->delays.data);
}

template <typename T> void Vectorized<T>::readDelays(T* dst, unsigned room) const
{
    if (this->numStages == 0)
    {
        // The inactive case writes zeros for the whole capacity, cut to room: with maxStages 4 and
        // room 6 it writes 6 values, not 8.
        std::fill(dst, dst + std::min(2 * this->maxStages, room), T(0));
        return;
    }
    if (mState->state != nullptr)
        iir::getBiquadDelays(mState->state, dst, int(std::min(room, unsigned(INT_MAX))));
}

template <typename T> void Vectorized<T>::process(T* x, unsigned count)
{
    if (this->numStages == 0 || mState->state == nullptr)
        return;
    // The platform call takes an int count. A count of 3000000000 runs as 2147483647 samples and
    // then 852516353; the state carries the delays across the split.
    while (count > 0)
    {
        const unsigned chunk = std::min(count, unsigned(INT_MAX));
        iir::filterBiquadInPlace(x, int(chunk), mState->state);
        x += chunk;
        count -= chunk;
    }
}

template <typename T> void Vectorized<T>::processPair(Vectorized& other, T* x, T* otherX, unsigned count)
{
    // The usual call, in one piece.
    if (count <= unsigned(INT_MAX) && this->numStages > 0 && other.numStages > 0 &&
        mState->state != nullptr && other.mState->state != nullptr)
    {
        iir::filterBiquadPairInPlace(x, mState->state, otherX, other.mState->state, int(count));
        return;
    }
    // If either side is inactive, no pair can be formed: process() filters the active one and
    // leaves the other's signal alone.
    if (this->numStages == 0 || mState->state == nullptr || other.numStages == 0 ||
        other.mState->state == nullptr)
    {
        process(x, count);
        other.process(otherX, count);
        return;
    }
    // Reached only when both cascades are active and count exceeds INT_MAX; both pointers advance
    // together so the signals stay aligned.
    while (count > 0)
    {
        const unsigned chunk = std::min(count, unsigned(INT_MAX));
        iir::filterBiquadPairInPlace(x, mState->state, otherX, other.mState->state, int(chunk));
        x += chunk;
        otherX += chunk;
        count -= chunk;
    }
}

template <typename T> iir::PairRun<T> Vectorized<T>::pairRunWith(Vectorized& other) const
{
    // A cascade without sections or state passes its signal, as process() leaves it.
    const auto running = [](const Vectorized& v) { return v.numStages > 0 ? v.mState->state : nullptr; };
    return iir::pairRunOf(running(*this), running(other));
}

template <typename T>
void Vectorized<T>::processTwoPairs(Vectorized& b, Vectorized& c, Vectorized& d, T* x, T* xb, T* xc, T* xd,
                                    unsigned count)
{
    Vectorized* all[4] = {this, &b, &c, &d};
    bool ready = count <= unsigned(INT_MAX);
    for (auto* v : all)
        ready = ready && v->numStages > 0 && v->mState->state != nullptr;
    // Processing in two separate pairs also handles long counts, since processPair splits them.
    if (!ready)
    {
        processPair(b, x, xb, count);
        c.processPair(d, xc, xd, count);
        return;
    }
    T* signals[4] = {x, xb, xc, xd};
    iir::BiquadState<T>* states[4] = {mState->state, b.mState->state, c.mState->state, d.mState->state};
    iir::filterBiquadTwoPairsInPlace(signals, states, int(count));
}

template <typename T>
bool Vectorized<T>::processFourPairs(Vectorized* const* v, T* const* x, unsigned count, FourPairsPack* pack)
{
    bool ready = count <= unsigned(INT_MAX);
    for (int i = 0; i < 8; ++i)
        ready = ready && v[i]->numStages > 0 && v[i]->mState->state != nullptr;
    if (!ready)
    {
        // The fallback never touches pack, and the false result tells the caller that it does not
        // hold these cascades' states.
        v[0]->processTwoPairs(*v[1], *v[2], *v[3], x[0], x[1], x[2], x[3], count);
        v[4]->processTwoPairs(*v[5], *v[6], *v[7], x[4], x[5], x[6], x[7], count);
        return false;
    }
    iir::BiquadState<T>* states[8];
    for (int i = 0; i < 8; ++i)
        states[i] = v[i]->mState->state;
    return iir::filterBiquadFourPairsInPlace(x, states, int(count), pack);
}

template <typename T>
void Vectorized<T>::processChainPair(Vectorized* const* chain, unsigned count, T* x,
                                     Vectorized* const* otherChain, unsigned otherCount, T* otherX,
                                     unsigned n)
{
    constexpr unsigned most = 4;
    iir::BiquadState<T>* states[2][most];
    unsigned used[2] = {0, 0};
    // Tested before gathering, and repeated in both loop conditions, so a chain longer than four
    // cannot write past its row of states.
    bool fits = count <= most && otherCount <= most && n <= unsigned(INT_MAX);
    for (unsigned i = 0; fits && i < count; ++i)
        if (chain[i]->numStages > 0 && chain[i]->mState->state != nullptr)
            states[0][used[0]++] = chain[i]->mState->state;
    for (unsigned i = 0; fits && i < otherCount; ++i)
        if (otherChain[i]->numStages > 0 && otherChain[i]->mState->state != nullptr)
            states[1][used[1]++] = otherChain[i]->mState->state;
    if (!fits)
    {
        for (unsigned i = 0; i < count; ++i)
            chain[i]->process(x, n);
        for (unsigned i = 0; i < otherCount; ++i)
            otherChain[i]->process(otherX, n);
        return;
    }
    iir::filterBiquadChainPairInPlace(x, states[0], int(used[0]), otherX, states[1], int(used[1]), int(n));
}

template <typename T> void Vectorized<T>::setCoefficients(unsigned n, const double* c)
{
    // Refused before anything is read or changed, so the running filter continues with its old
    // coefficients.
    if (n > this->maxStages)
        return;
    // Take the running states first, so that the sections that stay continue without a jump and
    // those dropped by a lower count are zeroed below rather than refilled from the old state.
    if (this->numStages > 0 && mState->state != nullptr)
        iir::getBiquadDelays(mState->state, this->delays.data, int(2 * this->maxStages));
    Biquad<T>::setCoefficients(n, c);
    if (this->numStages == 0)
        std::fill(this->delays.data, this->delays.data + 2 * this->maxStages, T(0));
    // Rebuilds the state from the new taps and the saved delays, or drops it when n is 0.
    initialiseState();
}

// The member bodies are visible only in this source file, so both sample types must be
// instantiated here for other files to link.
template class Vectorized<float>;
template class Vectorized<double>;

} // namespace vZYL_biquad
