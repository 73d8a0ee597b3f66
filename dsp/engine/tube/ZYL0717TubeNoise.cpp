// The tube noise: level law, colour shelf and the per-block generate, colour, scale and add.
#include "dsp/engine/tube/ZYL0717TubeNoise.h"

#include "dsp/engine/tube/ZYL0717TubeFusedRows.h"
#include "dsp/engine/tube/ZYL0717TubeRows.h"
#include "dsp/vector/ZYLSIMDWrapper.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double levelAt96k = 0.0010592539329081774; // -59.5 dB
constexpr double defaultScale = 9.313225754828403e-10; // the generator's own scale, 1 / (2^30 - 1)
constexpr double gainRange = 15.848931924611133;       // +24 dB
constexpr double gainRatePerSecond = 31.697863849222266; // the whole range in 500 ms
constexpr double shelfGainDb = 9.0;
constexpr double shelfHz = 500.0;
constexpr double shelfSlope = 0.35;
} // namespace

ZYL0717TubeNoise::ZYL0717TubeNoise (unsigned int maxBlock, double sampleRate, unsigned int channels,
                                    ZYLResetter& resetter, std::uint32_t seed,
                                    std::shared_ptr<ZYLEasingFloat<double>> compensation)
    : mSeed (seed),
      mGenerator (maxBlock, ZYLNoiseTriangular),
      mBuffer (channels, maxBlock),
      mCompensation (std::move (compensation)),
      mGain (maxBlock, sampleRate, resetter),
      mColour (channels, 1, maxBlock, sampleRate, false, resetter)
{
    // The square root keeps the noise density (power per hertz) the same at every rate.
    mGenerator.mScale = std::sqrt (sampleRate / 96000.0) * levelAt96k * defaultScale;
    mGenerator.mSilent = mGenerator.mLevel == 0.0 || mGenerator.mScale == 0.0;
    // Every start of playback restarts the noise from the seed.
    mGenerator.keepRestart (mSeed);

    mGain.mRange = gainRange;
    mGain.mRate = gainRatePerSecond / sampleRate;
    if (mCompensation)
        mGain.addPostEaseFunction (ZYLEasingFloat<double>::DividedByOperand, mCompensation.get());

    mColour[0].addCoefsForSpecs (ZYLBiquadCoefGen<double>::LowShelf, std::min (shelfHz, 0.495 * sampleRate),
                                 shelfGainDb, shelfSlope, 0.0, false);
    for (unsigned int c = 1; c < channels; ++c)
        mColour[c].copyCoefsFrom (mColour[0]);
}

void ZYL0717TubeNoise::restartIfRequested() noexcept
{
    if (! mRestartPending)
        return;
    // The colour filter restarts too: its state would carry the previous passage's noise into the
    // first milliseconds, and the noise of a passage must repeat exactly.
    mGenerator.reset (mSeed);
    mColour.clear();
    mRestartPending = false;
}

void ZYL0717TubeNoise::setLevel (float amount, float mix, float levelDb) noexcept
{
    const float gain = std::min (amount, 1.0f) * mix * std::exp (0.115129255f * levelDb);
    mGain.setDestWithMinPerc (static_cast<double> (gain));
}

void ZYL0717TubeNoise::process (ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept
{
    if (n == 0)
        return;
    n = std::min (n, mBuffer.mLength);
    mGain.vRamp (n);
    if (mGain.mOutput == 0.0 && ! mGain.isEasing())
    {
        // Silent: nothing would be added. The colour filter is cleared once, so a later noise
        // starts from silence, as after a restart.
        if (mActive)
        {
            mColour.clear();
            mActive = false;
        }
        return;
    }
    render(buffer, n);
}

void ZYL0717TubeNoise::render(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept
{
    mActive = true;
    mGenerator.process (&mBuffer, n);

    const bool easing = mGain.isEasing();
    const double gain = mGain.mOutput;
    const unsigned int channels = std::min (buffer->mNumChannels, mBuffer.mNumChannels);
    ZYL0717TubeRows::filter (mColour, mBuffer.mChannels.data(), mBuffer.mNumChannels, n);
    if (! easing)
    {
        // Scaled and added in one pass (x 1 leaves a sample as it is, as the skipped product did);
        // once over every channel where both buffers' rows lie one after the other.
        const auto& steps = ZYL0717TubeFusedRows::stepsFor (*wrapper);
        const unsigned int rows = channels > 1 && ZYL0717TubeRows::adjacent (mBuffer, channels, n)
                                          && ZYL0717TubeRows::adjacent (*buffer, channels, n)
                                      ? channels
                                      : 1;
        for (unsigned int c = 0; c < channels; c += rows)
            steps.addScaled (mBuffer.mChannels[c], gain, buffer->mChannels[c], rows * n);
        return;
    }
    for (unsigned int c = 0; c < channels; ++c)
    {
        double* noise = mBuffer.mChannels[c];
        wrapper->vMul (mGain.mBuffer.data, noise, n);
        wrapper->vAdd (noise, buffer->mChannels[c], n);
    }
}
