// Reduction kernels (sumSq, mean, meanSq, dotProduct, dotProduct2) of every kernel set this machine
// runs, bit for bit against a model that groups the terms as the kernels do: U partial sums of W lanes
// over the whole blocks, added partial by partial and then lane pairs, and a separate tail sum.
#include "tests/vector/KernelModels.h"

using namespace kernel_harness;
using namespace kernel_models;

namespace
{
class ReductionKernelsTest : public testing::TestWithParam<SetUnderTest>
{
  protected:
    const ZYLSIMD& set() const { return *GetParam().set; }
};

/** Sum over i < n of term(i) = x_i * y_i grouped as the kernel of this shape groups it: partial sums of
    the shape's lanes over whole steps, added by its order, the lanes by the lane tree, and a separate
    tail sum. With separateTail false the tail elements are added straight to the block sum (the mean).
    fromFirst: a grouped kernel that adds four partial sums as ((p0 + p1) + p2) + p3 when leftover
    elements follow. */
template <typename T, class Term>
T modelSum(unsigned n, const Shape& shape, bool products, bool separateTail, bool fromFirst, const Term& term)
{
    const unsigned w = shape.lanes<T>(), block = shape.step<T>(), u = block / w;
    const unsigned nb = n / block * block;
    const bool fused = shape.fused;
    std::vector<std::vector<T>> partial(u, std::vector<T>(w, T(0)));
    for (unsigned i = 0; i < nb; ++i)
    {
        T& p = partial[(i / w) % u][i % w];
        const auto [x, y] = term(i);
        p = products ? madd(x, y, p, fused) : p + x;
    }
    const auto add = [w](const std::vector<T>& a, const std::vector<T>& b)
    {
        std::vector<T> r(w);
        for (unsigned l = 0; l < w; ++l)
            r[l] = a[l] + b[l];
        return r;
    };
    std::vector<T> lanesSum = partial[0];
    if (shape.order == Order::Grouped && u == 4)
    {
        const auto& p = partial;
        lanesSum = nb == n      ? add(add(p[0], p[2]), add(p[1], p[3]))
                   : fromFirst ? add(add(add(p[0], p[1]), p[2]), p[3])
                               : add(add(add(p[2], p[3]), p[1]), p[0]);
    }
    else
        for (unsigned j = 1; j < u; ++j)
            lanesSum = add(lanesSum, partial[j]);
    T sum = laneTreeSum(lanesSum);
    if (!separateTail)
    {
        for (unsigned i = nb; i < n; ++i)
            sum = sum + term(i).first;
        return sum;
    }
    if (nb == n && shape.order == Order::Sequential)
        return sum;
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

template <typename T> void checkReductions(const SetUnderTest& param)
{
    const ZYLSIMD& s = *param.set;
    const Shape sumSqShape = shape(param, Kernel::sumSq), meanShape = shape(param, Kernel::mean),
                dotShape = shape(param, Kernel::dotProduct), dot2Shape = shape(param, Kernel::dotProduct2);
    for (unsigned n : testLengths())
        for (bool misaligned : {false, true})
            for (bool specials : {false, true})
            {
                GuardedArray<T> a(n, misaligned), b(n, false), c(n, misaligned);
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
                const std::string where = std::string(misaligned ? "misaligned" : "aligned") +
                                          (specials ? " special values" : "") + " n=" + std::to_string(n);
                T r = T(7), r2 = T(7);

                s.sumSq(pa, &r, n);
                const T sq = modelSum<T>(n, sumSqShape, true, true, false,
                                         [&](unsigned i) {
                                             return std::pair{pa[i], pa[i]};
                                         });
                EXPECT_TRUE(sameResult(sq, r)) << "sumSq " << where << ": " << show(sq) << " vs " << show(r);

                s.meanSq(pa, &r, n);
                EXPECT_TRUE(sameResult(T(sq / T(n)), r)) << "meanSq " << where;

                s.mean(pa, &r, n);
                const T mean = modelSum<T>(n, meanShape, false, false, false,
                                           [&](unsigned i) {
                                               return std::pair{pa[i], T(1)};
                                           }) /
                               T(n);
                EXPECT_TRUE(sameResult(mean, r))
                    << "mean " << where << ": " << show(mean) << " vs " << show(r);

                s.dotProduct(pa, pb, &r, n);
                const T ab = modelSum<T>(n, dotShape, true, true, false,
                                         [&](unsigned i) {
                                             return std::pair{pa[i], pb[i]};
                                         });
                EXPECT_TRUE(sameResult(ab, r))
                    << "dotProduct " << where << ": " << show(ab) << " vs " << show(r);

                s.dotProduct2(pa, pb, pc, &r, &r2, n);
                const T ac = modelSum<T>(n, dot2Shape, true, true, true,
                                         [&](unsigned i) {
                                             return std::pair{pa[i], pc[i]};
                                         });
                const T bc = modelSum<T>(n, dot2Shape, true, true, true,
                                         [&](unsigned i) {
                                             return std::pair{pb[i], pc[i]};
                                         });
                EXPECT_TRUE(sameResult(ac, r)) << "dotProduct2 first " << where;
                EXPECT_TRUE(sameResult(bc, r2)) << "dotProduct2 second " << where;
                if (testing::Test::HasFailure())
                    return;
            }
}
} // namespace

TEST_P(ReductionKernelsTest, FloatSumsGroupTermsAsTheLoopSchemeDoes)
{
    checkReductions<float>(GetParam());
}

TEST_P(ReductionKernelsTest, DoubleSumsGroupTermsAsTheLoopSchemeDoes)
{
    checkReductions<double>(GetParam());
}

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

    // The same operand twice gives two equal dot products, each equal to dotProduct of the operand: for
    // floats at any count; for doubles over whole steps (with leftover elements the two kernels add
    // their partial sums in different orders).
    std::vector<double> a(64), c(64);
    fillOrdinary(a.data(), 64, 5);
    fillOrdinary(c.data(), 64, 6);
    double d1 = 0, d2 = 1, single = 2;
    s.dotProduct2(a.data(), a.data(), c.data(), &d1, &d2, 64);
    s.dotProduct(a.data(), c.data(), &single, 64);
    EXPECT_EQ(d1, d2);
    EXPECT_EQ(d1, single);
    const std::vector<float> af(a.begin(), a.begin() + 37), cf(c.begin(), c.begin() + 37);
    float f1 = 0, f2 = 1, singleF = 2;
    s.dotProduct2(af.data(), af.data(), cf.data(), &f1, &f2, 37);
    s.dotProduct(af.data(), cf.data(), &singleF, 37);
    EXPECT_EQ(f1, f2);
    EXPECT_EQ(f1, singleF);
}

INSTANTIATE_TEST_SUITE_P(EveryRunnableSet, ReductionKernelsTest, testing::ValuesIn(runnableSets()),
                         SetName());
