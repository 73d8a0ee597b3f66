// The output-lane form of vConv against vConv itself: in every kernel set this processor runs, the two
// give the same bits for filters shorter than, equal to and longer than a vector (with and without
// taps after the last whole chunk) and for output counts with and without single outputs, wider
// blocks and a block of the narrow width left over.
#include "dsp/vector/KernelSetRegistry.h"
#include "dsp/vector/ZYLSIMD.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
template <typename T> std::vector<T> noise(std::size_t n, std::uint32_t seed)
{
    std::vector<T> v(n);
    for (auto& x : v)
    {
        seed = seed * 1664525u + 1013904223u;
        x = T(double(seed) / 4294967296.0 - 0.5);
    }
    return v;
}

template <typename T> void checkSet(const ZYLSIMD& s, const std::string& set)
{
    for (const unsigned taps : {1u, 3u, 4u, 8u, 16u, 17u, 33u, 129u})
        for (const unsigned n : {0u, 1u, 5u, 8u, 12u, 16u, 23u, 24u, 40u, 1027u})
        {
            SCOPED_TRACE(set + " taps " + std::to_string(taps) + " n " + std::to_string(n));
            // One element off the vector alignment, as the converter's rows start.
            const auto a = noise<T>(n + taps + 1, taps * 131 + n);
            const auto f = noise<T>(taps + 1, taps);
            std::vector<T> want(n + 1, T(7)), got(n + 1, T(7));
            s.vConv(a.data() + 1, 1, f.data() + 1, 1, want.data(), 1, n, taps);
            s.vConvOutputs(a.data() + 1, f.data() + 1, got.data(), n, taps);
            EXPECT_EQ(std::memcmp(want.data(), got.data(), want.size() * sizeof(T)), 0);
        }
}
} // namespace

TEST(ConvOutputs, EqualsVConvBitForBitInEveryKernelSet)
{
    for (const auto id : quandrel::simd::runnableKernelSets())
    {
        const auto& info = quandrel::simd::kernelSetInfo(id);
        const std::unique_ptr<ZYLSIMD> set(info.create());
        ASSERT_NE(set, nullptr) << info.name;
        checkSet<float>(*set, info.name);
        checkSet<double>(*set, info.name);
    }
}
