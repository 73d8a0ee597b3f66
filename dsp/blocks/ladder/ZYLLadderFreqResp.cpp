// The display curve of the ladder filter: the analogue first-order slope curve (blend, power or
// shelf) times the magnitude of the resonance peak, without oscillator and gain compensation.
#include "dsp/blocks/ladder/ZYLLadderFilter.h"

#include "dsp/blocks/ladder/ZYLLadderLaw.h"

#include <algorithm>
#include <cmath>

ZYLLadderFilter::FreqRespStruct::FreqRespStruct(const float* grid, unsigned int n, double sampleRate)
    : mGrid(grid), mNumPoints(n), mOutput(n, true), mSlopeCurve(n, true),
      mMagResp(std::make_unique<ZYLBiquadMagResp<double>>(grid, n, sampleRate)), mPeakCurve(n, true),
      mWork1(n, true), mWork2(n, true)
{
}

void ZYLLadderFilter::getFreqResp(FreqRespStruct& resp) noexcept
{
    using namespace zyl_ladder;
    const float x = resp.mSlope;
    const float r = resp.mResonance;
    const float f = resp.mFrequency;
    const bool shelfMode = x > 0.0f || resp.mShelf;
    const float s = shelfMode ? -4.0f * x : (std::exp(x * -3.2188758248682006f) - 1.0f) / 3.0f;

    const float a = std::abs(r);
    const float p = resonanceShape(a);
    const float g = cornerRatio(p);
    const float q = peakQ(p, r < 0.0f);
    const float loss = sectionLossDb(g);
    const float sign = r > 0.0f ? 1.0f : (r < 0.0f ? -1.0f : 0.0f);
    const float gainDb = (a + std::max(loss * s, 0.0f) * std::min(std::max(a / 24.0f, 0.0f), 1.0f)) * sign;
    const float fc = resp.mHighPass ? f / g : f * g;

    // The first-order response of the filter's own kind (cut) or of the opposite kind (shelf), as
    // r = f / fc: low-pass H = 1 / (1 + j r), high-pass H = j r / (1 + j r).
    const bool highPassKind = shelfMode ? !resp.mHighPass : resp.mHighPass;
    const float exponent = (resp.mShelf && x <= 0.0f) ? -std::abs(s) : std::abs(s);
    float* curve = resp.mSlopeCurve.data;
    for (uint32_t i = 0; i < resp.mNumPoints; ++i)
    {
        const float ratio = resp.mGrid[i] / fc;
        const float r2 = ratio * ratio;
        const float denom = 1.0f + r2;
        float v;
        if (!shelfMode)
        {
            if (s < 1.0f)
            {
                const float u = 1.0f - s;
                // |(1 - s) + s H|
                v = highPassKind ? std::sqrt((u * u + r2) / denom) : std::sqrt((1.0f + u * u * r2) / denom);
            }
            else
            {
                const float mag = highPassKind ? std::sqrt(r2 / denom) : std::sqrt(1.0f / denom);
                v = std::pow(mag, s);
            }
        }
        else
        {
            // |1 + H|
            const float mag = highPassKind ? std::sqrt((1.0f + 4.0f * r2) / denom) : std::sqrt((4.0f + r2) / denom);
            v = std::pow(mag, exponent);
        }
        curve[i] = v;
    }

    float* out = resp.mOutput.data;
    if (gainDb == 0.0f)
    {
        std::copy(curve, curve + resp.mNumPoints, out);
        return;
    }
    auto& mag = *resp.mMagResp;
    const double rate = mag.mSampleRate;
    ZYLBiquadCoefGen<double>::getCoefsForSpecs(mag.mCoefs, rate, std::min(double(f), rate * 0.5 * 0.99),
                                               double(gainDb), double(q), 0.0, ZYLBiquadCoefGen<double>::Peak,
                                               false);
    mag.calc(resp.mPeakCurve.data);
    for (uint32_t i = 0; i < resp.mNumPoints; ++i)
        out[i] = curve[i] * float(resp.mPeakCurve.data[i]);
}
