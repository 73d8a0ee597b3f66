// The 12AX7 preamp's block path: the doubled, driven input with the bias offset is split into a
// shelved middle band at full level and the rest 18 dB down, both go through the complete transfer
// curve, the offset's own static effect is subtracted, a 10 Hz high-pass takes what is left of the DC,
// and the colouring is added to the attenuated dry signal and mixed with the dry copy by the level.
#include "dsp/engine/tube/ZYL0717TremTube.h"
#include "dsp/engine/tube/ZYL0717TubeRows.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double sideBand = 0.12589254117941667; // -18 dB: the level of the band outside the shelves
// The curve is indexed as the residuals are: 1023.75 entries per unit, input 0 at entry 4095.
constexpr double curveScale = ZYL0717TubeTables::residualScale;
constexpr double curveOffset = ZYL0717TubeTables::residualOffset;
} // namespace

void ZYL0717TremTube::process (ZYLAudioBuffer<double>* buffer, ZYLAudioBuffer<double>& dry,
                               ZYL0585DSP::CalcGR& gainReduction, unsigned int n) noexcept
{
    const ZYLSIMD& k = *wrapper;
    const unsigned int stageChannels = mR.mNumChannels;

    mDrive.vRamp (n);
    mLevel.vRamp (n);
    mOutput.vRamp (n);
    mBias.preProcess (&mDrive, n);
    compensateBias (n);

    mW.copyFrom (*buffer, n);
    const bool atHostRate = ! mOversampler;
    for (unsigned int c = 0; c < stageChannels; ++c)
    {
        double* w = mW.mChannels[c];
        k.vsMul (w, 2.0, w, n);
        if (atHostRate)
            std::copy (w, w + n, mR.mChannels[c]);
        ZYL0717TubeRows::multiply (mDrive, w, n);
        if (atHostRate)
            std::copy (w, w + n, mU.mChannels[c]);
        mBias.process (w, n);
        std::copy (w, w + n, mV.mChannels[c]);
    }
    ZYL0717TubeRows::filter (mBandSplit, mW.mChannels.data(), stageChannels, n);
    for (unsigned int c = 0; c < stageChannels; ++c)
    {
        double* v = mV.mChannels[c];
        k.vSub (v, mW.mChannels[c], v, n);
        k.vsMul (v, sideBand, v, n);
    }

    applyCurve (buffer, dry, n);
    dry.copyFrom (*buffer, n);

    const bool withRows = mSettling;
    const bool gainsPerSample = mBias.mEasing;
    const double biasGain = mBias.mGain.data[0];
    const bool driveEasing = mDrive.isEasing();
    const double* drive = mDrive.mBuffer.data;
    const double dryShare = 1.0 - mDrive.mOutput;
    const unsigned int channels = std::min (buffer->mNumChannels, stageChannels);
    for (unsigned int c = 0; c < channels; ++c)
    {
        double* out = buffer->mChannels[c];
        double* w = mW.mChannels[c];
        double* v = mV.mChannels[c];
        double* u = mU.mChannels[c];
        if (driveEasing)
        {
            for (unsigned int i = 0; i < n; ++i)
                out[i] = out[i] * (1.0 - drive[i]);
        }
        else if (dryShare != 1.0)
        {
            k.vsMul (out, dryShare, out, n);
        }

        k.vsDiv (v, sideBand, v, n);
        k.vAdd (v, w, n);
        ZYL0717TubeRows::subtract (w, withRows, mE1.data, mLast, n);
        k.vSub (w, u, u, n); // the colouring against the driven linear signal
        if (gainsPerSample)
        {
            k.vMul (mBias.mGain.data, w, n);
            k.vMul (mBias.mGain.data, u, n);
        }
        else if (biasGain != 1.0)
        {
            k.vsMul (w, biasGain, w, n);
            k.vsMul (u, biasGain, u, n);
        }
        ZYL0717TubeRows::multiply (mLevel, u, n);
        mTHD->copy (u, c, n);
    }
    ZYL0717TubeRows::filter (mDCFilter, mW.mChannels.data(), channels, n);
    for (unsigned int c = 0; c < channels; ++c)
    {
        double* out = buffer->mChannels[c];
        k.vAdd (mW.mChannels[c], out, n);
        if (gainReduction.mEnabled && c < gainReduction.mReduction.mNumChannels)
        {
            double* u = mU.mChannels[c];
            k.vAdd (mR.mChannels[c], u, n);
            gainReduction.calculate (u, mR.mChannels[c], n, c);
        }
        ZYL0717TubeRows::multiply (mOutput, out, n);
        ZYL0717TubeRows::crossfade (mLevel, dry.mChannels[c], out, out, n);
    }
}

void ZYL0717TremTube::compensateBias (unsigned int n) noexcept
{
    // The offset alone through the same split and curve: its static effect, subtracted from the path.
    if (mBias.mEasing)
        mSettling = true;
    if (! mSettling)
        return;

    const ZYLSIMD& k = *wrapper;
    double* e1 = mE1.data;
    double* e2 = mE2.data;
    k.vClr (e1, n);
    mBias.process (e1, n);
    std::copy (e1, e1 + n, e2);
    mBiasCompensation.process (e2, n);
    k.vSub (e1, e2, e1, n);
    k.vsMul (e1, sideBand, e1, n);
    k.vTabi (e2, curveScale, curveOffset, tubeTable, tubeTableLength, e2, n);
    k.vTabi (e1, curveScale, curveOffset, tubeTable, tubeTableLength, e1, n);
    k.vsDiv (e1, sideBand, e1, n);
    k.vAdd (e2, e1, n);

    const double last = e1[n - 1];
    if (! mBias.mEasing && std::abs (mLast - last) / static_cast<double> (n) < ZYL0717TubeRows::settledChangePerSample)
        mSettling = false;
    mLast = last;
}

void ZYL0717TremTube::applyCurve (ZYLAudioBuffer<double>* buffer, ZYLAudioBuffer<double>& dry, unsigned int n) noexcept
{
    const ZYLSIMD& k = *wrapper;
    const unsigned int stageChannels = mR.mNumChannels;
    if (! mOversampler)
    {
        for (unsigned int c = 0; c < stageChannels; ++c)
        {
            k.vTabi (mW.mChannels[c], curveScale, curveOffset, tubeTable, tubeTableLength, mW.mChannels[c], n);
            k.vTabi (mV.mChannels[c], curveScale, curveOffset, tubeTable, tubeTableLength, mV.mChannels[c], n);
        }
        return;
    }

    // Oversampled: both bands go up as one buffer of twice the channels, through the float copy of
    // the curve, and down again; the buffer is delayed to stay in step, and the linear references
    // are taken from the delayed buffer.
    auto& pair = mOversampler->mOversampling;
    mWVFloat.fill (&mWV, n);
    const unsigned int raised = ZYL0717TubeRows::convert (pair.mUp, mWVFloat, n);
    applyRaisedCurve (raised);
    const unsigned int lowered = std::min (ZYL0717TubeRows::convert (pair.mDown, mWVFloat, raised), n);
    mWV.fill (&mWVFloat, lowered);
    for (unsigned int c = 0; c < mWV.mNumChannels; ++c)
        k.vClr (mWV.mChannels[c] + lowered, n - lowered);
    ZYL0717TubeRows::delay (*mOversampler, buffer, dry, n);

    const unsigned int channels = std::min (buffer->mNumChannels, stageChannels);
    for (unsigned int c = 0; c < channels; ++c)
    {
        double* r = mR.mChannels[c];
        k.vsMul (buffer->mChannels[c], 2.0, r, n);
        std::copy (r, r + n, mU.mChannels[c]);
        ZYL0717TubeRows::multiply (mDrive, mU.mChannels[c], n);
    }
}

void ZYL0717TremTube::applyRaisedCurve (unsigned int raised) noexcept
{
    constexpr auto scale = static_cast<float> (curveScale);
    constexpr auto offset = static_cast<float> (curveOffset);
    for (unsigned int c = 0; c < mWVFloat.mNumChannels; ++c)
        wrapper->vTabi (mWVFloat.mChannels[c], scale, offset, mTableFloat.data, tubeTableLength, mWVFloat.mChannels[c],
                        raised);
}

void ZYL0717TremTube::settle() noexcept
{
    mBias.settle();
    // At rest the curve's input is the offset alone: the shelved band carries it at the split's gain
    // at 0 Hz, the other band the rest of it 18 dB down.
    const double offset = mBias.restingOffset();
    double shelved = offset;
    for (unsigned int c = 0; c < mBandSplit.getNumChannels(); ++c)
        shelved = mBandSplit[c].settleAt (offset);
    mBiasCompensation.settleAt (offset);
    // The compensation at rest, held from the first block on (a block in which the bias moves
    // recomputes it).
    mSettling = true;
    compensateBias (1);
    mSettling = false;
    if (! mOversampler)
        return;
    const unsigned int channels = mR.mNumChannels;
    const double bands[2] = { shelved, (offset - shelved) * sideBand };
    mOversampler->settle ([&] (unsigned int c) { return bands[c < channels ? 0 : 1]; }, mWVFloat, mWVFloat,
                          [this] (unsigned int frames) { applyRaisedCurve (frames); });
}
