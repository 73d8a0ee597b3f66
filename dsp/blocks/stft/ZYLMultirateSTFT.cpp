// Construction of the analyser (windows normalised to mean 1, FFT set-ups, buffers, rings) and the
// analysis of one frame: window, real FFT, halving, unpacking of the Nyquist bin, scaling by 2 / L.
#include "dsp/blocks/stft/ZYLMultirateSTFT.h"

#include "dsp/blocks/src/ZYLSRC.h"
#include "dsp/vector/ZYLSIMDWrapper.h"

#include <algorithm>
#include <cmath>

namespace
{
// Splits a signal frame into spectra at several resolutions that share one centre. The constructor
// builds a window, offset, spectrum and FFT set-ups per resolution, and analyse() then uses them
// without resizing anything. The caller passes the frame by pointer, as analyse() does not read
// the rings itself. Each resolution overwrites the scratch row in mFrame, so calls on one object
// must not overlap.
unsigned int log2Of(unsigned int n) noexcept
{
    unsigned int k = 0;
    while ((1u << k) < n)
        ++k;
    return k;
}

// The analysis window of length L, scaled to mean 1; returns the scale (the window's gain).
float makeWindow(ZYLArray<float>& w, unsigned int L, unsigned int windowType)
{
    if (windowType == 0)
    {
        // Dividing by L, not L - 1, makes the window periodic with mean 1 already: L = 4 gives 0,
        // 1, 2, 1.
        for (unsigned int i = 0; i < L; ++i)
            w.data[i] = float(0.5 * (1.0 - std::cos(2.0 * 3.141592653589793 * i / L)) * 2.0);
    }
    else
    {
        const double beta = double(8.16814136505127f);
        const double i0 = zylBesselI0(beta);
        for (unsigned int i = 0; i < L; ++i)
        {
            const double di = double(i);
            // Equals i * (L - 1 - i): zero at both ends, and largest in the middle, where the
            // Bessel argument reaches beta and the ratio 1.
            const double arg = std::max((double(L) - 1.0) * di - di * di, 0.0);
            w.data[i] = float(zylBesselI0(beta * (2.0 / (double(L) - 1.0)) * std::sqrt(arg)) / i0);
        }
    }
    double sum = 0.0;
    for (unsigned int i = 0; i < L; ++i)
        sum += w.data[i];
    const float g = float(1.0 / (sum / L));
    wrapper->vsMul(w.data, g, w.data, L);
    return g;
}
} // namespace

// mNumRates and mFrameLength are declared before mFFTLengths, so they read fftLengths before it is
// moved from; keep that order.
ZYLMultirateSTFT<float>::ZYLMultirateSTFT(std::vector<uint32_t> fftLengths, unsigned int hop, unsigned int mode,
                                          unsigned int windowType, unsigned int numChannels, unsigned int ringLength)
    : mNumRates(uint32_t(fftLengths.size())), mFrameLength(fftLengths.empty() ? 0 : fftLengths.front()), mHop(hop),
      mFFTLengths(std::move(fftLengths)), mMode(mode), mWindowType(windowType), mNumChannels(numChannels),
      mSynthesisScale(mNumRates, true), mOffsets(mNumRates, true), mWork1(mFrameLength, true),
      mWork2(mFrameLength, true), mFrame(1, mFrameLength), mHopBuffer(1, std::max(hop, 1u))
{
    const unsigned int N = mFrameLength;
    for (uint32_t r = 0; r < mNumRates; ++r)
    {
        const unsigned int L = mFFTLengths[r];
        // Centres the shorter frame: N = 4096 and L = 1024 give 1536. A length above the first
        // would wrap this unsigned difference.
        mOffsets.data[r] = (N - L) / 2;
        mSpectra.push_back(std::make_shared<ZYLSpectrum::Cartesian<float>>(numChannels, L / 2 + 1));
        mRateBuffers.emplace_back(1, L);
        auto window = std::make_shared<ZYLArray<float>>(L, true);
        const float g = makeWindow(*window, L, windowType);
        mWindows.push_back(window);
        float scale = 0.0f;
        // With g = 1 and hop 1024, mode 0 gives about 682.7 and modes 1 to 3 give 1024; other
        // modes keep 0.
        if (mode == 0)
            scale = float(hop) / (g * g * 1.5f);
        else if (mode == 1 || mode == 2)
            scale = float(hop) / g;
        else if (mode == 3)
            scale = float(hop);
        mSynthesisScale.data[r] = scale;
        mFFTSetups.push_back(std::make_shared<FFTSetup>(L));
        mSecondFFTSetups.push_back(std::make_shared<FFTSetup>(L));
    }
    // Room for the zeros written below plus the larger of a frame and one input write: N = 4096,
    // hop 1024, ringLength 512 give 3072 + 4096 = 7168. Those 3072 zeros let the first hop of
    // input complete a frame.
    const unsigned int capacity = N - std::min(hop, N) + std::max(N, ringLength);
    mInputRing = std::make_unique<ZYLAudioCircBuffer<float>>(1, capacity, false);
    mInputRing->init();
    (void) mInputRing->fillWithValue(0.0f, N - std::min(hop, N));
    mOutputRing = std::make_unique<ZYLAudioCircBuffer<float>>(1, capacity, false);
    mOutputRing->init();
}

void ZYLMultirateSTFT<float>::analyse(const float* input, unsigned int channel) noexcept
{
    if (channel >= mNumChannels)
        return;
    float* frame = mFrame.mChannels[0];
    for (uint32_t r = 0; r < mNumRates; ++r)
    {
        const unsigned int L = mFFTLengths[r];
        wrapper->vClr(frame, L);
        std::copy(input + mOffsets.data[r], input + mOffsets.data[r] + L, frame);
        if (mMode <= 1)
            wrapper->vMul(mWindows[r]->data, frame, L);

        auto& spectrum = *mSpectra[r];
        float* re = spectrum.mFirst.mChannels[channel];
        float* im = spectrum.mSecond.mChannels[channel];
        // Twice the DFT, packed: the Nyquist value sits in the imaginary part of bin 0.
        accel::fftRealForwardFromSignal(*mFFTSetups[r]->setup, frame, re, im, log2Of(L));
        wrapper->vsMul(re, 0.5f, re, L / 2);
        wrapper->vsMul(im, 0.5f, im, L / 2);
        // The packed Nyquist value must be moved out before im[0] is cleared. For real input both
        // end bins have no imaginary part.
        re[L / 2] = im[0];
        im[0] = 0.0f;
        im[L / 2] = 0.0f;
        // A unit sine on a bin sums to L / 2 under a mean-1 window, hence reads 1; a constant 1
        // reads 2 in bin 0.
        const float half = float(L / 2);
        wrapper->vsDiv(re, half, re, L / 2 + 1);
        wrapper->vsDiv(im, half, im, L / 2 + 1);
    }
}

std::unique_ptr<ZYLSingleSTFT<float>> ZYLSingleSTFT<float>::forDisplay(double sampleRate, unsigned int ringLength)
{
    // Rates up to 48000 give k = 1; 88200 and 96000 give 2, so N = 8192 and hop 2048.
    const double k = std::pow(2.0, std::ceil(std::max(0.0, std::log2(sampleRate / 48000.0))));
    unsigned int N = 1;
    while (N < 4096.0 * k)
        N <<= 1;
    return std::make_unique<ZYLSingleSTFT<float>>(N, unsigned(1024.0 * k), 1u, 0u, 1u, ringLength);
}
