// Cost of the ladder filter per stereo sample at rest (resonance 12 dB, slope -50 %, 1 kHz) and while
// its frequency moves, against a plain per-sample loop of the same sections (one peaking biquad and
// eight weighted one-poles) with fixed coefficients.
#include "dsp/blocks/ladder/ZYLLadderFilter.h"

#include "BenchRatio.h"

#include <cmath>
#include <vector>

namespace
{
// Samples per channel in each call; the per-sample counters divide by it.
constexpr unsigned block = 512;

// The same arithmetic as the steady path, written as one scalar loop with fixed coefficients.
struct PlainLadder
{
    // These coefficients have unity gain at zero frequency: (1.05 - 1.9 + 0.87) / (1 - 1.9 + 0.92)
    // = 0.02 / 0.02 = 1.
    double b[3] = {1.05, -1.9, 0.87}, a[2] = {-1.9, 0.92};
    double z[2][2] = {};
    // Also unity at zero frequency: (0.06 + 0.06) / (1 - 0.88) = 1.
    double p0 = 0.06, p1 = 0.06, a1 = -0.88;
    // The last input and output of each one-pole, kept per channel so that the channels don't mix.
    double xh[2][8] = {}, yh[2][8] = {};
    // The weights add up to 1. Those of the last four stages are zero, but the loop doesn't test
    // for that, so all eight stages are computed.
    double w[9] = {0.1, 0.3, 0.3, 0.2, 0.1, 0, 0, 0, 0};

    void process(double* const* x, unsigned n)
    {
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < n; ++i)
            {
                double v = x[c][i];
                const double y = b[0] * v + z[c][0];
                z[c][0] = b[1] * v + z[c][1] - a[0] * y;
                z[c][1] = b[2] * v - a[1] * y;
                v = y;
                double sum = w[0] * v;
                for (int j = 0; j < 8; ++j)
                {
                    // Uses the stage's previous input and output, so both must be read before the
                    // next two lines replace them.
                    const double o = p0 * v + p1 * xh[c][j] - a1 * yh[c][j];
                    xh[c][j] = v;
                    yh[c][j] = o;
                    v = o;
                    // The index is shifted by one because w[0] weights the biquad's output, ahead
                    // of the first one-pole.
                    sum += w[j + 1] * o;
                }
                x[c][i] = sum;
            }
    }
};
} // namespace

static void BM_ZYLLadderFilter_StereoAtRest(benchmark::State& state)
{
    ZYLResetter resetter;
    ZYLLadderFilter filter(block, 48000.0, 2, false, 1000.0, resetter);
    filter.setReso(12.0);
    filter.setSlope(-0.5);
    ZYLAudioBuffer<double> buf(2, block);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < block; ++i)
            buf.mChannels[c][i] = std::sin(0.05 * i + c);
    // 200 blocks of 512 samples are about 2.1 s of signal at 48 kHz.
    for (int k = 0; k < 200; ++k) // let the ramps settle: the steady path
        filter.process(&buf, block);
    auto ours = [&] {
        filter.process(&buf, block);
        benchmark::DoNotOptimize(buf.mChannels[1][block - 1]);
    };
    for (auto _ : state)
        ours();
    PlainLadder plain;
    auto scalar = [&] {
        // Works in place on the buffer the ladder filter last wrote, so both loops handle signal
        // of the same kind and size.
        plain.process(buf.mChannels.data(), block);
        benchmark::DoNotOptimize(buf.mChannels[1][block - 1]);
    };
    blocks_bench::reportRatio(state, "x_vs_scalar", ours, scalar);
    // Divides by 512, not 1024, because one item is a left and right pair: 51,200 ns per call
    // would be 100 ns per stereo sample.
    state.counters["ns_per_stereo_sample"] = blocks_bench::nsPerCall(ours) / block;
    state.SetItemsProcessed(int64_t(state.iterations()) * block);
    state.SetLabel("2 x 512 at 48 kHz, reso 12 dB, slope -50 %, steady");
}
BENCHMARK(BM_ZYLLadderFilter_StereoAtRest);

// PlainLadder keeps its coefficients fixed while the filter's frequency moves, so the ratio also
// carries the cost of redesigning the filter.
static void BM_ZYLLadderFilter_StereoMoving(benchmark::State& state)
{
    ZYLResetter resetter;
    ZYLLadderFilter filter(block, 48000.0, 2, false, 1000.0, resetter);
    filter.setReso(12.0);
    filter.setSlope(-0.5);
    ZYLAudioBuffer<double> buf(2, block);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < block; ++i)
            buf.mChannels[c][i] = std::sin(0.05 * i + c);
    // The first call heads down from 1000 to 500 Hz; later calls alternate between 4000 and 500,
    // three octaves apart, so each block gets a new target.
    bool up = false;
    auto ours = [&] {
        filter.setFreq(up ? 4000.0 : 500.0); // keeps the frequency easing: the per-sample design
        up = !up;
        filter.process(&buf, block);
        benchmark::DoNotOptimize(buf.mChannels[1][block - 1]);
    };
    for (auto _ : state)
        ours();
    PlainLadder plain;
    auto scalar = [&] {
        plain.process(buf.mChannels.data(), block);
        benchmark::DoNotOptimize(buf.mChannels[1][block - 1]);
    };
    // The measured calls go on flipping the target through the captured flag, so the frequency is
    // still being moved here, after the benchmark loop.
    blocks_bench::reportRatio(state, "x_vs_scalar", ours, scalar);
    state.counters["ns_per_stereo_sample"] = blocks_bench::nsPerCall(ours) / block;
    state.SetItemsProcessed(int64_t(state.iterations()) * block);
    state.SetLabel("2 x 512 at 48 kHz, frequency easing: design per sample");
}
BENCHMARK(BM_ZYLLadderFilter_StereoMoving);
