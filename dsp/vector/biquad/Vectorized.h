// The block biquad cascade: the shared cascade data run through the platform's block biquad filter,
// whose state holds the running delays.
#pragma once

#include "dsp/vector/biquad/Biquad.h"
#include "platform/ipp/BiquadIir.h"

#include <memory>

namespace vZYL_biquad
{

/** A biquad cascade that filters whole blocks through the platform block filter. Once sections are
    active the platform state holds the running delays; getDelays, setCoefficients and copies read them
    from there, so a cascade can pass its states to a Scalar one and back without a jump.
    Block processing allocates nothing. */
template <typename T> class Vectorized : public Biquad<T>
{
  public:
    /** Eight cascades' coefficients as processFourPairs lays them out, kept by its caller from block
        to block: while the same cascades keep their coefficients it neither checks nor gathers them. */
    using FourPairsPack = iir::FourPairsPack<T>;

    /** Capacity 0 and no state memory: give it a capacity by assignment before setting coefficients. */
    Vectorized();
    /** Capacity maxStages, with state memory for that many sections; throws std::bad_alloc. */
    explicit Vectorized(unsigned maxStages);
    /** Continues any cascade block-wise: same taps, its current states. Throws std::bad_alloc. */
    Vectorized(const Biquad<T>& other);
    Vectorized(const Vectorized& other);
    Vectorized& operator=(const Biquad<T>& other);
    Vectorized& operator=(const Vectorized& other);
    ~Vectorized() override;

    void clear() override;
    void copyDelays(const Biquad<T>& other) override;
    T settleAt(T input) override;
    void setDelays(const T* src) override;
    void process(T* x, unsigned count) override;
    /** Filters x through this cascade and otherX through other, as process() on each does; two
        cascades of one or two sections run side by side, nearly twice as fast as one after the other
        (a stereo pair of filters). */
    void processPair(Vectorized& other, T* x, T* otherX, unsigned count);
    /** The kernel and memory that filter x through this cascade and otherX through other as
        process() on each does, for count 1 .. INT_MAX, taken once: its run() gives the same results
        while neither cascade takes coefficients or a copy (clear, copyDelays, settleAt and setDelays keep it). kernel is
        null where a cascade of more than four sections would run. */
    iir::PairRun<T> pairRunWith(Vectorized& other) const;
    void setCoefficients(unsigned n, const double* c) override;
    /** processPair(b, x, xb) and c.processPair(d, xc, xd) with the same results; two stereo pairs
        of blended one- or two-section cascades (this and c alike, b and d alike) run interleaved. */
    void processTwoPairs(Vectorized& b, Vectorized& c, Vectorized& d, T* x, T* xb, T* xc, T* xd,
                         unsigned count);
    /** v[0]->processTwoPairs(*v[1], *v[2], *v[3], x[0], ..., x[3]) and the same for v[4] to v[7] and
        x[4] to x[7], with the same results; the eight cascades (two channels of two stereo pairs of
        blended one- or two-section cascades, the even ones alike, the odd ones alike) run together.
        The eight cascades are distinct. pack, when given, keeps their gathered coefficients.
        Returns whether the eight ran together: only then does pack hold their states, and
        iir::filterBiquadFourPairsKept with it gives the same as this call while none of the eight
        takes coefficients or a copy. */
    static bool processFourPairs(Vectorized* const* v, T* const* x, unsigned count,
                                 FourPairsPack* pack = nullptr);
    /** Filters x through the count cascades of chain in series (chain[0] first) and otherX through
        those of otherChain, as process() on each in turn does; with up to four sections in all on
        each side the two run side by side as one pair. The two chains share no cascade. */
    static void processChainPair(Vectorized* const* chain, unsigned count, T* x,
                                 Vectorized* const* otherChain, unsigned otherCount, T* otherX, unsigned n);

  protected:
    void readDelays(T* dst, unsigned room) const override;

  private:
    struct PlatformState;
    void allocateState(unsigned stages);
    void initialiseState();
    void assignFrom(const Biquad<T>& other);

    std::unique_ptr<PlatformState> mState;
};

} // namespace vZYL_biquad
