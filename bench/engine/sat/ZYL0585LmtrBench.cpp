// Cost of the limiter gain computer on a moving gain (a 110 Hz sine at +6 dBFS driven by +18 dB, the
// "COMP" settings of the opto at 200 %, stereo, linked): in double for 512 samples at 48 kHz, and in
// single precision for 8192 samples at 768 kHz (one 512-frame host block of the high-quality opto).
// Each against a plain scalar loop of the same recurrence with libm's logarithm and exponential.
#include "dsp/engine/sat/ZYL0585Lmtr.h"

#include "blocks/BenchRatio.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double threshold = 0.9885530946569389, clipScale = 3.9355007545577756;

// The detector of the opto at 200 % "COMP": |x| of a 110 Hz sine at +6 dBFS raised by 18 dB, one
// second of it, read block by block from a moving position.
template <typename T> struct Programme
{
    explicit Programme(double rate) : level(size_t(rate))
    {
        const double amplitude = std::pow(10.0, (6.0 + 18.0) / 20.0);
        for (size_t i = 0; i < level.size(); ++i)
            level[i] = T(std::abs(amplitude * std::sin(2.0 * pi * 110.0 * double(i) / rate)));
    }
    // Copies the next n levels into both channels.
    void next(T* const* channels, unsigned n)
    {
        if (pos + n > level.size())
            pos = 0;
        for (unsigned c = 0; c < 2; ++c)
            std::copy(level.begin() + long(pos), level.begin() + long(pos + n), channels[c]);
        pos += n;
    }
    std::vector<T> level;
    size_t pos = 0;
};

// The recurrence written plainly, one sample at a time, with the C library's functions.
template <typename T> struct ScalarLimiter
{
    void process(T* const* x, unsigned n)
    {
        const T s = T(clipScale), thr = T(threshold), fs = sampleRate;
        for (unsigned i = 0; i < n; ++i)
        {
            T v = std::max(x[0][i], x[1][i]);
            v = s * std::atan(v / s);
            const T target = v > thr ? thr / v : T(1);
            T time = T(-1);
            if (target - envelope < -1e-6)
                time = T(0.065) / (std::log(target) * std::log(target) * T(18.861169701161398) + T(1)) +
                       T(0.005);
            else if (target - envelope > 1e-6)
                time =
                    T(0.59) / (std::log(target) * std::log(target) * T(8.382742089405065) + T(1)) + T(0.005);
            if (time > T(0))
            {
                const T g = std::exp(T(-3.912023005428145) / (time * fs));
                envelope = (envelope - target) * g + target;
            }
            x[0][i] = x[1][i] = T(envelope);
        }
    }
    T sampleRate;
    double envelope = 1.0;
};

template <typename T> void runLimiter(benchmark::State& state, double rate, unsigned n, const char* label)
{
    ZYL0585DSP::Lmtr<T> lim(n, rate, 2);
    lim.mLinked = true;
    lim.mSoftClip = true;
    lim.mThreshold = T(threshold);
    lim.mClipScale = T(clipScale);
    lim.setTimes(T(0.065), T(0.005), T(0.59), T(0.005));
    Programme<T> ours(rate), theirs(rate);
    ScalarLimiter<T> scalar{T(rate)};
    std::vector<T> a(n), b(n);
    T* plain[2] = {a.data(), b.data()};

    // Verify: both follow the same gain over a second of the programme.
    double worst = 0.0;
    for (unsigned k = 0; k < unsigned(rate) / n; ++k)
    {
        ours.next(lim.mBuffer.mChannels.data(), n);
        theirs.next(plain, n);
        lim.processInternal(n);
        scalar.process(plain, n);
        for (unsigned i = 0; i < n; ++i)
            worst = std::max(worst, std::abs(double(lim.mBuffer.mChannels[1][i]) - double(b[i])));
    }
    if (worst > (sizeof(T) == 4 ? 1e-5 : 1e-9))
        state.SkipWithError("the limiter and the scalar loop disagree");

    auto block = [&]
    {
        ours.next(lim.mBuffer.mChannels.data(), n);
        lim.processInternal(n);
        benchmark::DoNotOptimize(lim.mBuffer.mChannels[1][n - 1]);
    };
    auto plainBlock = [&]
    {
        theirs.next(plain, n);
        scalar.process(plain, n);
        benchmark::DoNotOptimize(b[n - 1]);
    };
    for (auto _ : state)
        block();
    blocks_bench::reportRatio(state, "x_vs_scalar", block, plainBlock);
    const double seconds = double(n) / rate;
    state.counters["x_realtime"] = seconds * 1e9 / blocks_bench::nsPerCall(block);
    state.counters["scalar_x_realtime"] = seconds * 1e9 / blocks_bench::nsPerCall(plainBlock);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    state.SetLabel(label);
}
} // namespace

static void BM_ZYL0585Lmtr_Double48k(benchmark::State& state)
{
    runLimiter<double>(state, 48000.0, 512, "2 x 512 at 48 kHz, linked, soft clip, moving gain");
}
BENCHMARK(BM_ZYL0585Lmtr_Double48k);

static void BM_ZYL0585Lmtr_Float768k(benchmark::State& state)
{
    runLimiter<float>(state, 768000.0, 8192, "2 x 8192 at 768 kHz (one host block, high quality)");
}
BENCHMARK(BM_ZYL0585Lmtr_Float768k);
