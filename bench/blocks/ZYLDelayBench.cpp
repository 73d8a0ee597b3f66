// Cost of writing and reading back two channels of 512 samples through a delay line of 100 samples,
// against a per-sample circular buffer with a wrapped index.
#include "dsp/blocks/ZYLDelay.h"

#include "BenchRatio.h"

#include <vector>

// Times a fill followed by a delayed read of the same block, then runs a hand-written ring on the
// same input for the ratio. Fill comes first in each call so that the read can reach samples of
// the current block.
static void BM_ZYLDelay_2x512Delay100 (benchmark::State& state)
{
    constexpr unsigned n = 512, delaySamples = 100;
    ZYLDelay<float> delay;
    delay.init (2, n, delaySamples);
    ZYLAudioBuffer<float> in (2, n), out (2, n);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < n; ++i)
            in.mChannels[c][i] = static_cast<float> (i);
    auto ours = [&] {
        benchmark::DoNotOptimize (delay.fill (&in, n));
        delay.process (delaySamples, &out, n);
        benchmark::DoNotOptimize (out.mChannels[1][n - 1]);
    };
    for (auto _ : state)
        ours();

    const unsigned size = n + delaySamples;
    std::vector<float> ring (2 * size, 0.0f), result (2 * n);
    unsigned write = 0;
    auto scalar = [&] {
        for (unsigned i = 0; i < n; ++i)
        {
            for (unsigned c = 0; c < 2; ++c)
            {
                ring[c * size + write] = in.mChannels[c][i];
                // Adding size before subtracting keeps the unsigned index from wrapping below
                // zero. With size 612, write 0 reads slot 512, and write 100 reads slot 0, written
                // 100 samples earlier.
                result[c * n + i] = ring[c * size + (write + size - delaySamples) % size];
            }
            // Advances once both channels are done, since they share the index.
            write = (write + 1) % size;
        }
        benchmark::DoNotOptimize (result.data());
    };
    blocks_bench::reportRatio (state, "x_vs_scalar", ours, scalar);
    state.SetItemsProcessed (int64_t (state.iterations()) * 2 * n);
    state.SetLabel ("2 channels x 512 samples, delay 100");
}
BENCHMARK (BM_ZYLDelay_2x512Delay100);
