// The harmonic side signal of a saturation stage for the drive meter: the input high-passed at
// 20 Hz, full-wave rectified, compressed by the power 1/sqrt(2) and lowered by 12 dB.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/engine/sat/ZYL0585THDHighPass.h"

namespace ZYL0585DSP
{
/** Computes 10^(-12/20) |HP(x)|^(1/sqrt 2) per channel into mBuffer, HP being a second-order
    Butterworth high-pass at min(20 Hz, 0.495 fs). The owner reads a channel after copy(). */
class THD
{
  public:
    /** Designs the high-pass and copies it to every channel. Allocates. */
    THD(unsigned int maxBlock, double sampleRate, unsigned int numChannels);

    /** Side signal of n <= maxBlock samples of input channel `channel` into mBuffer's same channel.
        Silence gives exact zeros. */
    void copy(const double* x, unsigned int channel, unsigned int n) noexcept;

    /** copy() of x[c] into channel c for every c < channels, bit for bit. */
    void copyChannels(const double* const* x, unsigned int channels, unsigned int n) noexcept;

    /** The rest of copyChannels() once the owner has written the input, converted to float, into
        mBuffer's first channels (channels <= mBuffer.mNumChannels). */
    void processCopied(unsigned int channels, unsigned int n) noexcept;

    ZYLAudioBuffer<float> mBuffer;
    THDHighPass mHighPass;
    /** Whether the owner reads mBuffer after this block's copies. While it does not, mBuffer keeps
        the high-passed signal only: the high-pass carries state from block to block, the
        rectifying and compression act sample by sample and are left out until they are read. */
    bool mRead = true;

  private:
    /** Rectifies and compresses a high-passed channel in place. */
    static void compress(float* y, unsigned int n) noexcept;
};
} // namespace ZYL0585DSP
