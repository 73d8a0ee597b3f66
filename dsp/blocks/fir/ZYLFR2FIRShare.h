// FIR designers and Kaiser windows shared between equalisers: a designer's transform work space is
// several times the size of the FIR it designs, and an engine holds several equalisers that design
// one after another on the engine's own thread, so one designer of each length serves them all.
#pragma once

#include "dsp/blocks/fir/ZYLFR2FIR.h"
#include "dsp/vector/ZYLArray.h"

#include <memory>
#include <vector>

/** The designers handed to the equalisers set up while a Scope of this share is open on their thread.

    Every equaliser that takes a designer from a share must design on one thread at a time, the same
    thread for all of them (the engine's processing thread, or the thread that builds the engine before
    it hands it over): a design uses the designer's work space from start to end and leaves nothing in
    it that the next design reads. Equalisers set up outside any Scope make designers of their own. */
template <typename T> class ZYLFR2FIRShare
{
  public:
    /** Opens the share on the calling thread for the Scope's life (scopes nest; the innermost serves).
        The share must outlive the Scope; the designers it hands out live as long as their holders. */
    class Scope
    {
      public:
        explicit Scope(ZYLFR2FIRShare& share) noexcept;
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        ZYLFR2FIRShare* mOuter;
    };

    /** The share open on the calling thread, or null. */
    static ZYLFR2FIRShare* current() noexcept;

    /** A designer for FIRs of the given length and phase: the one this share made for them before,
        else a new one that the share keeps for the next caller. sampleRate as ZYLFR2FIR takes it.
        Throws std::bad_alloc when memory fails. */
    std::shared_ptr<ZYLFR2FIR<T>> designer(const double* sampleRate, unsigned int length, bool linearPhase);

  private:
    std::vector<std::shared_ptr<ZYLFR2FIR<T>>> mDesigners;
};

/** The Kaiser window of an equaliser of length L (a power of two) with the given window parameter and
    phase: symmetric for linear phase; for minimum phase its falling half, 1 at tap 0. Windows are
    read-only once made, so every equaliser in the process with the same three values holds the same
    one; it is made again after the last holder has released it. Not for the audio thread (it may
    compute and allocate; it takes a lock). */
template <typename T>
std::shared_ptr<const ZYLArray<T>> zylSharedKaiserWindow(unsigned int length, T windowParam,
                                                         bool linearPhase);
