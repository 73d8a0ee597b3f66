// Cascades of second-order IIR sections over float and double, transposed direct form II:
// the shared base with its sample-by-sample computation, and the sample-by-sample cascade Scalar.
#pragma once

#include "dsp/vector/ZYLArray.h"

#include <cstdint>

namespace vZYL_biquad
{

/** A cascade of up to a fixed number of biquad sections. Taps hold six values per section (b0, b1, b2,
    a0 = 1, a1, a2); delays hold the two transposed direct form II states (s1, s2) per section, the
    layout both cascade kinds share, so states pass between them. No section active: the cascade
    passes its input unchanged. A cascade belongs to one thread at a time. */
template <typename T> class Biquad
{
  public:
    /** Capacity 0: give it a capacity by assignment before setting coefficients. */
    Biquad();
    /** Capacity maxStages sections, all pass-through, none active, states zero. */
    explicit Biquad(unsigned maxStages);
    /** Takes capacity, active count and taps, and the other cascade's current states. */
    Biquad(const Biquad& other);
    Biquad& operator=(const Biquad& other);
    virtual ~Biquad();

    /** Sets every state to zero. */
    virtual void clear();
    /** Takes the states of another cascade (of either kind), as far as this capacity holds them. */
    virtual void copyDelays(const Biquad& other);
    /** Puts every active section in the state that a constant input leaves it in after a long time
        (each section's steady state at 0 Hz) and returns the output the cascade then gives. A
        section with a pole at 0 Hz has no such state: it and those after it are cleared, and the
        output is that of the sections before it. */
    virtual T settleAt(T input);
    /** Loads the states of the active sections from src (2 * numStages values, laid out as getDelays
        writes them). */
    virtual void setDelays(const T* src);
    /** Writes the states: 2 * numStages values, or 2 * maxStages zeros when no section is active. */
    virtual void getDelays(T* dst) const;
    /** Filters count samples in place. */
    virtual void process(T* x, unsigned count);
    /** Activates n sections (0 .. maxStages) from five doubles per section, b0, b1, b2, a1, a2, already
        divided by a0 (y = b0 x + b1 x[-1] + b2 x[-2] - a1 y[-1] - a2 y[-2]). States of the sections
        below n are kept; when n changes those from n up are zeroed. More sections than the capacity
        are refused: the cascade stays as it was. */
    virtual void setCoefficients(unsigned n, const double* c);
    /** Filters one sample in place through every active section. */
    virtual void processSample(T* x);
    /** Filters 8 consecutive samples in place through section 0 only, keeping no state between them. */
    virtual void processSampleSingleStageUnrolled(T* x);

    unsigned getMaxStages() const noexcept { return maxStages; }
    unsigned getNumStages() const noexcept { return numStages; }

  protected:
    /** Writes the states as getDelays does, but never more than room values. */
    virtual void readDelays(T* dst, unsigned room) const;
    /** The section computation both kinds share, so their results agree exactly. */
    void processSampleThroughStages(T* x) noexcept;

    uint32_t maxStages = 0;
    uint32_t numStages = 0;
    ZYLArray<T> taps;
    ZYLArray<T> delays;
};

/** The sample-by-sample cascade. */
template <typename T> class Scalar : public Biquad<T>
{
  public:
    Scalar() = default;
    explicit Scalar(unsigned maxStages) : Biquad<T>(maxStages) {}
    /** Continues any cascade sample by sample: same taps, its current states. */
    Scalar(const Biquad<T>& other) : Biquad<T>(other) {}
    Scalar(const Scalar& other) : Biquad<T>(other) {}
    Scalar& operator=(const Biquad<T>& other)
    {
        Biquad<T>::operator=(other);
        return *this;
    }
    Scalar& operator=(const Scalar& other)
    {
        Biquad<T>::operator=(other);
        return *this;
    }

    void processSample(T* x) override;
    /** process(x) here and other.process(otherX), bit for bit: two double cascades of one section
        each (a stereo pair) run in the two lanes of a vector, so that their recurrences overlap;
        anything else runs one after the other. */
    void processPair(Scalar& other, T* x, T* otherX, unsigned count);
};

} // namespace vZYL_biquad
