// Tests of the spectrum holders and the analysis of one frame: windows of mean 1, amplitude-true
// bins with and without the window, the polar conversion and the display analyser's sizes.
#include "dsp/blocks/stft/ZYLMultirateSTFT.h"
#include "dsp/blocks/stft/ZYLBinHolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

namespace
{
// Puts a whole number of cycles into N samples, so the tone sits exactly on its bin and does not
// leak when no window is applied. The product starts with a double, so bin * i / N is not cut to
// an integer. The start phase of 0.3 gives the phase check a known value.
std::vector<float> sineAtBin(unsigned N, unsigned bin, double amplitude)
{
    std::vector<float> x(N);
    for (unsigned i = 0; i < N; ++i)
        x[i] = float(amplitude * std::sin(2.0 * 3.141592653589793 * bin * i / N + 0.3));
    return x;
}
} // namespace

TEST(ZYLMultirateSTFTTest, WindowsHaveMeanOne)
{
    for (unsigned type : {0u, 1u})
    {
        ZYLSingleSTFT<float> stft(4096, 1024, 1, type, 1, 0);
        double sum = 0.0;
        for (unsigned i = 0; i < 4096; ++i)
            sum += stft.mWindows[0]->data[i];
        EXPECT_NEAR(sum / 4096.0, 1.0, 1e-5) << type;
    }
    ZYLSingleSTFT<float> hann(4096, 1024, 0, 0, 1, 0);
    // A Hann window scaled to mean 1 is 1 - cos, whose mean square is 1 + 1/2 = 1.5, so the
    // expected scale is the hop over the mean square: 1024 / 1.5 = 682.67.
    EXPECT_NEAR(hann.mSynthesisScale.data[0], 1024.0f / 1.5f, 1e-2f);
}

TEST(ZYLMultirateSTFTTest, WindowedSineReadsOneAtItsBin)
{
    ZYLSingleSTFT<float> stft(4096, 1024, 1, 0, 1, 0);
    const auto x = sineAtBin(4096, 100, 1.0);
    stft.analyse(x.data(), 0);
    ZYLSpectrum::Polar<float> polar(1, 2049);
    polar.fromCartesian(*stft.mSpectra[0], 0);
    EXPECT_NEAR(polar.mFirst.mChannels[0][100], 1.0f, 1e-4f);
    EXPECT_LT(polar.mFirst.mChannels[0][300], 1e-4f);
    EXPECT_LT(polar.mFirst.mChannels[0][10], 1e-4f);
}

TEST(ZYLMultirateSTFTTest, UnwindowedConstantAndSine)
{
    ZYLSingleSTFT<float> stft(1024, 256, 2, 0, 2, 0);
    std::vector<float> ones(1024, 1.0f);
    stft.analyse(ones.data(), 1);
    // The scaling is 2/N for bin 0 as well: 1024 ones sum to 1024, and 1024 * 2 / 1024 = 2. A unit
    // sine sums to N/2 in its bin and so reads 1.
    EXPECT_NEAR(stft.mSpectra[0]->mFirst.mChannels[1][0], 2.0f, 1e-5f);
    EXPECT_NEAR(stft.mSpectra[0]->mFirst.mChannels[1][1], 0.0f, 1e-5f);
    EXPECT_EQ(stft.mSpectra[0]->mSecond.mChannels[1][0], 0.0f);

    const auto x = sineAtBin(1024, 37, 1.0);
    stft.analyse(x.data(), 0);
    ZYLSpectrum::Polar<float> polar(1, 513);
    polar.fromCartesian(*stft.mSpectra[0], 0);
    EXPECT_NEAR(polar.mFirst.mChannels[0][37], 1.0f, 1e-4f);
    // sin(x + 0.3) equals cos(x + 0.3 - pi/2), so the phase relative to a cosine is about -1.271.
    EXPECT_NEAR(polar.mSecond.mChannels[0][37], 0.3f - 3.141592653589793f / 2.0f, 1e-3f);
    // A Nyquist-rate alternation lands in the last bin, not in bin 0's imaginary part.
    std::vector<float> alt(1024);
    for (unsigned i = 0; i < 1024; ++i)
        alt[i] = (i % 2) ? -1.0f : 1.0f;
    stft.analyse(alt.data(), 0);
    EXPECT_NEAR(stft.mSpectra[0]->mFirst.mChannels[0][512], 2.0f, 1e-4f);
    EXPECT_EQ(stft.mSpectra[0]->mSecond.mChannels[0][0], 0.0f);
}

TEST(ZYLMultirateSTFTTest, PolarOfZeroBinsIsZero)
{
    ZYLSpectrum::Cartesian<float> cart(1, 8);
    cart.mFirst.mChannels[0][3] = 3.0f;
    cart.mSecond.mChannels[0][3] = -4.0f;
    ZYLSpectrum::Polar<float> polar(1, 6);
    // Reading starts at Cartesian bin 2, so the six polar bins take bins 2 to 7 and bin 3 lands at
    // index 1: 3 - 4i becomes magnitude 5, phase about -0.927.
    polar.fromCartesian(cart, 2);
    EXPECT_EQ(polar.mFirst.mChannels[0][0], 0.0f);
    EXPECT_EQ(polar.mSecond.mChannels[0][0], 0.0f);
    EXPECT_FLOAT_EQ(polar.mFirst.mChannels[0][1], 5.0f);
    EXPECT_FLOAT_EQ(polar.mSecond.mChannels[0][1], std::atan2(-4.0f, 3.0f));
}

TEST(ZYLMultirateSTFTTest, DisplayAnalyserSizes)
{
    for (auto [rate, N, hop] : {std::tuple{44100.0, 4096u, 1024u}, std::tuple{48000.0, 4096u, 1024u},
                                std::tuple{96000.0, 8192u, 2048u}, std::tuple{192000.0, 16384u, 4096u}})
    {
        const auto stft = ZYLSingleSTFT<float>::forDisplay(rate, 512);
        EXPECT_EQ(stft->mFrameLength, N);
        EXPECT_EQ(stft->mHop, hop);
        EXPECT_EQ(stft->mMode, 1u);
        EXPECT_EQ(stft->mWindowType, 0u);
        // The ring starts one hop short of a frame: at 4096 it counts 3072 as filled, and 1024 new
        // samples complete it.
        EXPECT_EQ(stft->mInputRing->mNumFilled, N - hop);
        EXPECT_EQ(stft->mSpectra[0]->mNumBins, N / 2 + 1);
    }
}
