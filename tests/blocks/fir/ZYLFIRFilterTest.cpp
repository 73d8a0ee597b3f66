// Tests of the direct FIR filter: its output is the convolution with the taps as last set, bit for bit
// the kernel's backwards-read sliding dot product over the same history, across blocks of several
// lengths and a change of taps mid-stream, under every kernel set.
#include "dsp/blocks/fir/ZYLFIRFilter.h"

#include "../KernelSetLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
std::vector<float> noise (std::size_t n, unsigned seed)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> v (n);
    for (auto& x : v)
        x = d (gen);
    return v;
}
} // namespace

TEST (ZYLFIRFilter, BlocksAreTheBackwardsDotProductOfTheTapsInForceBitForBit)
{
    constexpr unsigned taps = 256, maxBlock = 128;
    const std::vector<unsigned> blocks = { 64, 37, 128, 1, 16, 100, 64, 64, 17, 128 };
    const auto first = noise (taps, 1), second = noise (200, 2); // the second set is shorter: zeros after
    std::size_t total = 0;
    for (unsigned b : blocks)
        total += b;
    const auto input = noise (total, 3);

    blocks_test::forEachKernelSet ([&] (const std::string&) {
        ZYLFIRFilter<float> fir (1, maxBlock, taps);
        fir.setCoefficients (first.data(), taps);
        std::vector<float> coefs (first), history (taps + maxBlock, 0.0f), want (maxBlock), got (maxBlock);
        std::size_t at = 0;
        for (std::size_t i = 0; i < blocks.size(); ++i)
        {
            if (i == 5)
            {
                fir.setCoefficients (second.data(), unsigned (second.size()));
                std::fill (coefs.begin(), coefs.end(), 0.0f);
                std::copy (second.begin(), second.end(), coefs.begin());
            }
            const unsigned n = blocks[i];
            std::memcpy (history.data() + taps, input.data() + at, n * sizeof (float));
            wrapper->vConv (history.data() + 1, 1, coefs.data() + taps - 1, -1, want.data(), 1, n, taps);
            std::memmove (history.data(), history.data() + n, taps * sizeof (float));

            fir.filterChannel (0, input.data() + at, got.data(), n);
            for (unsigned m = 0; m < n; ++m)
            {
                ASSERT_EQ (got[m], want[m]) << "block " << i << " output " << m;
                // And the convolution it stands for, in double precision.
                double sum = 0.0;
                for (unsigned j = 0; j < taps && j <= at + m; ++j)
                    sum += double (coefs[j]) * double (input[at + m - j]);
                ASSERT_NEAR (got[m], sum, 1e-4) << "block " << i << " output " << m;
            }
            at += n;
        }
    });
}
