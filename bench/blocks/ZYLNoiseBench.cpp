// Cost of two channels of triangular noise for a block of 512 samples, against drawing each sample
// from a Mersenne Twister through the standard uniform distribution.
#include "dsp/blocks/ZYLNoise.h"

#include "BenchRatio.h"

#include <random>
#include <vector>

static void BM_ZYLNoise_Triangular2x512 (benchmark::State& state)
{
    constexpr unsigned n = 512;
    ZYLNoise<double> noise (n, ZYLNoiseTriangular);
    ZYLAudioBuffer<double> buffer (2, n);
    auto ours = [&] {
        noise.process (&buffer, n);
        benchmark::DoNotOptimize (buffer.mChannels[1][n - 1]);
    };
    for (auto _ : state)
        ours();

    std::mt19937 engine (33333u);
    std::uniform_real_distribution<double> uniform (-0.5, 0.5);
    std::vector<double> out (2 * n);
    auto scalar = [&] {
        for (auto& x : out)
            x = uniform (engine) + uniform (engine);
        benchmark::DoNotOptimize (out.data());
    };
    blocks_bench::reportRatio (state, "x_vs_mt19937", ours, scalar);
    state.SetItemsProcessed (int64_t (state.iterations()) * 2 * n);
    state.SetLabel ("2 channels x 512 samples");
}
BENCHMARK (BM_ZYLNoise_Triangular2x512);
