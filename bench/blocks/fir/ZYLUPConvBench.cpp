// Cost of the zero-latency partitioned convolution per stereo block, for responses of 4096 to 16384
// taps and host blocks of 64 to 1024 samples, against direct convolution (the kernel set's sliding
// dot product over the whole response) and against a plain zero-latency FFT overlap-add over FFTW
// (one r2c and one c2r transform of the block plus the response per channel and block). Counters:
// x_vs_direct and x_vs_fftw_ola = their time / ours (above 1: ours is faster), and the share of the
// real-time budget at 48 kHz.
#include "dsp/blocks/fir/ZYLUPConv.h"
#include "dsp/vector/ZYLSIMDWrapper.h"

#include "../BenchRatio.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr unsigned channels = 2;

std::vector<float> decayingResponse (unsigned L)
{
    std::mt19937 rng (L);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> h (L);
    for (unsigned k = 0; k < L; ++k)
        h[k] = 0.5f * dist (rng) * std::exp (-float (k) / (float (L) / 8.0f));
    h[0] = 1.0f;
    return h;
}

// Plain overlap-add: each block of n samples, zero-padded to M >= n + L - 1, is convolved with the
// whole response in one transform pair; the tail of L - 1 samples is carried to the next blocks.
class FftwOverlapAdd
{
public:
    FftwOverlapAdd (const std::vector<float>& h, unsigned n) : mBlock (n), mLength (unsigned (h.size()))
    {
        mSize = 1;
        while (mSize < n + mLength - 1)
            mSize <<= 1;
        mTime = fftwf_alloc_real (mSize);
        mFreq = fftwf_alloc_complex (mSize / 2 + 1);
        mKernel = fftwf_alloc_complex (mSize / 2 + 1);
        mForward = fftwf_plan_dft_r2c_1d (int (mSize), mTime, mFreq, FFTW_MEASURE);
        mInverse = fftwf_plan_dft_c2r_1d (int (mSize), mFreq, mTime, FFTW_MEASURE);
        std::fill (mTime, mTime + mSize, 0.0f);
        std::copy (h.begin(), h.end(), mTime);
        fftwf_execute (mForward);
        std::memcpy (mKernel, mFreq, sizeof (fftwf_complex) * (mSize / 2 + 1));
        mTails.assign (channels, std::vector<float> (mSize, 0.0f));
    }
    ~FftwOverlapAdd()
    {
        fftwf_destroy_plan (mForward);
        fftwf_destroy_plan (mInverse);
        fftwf_free (mTime);
        fftwf_free (mFreq);
        fftwf_free (mKernel);
    }

    void process (ZYLAudioBuffer<float>& buffer)
    {
        const float scale = 1.0f / float (mSize);
        for (unsigned c = 0; c < channels; ++c)
        {
            std::copy (buffer.mChannels[c], buffer.mChannels[c] + mBlock, mTime);
            std::fill (mTime + mBlock, mTime + mSize, 0.0f);
            fftwf_execute (mForward);
            for (unsigned k = 0; k <= mSize / 2; ++k)
            {
                const float re = mFreq[k][0] * mKernel[k][0] - mFreq[k][1] * mKernel[k][1];
                const float im = mFreq[k][0] * mKernel[k][1] + mFreq[k][1] * mKernel[k][0];
                mFreq[k][0] = re * scale;
                mFreq[k][1] = im * scale;
            }
            fftwf_execute (mInverse);
            auto& tail = mTails[c];
            const unsigned span = mBlock + mLength - 1;
            for (unsigned i = 0; i < span; ++i)
                tail[i] += mTime[i];
            std::copy (tail.begin(), tail.begin() + mBlock, buffer.mChannels[c]);
            std::copy (tail.begin() + mBlock, tail.begin() + span, tail.begin());
            std::fill (tail.begin() + (span - mBlock), tail.begin() + span, 0.0f);
        }
    }

private:
    unsigned mBlock, mLength, mSize = 0;
    float* mTime = nullptr;
    fftwf_complex* mFreq = nullptr;
    fftwf_complex* mKernel = nullptr;
    fftwf_plan mForward, mInverse;
    std::vector<std::vector<float>> mTails;
};

// Direct convolution with a history of L - 1 samples per channel.
class DirectConvolution
{
public:
    DirectConvolution (const std::vector<float>& h, unsigned n)
        : mReversed (h.rbegin(), h.rend()), mBlock (n), mHistory (channels, std::vector<float> (h.size() - 1 + n, 0.0f))
    {
    }
    void process (ZYLAudioBuffer<float>& buffer)
    {
        const unsigned L = unsigned (mReversed.size());
        for (unsigned c = 0; c < channels; ++c)
        {
            auto& hist = mHistory[c];
            std::copy (buffer.mChannels[c], buffer.mChannels[c] + mBlock, hist.begin() + (L - 1));
            wrapper->vConv (hist.data(), 1, mReversed.data(), 1, buffer.mChannels[c], 1, mBlock, L);
            std::copy (hist.begin() + mBlock, hist.end(), hist.begin());
        }
    }

private:
    std::vector<float> mReversed;
    unsigned mBlock;
    std::vector<std::vector<float>> mHistory;
};

void fillNoise (ZYLAudioBuffer<float>& b, unsigned n, std::mt19937& rng)
{
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (unsigned c = 0; c < channels; ++c)
        for (unsigned i = 0; i < n; ++i)
            b.mChannels[c][i] = dist (rng);
}
} // namespace

static void BM_ZYLUPConv_Stereo (benchmark::State& state)
{
    const unsigned L = unsigned (state.range (0)), n = unsigned (state.range (1));
    const auto h = decayingResponse (L);
    ZYLUPConv<float> conv (channels, L);
    conv.setH (h.data(), L);
    FftwOverlapAdd ola (h, n);
    DirectConvolution direct (h, n);

    // Verify: a few blocks of the three agree before any time is trusted.
    {
        std::mt19937 rng (1);
        ZYLAudioBuffer<float> a (channels, n), b (channels, n), d (channels, n);
        double worst = 0.0;
        for (unsigned block = 0; block < 3 * L / n + 2; ++block)
        {
            fillNoise (a, n, rng);
            b.copyFrom (a, n);
            d.copyFrom (a, n);
            conv.process (&a, &a, n);
            ola.process (b);
            direct.process (d);
            for (unsigned c = 0; c < channels; ++c)
                for (unsigned i = 0; i < n; ++i)
                    worst = std::max ({ worst, double (std::abs (a.mChannels[c][i] - b.mChannels[c][i])),
                                        double (std::abs (a.mChannels[c][i] - d.mChannels[c][i])) });
        }
        if (worst > 1e-4)
        {
            state.SkipWithError ("outputs disagree");
            return;
        }
    }

    std::mt19937 rng (2);
    ZYLAudioBuffer<float> buffer (channels, n);
    fillNoise (buffer, n, rng);
    auto ours = [&] {
        conv.process (&buffer, &buffer, n);
        benchmark::DoNotOptimize (buffer.mChannels[1][n - 1]);
    };
    for (auto _ : state)
        ours();

    const double oursNs = blocks_bench::nsPerCall (ours, 400);
    const double olaNs = blocks_bench::nsPerCall ([&] {
        ola.process (buffer);
        benchmark::DoNotOptimize (buffer.mChannels[1][n - 1]);
    }, 400);
    const int directReps = std::max (3, int (2e8 / (double (L) * n * channels)));
    const double directNs = blocks_bench::nsPerCall ([&] {
        direct.process (buffer);
        benchmark::DoNotOptimize (buffer.mChannels[1][n - 1]);
    }, directReps);
    state.counters["x_vs_direct"] = directNs / oursNs;
    state.counters["x_vs_fftw_ola"] = olaNs / oursNs;
    state.counters["budget_48k_pct"] = 100.0 * oursNs / (1e9 * n / 48000.0);
    state.SetItemsProcessed (int64_t (state.iterations()) * channels * n);
    state.SetLabel (std::to_string (L) + " taps, 2 channels x " + std::to_string (n) + " samples");
}
BENCHMARK (BM_ZYLUPConv_Stereo)->ArgsProduct ({ { 4096, 8192, 16384 }, { 32, 64, 128, 256, 512, 1024 } });
