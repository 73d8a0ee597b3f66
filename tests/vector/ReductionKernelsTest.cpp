// Reduction kernels (sumSq, mean, meanSq, dotProduct, dotProduct2) of every kernel set this machine
// runs, bit for bit against a model that groups the terms as the kernels do: U partial sums of W lanes
// over the whole blocks, added partial by partial and then lane pairs, and a separate tail sum.
#include "tests/vector/KernelModels.h"
#include "tests/vector/KernelSlots.h"

using namespace kernel_harness;
using namespace kernel_models;
using namespace kernel_slots;

namespace
{
class ReductionKernelsTest : public testing::TestWithParam<SetUnderTest>
{
  protected:
    const ZYLSIMD& set() const { return *GetParam().set; }
};

/** How four partial sums are added when elements are left after the whole blocks. */
enum class Leftover
{
    Descending, // ((p2 + p3) + p1) + p0
    Ascending   // ((p0 + p1) + p2) + p3
};

/** Sum over i < n of term(i) = x_i * y_i grouped as the kernels group it: u partial sums of w lanes over
    the whole blocks, added as (p0 + p2) + (p1 + p3) when the blocks cover every element and in the
    leftover order otherwise, then the lanes by the lane tree; the tail separately. With separateTail
    false the tail elements are added straight to the block sum (the mean). */
template <typename T, class Term>
T modelSum(unsigned n, unsigned w, unsigned u, bool fused, bool products, bool separateTail,
           Leftover leftover, const Term& term)
{
    const unsigned block = u * w;
    const unsigned nb = n / block * block;
    std::vector<std::vector<T>> partial(u, std::vector<T>(w, T(0)));
    for (unsigned i = 0; i < nb; ++i)
    {
        T& p = partial[(i / w) % u][i % w];
        const auto [x, y] = term(i);
        p = products ? madd(x, y, p, fused) : p + x;
    }
    std::vector<T> lanesSum(w);
    for (unsigned l = 0; l < w; ++l)
    {
        const auto p = [&](unsigned j) { return partial[j][l]; };
        if (u == 1)
            lanesSum[l] = p(0);
        else if (u == 2)
            lanesSum[l] = p(0) + p(1);
        else if (nb == n)
            lanesSum[l] = (p(0) + p(2)) + (p(1) + p(3));
        else if (leftover == Leftover::Descending)
            lanesSum[l] = ((p(2) + p(3)) + p(1)) + p(0);
        else
            lanesSum[l] = ((p(0) + p(1)) + p(2)) + p(3);
    }
    T sum = laneTreeSum(lanesSum);
    if (!separateTail)
    {
        for (unsigned i = nb; i < n; ++i)
            sum = sum + term(i).first;
        return sum;
    }
    // The tail sum starts at +0 and is added even when empty: a lane total of -0 (a fused product that
    // underflows) becomes +0.
    T tail = T(0);
    for (unsigned i = nb; i < n; ++i)
    {
        const auto [x, y] = term(i);
        tail = madd(x, y, tail, fused);
    }
    return sum + tail;
}

/** Inputs whose sums round: mixed signs over 16 binary orders of magnitude. */
template <typename T> void fillOrdinary(T* p, unsigned n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> m(-1.0, 1.0);
    std::uniform_int_distribution<int> e(-8, 8);
    for (unsigned i = 0; i < n; ++i)
        p[i] = T(std::ldexp(m(rng), e(rng)));
}

template <typename T> void checkReductions(const SetUnderTest& param, std::string_view kernel)
{
    const ZYLSIMD& s = *param.set;
    const Only want(kernel);
    const KernelModel sumSqModel = modelOf(param, Kernel::sumSq), meanModel = modelOf(param, Kernel::mean),
                      dotModel = modelOf(param, Kernel::dotProduct),
                      dot2Model = modelOf(param, Kernel::dotProduct2);
    // Partial sums: the vectors a step of the blocks takes.
    const auto partials = [](const KernelModel& m) { return m.block<T>() / m.lanes<T>(); };
    for (unsigned n : testLengths())
        for (Placement placement : kPlacements)
            for (bool specials : {false, true})
            {
                GuardedArray<T> a(n, AtOffset{placementOffset<T>(placement, true, false)}),
                    b(n, AtOffset{placementOffset<T>(placement, false, false)}),
                    c(n, AtOffset{placementOffset<T>(placement, false, true)});
                if (specials)
                {
                    ValueSource<T> v(n * 7 + 1);
                    for (unsigned i = 0; i < n; ++i)
                        a.data()[i] = v.next(i), b.data()[i] = v.next(i + 3), c.data()[i] = v.next(i + 1);
                }
                else
                {
                    fillOrdinary(a.data(), n, n * 3 + 1);
                    fillOrdinary(b.data(), n, n * 3 + 2);
                    fillOrdinary(c.data(), n, n * 3 + 3);
                }
                const T* pa = a.data();
                const T* pb = b.data();
                const T* pc = c.data();
                const std::string where = std::string(placementName(placement)) +
                                          (specials ? " special values" : "") + " n=" + std::to_string(n);
                T r = T(7), r2 = T(7);

                const auto squares = [&]
                {
                    return modelSum<T>(n, sumSqModel.lanes<T>(), partials(sumSqModel), sumSqModel.fused, true,
                                       true, Leftover::Descending,
                                       [&](unsigned i) {
                                           return std::pair{pa[i], pa[i]};
                                       });
                };
                if (want("sumSq"))
                {
                    s.sumSq(pa, &r, n);
                    const T sq = squares();
                    ASSERT_TRUE(sameResult(sq, r))
                        << "sumSq " << where << ": " << show(sq) << " vs " << show(r);
                }
                if (want("meanSq"))
                {
                    s.meanSq(pa, &r, n);
                    ASSERT_TRUE(sameResult(T(squares() / T(n)), r)) << "meanSq " << where;
                }
                if (want("mean"))
                {
                    s.mean(pa, &r, n);
                    const T mean = modelSum<T>(n, meanModel.lanes<T>(), partials(meanModel), meanModel.fused,
                                               false, false, Leftover::Descending,
                                               [&](unsigned i) {
                                                   return std::pair{pa[i], T(1)};
                                               }) /
                                   T(n);
                    ASSERT_TRUE(sameResult(mean, r))
                        << "mean " << where << ": " << show(mean) << " vs " << show(r);
                }
                if (want("dotProduct"))
                {
                    s.dotProduct(pa, pb, &r, n);
                    const T ab = modelSum<T>(n, dotModel.lanes<T>(), partials(dotModel), dotModel.fused, true,
                                             true, Leftover::Descending,
                                             [&](unsigned i) {
                                                 return std::pair{pa[i], pb[i]};
                                             });
                    ASSERT_TRUE(sameResult(ab, r))
                        << "dotProduct " << where << ": " << show(ab) << " vs " << show(r);
                }
                if (want("dotProduct2"))
                {
                    s.dotProduct2(pa, pb, pc, &r, &r2, n);
                    const auto sum = [&](const T* x)
                    {
                        return modelSum<T>(n, dot2Model.lanes<T>(), partials(dot2Model), dot2Model.fused,
                                           true, true, Leftover::Ascending,
                                           [&](unsigned i) {
                                               return std::pair{x[i], pc[i]};
                                           });
                    };
                    ASSERT_TRUE(sameResult(sum(pa), r)) << "dotProduct2 first " << where;
                    ASSERT_TRUE(sameResult(sum(pb), r2)) << "dotProduct2 second " << where;
                }
            }
}

const SlotRows rows{
    {5, "mean float", [](const SetUnderTest& p) { checkReductions<float>(p, "mean"); }},
    {6, "mean double", [](const SetUnderTest& p) { checkReductions<double>(p, "mean"); }},
    {7, "meanSq float", [](const SetUnderTest& p) { checkReductions<float>(p, "meanSq"); }},
    {8, "meanSq double", [](const SetUnderTest& p) { checkReductions<double>(p, "meanSq"); }},
    {9, "sumSq float", [](const SetUnderTest& p) { checkReductions<float>(p, "sumSq"); }},
    {10, "sumSq double", [](const SetUnderTest& p) { checkReductions<double>(p, "sumSq"); }},
    {33, "dotProduct float", [](const SetUnderTest& p) { checkReductions<float>(p, "dotProduct"); }},
    {34, "dotProduct double", [](const SetUnderTest& p) { checkReductions<double>(p, "dotProduct"); }},
    {35, "dotProduct2 float", [](const SetUnderTest& p) { checkReductions<float>(p, "dotProduct2"); }},
    {36, "dotProduct2 double", [](const SetUnderTest& p) { checkReductions<double>(p, "dotProduct2"); }},
};
} // namespace

TEST_P(ReductionKernelsTest, DocumentedExamples)
{
    const auto& s = set();
    float r = 9.0f, r2 = 9.0f;
    const float three[] = {1.0f, 2.0f, 3.0f};
    s.mean(three, &r, 3);
    EXPECT_EQ(r, 2.0f);

    // No elements: sums are 0, means 0 / 0.
    s.sumSq(three, &r, 0);
    EXPECT_EQ(r, 0.0f);
    s.dotProduct(three, three, &r, 0);
    EXPECT_EQ(r, 0.0f);
    s.dotProduct2(three, three, three, &r, &r2, 0);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(r2, 0.0f);
    s.mean(three, &r, 0);
    EXPECT_TRUE(std::isnan(r));
    s.meanSq(three, &r, 0);
    EXPECT_TRUE(std::isnan(r));
    double d = 1.0;
    s.mean(static_cast<const double*>(nullptr), &d, 0);
    EXPECT_TRUE(std::isnan(d));

    // 16 and 17 equal values: one whole block, then one block and a tail of one.
    const std::vector<float> halves(17, 0.5f);
    s.sumSq(halves.data(), &r, 16);
    EXPECT_EQ(r, 4.0f);
    s.sumSq(halves.data(), &r, 17);
    EXPECT_EQ(r, 4.25f);

    // The same operand twice gives two equal dot products, each equal to the single dot product for
    // float and, for double, when the blocks cover every element (with elements left the double pair
    // adds its partial sums in another order).
    for (unsigned n : {37u, 64u})
    {
        std::vector<double> a(n), c(n);
        fillOrdinary(a.data(), n, 5);
        fillOrdinary(c.data(), n, 6);
        std::vector<float> af(a.begin(), a.end()), cf(c.begin(), c.end());
        double d1 = 0, d2 = 1, single = 2;
        s.dotProduct2(a.data(), a.data(), c.data(), &d1, &d2, n);
        s.dotProduct(a.data(), c.data(), &single, n);
        EXPECT_EQ(d1, d2) << n;
        if (n % 32 == 0) // a multiple of every set's block
        {
            EXPECT_EQ(d1, single) << n;
        }
        float f1 = 0, f2 = 1, singleF = 2;
        s.dotProduct2(af.data(), af.data(), cf.data(), &f1, &f2, n);
        s.dotProduct(af.data(), cf.data(), &singleF, n);
        EXPECT_EQ(f1, f2) << n;
        EXPECT_EQ(f1, singleF) << n;
    }
}

// Partial sums are added as (p0 + p2) + (p1 + p3) when the blocks cover every element and as
// ((p2 + p3) + p1) + p0 otherwise: with x[0] = 1 and x[8] = x[16] = 2^-12 (squares 2^-24), 32 floats
// give (1 + 2^-24) + 2^-24 = 1, rounding each half back to 1, and 33 floats (2^-24 + 2^-24) + 1.
TEST_P(ReductionKernelsTest, PartialSumsAddInTheOrderOfTheirCount)
{
    if (modelOf(GetParam(), Kernel::sumSq).floatLanes != 8)
        GTEST_SKIP() << "the example places its terms in partial sums of 8 lanes";
    std::vector<float> x(33, 0.0f);
    x[0] = 1.0f;
    x[8] = x[16] = 0x1p-12f;
    float r = 0.0f;
    set().sumSq(x.data(), &r, 32);
    EXPECT_EQ(r, 1.0f);
    set().sumSq(x.data(), &r, 33);
    EXPECT_EQ(r, 1.0f + 0x1p-23f);
}

// The tail's products: (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24 keeps its last bit against -1 only when fused.
// The mean of squares is the sum of squares over n: (1 + 4 + 9 + 16) / 4.
TEST_P(ReductionKernelsTest, TailProductsRoundAsTheSetFormsThem)
{
    const auto& s = set();
    const float a[2] = {1.0f, 1.0f + 0x1p-12f}, b[2] = {-1.0f, 1.0f + 0x1p-12f};
    float r = 0.0f;
    s.dotProduct(a, b, &r, 2);
    EXPECT_EQ(r, modelOf(GetParam(), Kernel::dotProduct).fused ? 0x1p-11f + 0x1p-24f : 0x1p-11f);
    const float four[4] = {1, 2, 3, 4};
    s.meanSq(four, &r, 4);
    EXPECT_EQ(r, 7.5f);
}

INSTANTIATE_TEST_SUITE_P(EveryRunnableSet, ReductionKernelsTest, testing::ValuesIn(runnableSets()),
                         SetName());
