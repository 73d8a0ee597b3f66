// Everything a short-time Fourier analysis at one or more resolutions needs: sizes, windows of mean
// 1, real-FFT set-ups, frame buffers, rings and the spectra it produces.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLAudioCircBuffer.h"
#include "dsp/blocks/stft/ZYLBinHolders.h"
#include "dsp/vector/ZYLArray.h"
#include "dsp/vector/fft/FFTData.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

template <typename T> class ZYLMultirateSTFT;

/** An analyser over float. Resolution r uses an FFT of mFFTLengths[r] points centred inside the
    longest frame of mFrameLength points. Built off the audio thread (it allocates and plans FFTs). */
template <> class ZYLMultirateSTFT<float>
{
public:
    using FFTSetup = vZYL_FFT::FFTData<vZYL_FFT::RealData, float>;

    /** fftLengths: powers of two, the first the longest (the frame length). mode 0 and 1 window the
        analysis frame, 2 and 3 do not; windowType 0 Hann, otherwise Kaiser. ringLength: the longest
        input the owner writes at once. */
    ZYLMultirateSTFT(std::vector<uint32_t> fftLengths, unsigned int hop, unsigned int mode, unsigned int windowType,
                     unsigned int numChannels, unsigned int ringLength);
    virtual ~ZYLMultirateSTFT() = default;

    /** Analyses one frame of channel `channel` at every resolution into mSpectra: frame[0 ..
        mFrameLength) are the input samples (the ring at its read position). A sine of amplitude 1 at
        a bin's frequency reads 1 in that bin's magnitude when windowed. */
    void analyse(const float* frame, unsigned int channel) noexcept;

    std::function<void()> mCallback;
    uint32_t mNumRates;
    uint32_t mFrameLength;
    uint32_t mHop;
    std::vector<uint32_t> mFFTLengths;
    uint32_t mMode;
    uint32_t mWindowType;
    uint32_t mNumChannels;
    ZYLArray<float> mSynthesisScale;
    ZYLArray<unsigned int> mOffsets;
    std::vector<std::shared_ptr<ZYLSpectrum::Cartesian<float>>> mSpectra;
    ZYLArray<float> mWork1, mWork2;
    ZYLAudioBuffer<float> mFrame;
    ZYLAudioBuffer<float> mHopBuffer;
    std::vector<ZYLAudioBuffer<float>> mRateBuffers;
    std::vector<std::shared_ptr<ZYLArray<float>>> mWindows;
    std::unique_ptr<ZYLAudioCircBuffer<float>> mInputRing;
    std::unique_ptr<ZYLAudioCircBuffer<float>> mOutputRing;
    std::vector<std::shared_ptr<FFTSetup>> mFFTSetups;
    std::vector<std::shared_ptr<FFTSetup>> mSecondFFTSetups;
};

/** The one-resolution analyser. */
template <typename T> class ZYLSingleSTFT;

template <> class ZYLSingleSTFT<float> : public ZYLMultirateSTFT<float>
{
public:
    ZYLSingleSTFT(unsigned int fftLength, unsigned int hop, unsigned int mode, unsigned int windowType,
                  unsigned int numChannels, unsigned int ringLength)
        : ZYLMultirateSTFT<float>({fftLength}, hop, mode, windowType, numChannels, ringLength)
    {
    }

    /** The colour-bar display's analyser for a sample rate: Hann, mode 1, one channel, N = 4096 k and
        hop 1024 k with k the power of two at or above rate / 48000 (at least 1). */
    static std::unique_ptr<ZYLSingleSTFT> forDisplay(double sampleRate, unsigned int ringLength);

    std::function<void()> mSecondCallback;
};
