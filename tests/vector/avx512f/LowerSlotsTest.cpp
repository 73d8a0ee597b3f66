// The AVX-512F set's float convolution, whose blocks of 16 outputs run two 256-bit blocks in the halves
// of 512-bit vectors and form most input windows by permutes instead of loads: every output must be the
// AVX2+FMA set's, bit for bit, and no input beyond the last one the outputs need may be read.
#include "tests/vector/avx512f/AgainstAVX2FMA.h"
#include "tests/vector/KernelModels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace kernel_harness;
using namespace kernel_models;
using quandrel::simd::KernelSetId;

namespace
{
using LowerSlotsTest = AgainstAVX2FMA;

// Every tap count to 300 (whole chunks of 8 and leftovers, one chunk, the 128 of the convolvers' head),
// both filter directions, output counts of whole blocks of 16 and with leftover outputs. The signal
// ends at an inaccessible page, so its start takes every offset from a cache line as the counts vary,
// and a read past its last value faults; so does a read of the filter beyond its stored taps.
TEST_F(LowerSlotsTest, FloatConvolutionEqualsTheAVX2FMASetBitForBit)
{
    for (int stride : {1, -1})
        for (unsigned taps = 0; taps <= 300; ++taps)
            for (unsigned n : {16u, 31u, 32u, 64u, 79u})
            {
                const std::size_t inputs = n + (taps == 0 ? 0 : taps - 1);
                FencedArray<float> x(inputs, FencedArray<float>::AtEnd);
                fillSignal(x.data(), inputs, n + taps);
                const std::size_t stored = taps == 0 ? 1 : taps;
                FencedArray<float> h(stored,
                                     stride < 0 ? FencedArray<float>::AtStart : FencedArray<float>::AtEnd);
                fillSignal(h.data(), stored, taps + 7);
                const float* f = stride < 0 ? h.data() + stored - 1 : h.data();
                std::vector<float> wide(n + 1, 7.0f), narrow(n + 1, 7.0f);
                set->vConv(x.data(), 1, f, stride, wide.data(), 1, n, taps);
                fma->vConv(x.data(), 1, f, stride, narrow.data(), 1, n, taps);
                ASSERT_EQ(std::memcmp(wide.data(), narrow.data(), wide.size() * sizeof(float)), 0)
                    << "stride " << stride << " taps " << taps << " n " << n;
            }
}
} // namespace
