// Sign split, threshold, triangle and index sort kernels of every kernel set this machine runs: against
// scalar models in block and tail positions, the documented examples, the triangles' range at the
// values where rounding x + 0.5 would overshoot, and the sort with NaN keys.
#include "dsp/vector/IndexSort.h"
#include "tests/vector/KernelModels.h"
#include "tests/vector/KernelSlots.h"

#include <algorithm>
#include <functional>

using namespace kernel_harness;
using namespace kernel_models;
using namespace kernel_slots;

namespace
{
// Fixture run once for each kernel set in the parameter list at the end. It holds no state of its
// own: the set under test is reached through the pointer in the parameter, so the tests do not
// depend on each other's order.
class SignSortKernelsTest : public testing::TestWithParam<SetUnderTest>
{
  protected:
    const ZYLSIMD& set() const { return *GetParam().set; }
};

/** |u - nearest whole number|, with halves rounded away from zero (either neighbour is 0.5 away). */
template <typename T> T distanceToWhole(T u)
{
    // For 2.75 the nearest whole number is 3 and the result 0.25; for 0.5 it is 1 and the result
    // 0.5. std::round works on the exact value, without first adding 0.5, so it does not overshoot
    // as the kernels could. An infinite u gives infinity minus infinity, which is NaN.
    return std::fabs(u - std::round(u));
}

// The slot rows below call this with one kernel name, which selects the branch to run. Each branch
// hands checkKernel a call of the kernel and a scalar model that computes one element; the two
// must stay in step when a kernel's rule changes.
template <typename T> void checkSignKernels(const SetUnderTest& param, std::string_view kernel)
{
    const ZYLSIMD& s = *param.set;
    const Only want(kernel);
    // Only the vSignSplit branch reads this model, to learn where the blocks end, because that is
    // where its treatment of NaN changes.
    const KernelModel split = modelOf(param, Kernel::vSignSplit);
    using A1 = std::array<const T*, 1>;
    using O1 = std::array<T*, 1>;
    using O2 = std::array<T*, 2>;
    using X1 = std::array<T, 1>;

    if (want("vSignSplit"))
        for (bool magnitude : {false, true})
            checkKernel<T, 1, 2>(
                std::string("vSignSplit") + (magnitude ? " magnitude" : ""),
                [&](A1 x, O2 out, unsigned n) { s.vSignSplit(x[0], out[0], out[1], n, magnitude); },
                [&](X1 x, std::array<T, 2>& r, unsigned i, unsigned n)
                {
                    const T v = x[0];
                    // NaN has to be taken out first: it fails v > 0, v < 0 and v == 0, so the
                    // formulas below would turn both parts into 0 and lose it. The magnitude flag
                    // makes no difference to this case.
                    if (std::isnan(v))
                    {
                        // A NaN element: pos 0 and neg NaN in a block, pos NaN and neg 0 after the blocks.
                        const bool inBlock = i < split.blocksEnd<T>(n);
                        r[0] = inBlock ? T(0) : v;
                        r[1] = inBlock ? v : T(0);
                        return;
                    }
                    r[0] = v > 0 ? v : T(0);                       // +0 for both zeros
                    // The condition is (v < 0 || v == 0). Letting zero through as v, rather than
                    // replacing it by T(0), is what keeps -0 as -0.
                    const T negative = v < 0 || v == 0 ? v : T(0); // keeps the zero's sign
                    // Subtracting from 0 is not the same as negating: -2 gives 2 either way, but 0
                    // - (+0) is +0 where -(+0) would be -0. With magnitude set, both zeros
                    // therefore end as +0.
                    r[1] = magnitude ? T(0) - negative : negative;
                },
                {.inPlaceInputs = {0}, .aliasedOutput = 1}); // the negative part may replace the input
    // The comparison is strict and the threshold is the fallback, so a NaN input gives t, and an
    // input of +0 with t = -0 gives -0, since the two zeros compare equal.
    if (want("vThreshold"))
        for (T t : {T(1), T(-0.0), T(0.25)})
            checkKernel<T, 1, 1>(
                "vThreshold", [&](A1 x, O1 out, unsigned n) { s.vThreshold(x[0], t, out[0], n); },
                [t](X1 x, std::array<T, 1>& r, unsigned, unsigned) { r[0] = x[0] > t ? x[0] : t; }, {{0}});
    // An input equal to t gets +level, and NaN fails the comparison and gets -level. A level of 0
    // gives -0 below the threshold, and the level of -3 gives +3 there.
    if (want("vThreshSignedConst"))
        for (const auto& [t, level] : {std::pair<T, T>{T(0.25), T(0.5)}, {T(-1), T(0)}, {T(0), T(-3)}})
            checkKernel<T, 1, 1>(
                "vThreshSignedConst",
                [&](A1 x, O1 out, unsigned n) { s.vThreshSignedConst(x[0], t, level, out[0], n); },
                [t = t, level = level](X1 x, std::array<T, 1>& r, unsigned, unsigned)
                { r[0] = x[0] >= t ? level : -level; },
                {{0}});
    // The distance to a whole number is at most 0.5, so 2 * amplitude * distance peaks at the
    // amplitude itself. With amplitude 0.25 and rate 2, x = 0.25 becomes 0.5, is 0.5 away from a
    // whole number and gives 0.25. The amplitude of -3 turns the triangle over, into -3..0, and
    // its rate of 0.1 makes one period 10 long.
    if (want("vTri"))
        for (const auto& [amplitude, rate] :
             {std::pair<T, T>{T(0.5), T(1)}, {T(0.25), T(2)}, {T(-3), T(0.1)}})
            checkKernel<T, 1, 1>(
                "vTri", [&](A1 x, O1 out, unsigned n) { s.vTri(x[0], amplitude, rate, out[0], n); },
                [amplitude = amplitude, rate = rate](X1 x, std::array<T, 1>& r, unsigned, unsigned)
                { r[0] = T(2) * amplitude * distanceToWhole(x[0] * rate); },
                {{0}});
    // The vTri rule with amplitude 1 and rate 1: 0.25 gives 0.5, and 0.5 gives the peak of 1.
    if (want("vTriNorm"))
        checkKernel<T, 1, 1>(
            "vTriNorm", [&](A1 x, O1 out, unsigned n) { s.vTriNorm(x[0], out[0], n); },
            [](X1 x, std::array<T, 1>& r, unsigned, unsigned) { r[0] = T(2) * distanceToWhole(x[0]); },
            {{0}});
}

/** vSortIndex: a permutation of 0..n-1 ordered by the keys, NaN keys last in both directions, and, ties
    included, the order of the library's one index sort (the same in every set). */
template <typename T> void checkSortIndex(const SetUnderTest& param)
{
    const ZYLSIMD& s = *param.set;
    for (unsigned n : testLengths())
        for (bool ascending : {true, false})
        {
            ValueSource<T> values(n + (ascending ? 1u : 2u));
            std::vector<T> keys(n);
            // Every fourth key, from i = 1, is a small whole number from -3 to 3: i = 1 gives -2,
            // i = 5 gives 2, and i = 29 gives -2 again. The cast to int comes before the
            // subtraction because in unsigned arithmetic 1 - 3 would wrap to a huge value.
            for (unsigned i = 0; i < n; ++i)
                keys[i] = i % 4 == 1 ? T(int(i % 7) - 3) : values.next(i); // repeats give ties
            GuardedArray<int> index(n, false);
            s.vSortIndex(keys.data(), index.data(), n, ascending);
            std::vector<int> expected(n);
            for (unsigned i = 0; i < n; ++i)
                expected[i] = int(i);
            // With no key or one key the indices filled in above are already the answer, so the
            // reference sort is called only from two keys on.
            if (n >= 2)
                quandrel::simd::sortIndices(keys.data(), expected.data(), n, ascending);
            const std::vector<int> got(index.data(), index.data() + n);
            ASSERT_EQ(got, expected) << "vSortIndex n=" << n << (ascending ? " ascending" : " descending");
            ASSERT_EQ(index.brokenGuard(), -1) << "vSortIndex n=" << n;
            // The checks from here on do not rely on sortIndices, so an error that the kernel and
            // the reference share would still show.
            std::vector<int> sorted = got;
            std::sort(sorted.begin(), sorted.end());
            // Sorted indices equal to 0..n-1 prove that none is repeated or out of range. This
            // must come before the order check, which uses them as subscripts; a failed ASSERT
            // returns from the function and so prevents a bad access.
            for (unsigned i = 0; i < n; ++i)
                ASSERT_EQ(sorted[i], int(i)) << "vSortIndex n=" << n << ": not a permutation";
            for (unsigned i = 1; i < n; ++i)
            {
                const T p = keys[std::size_t(got[i - 1])], k = keys[std::size_t(got[i])];
                // A NaN key may follow anything, while a number must follow a number in order.
                // Descending 3, 1, NaN passes, but NaN followed by 1 fails, so comparing
                // neighbours is enough to prove that all NaN keys come last.
                ASSERT_TRUE(std::isnan(k) || (!std::isnan(p) && (ascending ? p <= k : p >= k)))
                    << "vSortIndex n=" << n << " out of order at " << i;
            }
        }
}

// Each row holds a slot number, a label and the check to run. The float form of a kernel has the
// even number and its double form the next odd one. The name passed to checkSignKernels must be
// spelled as in its branches.
const SlotRows rows{
    {84, "vSignSplit float", [](const SetUnderTest& p) { checkSignKernels<float>(p, "vSignSplit"); }},
    {85, "vSignSplit double", [](const SetUnderTest& p) { checkSignKernels<double>(p, "vSignSplit"); }},
    {86, "vSortIndex float", [](const SetUnderTest& p) { checkSortIndex<float>(p); }},
    {87, "vSortIndex double", [](const SetUnderTest& p) { checkSortIndex<double>(p); }},
    {116, "vThreshold float", [](const SetUnderTest& p) { checkSignKernels<float>(p, "vThreshold"); }},
    {117, "vThreshold double", [](const SetUnderTest& p) { checkSignKernels<double>(p, "vThreshold"); }},
    {118, "vThreshSignedConst float",
     [](const SetUnderTest& p) { checkSignKernels<float>(p, "vThreshSignedConst"); }},
    {119, "vThreshSignedConst double",
     [](const SetUnderTest& p) { checkSignKernels<double>(p, "vThreshSignedConst"); }},
    {120, "vTri float", [](const SetUnderTest& p) { checkSignKernels<float>(p, "vTri"); }},
    {121, "vTri double", [](const SetUnderTest& p) { checkSignKernels<double>(p, "vTri"); }},
    {122, "vTriNorm float", [](const SetUnderTest& p) { checkSignKernels<float>(p, "vTriNorm"); }},
    {123, "vTriNorm double", [](const SetUnderTest& p) { checkSignKernels<double>(p, "vTriNorm"); }},
};
} // namespace

// Each example is repeated over 21 elements so that it meets block and tail positions.
TEST_P(SignSortKernelsTest, DocumentedExamples)
{
    const auto& s = set();
    constexpr unsigned n = 21;
    const auto repeated = [](std::vector<double> v)
    {
        std::vector<double> r;
        // Cycles through v until there are n values: with three entries, element 20 takes entry 20
        // % 3 = 2. v must not be empty, as the remainder would then divide by zero.
        while (r.size() < n)
            r.push_back(v[r.size() % v.size()]);
        return r;
    };
    const auto check = [&](const char* what, const std::vector<double>& out, std::vector<double> expected)
    {
        // The expected pattern is repeated in the same way as the input, so its length must equal
        // the input pattern's or, as in the infinity case, describe a constant result.
        const auto e = repeated(expected);
        for (unsigned i = 0; i < n; ++i)
            EXPECT_TRUE(sameResult(e[i], out[i])) << what << " at " << i << ": " << show(out[i]);
    };
    const auto x = repeated({-2, 0, 3});
    std::vector<double> pos(n), neg(n), out(n);
    s.vSignSplit(x.data(), pos.data(), neg.data(), n, false);
    check("vSignSplit pos", pos, {0, 0, 3});
    check("vSignSplit neg", neg, {-2, 0, 0});
    s.vSignSplit(x.data(), pos.data(), neg.data(), n, true);
    check("vSignSplit magnitude", neg, {2, 0, 0});
    // A copy is used so that x stays intact. Each element's positive part must come from the value
    // it had before the negative part is stored over it.
    auto overwritten = x; // the negative part may replace the input
    s.vSignSplit(overwritten.data(), pos.data(), overwritten.data(), n, true);
    check("vSignSplit in place pos", pos, {0, 0, 3});
    check("vSignSplit in place neg", overwritten, {2, 0, 0});

    const auto t = repeated({-1, 0.5, 2});
    s.vThreshold(t.data(), 1.0, out.data(), n);
    check("vThreshold", out, {1, 1, 2});

    // The first value equals the threshold and counts as reaching it; the second lies just below
    // and takes the negated level.
    const auto q = repeated({0.25, 0.2499});
    s.vThreshSignedConst(q.data(), 0.25, 0.5, out.data(), n);
    check("vThreshSignedConst", out, {0.5, -0.5});

    const auto phases = repeated({0, 0.25, 0.5, 0.75, 1, -0.25});
    s.vTri(phases.data(), 0.5, 1.0, out.data(), n);
    check("vTri", out, {0, 0.25, 0.5, 0.25, 0, 0.25});

    const auto norm = repeated({0.5, 0.25, 3, -0.5, 3.25, 0.75});
    s.vTriNorm(norm.data(), out.data(), n);
    check("vTriNorm", out, {1, 0.5, 0, 1, 0.5, 0.5});

    // +infinity splits into itself and 0 at every position.
    const std::vector<double> inf(n, std::numeric_limits<double>::infinity());
    // A split that found one part by subtracting the other from the input would compute infinity
    // minus infinity here and return NaN.
    s.vSignSplit(inf.data(), pos.data(), neg.data(), n, false);
    check("vSignSplit +infinity pos", pos, {inf[0]});
    check("vSignSplit +infinity neg", neg, {0});
}

// Thresholds and the sign split give the same result at every one of 40 positions (blocks of four
// vectors and the tail), NaN and signed zeros included.
TEST_P(SignSortKernelsTest, ThresholdsAndSplitsAgreeAtEveryIndex)
{
    const auto& s = set();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    constexpr unsigned n = 40;
    // Fills the whole input with one value and expects one result at every index. The sign bit is
    // compared separately because +0 and -0 are equal as numbers; it is compared for NaN results
    // too.
    const auto each =
        [&](const char* what, float x, const std::function<void(const float*, float*)>& run, float expected)
    {
        const std::vector<float> in(n, x);
        std::vector<float> out(n);
        run(in.data(), out.data());
        for (unsigned i = 0; i < n; ++i)
            EXPECT_TRUE(sameResult(expected, out[i]) && std::signbit(expected) == std::signbit(out[i]))
                << what << " at " << i << ": " << show(out[i]);
    };
    // The returned lambda runs after this one has ended, so it must copy t, while s outlives both
    // and can be held by reference.
    const auto threshold = [&](float t)
    { return [&s, t](const float* x, float* o) { s.vThreshold(x, t, o, n); }; };
    each("vThreshold(0) of NaN", nan, threshold(0.0f), 0.0f);
    each("vThreshold(+0) of -0", -0.0f, threshold(0.0f), 0.0f);
    each("vThreshold(NaN) of 1", 1.0f, threshold(nan), nan);
    const auto signedConst = [&s](const float* x, float* o) { s.vThreshSignedConst(x, 0.25f, 0.5f, o, n); };
    each("vThreshSignedConst of the threshold", 0.25f, signedConst, 0.5f);
    each("vThreshSignedConst of NaN", nan, signedConst, -0.5f);
    for (bool magnitude : {false, true})
    {
        // The kernel writes two outputs but each() examines one, so this wrapper and the next
        // supply a scratch array for the other part.
        const auto pos = [&s, magnitude](const float* x, float* o)
        {
            std::vector<float> neg(n);
            s.vSignSplit(x, o, neg.data(), n, magnitude);
        };
        const auto neg = [&s, magnitude](const float* x, float* o)
        {
            std::vector<float> p(n);
            s.vSignSplit(x, p.data(), o, n, magnitude);
        };
        each("vSignSplit positive part of -0", -0.0f, pos, 0.0f);
        each("vSignSplit negative part of -0", -0.0f, neg, magnitude ? 0.0f : -0.0f);
        each("vSignSplit positive part of +infinity", inf, pos, inf);
        each("vSignSplit negative part of +infinity", inf, neg, 0.0f);
    }
}

// Rounding x + 0.5 down would give just above 1 for the largest value below one half and 2 for odd
// whole numbers between 2^23 and 2^24 (float) or 2^52 and 2^53 (double); the triangle stays in 0..1.
TEST_P(SignSortKernelsTest, NormalisedTriangleStaysWithinZeroToOne)
{
    const auto& s = set();
    constexpr unsigned n = 37;
    // This is 0.5 - 2^-25. Adding 0.5 in float lands halfway between 1 - 2^-24 and 1 and rounds to
    // 1, so rounding down afterwards would pick 1 as the nearest whole number instead of 0.
    const float belowHalf = std::nextafter(0.5f, 0.0f);
    // From 2^23 to 2^24 floats are one apart, so 8388609 + 0.5 is a tie that rounds to the even
    // 8388610, one whole number too far. The right result for these whole numbers is 0.
    const std::vector<float> cases{belowHalf, -belowHalf, 8388609.0f, 16777215.0f, -8388609.0f, 0.75f};
    std::vector<float> x(n), out(n);
    for (unsigned i = 0; i < n; ++i)
        x[i] = cases[i % cases.size()];
    s.vTriNorm(x.data(), out.data(), n);
    for (unsigned i = 0; i < n; ++i)
    {
        EXPECT_TRUE(out[i] >= 0.0f && out[i] <= 1.0f) << "x " << x[i] << " at " << i << " gives " << out[i];
        // The range check alone is not enough: for the largest value below one half the result is
        // 1 - 2^-24, and a kernel returning 1 would still be in range.
        EXPECT_EQ(out[i], 2.0f * std::fabs(x[i] - std::round(x[i]))) << "x " << x[i] << " at " << i;
    }
    const std::vector<double> xd(n, 4503599627370497.0); // 2^52 + 1
    std::vector<double> outd(n);
    s.vTriNorm(xd.data(), outd.data(), n);
    for (double v : outd)
        EXPECT_EQ(v, 0.0);
    // The general triangle keeps its amplitude bound too.
    s.vTri(x.data(), 0.5f, 1.0f, out.data(), n);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_TRUE(out[i] >= 0.0f && out[i] <= 0.5f) << "x " << x[i] << " gives " << out[i];
}

TEST_P(SignSortKernelsTest, SortIndexOrdersTheIndices)
{
    const auto& s = set();
    const float keys[] = {3, 1, 2};
    // The fourth entry is a marker past the three keys, and must still be 77 after each sort.
    int index[4] = {-1, -1, -1, 77};
    s.vSortIndex(keys, index, 3, true);
    EXPECT_EQ(std::vector<int>(index, index + 4), (std::vector<int>{1, 2, 0, 77}));
    s.vSortIndex(keys, index, 3, false);
    EXPECT_EQ(std::vector<int>(index, index + 4), (std::vector<int>{0, 2, 1, 77}));
    s.vSortIndex(keys, index, 0, true);
    EXPECT_EQ(index[0], 0);
    // The descending sort left 0 in this entry, which a wrongly written first index would also be.
    // The marker -5 makes any write for n = 0 visible, and also shows that the next call, with one
    // key, really stores 0.
    index[0] = -5;
    s.vSortIndex(keys, index, 0, true);
    EXPECT_EQ(index[0], -5);
    s.vSortIndex(keys, index, 1, false);
    EXPECT_EQ(index[0], 0);

    // Many keys with repeats, both directions: a permutation in order.
    std::mt19937 rng(4);
    // A thousand keys drawn from the 101 whole numbers -50 to 50 must contain repeats. The check
    // below accepts equal neighbours in either order.
    std::vector<double> values(1000);
    for (auto& v : values)
        v = double(std::uniform_int_distribution<int>(-50, 50)(rng));
    for (bool ascending : {true, false})
    {
        std::vector<int> idx(values.size());
        s.vSortIndex(values.data(), idx.data(), unsigned(idx.size()), ascending);
        std::vector<int> sorted = idx;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < int(sorted.size()); ++i)
            ASSERT_EQ(sorted[std::size_t(i)], i);
        for (std::size_t i = 1; i < idx.size(); ++i)
            ASSERT_TRUE(ascending ? values[std::size_t(idx[i - 1])] <= values[std::size_t(idx[i])]
                                  : values[std::size_t(idx[i - 1])] >= values[std::size_t(idx[i])]);
    }
}

// NaN keys break an ordinary "less than" ordering, which lets a sort run past its range. They go after
// every number in both directions, and the indices stay a permutation.
TEST_P(SignSortKernelsTest, SortIndexWithNaNKeysIsDefinedAndInBounds)
{
    const auto& s = set();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (unsigned n : {2u, 3u, 17u, 100u, 5000u})
        for (bool ascending : {true, false})
        {
            // Seeding with n inside the direction loop gives both directions the same keys.
            std::mt19937 rng(n);
            // Keys and indices both end at an unreadable page, so a sort that runs past its range
            // faults at once instead of passing unnoticed.
            FencedArray<float> keys(n, FencedArray<float>::AtEnd);
            unsigned numbers = 0;
            for (unsigned i = 0; i < n; ++i)
            {
                // About one key in three is NaN. The others come from 19 whole numbers, so the
                // longer arrays mix NaN keys with ties.
                const bool isNaN = std::uniform_int_distribution<int>(0, 2)(rng) == 0;
                keys[i] = isNaN ? nan : float(std::uniform_int_distribution<int>(-9, 9)(rng));
                numbers += isNaN ? 0 : 1;
            }
            FencedArray<int> index(n, FencedArray<int>::AtEnd);
            s.vSortIndex(keys.data(), index.data(), n, ascending);
            std::vector<int> sorted(index.data(), index.data() + n);
            std::sort(sorted.begin(), sorted.end());
            for (unsigned i = 0; i < n; ++i)
                ASSERT_EQ(sorted[i], int(i)) << "n " << n;
            for (unsigned i = 0; i < n; ++i)
            {
                const float k = keys[std::size_t(index[i])];
                // With three keys of which one is NaN, numbers is 2: positions 0 and 1 must hold
                // numbers and position 2 the NaN.
                ASSERT_EQ(std::isnan(k), i >= numbers) << "n " << n << " at " << i;
                // The first entry has no predecessor, and from numbers on the keys are NaN, for
                // which both comparisons would be false.
                if (i > 0 && i < numbers)
                {
                    const float p = keys[std::size_t(index[i - 1])];
                    ASSERT_TRUE(ascending ? p <= k : p >= k) << "n " << n << " at " << i;
                }
            }
        }
}

// Without this instantiation the TEST_P bodies above would have no parameters to run with; each
// set that runnableSets() returns gets its own copy of every test.
INSTANTIATE_TEST_SUITE_P(EveryRunnableSet, SignSortKernelsTest, testing::ValuesIn(runnableSets()), SetName());
