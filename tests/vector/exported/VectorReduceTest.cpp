// Exported reductions and running values: sums and extremes against scalar references over many
// lengths, the position rules of the index searches, the zero and equality tests, running sums,
// running maxima and sliding sums with their examples, and the small counts they must survive.
#include "dsp/vector/vZYL.h"

#include "blocks/KernelSetLoop.h"
#include "vector/exported/ExportedTestSupport.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace
{
using namespace exported_test;

// Runs its checks for float and double through typed tests. The plain reductions are driven by a
// table that pairs a call with a reference computed in double, and are repeated under the kernel
// sets and at two buffer placements. The position searches are compared with a simple scan written
// out in the test, which also fixes how ties, NaNs and signed zeros behave. The remaining tests
// use small literal arrays, with longer arrays for the running and sliding sums. Several outputs
// have a spare element past the count that holds a marker value.
template <typename T> class VectorReduceTest : public testing::Test
{
};
using ElementTypes = testing::Types<float, double>;
TYPED_TEST_SUITE(VectorReduceTest, ElementTypes);

// One table row. Both callables take two inputs so that single-input reductions and dot products
// fit the same loop; the single-input ones ignore the second.
template <typename T> struct Reduction
{
    std::string name;
    std::function<T(const T*, const T*, unsigned)> run; // (a, b, n) -> result
    std::function<double(const std::vector<T>&, const std::vector<T>&, unsigned)> reference;
};

template <typename T> std::vector<Reduction<T>> reductions()
{
    using V = const std::vector<T>&;
    const auto sum = [](V a, unsigned n, auto f)
    {
        double s = 0;
        for (unsigned i = 0; i < n; ++i)
            s += f(double(a[i]));
        return s;
    };
    const auto sq = [](double x) { return x * x; };
    const auto id = [](double x) { return x; };
    // Turns a function that stores its result through a pointer into one that returns it. The
    // wrapped f is copied into the returned lambda, so the row keeps working after this function
    // has returned.
    auto call = [](auto f)
    {
        return [f](const T* a, const T* b, unsigned n)
        {
            T r = T(-999);
            f(a, b, &r, n);
            return r;
        };
    };
    return {
        {"sum", call([](const T* a, const T*, T* r, unsigned n) { vZYL_sum(a, r, n); }),
         [=](V a, V, unsigned n) { return sum(a, n, id); }},
        {"sumSq", call([](const T* a, const T*, T* r, unsigned n) { vZYL_sumSq(a, r, n); }),
         [=](V a, V, unsigned n) { return sum(a, n, sq); }},
        {"mean", call([](const T* a, const T*, T* r, unsigned n) { vZYL_mean(a, r, n); }),
         [=](V a, V, unsigned n) { return sum(a, n, id) / n; }},
        {"meanSq", call([](const T* a, const T*, T* r, unsigned n) { vZYL_meanSq(a, r, n); }),
         [=](V a, V, unsigned n) { return sum(a, n, sq) / n; }},
        {"rms", call([](const T* a, const T*, T* r, unsigned n) { vZYL_rms(a, r, n); }),
         [=](V a, V, unsigned n) { return std::sqrt(sum(a, n, sq) / n); }},
        {"max", call([](const T* a, const T*, T* r, unsigned n) { vZYL_max(a, r, n); }),
         [](V a, V, unsigned n) { return double(*std::max_element(a.begin(), a.begin() + n)); }},
        {"min", call([](const T* a, const T*, T* r, unsigned n) { vZYL_min(a, r, n); }),
         [](V a, V, unsigned n) { return double(*std::min_element(a.begin(), a.begin() + n)); }},
        {"maxMag", call([](const T* a, const T*, T* r, unsigned n) { vZYL_maxMag(a, r, n); }),
         [](V a, V, unsigned n)
         {
             double m = 0;
             for (unsigned i = 0; i < n; ++i)
                 m = std::max(m, std::fabs(double(a[i])));
             return m;
         }},
        {"dotProduct", call([](const T* a, const T* b, T* r, unsigned n) { vZYL_dotProduct(a, b, r, n); }),
         [](V a, V b, unsigned n)
         {
             double s = 0;
             for (unsigned i = 0; i < n; ++i)
                 s += double(a[i]) * double(b[i]);
             return s;
         }},
        {"dotProduct2 first",
         call(
             [](const T* a, const T* b, T* r, unsigned n)
             {
                 T other;
                 vZYL_dotProduct2(a, b, b, r, &other, n);
             }),
         [](V a, V b, unsigned n)
         {
             double s = 0;
             for (unsigned i = 0; i < n; ++i)
                 s += double(a[i]) * double(b[i]);
             return s;
         }},
        {"dotProduct2 second",
         call(
             [](const T* a, const T* b, T* r, unsigned n)
             {
                 // The third argument changes from b to a and the two outputs trade places
                 // compared with the row above, so r is again the dot product of a and b and the
                 // reference formula stays the same.
                 T other;
                 vZYL_dotProduct2(a, b, a, &other, r, n);
             }),
         [](V a, V b, unsigned n)
         {
             double s = 0;
             for (unsigned i = 0; i < n; ++i)
                 s += double(a[i]) * double(b[i]);
             return s;
         }},
    };
}

// Under every kernel set the processor runs. Inputs of mixed sign in [-2, 3): sums stay well away from zero
// for the lengths tried. The reference sums in double; the tolerance allows the rounding of n additions in T.
TYPED_TEST(VectorReduceTest, ReductionsMatchScalarReferences)
{
    using T = TypeParam;
    blocks_test::forEachKernelSet(
        [&](const std::string&)
        {
            for (const auto& row : reductions<T>())
                for (unsigned n : lengths())
                {
                    // The mean references would divide by zero here and max_element would return
                    // the end iterator; empty arrays have their own test.
                    if (n == 0)
                        continue;
                    for (bool misaligned : {false, true})
                    {
                        const auto a = uniform<T>(n, -2, 3, 100 + n), b = uniform<T>(n, 0.5, 1.5, 200 + n);
                        const auto pa = placed(a, misaligned), pb = placed(b, misaligned);
                        // Has to match where placed() puts the first element: the references read
                        // a and b from index 0, while the call reads the placed copies from index
                        // off.
                        const unsigned off = misaligned ? 1 : 0;
                        const T got = row.run(pa.data() + off, pb.data() + off, n);
                        const double want = row.reference(a, b, n);
                        // The 3n term bounds the summed magnitudes of a and keeps the tolerance
                        // from shrinking when positive and negative inputs cancel. With n = 10 and
                        // want = 5 the tolerance is 4 * 10 * 35 = 1400 epsilon, about 0.00017 for
                        // float.
                        const double tol =
                            4.0 * n * std::numeric_limits<T>::epsilon() * (std::fabs(want) + 3.0 * n);
                        EXPECT_NEAR(double(got), want, tol)
                            << row.name << " n=" << n << (misaligned ? " misaligned" : "");
                    }
                }
        });
}

TYPED_TEST(VectorReduceTest, EmptyArrays)
{
    using T = TypeParam;
    const T inf = std::numeric_limits<T>::infinity();
    const T a[1] = {T(5)};
    // r carries over from call to call, and each expected value differs from the one before it
    // (-1, 0, -infinity, infinity, 0, NaN), so a call that stores nothing is noticed.
    T r = T(-1);
    int index = -7;
    vZYL_sum(a, &r, 0);
    EXPECT_EQ(r, T(0));
    vZYL_max(a, &r, 0);
    EXPECT_EQ(r, -inf);
    vZYL_min(a, &r, 0);
    EXPECT_EQ(r, inf);
    vZYL_maxMag(a, &r, 0);
    EXPECT_EQ(r, T(0));
    vZYL_mean(a, &r, 0);
    EXPECT_TRUE(std::isnan(r));
    // Searching for the last occurrence in an empty array reports position 0, never -1.
    for (int location : {0, 1})
    {
        vZYL_maxIndex(a, &r, &index, vZYL_Index_Location(location), 0);
        EXPECT_EQ(index, 0);
        vZYL_maxMagIndex(a, &r, &index, vZYL_Index_Location(location), 0);
        EXPECT_EQ(index, 0);
    }
    vZYL_minIndex(a, &r, &index, 0);
    EXPECT_EQ(index, 0);
}

// Position of the extreme: location 0 the first occurrence, any other location the last.
TYPED_TEST(VectorReduceTest, PositionsOfExtremes)
{
    using T = TypeParam;
    struct Case
    {
        const char* what;
        std::vector<T> a;
        int location;
        T value;
        int index;
    };
    // In {1, 5, 5, 2} the maximum sits at 1 and 2, so the location alone decides the index. The -3
    // row shows that a nonzero value other than 1 also means the last occurrence.
    const std::vector<Case> maxCases{
        {"max first", {1, 5, 5, 2}, 0, 5, 1},
        {"max last", {1, 5, 5, 2}, 1, 5, 2},
        {"max last, other location value", {1, 5, 5, 2}, -3, 5, 2},
        {"max single", {-4}, 1, -4, 0},
        {"max at end", {1, 2, 3, 9}, 1, 9, 3},
        {"max at start", {9, 2, 3, 1}, 1, 9, 0},
    };
    for (const auto& c : maxCases)
    {
        T r;
        int index = -1;
        vZYL_maxIndex(c.a.data(), &r, &index, vZYL_Index_Location(c.location), unsigned(c.a.size()));
        EXPECT_EQ(r, c.value) << c.what;
        EXPECT_EQ(index, c.index) << c.what;
    }

    // The value reported is the magnitude, not the element: in {-7, 3, -7, 1} the last occurrence
    // is index 2 and the value is 7.
    const std::vector<Case> magCases{
        {"maxMag first", {1, -5, 5, 2}, 0, 5, 1},
        {"maxMag last", {1, -5, 5, 2}, 1, 5, 2},
        {"maxMag negative last", {-7, 3, -7, 1}, 1, 7, 2},
    };
    for (const auto& c : magCases)
    {
        T r;
        int index = -1;
        vZYL_maxMagIndex(c.a.data(), &r, &index, vZYL_Index_Location(c.location), unsigned(c.a.size()));
        EXPECT_EQ(r, c.value) << c.what;
        EXPECT_EQ(index, c.index) << c.what;
    }

    const std::vector<T> m{3, 1, 4, 1, 5};
    T r;
    int index = -1;
    vZYL_minIndex(m.data(), &r, &index, 5);
    EXPECT_EQ(r, T(1));
    EXPECT_EQ(index, 1);
}

// Arrays full of ties, signed zeros, infinities and NaNs against a sequential scan that keeps the
// first element (in scan order) beating the best so far, starting from -infinity (0 for magnitudes,
// +infinity for the minimum); the last occurrence is a scan from the end.
TYPED_TEST(VectorReduceTest, PositionSearchesMatchASequentialScan)
{
    using T = TypeParam;
    const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
    const T pool[] = {-inf, T(-2), T(-1), T(-0.0), T(0), T(1), T(2), nan};
    struct Search
    {
        const char* name;
        T start;
        std::function<T(T)> key;
        // The comparisons in the table are strict. A tie keeps the element met first, and a NaN,
        // for which either comparison is false, can never become the best.
        std::function<bool(T, T)> better;
        std::function<void(const T*, T*, int*, vZYL_Index_Location, unsigned)> run;
    };
    const std::vector<Search> searches{
        {"maxIndex", -inf, [](T x) { return x; }, [](T v, T b) { return v > b; },
         [](const T* a, T* r, int* i, vZYL_Index_Location l, unsigned n) { vZYL_maxIndex(a, r, i, l, n); }},
        {"maxMagIndex", T(0), [](T x) { return std::fabs(x); }, [](T v, T b) { return v > b; },
         [](const T* a, T* r, int* i, vZYL_Index_Location l, unsigned n)
         { vZYL_maxMagIndex(a, r, i, l, n); }},
        {"minIndex", inf, [](T x) { return x; }, [](T v, T b) { return v < b; },
         [](const T* a, T* r, int* i, vZYL_Index_Location, unsigned n) { vZYL_minIndex(a, r, i, n); }},
    };
    // One generator with a fixed seed feeds the nested loops in turn, so failures repeat, but
    // adding a search, a length or a trial changes the arrays of the cases after it.
    std::mt19937 rng(17);
    for (const auto& search : searches)
        for (unsigned n : lengths())
            for (int trial = 0; trial < 8; ++trial)
                for (int location : {0, 1})
                {
                    if (location == 1 && std::string(search.name) == "minIndex")
                        continue;
                    // Small pools make ties likely; trial 0 draws only from the specials.
                    const unsigned spread = trial == 0 ? 2u : 8u;
                    std::vector<T> a(n);
                    // Trial 0 draws just NaN and -infinity. For maxIndex neither beats the
                    // starting -infinity, which brings out the fallback index: 0 for the first
                    // occurrence, n - 1 for the last.
                    for (auto& x : a)
                        x = trial == 0 ? (rng() % 2 ? nan : -inf) : pool[rng() % spread];
                    T want = search.start;
                    // Nothing beating the start reports the scan's first element.
                    int wantIndex = location == 0 || n == 0 ? 0 : int(n - 1);
                    // Location 1 walks from the end. For {1, 5, 5, 2} it meets 2 first, then the 5
                    // at index 2; the 5 at index 1 is not greater, so index 2 stays.
                    for (unsigned k = 0; k < n; ++k)
                    {
                        const unsigned i = location == 0 ? k : n - 1 - k;
                        const T v = search.key(a[i]);
                        if (search.better(v, want))
                            want = v, wantIndex = int(i);
                    }
                    T got = T(123);
                    int index = -5;
                    search.run(a.data(), &got, &index, vZYL_Index_Location(location), n);
                    const std::string where = std::string(search.name) + " n=" + std::to_string(n) +
                                              " trial " + std::to_string(trial) + " location " +
                                              std::to_string(location);
                    ASSERT_EQ(index, wantIndex) << where;
                    // Compares bytes, since == cannot tell -0 from +0: in {-0, 0} a forward
                    // maximum keeps -0, because 0 is not greater. NaN bit patterns do not matter,
                    // as want never becomes NaN.
                    ASSERT_TRUE(std::memcmp(&got, &want, sizeof(T)) == 0) << where << " value " << got;
                }
}

TYPED_TEST(VectorReduceTest, ZeroAndEqualityTests)
{
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    struct Case
    {
        std::vector<T> a, b;
        bool isZero, equals;
    };
    // The third row has its one nonzero value at index 9, so a check that stops early misses it,
    // and -1e-30 is small yet still nonzero in float.
    const std::vector<Case> cases{
        {{0, -0.0, nan}, {0, 0, 1}, true, true}, // a NaN counts as zero and as equal
        {{0, 1}, {0, 1}, false, true},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, -1e-30}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, false},
        {{-0.0}, {0.0}, true, true},
        {{2, 3}, {2, nan}, false, true},
    };
    for (std::size_t k = 0; k < cases.size(); ++k)
    {
        const auto& c = cases[k];
        EXPECT_EQ(vZYL_isZero(c.a.data(), unsigned(c.a.size())), c.isZero) << "case " << k;
        EXPECT_EQ(vZYL_equals(c.a.data(), c.b.data(), unsigned(c.a.size())), c.equals) << "case " << k;
    }
    const T one = T(1);
    EXPECT_TRUE(vZYL_isZero(&one, 0));
    EXPECT_TRUE(vZYL_equals(&one, &nan, 0));
}

TYPED_TEST(VectorReduceTest, RunningSums)
{
    using T = TypeParam;
    const std::vector<T> a{1, 2, 3, 4};
    std::vector<T> out(5, T(-1));
    // The first output is 0 and a[0] is not added; each later output adds a[i] times the factor.
    // Factor 1 gives 0, 2, 5, 9 and factor 0.5 gives 0, 1, 2.5, 4.5.
    vZYL_vRunningSum(a.data(), T(1), out.data(), 4);
    EXPECT_EQ(out, (std::vector<T>{0, 2, 5, 9, -1}));
    vZYL_vRunningSum(a.data(), T(0.5), out.data(), 4);
    EXPECT_EQ(out, (std::vector<T>{0, 1, 2.5, 4.5, -1}));

    std::vector<T> p{1, 2, 3, 4, -1};
    // Works in place and, unlike the function above, includes the first element: 1, 1 + 2 = 3, 3 +
    // 3 = 6, 6 + 4 = 10.
    vZYL_vrsumMod(p.data(), 4);
    EXPECT_EQ(p, (std::vector<T>{1, 3, 6, 10, -1}));

    // Counts below 2: a single element is its own sum; nothing past the count is read or written.
    std::vector<T> one{7, 100};
    vZYL_vrsumMod(one.data(), 1);
    EXPECT_EQ(one, (std::vector<T>{7, 100}));
    vZYL_vrsumMod(one.data(), 0);
    EXPECT_EQ(one, (std::vector<T>{7, 100}));
    std::vector<T> r{T(-1), T(-1)};
    vZYL_vRunningSum(a.data(), T(1), r.data(), 1);
    EXPECT_EQ(r, (std::vector<T>{0, -1}));
    vZYL_vRunningSum(a.data(), T(1), r.data() + 1, 0);
    EXPECT_EQ(r[1], T(-1));

    // Longer arrays against a scalar prefix sum.
    const unsigned n = 257;
    auto v = uniform<T>(n, -1, 1, 5);
    const auto orig = v;
    vZYL_vrsumMod(v.data(), n);
    T s = 0;
    for (unsigned i = 0; i < n; ++i)
    {
        // Adds in T and in index order, which lets the check demand exact equality; a reordered
        // sum or one kept in double could differ in the last bits.
        s = s + orig[i];
        ASSERT_EQ(v[i], s) << "at " << i;
    }
}

TYPED_TEST(VectorReduceTest, RunningMaxima)
{
    using T = TypeParam;
    struct Case
    {
        const char* what;
        std::vector<T> a;
        bool reverse;
        std::vector<T> max, maxMag;
    };
    // Backward scans run from the last element but store each result at its input's position: {-5,
    // 2, -1, -6} gives -6, -1, 2, 2 in scan order and is stored as {2, 2, -1, -6}.
    const std::vector<Case> cases{
        {"forward", {1, 3, 2, 4}, false, {1, 3, 3, 4}, {1, 3, 3, 4}},
        {"backward", {1, 3, 2, 4}, true, {4, 4, 4, 4}, {4, 4, 4, 4}},
        {"forward signed", {-5, 2, -1, -6}, false, {-5, 2, 2, 2}, {5, 5, 5, 6}},
        {"backward signed", {-5, 2, -1, -6}, true, {2, 2, -1, -6}, {6, 6, 6, 6}},
        {"single", {-3}, false, {-3}, {3}},
        {"single backward", {-3}, true, {-3}, {3}},
    };
    for (const auto& c : cases)
    {
        const unsigned n = unsigned(c.a.size());
        std::vector<T> out(n + 1, T(99)), mag(n + 1, T(99));
        vZYL_vRunningMax(c.a.data(), out.data(), n, c.reverse);
        vZYL_vRunningMaxMag(c.a.data(), mag.data(), n, c.reverse);
        EXPECT_EQ(std::vector<T>(out.begin(), out.begin() + n), c.max) << c.what;
        EXPECT_EQ(std::vector<T>(mag.begin(), mag.begin() + n), c.maxMag) << c.what;
        EXPECT_EQ(out[n], T(99)) << c.what;
        EXPECT_EQ(mag[n], T(99)) << c.what;
    }
    // A NaN input: the forward maximum takes it (the earlier value is kept only when greater) and
    // drops it again at the next element; the magnitude form and both backward scans pass it over.
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const std::vector<T> withNaN{1, nan, T(0.5)};
    std::vector<T> fwd(3), fwdMag(3), bwd(3), bwdMag(3);
    vZYL_vRunningMax(withNaN.data(), fwd.data(), 3, false);
    vZYL_vRunningMaxMag(withNaN.data(), fwdMag.data(), 3, false);
    vZYL_vRunningMax(withNaN.data(), bwd.data(), 3, true);
    vZYL_vRunningMaxMag(withNaN.data(), bwdMag.data(), 3, true);
    // At index 1 the test 1 > NaN is false, so NaN is taken; at index 2 NaN > 0.5 is false, so 0.5
    // is taken and the earlier 1 is forgotten.
    EXPECT_TRUE(fwd[0] == T(1) && std::isnan(fwd[1]) && fwd[2] == T(0.5));
    EXPECT_EQ(fwdMag, (std::vector<T>{1, 1, 1}));
    EXPECT_EQ(bwd, (std::vector<T>{1, T(0.5), T(0.5)}));
    EXPECT_EQ(bwdMag, (std::vector<T>{1, T(0.5), T(0.5)}));

    // An empty array writes nothing, in either direction.
    const T a = T(1);
    for (bool reverse : {false, true})
    {
        T out = T(99);
        vZYL_vRunningMax(&a, &out, 0, reverse);
        EXPECT_EQ(out, T(99));
        vZYL_vRunningMaxMag(&a, &out, 0, reverse);
        EXPECT_EQ(out, T(99));
    }
}

TYPED_TEST(VectorReduceTest, SlidingWindowSums)
{
    using T = TypeParam;
    const std::vector<T> a{1, 2, 3, 4, 5, 6};
    std::vector<T> out(5, T(-1));
    // Each output is the sum of three neighbours: 1 + 2 + 3 = 6 up to 4 + 5 + 6 = 15. Four outputs
    // need 4 + 3 - 1 = 6 inputs.
    vZYL_vSlideWinSum(a.data(), out.data(), 4, 3);
    EXPECT_EQ(out, (std::vector<T>{6, 9, 12, 15, -1}));
    vZYL_vSlideWinSum(a.data(), out.data(), 5, 1);
    EXPECT_EQ(out, (std::vector<T>{1, 2, 3, 4, 5}));
    // An empty window sums to 0. The count is 3, so the 4 and 5 from the previous call must still
    // be there.
    vZYL_vSlideWinSum(a.data(), out.data(), 3, 0);
    EXPECT_EQ(out, (std::vector<T>{0, 0, 0, 4, 5}));

    for (unsigned window : {2u, 7u, 64u})
    {
        const unsigned n = 200;
        const auto x = uniform<T>(n + window - 1, -1, 1, window);
        std::vector<T> s(n);
        vZYL_vSlideWinSum(x.data(), s.data(), n, window);
        for (unsigned i = 0; i < n; ++i)
        {
            double want = 0;
            for (unsigned k = 0; k < window; ++k)
                want += double(x[i + k]);
            // The bound is twice n times window times epsilon, which leaves room for error carried
            // from one window to the next; for window 64 in float it is about 0.003.
            ASSERT_NEAR(double(s[i]), want, 400.0 * window * std::numeric_limits<T>::epsilon())
                << "window " << window << " at " << i;
        }
    }
}

} // namespace
