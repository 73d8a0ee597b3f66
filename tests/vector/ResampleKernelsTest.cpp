// Decimating FIR kernels (vDownsample, vDownsample2), vConv and vConvFourSums of every kernel set this
// machine runs: bit for bit against models that add the terms in the kernels' order, over output counts
// around the groups, tap counts around the vector width, several factors, with inputs that end at an
// unreadable page (so a read past the last needed input fails) and guards after every output.
#include "tests/vector/KernelModels.h"
#include "tests/vector/KernelSlots.h"

using namespace kernel_harness;
using namespace kernel_models;
using namespace kernel_slots;

namespace
{
class ResampleKernelsTest : public testing::TestWithParam<SetUnderTest>
{
  protected:
    const ZYLSIMD& set() const { return *GetParam().set; }
};

/** One block output: taps a vector of W at a time into lane sums, lanes added by the lane tree, the
    last L mod W taps one by one. */
template <typename T> T firModel(const T* x, const T* h, unsigned taps, unsigned w, bool fused)
{
    const unsigned vectorTaps = taps / w * w;
    std::vector<T> lane(w, T(0));
    for (unsigned k = 0; k < vectorTaps; ++k)
        lane[k % w] = madd(h[k], x[k], lane[k % w], fused);
    T s = laneTreeSum(lane);
    for (unsigned k = vectorTaps; k < taps; ++k)
        s = madd(h[k], x[k], s, fused);
    return s;
}

/** Output j of n as the set computes it: block outputs (j below the last multiple of W) as firModel,
    single outputs in the set's order for them: as a block output, or in tap order from +0 (long filters
    first in G partial sums, added W lanes at a time and then folded in halves; in pairs of rounded
    products where the set pairs them). */
template <typename T>
T outputModel(const T* x, const T* h, unsigned taps, unsigned j, unsigned n, const KernelModel& m)
{
    const unsigned w = m.lanes<T>(), g = m.groups<T>();
    if (j < n / w * w || m.singles == SingleOutputs::BlockOrder)
        return firModel(x, h, taps, w, m.fused);
    T s = T(0);
    unsigned k = 0;
    if (g != 0 && taps >= g)
    {
        std::vector<T> partial(g, T(0));
        for (; k < taps / g * g; ++k)
            partial[k % g] = madd(h[k], x[k], partial[k % g], m.fused);
        std::vector<T> v(partial.begin(), partial.begin() + w);
        for (unsigned q = 1; q < g / w; ++q)
            for (unsigned l = 0; l < w; ++l)
                v[l] = v[l] + partial[q * w + l];
        for (unsigned width = w; width > 1; width /= 2)
            for (unsigned i = 0; i < width / 2; ++i)
                v[i] = v[i] + v[i + width / 2];
        s = v[0];
    }
    if (sizeof(T) == 8 && m.pairedDoubleSingles)
        for (; k + 1 < taps; k += 2)
            s = (s + h[k] * x[k]) + h[k + 1] * x[k + 1];
    for (; k < taps; ++k)
        s = madd(h[k], x[k], s, m.fused);
    return s;
}

/** vDownsample, or vDownsample2 (both channels, the second output misaligned), against outputModel. */
template <typename T> void checkDownsample(const SetUnderTest& param, bool pair)
{
    const ZYLSIMD& s = *param.set;
    const KernelModel one = modelOf(param, Kernel::vDownsample), two = modelOf(param, Kernel::vDownsample2);
    for (int factor : {1, 2, 3, 4})
        for (unsigned taps : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 16u, 17u, 33u, 64u, 71u})
            for (unsigned n : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 13u, 31u, 64u, 67u})
            {
                // Exactly the inputs the outputs need, ending at an unreadable page.
                const std::size_t inputs = n == 0 ? 0 : std::size_t(factor) * (n - 1) + taps;
                FencedArray<T> x0(inputs, FencedArray<T>::AtEnd), x1(inputs, FencedArray<T>::AtEnd);
                fillSignal(x0.data(), inputs, n + taps);
                fillSignal(x1.data(), inputs, n + taps + 99);
                std::vector<T> h(taps);
                fillSignal(h.data(), taps, taps);
                GuardedArray<T> out0(n, false), out1(n, true);
                if (pair)
                    s.vDownsample2(x0.data(), x1.data(), factor, h.data(), taps, out0.data(), out1.data(), n);
                else
                    s.vDownsample(x0.data(), factor, h.data(), taps, out1.data(), n);
                const std::string where =
                    "D=" + std::to_string(factor) + " L=" + std::to_string(taps) + " n=" + std::to_string(n);
                for (unsigned j = 0; j < n; ++j)
                {
                    const T* w0 = x0.data() + std::size_t(factor) * j;
                    const T* w1 = x1.data() + std::size_t(factor) * j;
                    if (!pair)
                    {
                        ASSERT_TRUE(sameResult(outputModel(w0, h.data(), taps, j, n, one), out1.data()[j]))
                            << "vDownsample " << where << " at " << j;
                        continue;
                    }
                    ASSERT_TRUE(sameResult(outputModel(w0, h.data(), taps, j, n, two), out0.data()[j]))
                        << "vDownsample2 first, " << where << " at " << j;
                    ASSERT_TRUE(sameResult(outputModel(w1, h.data(), taps, j, n, two), out1.data()[j]))
                        << "vDownsample2 second, " << where << " at " << j;
                }
                ASSERT_EQ(out0.brokenGuard(), -1) << where;
                ASSERT_EQ(out1.brokenGuard(), -1) << where;
            }
}

template <typename T> void checkConv(const SetUnderTest& param)
{
    const ZYLSIMD& s = *param.set;
    const KernelModel model = modelOf(param, Kernel::vConv);
    for (int stride : {1, -1, 2})
        for (unsigned taps : {0u, 1u, 2u, 3u, 5u, 8u, 13u, 16u, 21u})
            for (unsigned n : testLengths())
            {
                const std::size_t inputs = n == 0 ? 0 : n + taps - 1;
                FencedArray<T> a(inputs, FencedArray<T>::AtEnd);
                fillSignal(a.data(), inputs, n * 3 + taps);
                // The taps F[p * stride] for p < taps; with stride -1 the pointer is the last stored tap.
                const std::size_t stored = taps == 0 ? 1 : std::size_t(std::abs(stride)) * (taps - 1) + 1;
                FencedArray<T> filter(stored, stride < 0 ? FencedArray<T>::AtStart : FencedArray<T>::AtEnd);
                fillSignal(filter.data(), stored, taps + 5);
                const T* f = stride < 0 ? filter.data() + stored - 1 : filter.data();
                GuardedArray<T> c(n, n % 2 == 1);
                s.vConv(a.data(), 1, f, stride, c.data(), 1, n, taps);
                std::vector<T> h(taps);
                for (unsigned p = 0; p < taps; ++p)
                    h[p] = f[std::ptrdiff_t(p) * stride];
                for (unsigned m = 0; m < n; ++m)
                    ASSERT_TRUE(
                        sameResult(outputModel(a.data() + m, h.data(), taps, m, n, model), c.data()[m]))
                        << "vConv stride " << stride << " P=" << taps << " N=" << n << " at " << m;
                ASSERT_EQ(c.brokenGuard(), -1);
            }
}
/** Output m of vConvFourSums: sum q takes the taps p with (p / 16) mod 4 == q, by p mod 16 and then by
    p, and the output is (s0 + s1) + (s2 + s3). */
template <typename T> T fourSumsModel(const T* x, const T* h, unsigned taps, bool fused)
{
    T sums[4] = {T(0), T(0), T(0), T(0)};
    for (unsigned k0 = 0; k0 < 16; ++k0)
        for (unsigned p = k0; p < taps; p += 16)
            sums[(p / 16) % 4] = madd(h[p], x[p], sums[(p / 16) % 4], fused);
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

/** Every output of vConvFourSums is its model's, wherever it lies: tap counts around the groups of 16
    and the four sums, up to past the head's 128, output counts from the harness's lengths, which cross
    the blocks of 64 and 32 outputs, the single vectors and the single outputs. */
template <typename T> void checkConvFourSums(const SetUnderTest& param)
{
    const ZYLSIMD& s = *param.set;
    const bool fused = modelOf(param, Kernel::vConv).fused;
    for (unsigned taps : {0u, 1u, 2u, 15u, 16u, 17u, 33u, 63u, 64u, 65u, 100u, 128u, 129u, 200u})
        for (unsigned n : testLengths())
        {
            if (n > 300)
                continue;
            const std::size_t inputs = n == 0 ? 0 : n + (taps == 0 ? 0 : taps - 1);
            FencedArray<T> a(inputs, FencedArray<T>::AtEnd);
            fillSignal(a.data(), inputs, n * 3 + taps);
            FencedArray<T> filter(taps == 0 ? 1 : taps, FencedArray<T>::AtEnd);
            fillSignal(filter.data(), taps == 0 ? 1 : taps, taps + 5);
            GuardedArray<T> c(n, n % 2 == 1);
            s.vConvFourSums(a.data(), filter.data(), c.data(), n, taps);
            for (unsigned m = 0; m < n; ++m)
                ASSERT_TRUE(sameResult(fourSumsModel(a.data() + m, filter.data(), taps, fused), c.data()[m]))
                    << "vConvFourSums P=" << taps << " N=" << n << " at " << m;
            ASSERT_EQ(c.brokenGuard(), -1) << "P=" << taps << " N=" << n;
        }
}

const SlotRows rows{
    {25, "vConv float", [](const SetUnderTest& p) { checkConv<float>(p); }},
    {26, "vConv double", [](const SetUnderTest& p) { checkConv<double>(p); }},
    {44, "vDownsample float", [](const SetUnderTest& p) { checkDownsample<float>(p, false); }},
    {45, "vDownsample double", [](const SetUnderTest& p) { checkDownsample<double>(p, false); }},
    {46, "vDownsample2 float", [](const SetUnderTest& p) { checkDownsample<float>(p, true); }},
    {47, "vDownsample2 double", [](const SetUnderTest& p) { checkDownsample<double>(p, true); }},
    {138, "vConvFourSums float", [](const SetUnderTest& p) { checkConvFourSums<float>(p); }},
    {139, "vConvFourSums double", [](const SetUnderTest& p) { checkConvFourSums<double>(p); }},
};
} // namespace

TEST_P(ResampleKernelsTest, DocumentedExamples)
{
    const auto& s = set();
    std::vector<float> x(40), out(20, -1.0f), out2(20, -1.0f);
    fillSignal(x.data(), x.size(), 1);

    // D = 1 and the single tap 1 copy the input.
    const float one = 1.0f;
    s.vDownsample(x.data(), 1, &one, 1, out.data(), 19);
    for (unsigned j = 0; j < 19; ++j)
        EXPECT_EQ(out[j], x[j]);
    EXPECT_EQ(out[19], -1.0f);

    // D = 2 with {0.5, 0.5} averages pairs.
    const double halves[] = {0.5, 0.5};
    std::vector<double> xd(x.begin(), x.end()), outd(20);
    s.vDownsample(xd.data(), 2, halves, 2, outd.data(), 20);
    for (unsigned j = 0; j < 20; ++j)
        EXPECT_EQ(outd[j], (xd[2 * j] + xd[2 * j + 1]) / 2);

    // No taps: zeros.
    s.vDownsample2(x.data(), x.data(), 3, nullptr, 0, out.data(), out2.data(), 7);
    for (unsigned j = 0; j < 7; ++j)
        EXPECT_TRUE(out[j] == 0.0f && out2[j] == 0.0f);

    // Convolution and correlation of an impulse with the taps {1, 2, 3}.
    const double a[] = {0, 0, 1, 0, 0};
    const double taps[] = {1, 2, 3};
    double c[3];
    s.vConv(a, 1, taps + 2, -1, c, 1, 3, 3);
    EXPECT_EQ(std::vector<double>(c, c + 3), (std::vector<double>{1, 2, 3}));
    s.vConv(a, 1, taps, 1, c, 1, 3, 3);
    EXPECT_EQ(std::vector<double>(c, c + 3), (std::vector<double>{3, 2, 1}));
    s.vConv(a, 1, taps, 1, c, 1, 3, 0);
    EXPECT_EQ(std::vector<double>(c, c + 3), (std::vector<double>{0, 0, 0}));
}

// A block sums each output's taps lane by lane first: with eight taps of 1 over 1, 2^24, 1, -2^24 the
// lanes pair as (1 + 2^24) + (1 - 2^24) = 1, where the tap order of a single output gives 0.
TEST_P(ResampleKernelsTest, BlockOutputsSumTheirLanesFirst)
{
    const auto& s = set();
    std::vector<float> a(15, 0.0f), ones(8, 1.0f), c(9, -1.0f);
    a[0] = 1.0f, a[1] = 0x1p24f, a[2] = 1.0f, a[3] = -0x1p24f;
    s.vConv(a.data(), 1, ones.data(), 1, c.data(), 1, 8, 8);
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_EQ(c[8], -1.0f);
    s.vConv(a.data(), 1, ones.data(), 1, c.data(), 1, 1, 8);
    EXPECT_EQ(c[0], 0.0f);
    if (modelOf(GetParam(), Kernel::vDownsample).floatLanes == 8) // eight taps are one chunk
    {
        s.vDownsample(a.data(), 1, ones.data(), 8, c.data(), 8);
        EXPECT_EQ(c[0], 1.0f);
    }
}

// A single double output of two taps: -1 + (1 + 2^-27)^2 keeps 2^-54 only when the second product is
// fused into the sum; the sets that round it (unfused, or in pairs of rounded products) give 2^-26.
TEST_P(ResampleKernelsTest, SingleOutputsFuseWhereTheSetDoes)
{
    const KernelModel m = modelOf(GetParam(), Kernel::vConv);
    const double a[2] = {1.0, 1.0 + 0x1p-27}, f[2] = {-1.0, 1.0 + 0x1p-27};
    double c[2] = {0.0, 7.0};
    set().vConv(a, 1, f, 1, c, 1, 1, 2);
    EXPECT_EQ(c[0], m.fused && !m.pairedDoubleSingles ? 0x1p-26 + 0x1p-54 : 0x1p-26);
    EXPECT_EQ(c[1], 7.0);
}

TEST_P(ResampleKernelsTest, ConvolutionAgreesWithItsOtherForms)
{
    const auto& s = set();
    constexpr unsigned n = 37, taps = 19;
    std::vector<double> a(n + taps - 1), h(taps), reversed(taps), c(n + 1, 7.0), other(n + 1, 7.0);
    fillSignal(a.data(), a.size(), 3);
    fillSignal(h.data(), taps, 4);
    for (unsigned k = 0; k < taps; ++k)
        reversed[k] = h[taps - 1 - k];
    const std::string where = "P=" + std::to_string(taps) + " N=" + std::to_string(n);

    // Stride -1 on the last of the stored taps is stride +1 on the taps reversed.
    s.vConv(a.data(), 1, reversed.data() + taps - 1, -1, c.data(), 1, n, taps);
    s.vConv(a.data(), 1, h.data(), 1, other.data(), 1, n, taps);
    for (unsigned m = 0; m < n; ++m)
        ASSERT_TRUE(sameResult(other[m], c[m])) << "stride -1, " << where << " at " << m;

    // The signal and result strides are not read.
    s.vConv(a.data(), 5, h.data(), 1, c.data(), 3, n, taps);
    for (unsigned m = 0; m < n; ++m)
        ASSERT_TRUE(sameResult(other[m], c[m])) << "strides 5 and 3, " << where << " at " << m;

    // Its blocks are the decimating filter's with a factor of 1 where both take the same lanes.
    if (modelOf(GetParam(), Kernel::vConv).doubleLanes ==
        modelOf(GetParam(), Kernel::vDownsample).doubleLanes)
    {
        const unsigned blocks = n / modelOf(GetParam(), Kernel::vConv).doubleLanes *
                                modelOf(GetParam(), Kernel::vConv).doubleLanes;
        s.vDownsample(a.data(), 1, h.data(), taps, c.data(), n);
        for (unsigned m = 0; m < blocks; ++m)
            ASSERT_TRUE(sameResult(other[m], c[m])) << "vDownsample, " << where << " at " << m;
    }

    // No taps: +0 everywhere below N, nothing behind it.
    for (double& v : c)
        v = -0.0;
    c[n] = 7.0;
    s.vConv(a.data(), 1, h.data(), 1, c.data(), 1, n, 0);
    for (unsigned m = 0; m < n; ++m)
        ASSERT_TRUE(sameResult(0.0, c[m])) << "no taps at " << m;
    EXPECT_EQ(c[n], 7.0);
}

INSTANTIATE_TEST_SUITE_P(EveryRunnableSet, ResampleKernelsTest, testing::ValuesIn(runnableSets()), SetName());
