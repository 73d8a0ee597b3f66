// High-pass design and block computation of the harmonic side signal.
#include "dsp/engine/sat/ZYL0585THD.h"

#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/ArrayConvert.h"
#include "platform/accelerate/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace ZYL0585DSP
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double sqrt2 = 1.414213562373095;
constexpr float powerLaw = 0.70710677f; // 1 / sqrt 2
constexpr float level = 0.25118867f;    // -12 dB
constexpr float cornerHz = 20.0f;

// Second-order Butterworth high-pass by the bilinear transform, for y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2:
// b0, b1, b2, a1, a2 into coefs.
void highPass(double sampleRate, double* coefs) noexcept
{
    const float fs = static_cast<float>(sampleRate);
    const float fc = std::min(cornerHz, fs * 0.5f * 0.99f);
    const double c = std::tan((double(fs) / 2.0 - double(fc)) * pi / double(fs)); // 1 / tan(pi fc / fs)
    const double g = c * c;
    const double a0 = c * sqrt2 + 1.0 + g;
    coefs[0] = g / a0;
    coefs[1] = -2.0 * g / a0;
    coefs[2] = g / a0;
    coefs[3] = (2.0 - 2.0 * g) / a0;
    coefs[4] = (g - c * sqrt2 + 1.0) / a0;
}
} // namespace

THD::THD(unsigned int maxBlock, double sampleRate, unsigned int numChannels)
    : mBuffer(numChannels, maxBlock), mHighPass(numChannels)
{
    if (numChannels == 0)
        return;
    double coefs[5];
    highPass(sampleRate, coefs);
    mHighPass.setSection(coefs);
}

void THD::copy(const double* x, unsigned int channel, unsigned int n) noexcept
{
    float* y = mBuffer.mChannels[channel];
    accel::doubleToFloat(x, 1, y, 1, n);
    mHighPass.process(y, channel, n);
    if (mRead)
        compress(y, n);
}

void THD::copyChannels(const double* const* x, unsigned int channels, unsigned int n) noexcept
{
    channels = std::min(channels, mBuffer.mNumChannels);
    // Rows that lie one after another on both sides convert in one call.
    if (zylRowsAdjacent(x, channels, n) && zylRowsAdjacent(mBuffer.mChannels.data(), channels, n))
        accel::doubleToFloat(x[0], 1, mBuffer.mChannels[0], 1, channels * n);
    else
        for (unsigned int c = 0; c < channels; ++c)
            accel::doubleToFloat(x[c], 1, mBuffer.mChannels[c], 1, n);
    processCopied(channels, n);
}

void THD::processCopied(unsigned int channels, unsigned int n) noexcept
{
    mHighPass.processChannels(mBuffer.mChannels.data(), channels, n);
    if (mRead)
        for (unsigned int c = 0; c < channels; ++c)
            compress(mBuffer.mChannels[c], n);
}

void THD::compress(float* y, unsigned int n) noexcept
{
    const ZYLSIMD& k = *wrapper;
    k.vAbs(y, y, n);
    // |y|^p through the logarithm: a zero gives log 0 = -inf and exp(-inf) = 0.
    accel::vvlog(y, y, n);
    k.vsMul(y, powerLaw, y, n);
    accel::vvexp(y, y, n);
    k.vsMul(y, level, y, n);
}
} // namespace ZYL0585DSP
