// Cost and stop band of the converter in the system's three uses, against libsoxr at its nearest
// quality setting (20-bit, pass and stop band edges set to ours): the high-quality mode's 2x up and
// down of a stereo block at 48 kHz, and the saturation oversampler's 8x at 96 kHz and 4x at 192 kHz.
// Each prints soxr's time over ours (above 1: ours is faster) and both measured image rejections.
// The integer up-converter alone is also timed against the zero-stuffed block through the FFT
// convolution ZYLConv, the other way to compute the same sum.
#include "dsp/blocks/fir/ZYLConv.h"
#include "dsp/blocks/src/ZYLOversampling.h"
#include "dsp/blocks/src/ZYLSRC.h"

#include "BenchRatio.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr unsigned block = 512;

// Amplitude in dB of the component at hz in x[from ..] (rate fs), Kaiser window of beta 20.
double levelDb(const std::vector<float>& x, size_t from, double fs, double hz)
{
    const size_t n = x.size() - from;
    const double beta = 20.0, i0 = std::cyl_bessel_i(0.0, beta);
    double re = 0.0, im = 0.0, wsum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double r = 2.0 * double(i) / double(n - 1) - 1.0;
        const double w = std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0;
        const double ph = 2.0 * pi * hz * double(i) / fs;
        re += w * x[from + i] * std::cos(ph);
        im += w * x[from + i] * std::sin(ph);
        wsum += w;
    }
    return 20.0 * std::log10(std::max(2.0 * std::sqrt(re * re + im * im) / wsum, 1e-20));
}

// The largest image of a tone at hz after up-conversion by factor (mono output y at the high rate).
double worstImageDb(const std::vector<float>& y, double rate, unsigned factor, double hz)
{
    double worst = -400.0;
    for (unsigned k = 1; k < factor; ++k)
        for (double image : {k * rate - hz, k * rate + hz})
            if (image < rate * factor / 2)
                worst = std::max(worst, levelDb(y, 8192, rate * factor, image));
    return worst;
}

std::vector<float> tone(double hz, double rate, size_t n)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = float(std::sin(2.0 * pi * hz * double(i) / rate));
    return x;
}

/** A libsoxr stream with our pass and stop band edges, 20-bit precision, linear phase, split float. */
struct Soxr
{
    Soxr(double from, double to, unsigned channels, double passEnd, double stopBegin)
    {
        soxr_quality_spec_t q = soxr_quality_spec(SOXR_20_BITQ, SOXR_LINEAR_PHASE);
        q.passband_end = passEnd;
        // soxr takes transition bands of at most half the Nyquist frequency.
        q.stopband_begin = std::min(stopBegin, passEnd + 0.49);
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
        soxr_error_t error = nullptr;
        handle = soxr_create(from, to, channels, &error, &io, &q, nullptr);
        if (error != nullptr)
            throw std::runtime_error(error);
    }
    ~Soxr() { soxr_delete(handle); }
    size_t process(const float* const* in, size_t n, float* const* out, size_t capacity)
    {
        size_t used = 0, done = 0;
        soxr_process(handle, in, n, &used, const_cast<float**>(out), capacity, &done);
        return done;
    }
    soxr_t handle = nullptr;
};

/** Our pair and soxr's pair on the same stereo block; prints the time ratio and both stop bands. */
template <typename Src>
void runPair(benchmark::State& state, Src& up, Src& down, double rate, unsigned factor, double passEnd,
             double stopBegin, double probeHz, const char* label)
{
    ZYLAudioBuffer<float> in(2, block), high(2, up.getDestBufferLength()), out(2, down.getDestBufferLength());
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < block; ++i)
            in.mChannels[c][i] = float(std::sin(0.01 * i + c));
    unsigned produced = 0;
    auto ours = [&] {
        unsigned n = 0, m = 0;
        up.processSrc(&in, block, &high, n);
        down.processSrc(&high, n, &out, m);
        produced = m;
        benchmark::DoNotOptimize(out.mChannels[1][0]);
    };
    for (auto _ : state)
        ours();
    if (produced != block)
        state.SkipWithError("round trip did not return a whole block");

    Soxr sUp(rate, rate * factor, 2, passEnd, stopBegin), sDown(rate * factor, rate, 2, passEnd, stopBegin);
    std::vector<float> h0(block * factor * 2), h1(block * factor * 2), o0(block * 2), o1(block * 2);
    float* highPtr[2] = {h0.data(), h1.data()};
    float* outPtr[2] = {o0.data(), o1.data()};
    auto theirs = [&] {
        const size_t n = sUp.process(in.mChannels.data(), block, highPtr, h0.size());
        const float* highIn[2] = {h0.data(), h1.data()};
        sDown.process(highIn, n, outPtr, o0.size());
        benchmark::DoNotOptimize(o1[0]);
    };
    blocks_bench::reportRatio(state, "x_vs_soxr", ours, theirs);

    // Stop band: a tone near the top of the pass band, its worst image after up-conversion.
    const auto x = tone(probeHz, rate, size_t(rate / 4));
    {
        Src u;
        const unsigned len = block;
        u.setup(rate, &len, rate * factor, nullptr, 1, up.mAttenuation > 120 ? 0 : 6, 0);
        ZYLAudioBuffer<float> bin(1, block), bout(1, u.getDestBufferLength());
        std::vector<float> y;
        for (size_t s = 0; s + block <= x.size(); s += block)
        {
            std::copy(x.begin() + long(s), x.begin() + long(s + block), bin.mChannels[0]);
            unsigned m = 0;
            u.processSrc(&bin, block, &bout, m);
            y.insert(y.end(), bout.mChannels[0], bout.mChannels[0] + m);
        }
        state.counters["stopband_ours_dB"] = -worstImageDb(y, rate, factor, probeHz);
    }
    {
        Soxr s(rate, rate * factor, 1, passEnd, stopBegin);
        std::vector<float> y(x.size() * factor + 4096);
        const float* inPtr[1] = {x.data()};
        float* outPtr1[1] = {y.data()};
        y.resize(s.process(inPtr, x.size(), outPtr1, y.size()));
        state.counters["stopband_soxr_dB"] = -worstImageDb(y, rate, factor, probeHz);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * block);
    state.SetLabel(label);
}
} // namespace

static void BM_ZYLSRC_2xUpDown_48k_Stereo(benchmark::State& state)
{
    ZYLSRC<float, double, false> up, down;
    const unsigned len = block;
    up.setup(48000, &len, 96000, nullptr, 2, 0, 0);
    const unsigned highLen = up.mMaxDestLength;
    down.setup(96000, &highLen, 48000, nullptr, 2, 0, 0);
    runPair(state, up, down, 48000, 2, 40000.0 / 48000.0, 1.08, 19000.0,
            "stereo 512 at 48 kHz, 2x up and down, quality 0 vs soxr 20-bit");
}
BENCHMARK(BM_ZYLSRC_2xUpDown_48k_Stereo);

static void BM_ZYLOversampling_8x_96k_Stereo(benchmark::State& state)
{
    ZYLOversampling<float> pair;
    pair.setup(96000, block, 2);
    runPair(state, pair.mUp, pair.mDown, 96000, 8, 26500.0 / 48000.0, 1.08, 25000.0,
            "stereo 512 at 96 kHz, 8x up and down, quality 6 vs soxr 20-bit");
}
BENCHMARK(BM_ZYLOversampling_8x_96k_Stereo);

static void BM_ZYLOversampling_4x_192k_Stereo(benchmark::State& state)
{
    ZYLOversampling<float> pair;
    pair.setup(192000, block, 2);
    runPair(state, pair.mUp, pair.mDown, 192000, 4, 0.5, 1.08, 45000.0,
            "stereo 512 at 192 kHz, 4x up and down, quality 6 vs soxr 20-bit");
}
BENCHMARK(BM_ZYLOversampling_4x_192k_Stereo);

namespace
{
/** The zero-stuffed form of integer up-conversion: the history and block, scaled by the factor,
    written to every c-th slot of a zeroed run and convolved with the converter's kernel by
    ZYLConv, one channel at a time. Same sum as the converter's polyphase form. */
template <typename T> struct StuffedUp
{
    StuffedUp(const ZYLArray<T>& kernel, unsigned factor, unsigned history, unsigned maxBlock, unsigned channels)
        : c(factor), K(kernel.size), H(history), conv(kernel.size)
    {
        conv.setH(kernel.data, K, true);
        source.assign(channels, std::vector<T>(H + maxBlock, T(0)));
        stuffed.assign((H + maxBlock) * c + K, T(0));
        out.assign(channels, std::vector<T>(maxBlock * c, T(0)));
    }
    void process(const ZYLAudioBuffer<float>& in, unsigned n)
    {
        const unsigned d = n * c;
        for (size_t ch = 0; ch < source.size(); ++ch)
        {
            auto& x = source[ch];
            for (unsigned i = 0; i < n; ++i)
                x[H + i] = T(in.mChannels[ch][i]) * T(c);
            const unsigned used = (d + K - 1) / c;
            for (unsigned i = 0; i < used; ++i)
                stuffed[size_t(i) * c] = x[i];
            conv.process(stuffed.data(), out[ch].data(), d);
            std::copy(x.begin() + n, x.begin() + n + H, x.begin());
        }
    }
    unsigned c, K, H;
    ZYLConv<T> conv;
    std::vector<std::vector<T>> source;
    std::vector<T> stuffed;
    std::vector<std::vector<T>> out;
};

/** One block through the up-converter against the same block through StuffedUp. Checks that the
    two agree, then prints the stuffed form's time over ours (above 1: the polyphase form is faster)
    and the convolution's direct-path threshold. */
template <typename T> void upOnly(benchmark::State& state, double rate, unsigned factor, unsigned quality)
{
    const auto n = unsigned(state.range(0));
    ZYLSRC<float, T, false> up;
    up.setup(rate, &n, rate * factor, nullptr, 2, quality, 0);
    StuffedUp<T> stuffed(up.mKernel, factor, up.mHistoryLength, n, 2);
    ZYLAudioBuffer<float> in(2, n), high(2, up.getDestBufferLength());
    double worst = 0.0;
    for (unsigned b = 0; b < 8; ++b)
    {
        for (unsigned ch = 0; ch < 2; ++ch)
            for (unsigned i = 0; i < n; ++i)
                in.mChannels[ch][i] = float(std::sin(0.01 * (b * n + i) + ch));
        unsigned m = 0;
        up.processSrc(&in, n, &high, m);
        stuffed.process(in, n);
        for (unsigned ch = 0; ch < 2; ++ch)
            for (unsigned i = 0; i < m; ++i)
                worst = std::max(worst, std::abs(double(high.mChannels[ch][i]) - double(stuffed.out[ch][i])));
    }
    if (worst > 1e-5)
        state.SkipWithError("the two forms disagree");
    auto ours = [&] {
        unsigned m = 0;
        up.processSrc(&in, n, &high, m);
        benchmark::DoNotOptimize(high.mChannels[1][0]);
    };
    for (auto _ : state)
        ours();
    auto theirs = [&] {
        stuffed.process(in, n);
        benchmark::DoNotOptimize(stuffed.out[1][0]);
    };
    blocks_bench::reportRatio(state, "x_vs_zylconv", ours, theirs);
    state.counters["K"] = up.mKernelLength;
    state.counters["direct_below"] = stuffed.conv.directBelow();
    state.counters["max_diff"] = worst;
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
} // namespace

static void BM_ZYLSRC_Up2x_48k_Double(benchmark::State& state)
{
    upOnly<double>(state, 48000, 2, 0);
}
BENCHMARK(BM_ZYLSRC_Up2x_48k_Double)->Arg(64)->Arg(512);

static void BM_ZYLSRC_Up2x_44k_Double(benchmark::State& state)
{
    upOnly<double>(state, 44100, 2, 0);
}
BENCHMARK(BM_ZYLSRC_Up2x_44k_Double)->Arg(64)->Arg(512);

static void BM_ZYLSRC_Up2x_48k_Float(benchmark::State& state)
{
    upOnly<float>(state, 48000, 2, 0);
}
BENCHMARK(BM_ZYLSRC_Up2x_48k_Float)->Arg(64)->Arg(512);

static void BM_ZYLSRC_Up8x_96k_Float(benchmark::State& state)
{
    upOnly<float>(state, 96000, 8, 6);
}
BENCHMARK(BM_ZYLSRC_Up8x_96k_Float)->Arg(64)->Arg(512);

static void BM_ZYLSRC_Up4x_192k_Float(benchmark::State& state)
{
    upOnly<float>(state, 192000, 4, 6);
}
BENCHMARK(BM_ZYLSRC_Up4x_192k_Float)->Arg(64)->Arg(512);
