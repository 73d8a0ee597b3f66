// FIR equaliser from a magnitude curve in dB: every new curve is designed into an FIR (magnitude to
// impulse response, then a Kaiser window) and replaces the running FIR behind an equal-power
// crossfade between two filter slots. Short FIRs (up to 256 taps) run as direct filters, longer ones
// as zero-latency partitioned convolutions.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLAudioCircBuffer.h"
#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/blocks/fir/ZYLFIRFilter.h"
#include "dsp/blocks/fir/ZYLFR2FIR.h"
#include "dsp/blocks/fir/ZYLUPConv.h"
#include "dsp/vector/ZYLArray.h"

#include <cstdint>
#include <memory>

/** The operations of an FIR equaliser whose design runs in precision D. */
template <typename D>
class ZYLFAMEQBase
{
public:
    /** maxBlockSize B, sampleRate in Hz, numChannels C, firLength L (a power of two), phase mode,
        Kaiser window parameter (1.0: beta 15 at 4096 taps). Rebuilds everything. */
    virtual void init (unsigned int maxBlockSize, D sampleRate, unsigned int numChannels, unsigned int firLength,
                       bool linearPhase, D windowParam) = 0;
    virtual ~ZYLFAMEQBase() = default;
    /** Brings a waiting curve or FIR in at once, without crossfade (nothing while one runs); a FIR
        designed before the next block then lands at once too, as after init. */
    virtual void reset() = 0;
    /** Crossfade time in ms (>= 0; 0 switches at once). Default 75 ms. */
    virtual void setTiming (D ms) = 0;
    /** Number of grid points P = L/2. */
    virtual unsigned int getFreqsLength() = 0;
    /** Writes the P grid frequencies k x sampleRate / L in Hz. */
    virtual void getFreqs (D* out) = 0;
    /** Takes P dB values on the grid; designs now, or after a running crossfade. */
    virtual void calcCurveWithKnownFreqs (D* curveDb, unsigned int n) = 0;
    /** Takes n dB values at ascending frequencies (Hz; clipped in place to 1 .. sampleRate/2) and
        resamples them onto the grid, linearly in log frequency. */
    virtual void calcCurveWithFreqs (D* freqs, D* valuesDb, unsigned int n) = 0;
    virtual void processInternal (ZYLAudioBuffer<float>* buffer, unsigned int n) = 0;
    virtual void processInternal (ZYLAudioBuffer<double>* buffer, unsigned int n) = 0;
};

/** The FIR equaliser: filter arithmetic in F, design and curves in D.

    Calling order: construct, init(), optionally setTiming(), then per block any curve calls and one
    processInternal(), all on one thread. Nothing allocates after init() but prepareCurve(); the
    design of a new FIR (transforms of L points) runs on the calling thread.
*/
template <typename F, typename D> class ZYLFAMEQ final : public ZYLFAMEQBase<D>
{
public:
    ZYLFAMEQ() = default;
    ~ZYLFAMEQ() override = default;

    void init (unsigned int maxBlockSize, D sampleRate, unsigned int numChannels, unsigned int firLength,
               bool linearPhase, D windowParam) override;
    void reset() override;
    void setTiming (D ms) override;
    unsigned int getFreqsLength() override { return mNumPoints; }
    void getFreqs (D* out) override;
    void calcCurveWithKnownFreqs (D* curveDb, unsigned int n) override;
    void calcCurveWithFreqs (D* freqs, D* valuesDb, unsigned int n) override;
    void processInternal (ZYLAudioBuffer<float>* buffer, unsigned int n) override;
    void processInternal(ZYLAudioBuffer<double>* buffer, unsigned int n) override
    {
        // Inline for the equalisers that rest flat (several in every block): a flat minimum-phase
        // convolver with nothing waiting leaves the block as it is, as processScaled() would.
        if (n != 0 && passesThrough())
        {
            mFirstBlock = false;
            return;
        }
        processScaled(buffer, n, D(1));
    }
    /** Filters the first n frames of buffer times inputGain in place: the samples of multiplying
        every channel by inputGain first and calling processInternal() on it. With copy, the
        filtered block also lands in copy as copy->copyFrom(*buffer, n) would put it there (written
        as the filter's output is widened, where the channel counts allow). */
    void processScaled(ZYLAudioBuffer<double>* buffer, unsigned int n, D inputGain,
                       ZYLAudioBuffer<double>* copy = nullptr) noexcept;

    /** Filters n <= B frames in place. */
    void performFir (ZYLAudioBuffer<F>* buffer, unsigned int n) noexcept;
    /** Puts a waiting FIR into the idle slot, with or without crossfade. */
    void moveNewFirIntoPlace(bool crossfade) noexcept
    {
        // Inline for the common case, several times a block: no curve to design and no FIR waiting.
        if ((!mCurvePending || mCrossfading) && (!mNewFirReady || mCrossfading))
        {
            mFirstBlock = false;
            return;
        }
        placeNewFir(crossfade);
    }
    /** Forgets the audio both filter slots hold, so that the next block starts from silence. The
        FIRs, a waiting curve and a running crossfade's position stay. */
    void clearHistory() noexcept;
    /** Designs a new FIR from mCurveDb into mNewCoefs. */
    void calcCurve() noexcept;
    /** Designs the FIR of a curve of P dB values on the grid ahead, with what a partitioned convolver
        makes of it, and returns a number for takePrepared(): a block that would set this curve then
        costs little. For the thread that builds or prepares the owner, before the equaliser
        processes on another (allocates; uses the equaliser's design and transform work space). */
    unsigned int prepareCurve (const D* curveDb);
    /** What calcCurveWithKnownFreqs() of the curve prepared as `prepared` (the last prepared)
        does, without designing: true when done, false (nothing changed) once the prepared FIR was
        placed, while a crossfade runs, or for another number; the owner then hands the curve over. */
    bool takePrepared (unsigned int prepared) noexcept;

    /** The Kaiser window applied to every design (L values; shared with the equalisers of the same
        length, parameter and phase). */
    const ZYLArray<D>& window() const noexcept { return *mWindow; }
    /** The FIR designed last (L taps). */
    const ZYLFIRCoef<F>& newCoefs() const noexcept { return *mNewCoefs; }
    bool isCrossfading() const noexcept { return mCrossfading; }
    bool isCurvePending() const noexcept { return mCurvePending; }
    bool usesDirectFilters() const noexcept { return mDirect; }
    /** The crossfade position (0 outgoing FIR .. 1 incoming FIR). */
    const ZYLEasingFloat<F>& crossfade() const noexcept { return *mCrossfade; }

private:
  /** A flat minimum-phase FIR is in place in a partitioned convolver, with no crossfade, curve or
      FIR waiting: the double path returns the block untouched. */
  bool passesThrough() const noexcept
  {
      return mNewIsIdentity && !mCrossfading && !mCurvePending && !mNewFirReady && !mDirect &&
             !mLinearPhase && mCrossfade != nullptr;
  }
    /** moveNewFirIntoPlace() where a curve waits to be designed or a new FIR to be placed. */
    void placeNewFir(bool crossfade) noexcept;
    /** The FIR of curveDb (P values) into coefs. */
    void design (const D* curveDb, ZYLFIRCoef<F>& coefs) noexcept;
    void filterSlot (bool slotA, ZYLAudioBuffer<F>* buffer, unsigned int n) noexcept;
    void setPosition (F value) noexcept;
    void refillRampDelay() noexcept;

    std::uint32_t mNumChannels = 0;
    D mSampleRate = 0;
    ZYLArray<F> mNewGains;
    std::unique_ptr<ZYLEasingFloat<F>> mCrossfade;
    std::unique_ptr<ZYLAudioBuffer<F>> mOldPath;
    ZYLAudioBuffer<F> mWorkBuffer;
    std::unique_ptr<ZYLUPConv<F>> mConvA, mConvB;
    std::unique_ptr<ZYLFIRFilter<F>> mFirA, mFirB;
    std::unique_ptr<ZYLFIRCoef<F>> mNewCoefs;
    bool mCurvePending = false;
    bool mNewFirReady = false;
    bool mCrossfading = false;
    bool mSlotACurrent = true;
    bool mLinearPhase = false;
    bool mFirstBlock = false;
    bool mDirect = false;
    bool mNewIsIdentity = false;
    std::uint32_t mTailCount = 0;
    ZYLArray<D> mImpulse;
    ZYLArray<D> mCurveDb;
    std::shared_ptr<const ZYLArray<D>> mWindow;
    ZYLArray<F> mCoefsFloat;
    std::uint32_t mFirLength = 0;
    std::uint32_t mNumPoints = 0;
    std::shared_ptr<ZYLFR2FIR<D>> mDesigner;
    ZYLArray<F> mOldGains;
    std::unique_ptr<ZYLAudioCircBuffer<F>> mRampDelay;
    std::uint32_t mMaxBlockSize = 0;
    /** prepareCurve()'s number, its FIR (until taken) and, for the partitioned convolvers, that FIR
        transformed (until a placement takes it). Taking exchanges storage, so the block that takes
        them copies nothing. */
    unsigned int mPreparedNumber = 0;
    std::unique_ptr<ZYLFIRCoef<F>> mPreparedCoefs;
    bool mPreparedCoefsHeld = false;
    typename ZYLUPConv<F>::Kernel mPreparedKernel;
    bool mPreparedKernelHeld = false;
    /** mNewCoefs are the prepared FIR: placing them takes the prepared transform while it is held. */
    bool mNewIsPrepared = false;
};
