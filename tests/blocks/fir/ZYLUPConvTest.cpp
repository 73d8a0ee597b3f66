// Tests of the zero-latency partitioned convolution: pass-through, unit impulse and single delayed tap
// in every host blocking, agreement with direct convolution under changing block sizes, for response
// lengths that give different partition layouts and across a kernel change, clear(), and kernels
// transformed ahead and swapped in.
#include "dsp/blocks/fir/ZYLUPConv.h"

#include "../KernelSetLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
using Blocking = std::function<unsigned(unsigned callIndex)>;

struct NamedBlocking
{
    const char* name;
    Blocking next;
};

std::vector<NamedBlocking> blockings()
{
    return {
        {"128", [](unsigned) { return 128u; }},
        {"1", [](unsigned) { return 1u; }},
        {"61", [](unsigned) { return 61u; }},
        {"64", [](unsigned) { return 64u; }},
        {"512", [](unsigned) { return 512u; }},
        {"4096", [](unsigned) { return 4096u; }},
        {"100", [](unsigned) { return 100u; }},
        {"300", [](unsigned) { return 300u; }},
        {"128/37 alternating", [](unsigned i) { return i % 2 == 0 ? 128u : 37u; }},
        {"random 1..512", [](unsigned i) { return 1u + (i * 2654435761u >> 7) % 512u; }},
        {"1 then 127 then 256", [](unsigned i) { return i % 3 == 0 ? 1u : (i % 3 == 1 ? 127u : 256u); }},
        {"32", [](unsigned) { return 32u; }},
        // Aligned 64- and 32-sample pieces, whole 128-blocks and unaligned pieces in turn, so that the
        // head changes between every pair of ways of running it, at either half of a block; the cycle
        // is 1536 samples long and repeats aligned.
        {"64/32/128/61/512/1 mixed",
         [](unsigned i)
         {
             constexpr unsigned cycle[] = {64, 64,  128, 64, 32, 32, 128, 61, 3,
                                           64, 512, 1,   63, 64, 32, 96,  128};
             return cycle[i % (sizeof(cycle) / sizeof(cycle[0]))];
         }},
    };
}

// Runs input (C channels, one vector each) through conv in the blocking, in place or into a second
// buffer.
std::vector<std::vector<float>> run(ZYLUPConv<float>& conv, const std::vector<std::vector<float>>& input,
                                    const Blocking& next, bool inPlace)
{
    const unsigned C = unsigned(input.size());
    const unsigned total = unsigned(input[0].size());
    ZYLAudioBuffer<float> in(C, 4096), out(C, 4096);
    std::vector<std::vector<float>> result(C, std::vector<float>(total));
    unsigned pos = 0;
    for (unsigned call = 0; pos < total; ++call)
    {
        const unsigned n = std::min(next(call), total - pos);
        for (unsigned c = 0; c < C; ++c)
            std::copy(input[c].begin() + pos, input[c].begin() + pos + n, in.mChannels[c]);
        auto* target = inPlace ? &in : &out;
        conv.process(&in, target, n);
        for (unsigned c = 0; c < C; ++c)
            std::copy(target->mChannels[c], target->mChannels[c] + n, result[c].begin() + pos);
        pos += n;
    }
    return result;
}

std::vector<std::vector<float>> noise(unsigned C, unsigned n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<std::vector<float>> x(C, std::vector<float>(n));
    for (auto& ch : x)
        for (auto& v : ch)
            v = dist(rng);
    return x;
}

std::vector<double> directConv(const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y(x.size());
    for (size_t t = 0; t < x.size(); ++t)
    {
        double s = 0.0;
        for (size_t k = 0; k < h.size() && k <= t; ++k)
            s += double(h[k]) * double(x[t - k]);
        y[t] = s;
    }
    return y;
}
} // namespace

TEST(ZYLUPConv, PassesAudioUnchangedBeforeAKernelIsSet)
{
    ZYLUPConv<float> conv(2, 4096);
    const auto x = noise(2, 3000, 1);
    const auto y = run(
        conv, x, [](unsigned) { return 100u; }, false);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 3000; ++i)
            ASSERT_EQ(y[c][i], x[c][i]);
}

TEST(ZYLUPConv, UnitImpulseAndSingleTapAt1000InEveryBlocking)
{
    struct Kernel
    {
        unsigned tap;
        unsigned irLength;
    } kernels[] = {{0, 4096}, {1000, 4096}, {255, 512}, {256, 512}, {4095, 4096}};
    const unsigned total = 12000;
    const auto x = noise(2, total, 7);
    blocks_test::forEachKernelSet(
        [&](const std::string&)
        {
            for (const auto& k : kernels)
                for (const auto& b : blockings())
                    for (bool inPlace : {true, false})
                    {
                        SCOPED_TRACE(testing::Message() << "tap " << k.tap << " blocking " << b.name
                                                        << (inPlace ? " in place" : " separate"));
                        ZYLUPConv<float> conv(2, k.irLength);
                        std::vector<float> h(k.irLength, 0.0f);
                        h[k.tap] = 1.0f;
                        conv.setH(h.data(), k.irLength);
                        const auto y = run(conv, x, b.next, inPlace);
                        for (unsigned c = 0; c < 2; ++c)
                            for (unsigned t = 0; t < total; ++t)
                            {
                                const float expected = t >= k.tap ? x[c][t - k.tap] : 0.0f;
                                ASSERT_NEAR(y[c][t], expected, 1e-6) << "channel " << c << " sample " << t;
                            }
                    }
        });
}

TEST(ZYLUPConv, EqualsDirectConvolutionWhileBlockSizesChange)
{
    // A decaying random response, as a measured one decays, of 4096 and of 16384 taps.
    for (unsigned L : {4096u, 16384u})
    {
        std::mt19937 rng(L);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        std::vector<float> h(L);
        for (unsigned k = 0; k < L; ++k)
            h[k] = 0.5f * dist(rng) * std::exp(-float(k) / (L / 8.0f));
        h[0] = 1.0f;
        const unsigned total = L + 6000;
        const auto x = noise(3, total, L + 1);
        std::vector<std::vector<double>> expected;
        for (unsigned c = 0; c < 3; ++c)
            expected.push_back(directConv(x[c], h));
        for (const auto& b : blockings())
        {
            SCOPED_TRACE(testing::Message() << "length " << L << " blocking " << b.name);
            ZYLUPConv<float> conv(3, L);
            conv.setH(h.data(), L);
            const auto y = run(conv, x, b.next, true);
            double worst = 0.0, power = 0.0;
            for (unsigned c = 0; c < 3; ++c)
                for (unsigned t = 0; t < total; ++t)
                {
                    worst = std::max(worst, std::abs(double(y[c][t]) - expected[c][t]));
                    power += expected[c][t] * expected[c][t];
                }
            // Float FFT rounding: within about 1e-6 of the output's RMS level (2.7 for 4096 taps, 5.4
            // for 16384 here).
            const double rms = std::sqrt(power / (3.0 * total));
            EXPECT_LT(worst, 2e-6 * rms) << "rms " << rms;
        }
    }
}

TEST(ZYLUPConv, EqualsDirectConvolutionForEveryLayoutAndAfterAKernelChange)
{
    // Lengths below, at and past one partition, between partition sizes, and long enough for larger
    // partitions; the kernel changes (clear, then a new response, as the equaliser does) at a frame
    // that is not on a partition boundary, and the output from there is the new response's alone.
    const unsigned lengths[] = {100, 129, 1000, 5000, 8192, 20000};
    for (unsigned L : lengths)
    {
        std::mt19937 rng(L);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        std::vector<float> h1(L), h2(L);
        for (unsigned k = 0; k < L; ++k)
        {
            h1[k] = 0.5f * dist(rng) * std::exp(-float(k) / (L / 8.0f));
            h2[k] = 0.5f * dist(rng) * std::exp(-float(k) / (L / 4.0f));
        }
        const unsigned change = L + 1001, total = change + L + 3000;
        const auto x = noise(2, total, L + 3);
        std::vector<std::vector<double>> expected;
        for (unsigned c = 0; c < 2; ++c)
        {
            auto before = directConv(x[c], h1);
            const auto after = directConv(std::vector<float>(x[c].begin() + change, x[c].end()), h2);
            std::copy(after.begin(), after.end(), before.begin() + change);
            expected.push_back(before);
        }
        for (unsigned block : {1u, 32u, 61u, 64u, 512u, 4096u})
        {
            SCOPED_TRACE(testing::Message() << "length " << L << " blocks of " << block);
            ZYLUPConv<float> conv(2, L);
            unsigned covered = 0;
            for (const auto& part : conv.layout())
            {
                ASSERT_EQ(part.start, covered);
                ASSERT_TRUE(part.start == 0 || part.start >= part.size);
                covered += part.count * part.size;
            }
            ASSERT_GE(covered, L);
            if (L >= 8192)
            {
                EXPECT_GT(conv.layout().size(), 1u);
            }
            conv.setH(h1.data(), L);
            const std::vector<std::vector<float>> first{{x[0].begin(), x[0].begin() + change},
                                                        {x[1].begin(), x[1].begin() + change}};
            const std::vector<std::vector<float>> second{{x[0].begin() + change, x[0].end()},
                                                         {x[1].begin() + change, x[1].end()}};
            const auto y1 = run(conv, first, [&](unsigned) { return block; }, false);
            conv.clear();
            conv.setH(h2.data(), L);
            const auto y2 = run(conv, second, [&](unsigned) { return block; }, true);
            double worst = 0.0, power = 0.0;
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned t = 0; t < total; ++t)
                {
                    const double y = t < change ? y1[c][t] : y2[c][t - change];
                    worst = std::max(worst, std::abs(y - expected[c][t]));
                    power += expected[c][t] * expected[c][t];
                }
            const double rms = std::sqrt(power / (2.0 * total));
            EXPECT_LT(worst, 2e-6 * rms) << "rms " << rms;
        }
    }
}

TEST(ZYLUPConv, EachChannelOfAPairGetsWhatAConvolverOfItsOwnGivesBitForBit)
{
    // Channel pairs accumulate their partitions in one kernel call, a lone channel partition by
    // partition: three channels (a pair and one alone) against three one-channel convolvers, in every
    // blocking (partition-aligned blocks take the head through the spectra, others the direct filter).
    const unsigned L = 4096;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> h(L);
    for (unsigned k = 0; k < L; ++k)
        h[k] = 0.5f * dist(rng) * std::exp(-float(k) / (L / 8.0f));
    const auto x = noise(3, 3 * L, 5);
    for (const auto& b : blockings())
    {
        SCOPED_TRACE(testing::Message() << "blocking " << b.name);
        ZYLUPConv<float> three(3, L);
        three.setH(h.data(), L);
        const auto y = run(three, x, b.next, true);
        for (unsigned c = 0; c < 3; ++c)
        {
            ZYLUPConv<float> one(1, L);
            one.setH(h.data(), L);
            const auto alone = run(one, {x[c]}, b.next, true);
            for (unsigned t = 0; t < 3 * L; ++t)
                ASSERT_EQ(y[c][t], alone[0][t]) << "channel " << c << " frame " << t;
        }
    }
}

TEST(ZYLUPConv, ClearStartsAgainFromSilence)
{
    // Taps in the head and in the far part, so that both overlap-add tails carry audio at the clear.
    std::vector<float> h(1024, 0.0f);
    h[100] = 0.5f;
    h[700] = -0.25f;
    const auto x = noise(1, 2000, 3);
    for (const auto& b : blockings())
    {
        SCOPED_TRACE(b.name);
        ZYLUPConv<float> conv(1, 1024);
        conv.setH(h.data(), 1024);
        (void)run(conv, x, b.next, true);
        conv.clear();
        const auto y = run(conv, x, b.next, true);
        for (unsigned t = 0; t < 2000; ++t)
        {
            const float expected =
                (t >= 100 ? 0.5f * x[0][t - 100] : 0.0f) + (t >= 700 ? -0.25f * x[0][t - 700] : 0.0f);
            ASSERT_NEAR(y[0][t], expected, 1e-6) << "sample " << t;
        }
    }
}

TEST(ZYLUPConv, PassThroughSetByTheOwnerAfterClear)
{
    ZYLUPConv<float> conv(2, 1024);
    std::vector<float> h(1024, 0.0f);
    h[3] = 2.0f;
    conv.setH(h.data(), 1024);
    conv.clear();
    conv.mPassThrough = true;
    const auto x = noise(2, 1000, 5);
    const auto y = run(
        conv, x, [](unsigned) { return 128u; }, false);
    for (unsigned t = 0; t < 1000; ++t)
        ASSERT_EQ(y[1][t], x[1][t]);
}

TEST(ZYLUPConv, AKernelTransformedAheadAndSwappedInFiltersAsSetHDoesBitForBit)
{
    // A response long enough for every partition size, taps to its last; the kernel swapped out is
    // the one the convolver had, and swapping it back gives that response again.
    const unsigned L = 4096;
    const auto first = noise(1, L, 21)[0];
    const auto second = noise(1, L, 22)[0];
    const auto x = noise(2, 3 * L, 23);
    const Blocking mixed = blockings().back().next;
    ZYLUPConv<float> set(2, L), swapped(2, L);
    set.setH(second.data(), L);
    swapped.setH(first.data(), L);
    ZYLUPConv<float>::Kernel kernel;
    swapped.transformKernel(second.data(), L, kernel);
    swapped.swapKernel(kernel);
    EXPECT_EQ(run(swapped, x, mixed, false), run(set, x, mixed, false));

    set.setH(first.data(), L);
    set.clear();
    swapped.swapKernel(kernel);
    swapped.clear();
    EXPECT_EQ(run(swapped, x, mixed, true), run(set, x, mixed, true));
}
