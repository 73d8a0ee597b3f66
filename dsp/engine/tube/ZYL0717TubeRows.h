// Row operations that the tube stage's two block paths (the table-driven modes and the 12AX7 preamp)
// share: gains from ramps, crossfades by a ramp, guarded rate conversion and the latency-matched delay
// of the caller's buffer.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/blocks/biquad/ZYLBiquad.h"
#include "dsp/engine/sat/ZYL0585DSP.h"
#include "dsp/vector/ZYLSIMDWrapper.h"

#include <algorithm>

namespace ZYL0717TubeRows
{
/** A bias compensation signal counts as settled once it moves less than this per sample over a
    block; it is then held instead of recomputed. */
constexpr double settledChangePerSample = 1e-6;

/** True when the first n frames of the first `channels` rows lie one after the other (n is the rows'
    stride), so that one pass over channels x n values covers them. */
inline bool adjacent (const ZYLAudioBuffer<double>& rows, unsigned int channels, unsigned int n) noexcept
{
    // Two channels, the common case, in one comparison without the loop's set-up.
    if (channels == 2)
        return rows.mChannels[1] == rows.mChannels[0] + n;
    return zylRowsAdjacent (rows.mChannels.data(), channels, n);
}

/** x *= the ramp's block: sample by sample while it eases, else by its value unless that is 1. */
inline void multiply (const ZYLEasingFloat<double>& ramp, double* x, unsigned int n) noexcept
{
    if (ramp.isEasing())
        wrapper->vMul (ramp.mBuffer.data, x, n);
    else if (ramp.mOutput != 1.0)
        wrapper->vsMul (x, ramp.mOutput, x, n);
}

/** out = from + r (to - from) with r the ramp's block (out may be either input): sample by sample
    while it eases; at rest r = 0 gives from and r = 1 gives to. */
inline void crossfade (const ZYLEasingFloat<double>& r, const double* from, const double* to, double* out,
                       unsigned int n) noexcept
{
    if (r.isEasing())
    {
        wrapper->vCrossfade (to, from, r.mBuffer.data, out, n);
        return;
    }
    const double x = r.mOutput;
    if (x == 0.0)
    {
        if (out != from)
            std::copy (from, from + n, out);
    }
    else if (x == 1.0)
    {
        if (out != to)
            std::copy (to, to + n, out);
    }
    else
        wrapper->vCrossfade (to, from, r.mBuffer.data, out, n);
}

/** Runs channel c of filter over rows[c] in place for c < channels, two channels side by side. */
inline void filter (ZYLBiquadM<double>& filter, double* const* rows, unsigned int channels, unsigned int n) noexcept
{
    // Two channels, the common case, in one call without the loop's set-up.
    if (channels == 2)
    {
        filter[0].processPair(filter[1], rows[0], rows[1], n);
        return;
    }
    unsigned int c = 0;
    for (; c + 1 < channels; c += 2)
        filter[c].processPair (filter[c + 1], rows[c], rows[c + 1], n);
    if (c < channels)
        filter[c].process (rows[c], n);
}

/** x -= row while the compensation is recomputed (useRow), else x -= held. */
inline void subtract (double* x, bool useRow, const double* row, double held, unsigned int n) noexcept
{
    if (useRow)
        wrapper->vSub (x, row, x, n);
    else if (held != 0.0)
        wrapper->vsAdd (x, -held, x, n);
}

/** Converts n frames of rows in place with one converter of an oversampling pair and returns the
    frames written. The converter runs only when it is set up and n fits its block; anything it
    reports is taken as no output, so the audio thread never sees an exception. */
inline unsigned int convert (ZYLSRC<float, float, false>& converter, ZYLAudioBuffer<float>& rows,
                             unsigned int n) noexcept
{
    if (! converter.mSetupSuccess || n > converter.mMaxSourceLength || n == 0)
        return 0;
    unsigned int written = 0;
    try
    {
        converter.processSrc (&rows, n, &rows, written);
    }
    catch (...)
    {
        return 0;
    }
    return std::min (written, rows.mLength);
}

/** Delays the first n frames of the caller's buffer by the oversampler's latency. The dry line
    takes only buffers with at least its channels, so a buffer with fewer goes through scratch (at
    least the line's channels, n frames), copied by the channel rule both ways. */
inline void delay (ZYL0585DSP::SatOversampling<float>& oversampler, ZYLAudioBuffer<double>* buffer,
                   ZYLAudioBuffer<double>& scratch, unsigned int n) noexcept
{
    if (buffer->mNumChannels >= scratch.mNumChannels)
    {
        oversampler.processDry (buffer, n);
        return;
    }
    scratch.copyFrom (*buffer, n);
    oversampler.processDry (&scratch, n);
    buffer->copyFrom (scratch, n);
}
} // namespace ZYL0717TubeRows
