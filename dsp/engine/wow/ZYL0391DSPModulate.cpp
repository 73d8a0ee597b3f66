// The wow engine's modulators: per-sample phases (free, synced, or locked to the host's beat), phase
// offsets, and the waveform morphing from parabola (s = 0) through raised cosine (0.5) to triangle (1),
// scaled to samples of delay.
#include "dsp/engine/wow/ZYL0391DSP.h"

#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/ArrayReduce.h"
#include "platform/accelerate/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double twoPi = 6.283185307179586;

/** Adds a phase offset to m phases (per sample while it glides; a resting whole number adds nothing)
    and keeps the fractional parts. */
void addPhaseOffset(const ZYLEasingFloat<double>& offset, const double* from, double* to,
                    unsigned int m) noexcept
{
    const ZYLSIMD& k = *wrapper;
    if (offset.isEasing())
    {
        k.vAdd(from, offset.mBuffer.data, to, m);
        k.vFrac(to, to, m);
        return;
    }
    const double v = offset.mOutput;
    if (v != std::floor(v))
    {
        k.vsAdd(from, v, to, m);
        k.vFrac(to, to, m);
    }
    else if (from != to)
        std::memcpy(to, from, m * sizeof(double));
}

/** Shape weights: parabola clip(1 - 2s, 0, 1), raised cosine 2 |s - round(s)|, triangle clip(2s - 1, 0, 1).
 */
struct Weights
{
    double parabola, cosine, triangle;
};

Weights weightsFor(double s) noexcept
{
    return {std::clamp(1.0 - 2.0 * s, 0.0, 1.0), 2.0 * std::abs(s - std::round(s)),
            std::clamp(2.0 * s - 1.0, 0.0, 1.0)};
}
} // namespace

bool ZYL0391DSP::phaseStart(double k, double phase, const lfoSyncParams& sync, double& first,
                            double& increment) const noexcept
{
    const bool synced = sync.syncOn != 0.0f;
    if (!synced && mLogRate.isEasing())
        return false;
    const double rate = synced ? double(sync.syncedRate) : mLogRate.mOutput;
    increment = k * rate / mSampleRate;
    first = phase + increment;
    if (synced && sync.beatLock != 0.0f && mIsPlaying.value)
    {
        // The phase follows the host's beat: one cycle per 4 x note length beats, k cycles as fast.
        const double cycles = k * mSubBlockBeat / (4.0 * double(sync.noteLength));
        first = cycles - std::trunc(cycles);
    }
    return true;
}

void ZYL0391DSP::renderPhases(double k, double& phase, const lfoSyncParams& sync, unsigned int m) noexcept
{
    double* row = mPhaseBuf.mChannels[0];
    const ZYLSIMD& kernels = *wrapper;
    double first = 0.0, increment = 0.0;
    if (phaseStart(k, phase, sync, first, increment))
        accel::vramp(first, increment, row, m);
    else
    {
        // Per-sample increments k rate[i] / fs; element i = first + increments 1 .. i.
        kernels.vsMul(mLogRate.mBuffer.data, k / mSampleRate, row, m);
        first = phase + row[0];
        accel::runningSum(row, 1.0, row, m);
        kernels.vsAdd(row, first, row, m);
    }
    kernels.vFrac(row, row, m);
    phase = row[m - 1];
}

void ZYL0391DSP::advancePhase(double k, double& phase, const lfoSyncParams& sync, unsigned int m) noexcept
{
    double first = 0.0, increment = 0.0;
    if (!phaseStart(k, phase, sync, first, increment))
    {
        renderPhases(k, phase, sync, m);
        return;
    }
    // The last element of the row renderPhases() would give.
    const double last = first + double(m - 1) * increment;
    phase = last - std::trunc(last);
}

void ZYL0391DSP::renderShape(double* p, double* tri, double* cosine, double* out, unsigned int m) noexcept
{
    const ZYLSIMD& k = *wrapper;
    const bool easing = mShape.isEasing();
    const Weights w = weightsFor(mShape.mOutput);
    const double* wParabola = mWeights.mChannels[0];
    const double* wCosine = mWeights.mChannels[1];
    const double* wTriangle = mWeights.mChannels[2];

    // Triangle 2 |p - round(p)| and raised cosine (1 - cos 2 pi p) / 2 before p is overwritten.
    const bool needTriangle = easing || w.triangle != 0.0;
    const bool needCosine = easing || w.cosine != 0.0;
    const bool needParabola = easing || w.parabola != 0.0;
    if (needTriangle)
        k.vTriNorm(p, tri, m);
    if (needCosine)
    {
        k.vsMul(p, twoPi, cosine, m);
        accel::vvcos(cosine, cosine, m);
        k.vsMulsAdd(cosine, -0.5, 0.5, cosine, m);
    }
    if (needParabola)
    {
        // q = |round(p) - p|; w = 8 (0.5 |round(2q) - 2q|)^2; h = 0 below q = 1/4, 1 from there;
        // B = (1 - 2w) h + w: 8 q^2 up to q = 1/4, 1 - 2 (1 - 2q)^2 above.
        double* q = mWork.mChannels[0];
        double* bend = mWork.mChannels[1];
        k.vTri(p, 0.5, 1.0, q, m);
        k.vTri(q, 0.25, 2.0, bend, m);
        k.vSq(bend, m);
        k.vsMul(bend, 8.0, bend, m);
        k.vThreshSignedConst(q, 0.25, 0.5, q, m);
        k.vsAdd(q, 0.5, q, m);
        k.vsMulsAdd(bend, -2.0, 1.0, p, m);
        k.vMulAdd(p, q, bend, p, m);
    }

    if (easing)
    {
        k.vMul(p, wParabola, out, m);
        k.vMulAdd(cosine, wCosine, out, out, m);
        k.vMulAdd(tri, wTriangle, out, out, m);
        return;
    }
    bool written = false;
    auto accumulate = [&](const double* shape, double weight)
    {
        if (weight == 0.0)
            return;
        if (written)
            k.vsMulAdd(shape, weight, out, out, m);
        else
            k.vsMul(shape, weight, out, m);
        written = true;
    };
    accumulate(p, w.parabola);
    accumulate(cosine, w.cosine);
    accumulate(tri, w.triangle);
    if (!written)
        k.vClr(out, m);
}

void ZYL0391DSP::wfModulate(const lfoSpecs& specs, double& phase, const lfoSyncParams& sync,
                            ZYLEasingFloat<double>* amount, unsigned int m) noexcept
{
    const unsigned int channels = mMod.mNumChannels;
    if (channels == 0 || m == 0)
        return;
    mModZeroLength = 0;
    const ZYLSIMD& k = *wrapper;
    const double multiplier = specs.rateMultiplier;
    renderPhases(multiplier, phase, sync, m);

    // Phase rows: both channels take the common offset, the second its stereo offset on top. A second
    // row equal to the first is rendered once and copied.
    double* row0 = mPhaseBuf.mChannels[0];
    addPhaseOffset(mPhaseOffset, row0, row0, m);
    bool sameRows = true;
    if (channels > 1)
    {
        const ZYLEasingFloat<double>* stereo = mStereoOffset.get();
        sameRows =
            stereo == nullptr || (!stereo->isEasing() && stereo->mOutput == std::floor(stereo->mOutput));
        if (!sameRows)
            addPhaseOffset(*stereo, row0, mPhaseBuf.mChannels[1], m);
    }

    // Weights per sample while the shape glides, shared by both channels.
    if (mShape.isEasing())
    {
        const double* s = mShape.mBuffer.data;
        k.vsMulsAdd(s, -2.0, 1.0, mWeights.mChannels[0], m);
        k.vClip(mWeights.mChannels[0], 0.0, 1.0, mWeights.mChannels[0], m);
        k.vTriNorm(s, mWeights.mChannels[1], m);
        k.vsMulsAdd(s, 2.0, -1.0, mWeights.mChannels[2], m);
        k.vClip(mWeights.mChannels[2], 0.0, 1.0, mWeights.mChannels[2], m);
    }

    // Scale to samples of delay: amount x multiplier x |1 - 2^(D/12)| x fs / 2 / k / rate. Resting
    // factors fold into one scalar; gliding ones multiply per sample.
    const bool synced = sync.syncOn != 0.0f;
    const bool rateEases = !synced && mLogRate.isEasing();
    double scale = std::abs((1.0 - std::exp2(specs.depth / 12.0)) * mSampleRate * 0.5) / multiplier;
    if (!amount->isEasing())
        scale *= amount->mOutput;
    if (!mMultiplier.isEasing())
        scale *= mMultiplier.mOutput;
    if (synced)
        scale *= 1.0 / double(sync.syncedRate);
    else if (!rateEases)
        scale *= std::max(1.0 / mLogRate.mOutput, 0.001);
    else
        k.vThreshold(mLogRate.mBuffer.data, 0.001, mRateFloor.data, m);

    const unsigned int rendered = sameRows ? 1 : std::min(channels, 2u);
    for (unsigned int c = 0; c < rendered; ++c)
    {
        double* out = mMod.mChannels[c];
        renderShape(mPhaseBuf.mChannels[c], mShapeTri.mChannels[c], mShapeCos.mChannels[c], out, m);
        if (amount->isEasing())
            k.vMul(out, amount->mBuffer.data, out, m);
        if (mMultiplier.isEasing())
            k.vMul(out, mMultiplier.mBuffer.data, out, m);
        if (rateEases)
            k.vDiv(out, mRateFloor.data, out, m);
        k.vsMul(out, scale, out, m);
    }
    // Channels past the rendered ones follow the last rendered channel.
    for (unsigned int c = rendered; c < channels; ++c)
        std::memcpy(mMod.mChannels[c], mMod.mChannels[rendered - 1], m * sizeof(double));
}
