// Cost of the gain-reduction record for a stereo block (512 samples at 48 kHz per channel) against a
// plain loop of the same conversion, floor, ratio, clamp and product.
#include "dsp/engine/sat/ZYL0585CalcGR.h"

#include "blocks/BenchRatio.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Times a stereo block through the record's calculate and sets it against a scalar loop over the
// same two signals. Results multiply into what is already held, so reset must put ones back before
// each pass. One untimed pass of each side is compared first.
static void BM_ZYL0585CalcGR_Calculate(benchmark::State& state)
{
    constexpr unsigned block = 512;
    ZYL0585DSP::CalcGR record(block, 2);
    std::vector<double> a(block), b(block);
    for (unsigned i = 0; i < block; ++i)
    {
        b[i] = std::sin(0.03 * i);
        // The ratio a / b slides from 0.9 at the start to about 0.85 at sample 511, so the clamp
        // to 1 never cuts here.
        a[i] = b[i] * (0.5 + 0.4 * std::cos(0.001 * i));
    }
    std::vector<float> plain[2] = {std::vector<float>(block, 1.0f), std::vector<float>(block, 1.0f)};
    auto reset = [&]
    {
        for (unsigned c = 0; c < 2; ++c)
        {
            // Both sides are refilled whichever one runs next, so the ratio carries equal reset
            // cost.
            std::fill(record.mReduction.mChannels[c], record.mReduction.mChannels[c] + block, 1.0f);
            std::fill(plain[c].begin(), plain[c].end(), 1.0f);
        }
    };
    auto ours = [&]
    {
        for (unsigned c = 0; c < 2; ++c)
            record.calculate(a.data(), b.data(), block, c);
        benchmark::DoNotOptimize(record.mReduction.mChannels[1][block - 1]);
    };
    auto theirs = [&]
    {
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < block; ++i)
            {
                // The floor keeps the division defined: at i = 0 both inputs are 0, both become
                // the floor, and the ratio is 1.
                const float x = std::max(std::abs(float(a[i])), 1.0000002e-6f);
                const float y = std::max(std::abs(float(b[i])), 1.0000002e-6f);
                plain[c][i] *= std::min(x / y, 1.0f);
            }
        benchmark::DoNotOptimize(plain[1][block - 1]);
    };

    // Verify: one block each from ones gives the same record.
    reset();
    ours();
    theirs();
    // Equality is exact, so the plain loop must convert to float before dividing.
    for (unsigned i = 0; i < block; ++i)
        if (record.mReduction.mChannels[1][i] != plain[1][i])
            state.SkipWithError("the record and the plain loop disagree");

    for (auto _ : state)
    {
        reset();
        ours();
    }
    blocks_bench::reportRatio(
        state, "x_vs_plain",
        [&]
        {
            reset();
            ours();
        },
        [&]
        {
            reset();
            theirs();
        });
    state.SetItemsProcessed(int64_t(state.iterations()) * block);
    state.SetLabel("2 x 512 at 48 kHz, record reset to 1 first on both sides");
}
BENCHMARK(BM_ZYL0585CalcGR_Calculate);
