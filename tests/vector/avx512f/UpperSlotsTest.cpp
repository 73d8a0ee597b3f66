// The AVX-512F set's operations from vRec on, on the worked numbers of their widths: where the float
// quotients refine which reciprocal estimate, where leftover elements run eight at a time and what that
// changes, where the block lengths move an element between the vector and the leftover formula against
// the FMA sets, and the kernels that must equal the AVX2+FMA set bit for bit. The conformance matrix
// checks every operation against its model; these pin the numbers down independently of the models.
#include "tests/vector/avx512f/AgainstAVX2FMA.h"
#include "tests/vector/KernelModels.h"
#include "tests/vector/SetComparison.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace kernel_harness;
using namespace kernel_models;
using quandrel::simd::KernelSetId;

namespace
{
using UpperSlotsTest = AgainstAVX2FMA;

float fromBits(std::uint32_t b)
{
    return std::bit_cast<float>(b);
}

/** n divisors near 1 for which the two estimates refine to different quotients (the first `wide` of
    them) or VRCPPS's refinement misses the IEEE quotient (the rest), so that each path tells itself
    apart. */
std::vector<float> tellingDivisors(unsigned n, unsigned wide)
{
    std::vector<float> x;
    for (float d = 1.0f; x.size() < n && d < 2.0f; d += 0x1p-16f)
    {
        const float q16 = estimatedQuotient(1.0f, d, Estimate::Rcp14, true),
                    q8 = estimatedQuotient(1.0f, d, Estimate::Rcp12, true);
        if (x.size() < wide ? q16 != q8 : q8 != 1.0f / d)
            x.push_back(d);
    }
    return x;
}

// 16 lanes refine VRCP14PS; of the leftovers, 8 or more with a separate output run 8 on VRCPPS, the
// rest divide; in place every leftover divides.
TEST_F(UpperSlotsTest, FloatReciprocalTakesTheWideEstimateAndOneNarrowRun)
{
    struct Row
    {
        unsigned n, blocks; // elements 0 to blocks - 1 from the 16-lane estimate
    };
    for (const Row& r : {Row{24, 16}, Row{12, 0}})
    {
        const std::vector<float> x = tellingDivisors(r.n, r.blocks);
        ASSERT_EQ(x.size(), r.n);
        std::vector<float> out(r.n), inPlace = x;
        set->vRec(x.data(), out.data(), r.n);
        set->vRec(inPlace.data(), inPlace.data(), r.n);
        for (unsigned i = 0; i < r.n; ++i)
        {
            const float q16 = estimatedQuotient(1.0f, x[i], Estimate::Rcp14, true),
                        q8 = estimatedQuotient(1.0f, x[i], Estimate::Rcp12, true), exact = 1.0f / x[i];
            const bool run = i >= r.blocks && i < r.blocks + 8;
            EXPECT_EQ(out[i], i < r.blocks ? q16 : run ? q8 : exact) << "n " << r.n << " at " << i;
            EXPECT_EQ(inPlace[i], i < r.blocks ? q16 : exact) << "n " << r.n << " in place at " << i;
        }
    }
    // Doubles divide everywhere.
    const std::vector<double> d{3, 7, 11, 13, 17, 19, 23};
    std::vector<double> rd(d.size());
    set->vRec(d.data(), rd.data(), unsigned(d.size()));
    for (std::size_t i = 0; i < d.size(); ++i)
        EXPECT_EQ(rd[i], 1.0 / d[i]) << i;
}

// Nine 10s by 3, all leftovers: with a separate output the first eight run as 10 * (1/3) and the odd
// one after them divides; in place the first divides and the rest multiply. 16 lanes would take 16.
TEST_F(UpperSlotsTest, ScalarDivisionMovesItsExactElementWithTheRun)
{
    const float divided = 3.3333332538604736f, multiplied = 3.3333334922790527f;
    const std::vector<float> ten(9, 10.0f);
    std::vector<float> out(9), inPlace = ten;
    set->vsDiv(ten.data(), 3.0f, out.data(), 9);
    set->vsDiv(inPlace.data(), 3.0f, inPlace.data(), 9);
    for (unsigned i = 0; i < 9; ++i)
    {
        EXPECT_EQ(out[i], i < 8 ? multiplied : divided) << i;
        EXPECT_EQ(inPlace[i], i == 0 ? divided : multiplied) << i;
    }
    // Doubles in blocks of 8: five are leftovers, the first divided (the FMA sets divide all five in
    // a block of 4 and one leftover).
    const std::vector<double> tenD(5, 10.0);
    std::vector<double> d(5), dFma(5);
    set->vsDiv(tenD.data(), 3.0, d.data(), 5);
    fma->vsDiv(tenD.data(), 3.0, dFma.data(), 5);
    for (unsigned i = 0; i < 5; ++i)
    {
        EXPECT_EQ(d[i], i == 0 ? 3.3333333333333335 : 3.333333333333333) << i;
        EXPECT_EQ(dFma[i], 3.3333333333333335) << i;
    }
}

// Where 1 / s is zero, denormal or infinite, x * (1 / s) misses a finite x / s: the run of eight and the
// elements after it divide, as the blocks do, with separate arrays and in place.
TEST_F(UpperSlotsTest, ScalarDivisionByAnUnusableReciprocalDividesInTheRun)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        float x, s;
    };
    for (const Row& r : {Row{1e-30f, 1e-40f}, Row{0x1p100f, 0x1.8p126f}, Row{3.0f, inf}, Row{2.0f, 0.0f},
                         Row{0x1p120f, 0x1p-10f}})
    {
        constexpr unsigned n = 27; // 16 in a block, a run of 8, 3 after it
        const std::vector<float> x(n, r.x);
        std::vector<float> out(n), inPlace = x;
        set->vsDiv(x.data(), r.s, out.data(), n);
        set->vsDiv(inPlace.data(), r.s, inPlace.data(), n);
        for (unsigned i = 0; i < n; ++i)
        {
            EXPECT_TRUE(sameResult(r.x / r.s, out[i])) << show(r.x) << " / " << show(r.s) << " at " << i;
            EXPECT_TRUE(sameResult(r.x / r.s, inPlace[i]))
                << show(r.x) << " / " << show(r.s) << " in place at " << i;
        }
    }
}

// Separate arrays, n = 24: elements 16 to 23 take the leftover formula here, the vector formula in the
// FMA sets (blocks of 8). a = b = (1 + 2^-12) + (1 + 2^-13)i onto 0.
TEST_F(UpperSlotsTest, ComplexAccumulationMovesElementsToTheLeftoverFormula)
{
    constexpr unsigned n = 24;
    const std::vector<float> ar(n, 1.0f + 0x1p-12f), ai(n, 1.0f + 0x1p-13f);
    for (ZYLSIMD* s : {set.get(), fma.get()})
    {
        std::vector<float> cr(n, 0.0f), ci(n, 0.0f);
        s->zvMulAdd(ar.data(), ai.data(), ar.data(), ai.data(), cr.data(), ci.data(), n);
        for (unsigned i = 0; i < n; ++i)
        {
            const bool leftover = s == set.get() && i >= 16;
            EXPECT_EQ(cr[i], leftover ? fromBits(0x397FFC00) : 0x1p-12f + 0x1p-24f) << i;
            EXPECT_EQ(ci[i], fromBits(0x40000C00)) << i;
        }
    }
    // zvMulAdd2 of doubles, n = 12: blocks of 8 here, so 8 to 11 by the leftover formula.
    constexpr unsigned nd = 12;
    const std::vector<double> dr(nd, 1.0 + 0x1p-27), di(nd, 1.0 + 0x1p-28);
    std::vector<double> c1r(nd, 0.0), c1i(nd, 0.0), c2r(nd, 0.0), c2i(nd, 0.0);
    set->zvMulAdd2(dr.data(), di.data(), dr.data(), di.data(), dr.data(), di.data(), c1r.data(), c1i.data(),
                   c2r.data(), c2i.data(), nd);
    for (unsigned i = 0; i < nd; ++i)
    {
        const double expected = std::bit_cast<double>(i < 8 ? 0x3E40000002000000ull : 0x3E3FFFFFFF000000ull);
        EXPECT_EQ(c1r[i], expected) << i;
        EXPECT_EQ(c2r[i], expected) << i;
    }
}

// Blocks of 32 doubles: an infinite position at 40 of 50 is a leftover here (the extended line, +inf)
// and in a block of 16 in the FMA sets (inf - inf: NaN). Of 40 doubles both take 32 to 39 as leftovers.
TEST_F(UpperSlotsTest, DoubleTableBlocksOfThirtyTwoMoveInfinitePositions)
{
    const double table[] = {0, 10, 20, 40};
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> x(50);
    for (unsigned i = 0; i < 50; ++i)
        x[i] = 0.07 * i - 0.4;
    x[40] = inf;
    std::vector<double> out(50), outFma(50);
    set->vTabiExtrp(x.data(), 1.0, 0.0, table, 4, out.data(), 50);
    fma->vTabiExtrp(x.data(), 1.0, 0.0, table, 4, outFma.data(), 50);
    EXPECT_EQ(out[40], inf);
    EXPECT_TRUE(std::isnan(outFma[40]));
    x[35] = inf;
    set->vTabiExtrp(x.data(), 1.0, 0.0, table, 4, out.data(), 40);
    fma->vTabiExtrp(x.data(), 1.0, 0.0, table, 4, outFma.data(), 40);
    for (unsigned i = 0; i < 40; ++i)
        EXPECT_TRUE(sameResult(outFma[i], out[i])) << i;
    EXPECT_EQ(out[35], inf);
}

// 47 floats leave 15 after the block of 32: one run of eight, then seven single elements, with separate
// arrays; in place all fifteen one at a time. The values are the same either way, NaN and zeros included.
TEST_F(UpperSlotsTest, SignKernelsGiveTheSameValuesWithSeparateArraysAndInPlace)
{
    constexpr unsigned n = 47;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float pattern[] = {0.25f, -0.0f, 0.0f, nan, -3.0f, inf, -inf, 0.2499f, 7.0f, -0.5f, 1e-40f};
    std::vector<float> x(n);
    for (unsigned i = 0; i < n; ++i)
        x[i] = pattern[i % std::size(pattern)];
    const auto sameBits = [](const std::vector<float>& p, const std::vector<float>& q, const char* what)
    {
        for (unsigned i = 0; i < n; ++i)
            EXPECT_EQ(std::bit_cast<std::uint32_t>(p[i]), std::bit_cast<std::uint32_t>(q[i]))
                << what << " at " << i;
    };
    std::vector<float> out(n), inPlace = x;
    set->vThreshSignedConst(x.data(), 0.25f, 0.5f, out.data(), n);
    set->vThreshSignedConst(inPlace.data(), 0.25f, 0.5f, inPlace.data(), n);
    sameBits(out, inPlace, "vThreshSignedConst");
    for (bool magnitude : {false, true})
    {
        std::vector<float> pos(n), neg(n), posInPlace(n), negInPlace = x;
        set->vSignSplit(x.data(), pos.data(), neg.data(), n, magnitude);
        set->vSignSplit(negInPlace.data(), posInPlace.data(), negInPlace.data(), n, magnitude);
        sameBits(pos, posInPlace, "vSignSplit positive part");
        sameBits(neg, negInPlace, "vSignSplit negative part");
        // After the block, NaN gives pos NaN and neg 0, in the run as one at a time.
        for (unsigned i = 32; i < n; ++i)
            EXPECT_TRUE(!std::isnan(x[i]) || (std::isnan(pos[i]) && neg[i] == 0.0f)) << i;
    }
}

// The kernels whose formulas, block lengths and leftover formulas are the FMA sets' (or whose widths
// change no result) give the AVX2+FMA set's bits for every count to 70 and beyond, with the arrays on
// 64 bytes, on 32 bytes only and one element off.
TEST_F(UpperSlotsTest, EqualsTheAVX2FMASetBitForBit)
{
    const std::set<std::string> same{"vSub",
                                     "vsAdd",
                                     "vsMul",
                                     "vsAdd int",
                                     "vsMul int",
                                     "vSq(a)",
                                     "vSq",
                                     "vSwap",
                                     "vsMulAdd",
                                     "vsMulsAdd",
                                     "vsMulsMulAdd",
                                     "vSubMul",
                                     "vSubsMul",
                                     "vSignSplit",
                                     "vThreshold",
                                     "vThreshSignedConst",
                                     "vTri",
                                     "vTriNorm",
                                     "vSortIndex",
                                     "zvAdd",
                                     "zvMul interleaved",
                                     "zvMul split",
                                     "zvMul split in place",
                                     "zvMulAdd interleaved",
                                     "vInterpQuad"};
    std::vector<unsigned> lengths;
    for (unsigned n = 0; n <= 70; ++n)
        lengths.push_back(n);
    for (unsigned n : {95u, 96u, 97u, 255u, 256u, 257u})
        lengths.push_back(n);
    using set_comparison::compareSets;
    using set_comparison::everyOffset;
    compareSets<float>(*set, *fma, same, lengths, everyOffset<float>());
    compareSets<double>(*set, *fma, same, lengths, everyOffset<double>());
    // Float tables (blocks of 32 in both) and double reciprocals too.
    compareSets<float>(*set, *fma, {"vTabi", "vTabiExtrp"}, lengths, everyOffset<float>());
    compareSets<double>(*set, *fma, {"vRec"}, lengths, everyOffset<double>());
}
} // namespace
