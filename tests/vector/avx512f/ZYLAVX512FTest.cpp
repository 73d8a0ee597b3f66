// The AVX-512F kernel set on the worked numbers of its rounding: where each kernel fuses, which width
// and lane tree it sums with, where its tail starts, how float quotients are estimated, and the double
// quadratic interpolation's block routine. The generic kernel tests check every operation of this set
// against its model; these pin the numbers down independently of the models.
#include "dsp/vector/KernelSetRegistry.h"
#include "dsp/vector/ZYLSIMD.h"
#include "tests/vector/KernelModels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

using namespace kernel_harness;
using namespace kernel_models;
using quandrel::simd::KernelSetId;

namespace
{
class ZYLAVX512FTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        if (!quandrel::simd::kernelSetRunsHere(KernelSetId::AVX512F))
            GTEST_SKIP() << "this processor does not run AVX-512F";
        set.reset(quandrel::simd::kernelSetInfo(KernelSetId::AVX512F).create());
        ASSERT_NE(set, nullptr);
    }
    std::unique_ptr<ZYLSIMD> set;
};

float fromBits(std::uint32_t b)
{
    return std::bit_cast<float>(b);
}

const float kOnePlus12 = 1.0f + 0x1p-12f;

TEST_F(ZYLAVX512FTest, QueriesReportTheWideVectorsWhateverWidthAKernelUses)
{
    const ZYLSIMD& s = *set;
    EXPECT_EQ(s.getAlignment(), 64u);
    EXPECT_EQ(s.getNumParallel(static_cast<const float*>(nullptr)), 16u);
    EXPECT_EQ(s.getNumParallel(static_cast<const double*>(nullptr)), 8u);
    alignas(64) float f[32];
    alignas(64) double d[16];
    EXPECT_TRUE(s.getIsAligned(f));
    EXPECT_TRUE(s.getIsAligned(f + 16));
    EXPECT_FALSE(s.getIsAligned(f + 8)); // 32 bytes: the low 6 bits are tested
    EXPECT_FALSE(s.getIsAligned(f + 1));
    EXPECT_TRUE(s.getIsAligned(d + 8));
    EXPECT_FALSE(s.getIsAligned(d + 4));
}

TEST_F(ZYLAVX512FTest, IsTheLoadTimeChoiceWithFMAAtLevelNine)
{
    EXPECT_EQ(quandrel::simd::chooseBuiltKernelSet(9, true), KernelSetId::AVX512F);
    EXPECT_EQ(quandrel::simd::chooseBuiltKernelSet(9, false), KernelSetId::AVX);
}

// Vector part fma(-b, f, fma(a, f, b)) in steps of 16 floats; tail fma(a - b, f, b).
TEST_F(ZYLAVX512FTest, CrossfadeFusesDifferentlyInTheVectorPartAndTheTail)
{
    constexpr unsigned n = 17;
    std::vector<float> a(n, 1.0f), b(n, fromBits(0x3DCCCCCD)), f(n, 0.125f), out(n);
    set->vCrossfade(a.data(), b.data(), f.data(), out.data(), n);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(out[i]), i < 16 ? 0x3E599999u : 0x3E59999Au) << i;
}

TEST_F(ZYLAVX512FTest, MultiplyAddsRoundOnceWhereFused)
{
    // vMulAdd: fma(a, b, c) everywhere; the unfused sets give 0.
    std::vector<float> a(11, kOnePlus12), c(11, -(1.0f + 0x1p-11f)), out(11);
    set->vMulAdd(a.data(), a.data(), c.data(), out.data(), 11);
    for (float v : out)
        EXPECT_EQ(v, 0x1p-24f);

    // vMulMulAdd: fma(a, b, c*d) in steps of 8, fma(c, d, a*b) in the tail.
    std::vector<float> one(9, 1.0f), minusOne(9, -1.0f), mm(9);
    set->vMulMulAdd(a.data(), a.data(), one.data(), minusOne.data(), mm.data(), 9);
    for (unsigned i = 0; i < 9; ++i)
        EXPECT_EQ(mm[i], i < 8 ? 0x1p-11f + 0x1p-24f : 0x1p-11f) << i;

    // vMulMulSub and vMulSub: fma(a, b, -(c*d)) and fma(a, b, -c) at every index.
    std::vector<float> ms(9), sub(9);
    set->vMulMulSub(a.data(), a.data(), one.data(), one.data(), ms.data(), 9);
    set->vMulSub(a.data(), a.data(), one.data(), sub.data(), 9);
    for (unsigned i = 0; i < 9; ++i)
    {
        EXPECT_EQ(ms[i], 0x1p-11f + 0x1p-24f) << i;
        EXPECT_EQ(sub[i], 0x1p-11f + 0x1p-24f) << i;
    }
}

// m = 5, c = (1, -4, 6, -4, 1): (x - 1)^4 = 2^-48 at x = 1 + 2^-12. The vector part (16 floats) fuses
// every term; the tail takes the four terms as one group of rounded products.
TEST_F(ZYLAVX512FTest, PolynomialTailTakesItsTermsFourAtATime)
{
    constexpr unsigned n = 17;
    const float c[] = {1, -4, 6, -4, 1};
    std::vector<float> x(n, kOnePlus12), out(n);
    set->vPoly(x.data(), c, 5, out.data(), n);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_EQ(out[i], i < 16 ? -0x1p-23f : 0x1p-21f) << i;
    // In place gives the same.
    set->vPoly(x.data(), c, 5, x.data(), n);
    EXPECT_EQ(x, out);
}

TEST_F(ZYLAVX512FTest, SumsUseTheFoldedLaneTreeAndFusedProducts)
{
    // 16 lanes: l0 + l8 first, so 1 + 2^-24 + 2^-24 rounds to 1 twice (neighbour pairs: 1 + 2^-23).
    std::vector<float> a(32, 0.0f);
    a[0] = 1.0f, a[8] = a[9] = 0x1p-12f;
    float r = 7;
    set->dotProduct(a.data(), a.data(), &r, 32);
    EXPECT_EQ(r, 1.0f);

    // Products fused in the leftover elements: (1, 1 + 2^-12) . (-1, 1 + 2^-12).
    const float x[] = {1.0f, kOnePlus12}, y[] = {-1.0f, kOnePlus12};
    set->dotProduct(x, y, &r, 2);
    EXPECT_EQ(r, 0x1p-11f + 0x1p-24f);
    float r2 = 7;
    set->dotProduct2(x, x, y, &r, &r2, 2);
    EXPECT_EQ(r, 0x1p-11f + 0x1p-24f);
    EXPECT_EQ(r2, 0x1p-11f + 0x1p-24f);

    // sumSq (8 lanes, four partial sums): (p0 + p2) + (p1 + p3) over whole steps gives 1; with a
    // leftover element ((p2 + p3) + p1) + p0 keeps both small squares.
    std::vector<float> s(33, 0.0f);
    s[0] = 1.0f, s[8] = s[16] = 0x1p-12f;
    set->sumSq(s.data(), &r, 32);
    EXPECT_EQ(r, 1.0f);
    set->sumSq(s.data(), &r, 33);
    EXPECT_EQ(r, 1.0f + 0x1p-23f);

    // 8 double lanes fold as well: l0 + l4 first (neighbour pairs: 1 + 2^-52).
    std::vector<double> da(32, 0.0), db(32, 0.0);
    da[0] = db[0] = 1.0, da[4] = da[5] = 0x1p-26, db[4] = db[5] = 0x1p-27;
    double rd = 7;
    set->dotProduct(da.data(), db.data(), &rd, 32);
    EXPECT_EQ(rd, 1.0);
}

TEST_F(ZYLAVX512FTest, MeanIsTheAVXSetsBitForBit)
{
    const std::unique_ptr<ZYLSIMD> avx(quandrel::simd::kernelSetInfo(KernelSetId::AVX).create());
    for (unsigned n : {1u, 7u, 8u, 9u, 31u, 32u, 33u, 100u, 1031u})
    {
        std::vector<float> f(n);
        std::vector<double> d(n);
        ValueSource<float> vf(n);
        ValueSource<double> vd(n + 1);
        for (unsigned i = 0; i < n; ++i)
            f[i] = vf.next(i + 1), d[i] = vd.next(i + 1);
        float a = 0, b = 1;
        double c = 0, e = 1;
        set->mean(f.data(), &a, n);
        avx->mean(f.data(), &b, n);
        set->mean(d.data(), &c, n);
        avx->mean(d.data(), &e, n);
        EXPECT_TRUE(sameResult(a, b)) << n;
        EXPECT_TRUE(sameResult(c, e)) << n;
    }
}

// Of 24 elements, 0 to 15 come from VRCP14PS on 16 lanes; with separate arrays 16 to 23 from one run of
// VRCPPS on 8 lanes, in place they divide. The divisors are picked so that the paths tell apart: for the
// first 16 the two estimates refine to different quotients, for the last 8 VRCPPS misses the IEEE one.
TEST_F(ZYLAVX512FTest, FloatScalarDivisionTakesOneNarrowRunOfLeftoverElements)
{
    constexpr unsigned n = 24;
    const float s = 1.75f;
    std::vector<float> x;
    for (float d = 1.0f; x.size() < n && d < 2.0f; d += 0x1p-16f)
    {
        const float wide = estimatedQuotient(s, d, Estimate::Rcp14, true),
                    narrow = estimatedQuotient(s, d, Estimate::Rcp12, true);
        if (x.size() < 16 ? wide != narrow : narrow != s / d)
            x.push_back(d);
    }
    ASSERT_EQ(x.size(), n);
    std::vector<float> out(n), inPlace = x;
    set->svDiv(s, x.data(), out.data(), n);
    set->svDiv(s, inPlace.data(), inPlace.data(), n);
    for (unsigned i = 0; i < n; ++i)
    {
        const float wide = estimatedQuotient(s, x[i], Estimate::Rcp14, true),
                    narrow = estimatedQuotient(s, x[i], Estimate::Rcp12, true);
        EXPECT_EQ(out[i], i < 16 ? wide : narrow) << i;
        EXPECT_EQ(inPlace[i], i < 16 ? wide : s / x[i]) << i;
    }
    // 23 elements leave 7: all divide.
    set->svDiv(s, x.data(), out.data(), 23);
    for (unsigned i = 16; i < 23; ++i)
        EXPECT_EQ(out[i], s / x[i]) << i;
}

// The parabola through the squares reproduces them; in the vector part (32 floats, 16 doubles) and in
// the tail alike.
template <typename T> void checkSquares(const ZYLSIMD& s, unsigned n)
{
    const std::vector<T> table{0, 1, 4, 9, 16};
    struct Row
    {
        T x, expected;
    };
    for (const Row& r : {Row{2.5, 6.25}, {0.5, 0.25}, {3, 9}, {0, 0}, {-1, 1}})
    {
        std::vector<T> x(n, r.x), y(n, T(-7));
        s.vInterpQuad(table.data(), x.data(), y.data(), n);
        for (unsigned i = 0; i < n; ++i)
            EXPECT_EQ(y[i], r.expected) << "x " << r.x << " at " << i;
    }
}

TEST_F(ZYLAVX512FTest, QuadraticInterpolationReproducesSquaresInBothPaths)
{
    checkSquares<float>(*set, 33);
    checkSquares<double>(*set, 17);
}

// A NaN position reads entries 0 to 2 alone: the table is fenced on one side and then the other.
template <typename T> void checkNaNPositions(const ZYLSIMD& s)
{
    constexpr unsigned n = 37;
    for (auto edge : {FencedArray<T>::AtEnd, FencedArray<T>::AtStart})
    {
        FencedArray<T> table(3, edge);
        table[0] = 1, table[1] = 2, table[2] = 5;
        std::vector<T> x(n, std::numeric_limits<T>::quiet_NaN()), y(n);
        x[3] = T(1.5);
        s.vInterpQuad(table.data(), x.data(), y.data(), n);
        for (unsigned i = 0; i < n; ++i)
            EXPECT_EQ(std::isnan(y[i]), i != 3) << i;
        EXPECT_EQ(y[3], T(3.25));
    }
}

TEST_F(ZYLAVX512FTest, NaNPositionsGiveNaNAndReadOnlyTheFirstThreeEntries)
{
    checkNaNPositions<float>(*set);
    checkNaNPositions<double>(*set);
}

// The block outputs of vDownsample with factor 1 and 16 float taps: the folded tree of 16 lanes.
TEST_F(ZYLAVX512FTest, DecimationSumsSixteenLanesInTheFoldedTree)
{
    std::vector<float> signal(16 + 15, 0.0f), taps(16, 1.0f), out(16);
    signal[0] = 1.0f, signal[8] = 0x1p-24f, signal[9] = 0x1p-24f;
    set->vDownsample(signal.data(), 1, taps.data(), 16, out.data(), 16);
    EXPECT_EQ(out[0], 1.0f); // neighbour pairs: 1 + 2^-23
    set->vDownsample2(signal.data(), signal.data(), 1, taps.data(), 16, out.data(), out.data() + 8, 1);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[8], 1.0f);
}
} // namespace
