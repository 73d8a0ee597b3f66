// Tilt equaliser: a smooth minimum-phase shelf pair (one end of the spectrum up, the other down)
// designed as a dB curve on the FIR equaliser's grid, with a level offset that keeps the loudness,
// measured through a fixed weighting curve, unchanged.
#pragma once

#include "dsp/blocks/fir/ZYLFAMEQ.h"
#include "dsp/vector/ZYLArray.h"

#include <cstdint>
#include <memory>

/** A tilt filter over the FIR equaliser (minimum phase).

    Positive tilts raise the high frequencies. Curves are set and audio processed on one thread,
    through eq(). The FIR length given is for 48 kHz and is scaled by 2 up to 96 kHz and by 4 up to
    192 kHz, so that the grid stays as fine.
*/
template <typename F, typename D>
class ZYLTiltEQ
{
public:
    /** maxBlockSize B, numChannels C, sampleRate in Hz, firLength a power of two (for 48 kHz),
        windowParam the Kaiser parameter (1.0 for the filter tilt, 0.1 for the emphasis pair). */
    ZYLTiltEQ (unsigned int maxBlockSize, unsigned int numChannels, D sampleRate, unsigned int firLength,
               float windowParam);

    /** Designs the curve for tiltDb (dB, any sign) with the loudness-keeping offset; returns the
        offset in dB. */
    D setTilt (D tiltDb);
    /** The same curve with offsetDb instead of a computed offset. */
    void setTiltWithOffset (D tiltDb, D offsetDb);

    /** Works out ahead, off the thread that processes, the curve setTilt(tiltDb) would hand over and
        has the equaliser design its FIR (allocates): a later setTilt of the same tiltDb, bit for bit,
        takes both as they are. Returns the offset in dB. The last prepared tilt is kept. */
    D prepareTilt (D tiltDb);
    /** prepareTilt() for setTiltWithOffset(tiltDb, offsetDb). */
    void prepareTiltWithOffset (D tiltDb, D offsetDb);

    /** The FIR length after scaling by the sample rate. */
    static unsigned int scaledLength (D sampleRate, unsigned int firLength) noexcept;

    ZYLFAMEQ<F, D>& eq() noexcept { return *mEq; }
    const ZYLArray<D>& freqs() const noexcept { return mFreqs; }
    const ZYLArray<D>& weighting() const noexcept { return mWeighting; }
    /** The last curve handed to the equaliser, dB per grid point. */
    const ZYLArray<D>& curveDb() const noexcept { return mCurveDb; }

    std::uint32_t mFirLength = 0;
    std::uint32_t mNumPoints = 0;

private:
    /** Writes the linear gains of the tilt for tiltDb into curve (P values). */
    void shape (D tiltDb, D* curve) noexcept;
    /** The loudness-keeping offset in dB of the linear gains in curve. */
    D weightedOffset (const D* curve) noexcept;
    /** The linear gains in curve in dB, plus offsetDb. */
    void toDb (D* curve, D offsetDb) noexcept;
    /** Hands mCurveDb to the equaliser. */
    void handOver() noexcept;
    /** The prepared curve stands for (tiltDb, offsetDb), with the offset computed or given. */
    bool isPrepared (D tiltDb, bool computedOffset, D offsetDb) const noexcept;
    /** Both curves at once: the prepared one in mPreparedCurveDb, then the equaliser's FIR of it. */
    void prepare (D tiltDb, bool computedOffset, D offsetDb);
    /** Hands the prepared curve over as the tilt's curve; it is then no longer held. */
    void takePrepared() noexcept;

    /** What the prepared curve stands for; held until a setter takes it. */
    struct Prepared
    {
        D tiltDb = D (0);
        D offsetDb = D (0);
        bool computedOffset = false;
        bool held = false;
        /** The equaliser's number for the FIR prepared with the curve. */
        unsigned int number = 0;
    };
    Prepared mPrepared;
    ZYLArray<D> mPreparedCurveDb;

    std::unique_ptr<ZYLFAMEQ<F, D>> mEq;
    ZYLArray<D> mFreqs;
    ZYLArray<D> mCurveDb;
    ZYLArray<D> mWeighting;
    ZYLArray<D> mWeighted;
};
