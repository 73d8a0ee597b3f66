// The run and term-list forms of zvMulAdd2 against the calls they stand for: in every kernel set this
// processor runs, count calls of zvMulAdd2 give the same bits as one zvMulAdd2Run over strided
// partitions, and as one zvMulAdd2Terms over partitions taken in any order (a ring that wraps, the first
// partition last), onto old sums or from zero; for lengths with and without a tail, shorter and longer
// than a vector, and for 0, 1 and many partitions.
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

template <typename T> bool sameBits(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

template <typename T> void checkRun(const ZYLSIMD& s, const std::string& set)
{
    struct Case
    {
        unsigned n, count;
        std::size_t aStride, bStride;
    };
    for (const Case c : {Case{127, 30, 128, 128}, Case{127, 1, 128, 128}, Case{127, 0, 128, 128},
                         Case{5, 4, 7, 9}, Case{9, 3, 11, 10}, Case{40, 3, 41, 64}, Case{16, 2, 16, 16},
                         Case{31, 5, 33, 32}, Case{35, 4, 37, 36}})
    {
        SCOPED_TRACE(set + " n " + std::to_string(c.n) + " count " + std::to_string(c.count));
        const std::size_t spanA = c.aStride * (c.count + 1) + c.n, spanB = c.bStride * (c.count + 1) + c.n;
        const auto a1r = noise<T>(spanA, 1), a1i = noise<T>(spanA, 2), a2r = noise<T>(spanA, 3),
                   a2i = noise<T>(spanA, 4), br = noise<T>(spanB, 5), bi = noise<T>(spanB, 6);
        std::vector<T> calls[4] = {noise<T>(c.n, 7), noise<T>(c.n, 8), noise<T>(c.n, 9), noise<T>(c.n, 10)};
        std::vector<T> run[4] = {calls[0], calls[1], calls[2], calls[3]};
        // Offsets of one element: the arrays start off the vector alignment, as the convolver's do.
        for (unsigned j = 0; j < c.count; ++j)
            s.zvMulAdd2(a1r.data() + 1 + j * c.aStride, a1i.data() + 1 + j * c.aStride,
                        a2r.data() + 1 + j * c.aStride, a2i.data() + 1 + j * c.aStride,
                        br.data() + 1 + j * c.bStride, bi.data() + 1 + j * c.bStride, calls[0].data(),
                        calls[1].data(), calls[2].data(), calls[3].data(), c.n);
        s.zvMulAdd2Run(a1r.data() + 1, a1i.data() + 1, a2r.data() + 1, a2i.data() + 1, c.aStride, br.data() + 1,
                       bi.data() + 1, c.bStride, c.count, run[0].data(), run[1].data(), run[2].data(),
                       run[3].data(), c.n);
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(sameBits(calls[k], run[k])) << "accumulator " << k;
    }
}

template <typename T> void checkTerms(const ZYLSIMD& s, const std::string& set)
{
    struct Case
    {
        unsigned n, slots, count, first;
        bool fromZero;
    };
    // count terms read history slot (first + j) mod slots and kernel partition (j + 1) mod count: the
    // convolver's order, its partitions 1 .. count - 1 and then 0.
    for (const Case c : {Case{127, 4, 4, 2, true}, Case{127, 4, 4, 3, false}, Case{511, 7, 7, 5, true},
                         Case{127, 30, 30, 17, false}, Case{127, 1, 1, 0, true}, Case{127, 4, 0, 0, true},
                         Case{127, 4, 0, 0, false}, Case{5, 3, 3, 2, true}, Case{9, 3, 2, 1, false},
                         Case{16, 2, 2, 1, true}, Case{31, 5, 5, 4, true}, Case{35, 4, 4, 1, false},
                         Case{40, 3, 3, 2, true}})
    {
        SCOPED_TRACE(set + " n " + std::to_string(c.n) + " count " + std::to_string(c.count) + " from zero "
                     + std::to_string(c.fromZero));
        const std::size_t stride = c.n + 3, span = stride * c.slots + 1;
        const auto a1r = noise<T>(span, 1), a1i = noise<T>(span, 2), a2r = noise<T>(span, 3),
                   a2i = noise<T>(span, 4), br = noise<T>(span, 5), bi = noise<T>(span, 6);
        std::vector<T> calls[4] = {noise<T>(c.n, 7), noise<T>(c.n, 8), noise<T>(c.n, 9), noise<T>(c.n, 10)};
        std::vector<T> terms[4] = {calls[0], calls[1], calls[2], calls[3]};
        if (c.fromZero)
            for (auto& acc : calls)
                std::fill(acc.begin(), acc.end(), T(0));
        std::vector<std::size_t> aAt, bAt;
        for (unsigned j = 0; j < c.count; ++j)
        {
            aAt.push_back(1 + (c.first + j) % c.slots * stride);
            bAt.push_back(1 + (j + 1) % c.count * stride);
            s.zvMulAdd2(a1r.data() + aAt[j], a1i.data() + aAt[j], a2r.data() + aAt[j], a2i.data() + aAt[j],
                        br.data() + bAt[j], bi.data() + bAt[j], calls[0].data(), calls[1].data(), calls[2].data(),
                        calls[3].data(), c.n);
        }
        s.zvMulAdd2Terms(a1r.data(), a1i.data(), a2r.data(), a2i.data(), aAt.data(), br.data(), bi.data(),
                         bAt.data(), c.count, c.fromZero, terms[0].data(), terms[1].data(), terms[2].data(),
                         terms[3].data(), c.n);
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(sameBits(calls[k], terms[k])) << "accumulator " << k;
    }
}
} // namespace

TEST(ZvMulAdd2Run, EqualsItsCallsOfZvMulAdd2BitForBitInEveryKernelSet)
{
    for (const auto id : quandrel::simd::runnableKernelSets())
    {
        const auto& info = quandrel::simd::kernelSetInfo(id);
        const std::unique_ptr<ZYLSIMD> set(info.create());
        ASSERT_NE(set, nullptr) << info.name;
        checkRun<float>(*set, info.name);
        checkRun<double>(*set, info.name);
    }
}

TEST(ZvMulAdd2Terms, EqualsItsCallsOfZvMulAdd2BitForBitInEveryKernelSet)
{
    for (const auto id : quandrel::simd::runnableKernelSets())
    {
        const auto& info = quandrel::simd::kernelSetInfo(id);
        const std::unique_ptr<ZYLSIMD> set(info.create());
        ASSERT_NE(set, nullptr) << info.name;
        checkTerms<float>(*set, info.name);
        checkTerms<double>(*set, info.name);
    }
}
