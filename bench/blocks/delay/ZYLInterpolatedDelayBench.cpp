// The fractional read of the modulated delay line: two channels of 512 outputs at a slowly moving delay
// (a wow of 600 +- 300 samples moving by up to 0.03 samples per sample, as the deepest product wow does),
// through the fastest read loops this processor runs, against the plain loop that calls the polynomial
// through its function pointer once per output.
#include "dsp/blocks/delay/ZYLFractionalRead.h"
#include "dsp/blocks/delay/ZYLInterpolatedDelay.h"

#include "blocks/BenchRatio.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr unsigned block = 512;

void runRead(benchmark::State& state, unsigned factor)
{
    ZYLInterpolatedDelay<double> line;
    line.setup(factor, 2, block, 48000.0, 8000);
    ZYLAudioBuffer<double> in(2, block), out(2, block);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < block; ++i)
            in.mChannels[c][i] = std::sin(0.01 * i + c);
    for (int b = 0; b < 40; ++b)
        (void)line.fill(&in, block);
    std::vector<double> delays(block);
    for (unsigned i = 0; i < block; ++i)
        delays[i] = 600.0 + 300.0 * std::sin(0.0001 * i);

    auto ours = [&]
    {
        for (unsigned c = 0; c < 2; ++c)
            line.processDelays(c, delays.data(), out.mChannels[c], block);
        benchmark::DoNotOptimize(out.mChannels[1][block - 1]);
    };
    for (auto _ : state)
        ours();

    // One call per output through the function pointer, positions held as the line holds them.
    const auto& ring = *line.mCirc;
    const auto interpolate = line.mInterpolator.mInterpolate;
    const int tapOffset = line.mInterpolator.mTapOffset;
    const double lowest = tapOffset,
                 highest = double(ring.mCapacity) - line.mInterpolator.getNumTaps() + tapOffset;
    auto perSample = [&]
    {
        const double base = double(ring.spanToLastWrite()) - line.mInterpDelay;
        for (unsigned c = 0; c < 2; ++c)
        {
            const double* src = ring.mBuffers[c].data + ring.mReadPos;
            for (unsigned i = 0; i < block; ++i)
            {
                double q = (base - delays[i]) + double(i);
                q = !(q >= lowest) ? lowest : (q > highest ? highest : q);
                const double whole = std::floor(q);
                out.mChannels[c][i] = interpolate(q - whole, src + (std::int64_t(whole) - tapOffset));
            }
        }
        benchmark::DoNotOptimize(out.mChannels[1][block - 1]);
    };
    blocks_bench::reportRatio(state, "x_vs_per_sample_call", ours, perSample);
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * block);
    state.SetLabel(std::string("2 channels x 512 outputs, ") + ZYLFractionalRead::chosen().name);
}
} // namespace

static void BM_ZYLInterpolatedDelay_Read8Point(benchmark::State& state)
{
    runRead(state, 1);
}
static void BM_ZYLInterpolatedDelay_Read2x(benchmark::State& state)
{
    runRead(state, 2);
}
BENCHMARK(BM_ZYLInterpolatedDelay_Read8Point);
BENCHMARK(BM_ZYLInterpolatedDelay_Read2x);
