// The exported table, interpolation, resampling and generation functions against scalar formulas:
// range-mapped table lookup (held inside the table, or extrapolated), interpolation types and the
// "vZYL_vInterp: Unsupported Type" error, indexing, convolution, polynomials, vScale, linear spaces
// (one element included), ramps and the index sort.
#include "ShapingTestSupport.h"

#include "dsp/vector/vZYLShaping.h"

#include <numeric>
#include <stdexcept>

using namespace shaping_test;

namespace
{

template <typename T> class Tables : public testing::Test
{
};
TYPED_TEST_SUITE(Tables, ElementTypes);

// Linear interpolation at a position held to [0, m - 1].
template <typename T> double tableAt(const std::vector<T>& t, double p)
{
    const double top = double(t.size() - 1);
    p = std::isnan(p) || p < 0 ? 0 : p > top ? top : p;
    const std::size_t k = std::size_t(p);
    if (k >= t.size() - 1)
        return double(t.back());
    return double(t[k]) + (p - double(k)) * (double(t[k + 1]) - double(t[k]));
}

TYPED_TEST(Tables, TabiMapsTheRangeAndStaysInsideTheTable)
{
    using T = TypeParam;
    const std::vector<T> table{T(0), T(1), T(4), T(9), T(16)}; // m = 5
    // Input range -1 ... 1 onto positions 0 ... 4; values far past both ends are held at the ends.
    const std::vector<T> x{
        T(-1), T(-0.5), T(0), T(0.3), T(1), T(1.5), T(1e9), T(-1e9), std::numeric_limits<T>::infinity()};
    const unsigned n = unsigned(x.size());
    std::vector<T> out(n + 2, T(-5));
    vZYL_vTabi(x.data(), ZYLRange<T>{T(-1), T(1)}, ZYLRange<T>{T(0), T(4)}, table.data(), 5, out.data(), n);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_NEAR(out[i], tableAt(table, 2.0 * double(x[i]) + 2.0), 1e-5) << x[i];
    EXPECT_EQ(out[4], T(16));
    EXPECT_EQ(out[6], T(16));
    EXPECT_EQ(out[7], T(0));
    EXPECT_EQ(out[n], T(-5));

    vZYL_vTabi(x.data(), T(2), T(2), table.data(), 5, out.data(), n);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_NEAR(out[i], tableAt(table, 2.0 * double(x[i]) + 2.0), 1e-5) << x[i];

    // Extrapolation continues the end segments: slope 7 above, 1 below.
    vZYL_vTabiExtrp(x.data(), ZYLRange<T>{T(-1), T(1)}, ZYLRange<T>{T(0), T(4)}, table.data(), 5, out.data(),
                    6);
    EXPECT_NEAR(out[5], T(16) + T(7), 1e-4);
    EXPECT_NEAR(out[3], tableAt(table, 2.6), 1e-5);
}

TYPED_TEST(Tables, InterpolationTypesAndTheUnsupportedType)
{
    using T = TypeParam;
    const std::vector<T> table{T(1), T(2), T(5), T(10), T(17)};
    const std::vector<T> pos{T(0), T(0.5), T(1.25), T(2.75), T(3), T(4)};
    const unsigned n = unsigned(pos.size());
    std::vector<T> out(n);
    vZYL_vInterp(table.data(), pos.data(), out.data(), n, 0);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_NEAR(out[i], tableAt(table, double(pos[i])), 1e-5) << pos[i];

    // The table is 1 + x^2: the parabola through three entries reproduces it.
    vZYL_vInterp(table.data(), pos.data(), out.data(), n - 2, 1);
    for (unsigned i = 0; i < n - 2; ++i)
        EXPECT_NEAR(out[i], 1.0 + double(pos[i]) * double(pos[i]), 1e-5) << pos[i];

    std::vector<T> untouched(n, T(-9));
    try
    {
        vZYL_vInterp(table.data(), pos.data(), untouched.data(), n, 2);
        FAIL() << "type 2 must throw";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "vZYL_vInterp: Unsupported Type");
    }
    EXPECT_EQ(untouched, std::vector<T>(n, T(-9)));
}

TYPED_TEST(Tables, LinearInterpolationAtTheLastEntryReadsNothingBeyondIt)
{
    using T = TypeParam;
    // The table ends at entry 2; the entry after it is a NaN sentinel that must not leak in.
    const std::vector<T> storage{T(3), T(6), T(9), std::numeric_limits<T>::quiet_NaN()};
    const T pos[3] = {T(2), T(1.5), T(-1)};
    T out[3];
    vZYL_vInterp(storage.data(), pos, out, 3, 0);
    EXPECT_EQ(out[0], T(9));
    EXPECT_EQ(out[1], T(7.5));
    EXPECT_EQ(out[2], T(3)); // before the table: its first entry
}

TYPED_TEST(Tables, IndexTruncatesThePosition)
{
    using T = TypeParam;
    const std::vector<T> table{T(10), T(20), T(30)};
    const T pos[4] = {T(0.9), T(1), T(2.99), T(-0.5)};
    T out[4];
    vZYL_vIndex(table.data(), pos, out, 4);
    EXPECT_EQ(out[0], T(10));
    EXPECT_EQ(out[1], T(20));
    EXPECT_EQ(out[2], T(30));
    EXPECT_EQ(out[3], T(10));
}

TYPED_TEST(Tables, ConvolutionDecimationAndPolynomial)
{
    using T = TypeParam;
    const auto x = uniform<T>(40, -1, 1, 5);
    const std::vector<T> h{T(0.5), T(-0.25), T(0.125)};
    std::vector<T> out(30);
    // Correlation with a forward filter; a negative stride from the last tap convolves.
    vZYL_vConv(x.data(), 1, h.data(), 1, out.data(), 1, 30, 3);
    for (unsigned i = 0; i < 30; ++i)
        EXPECT_NEAR(out[i], x[i] * h[0] + x[i + 1] * h[1] + x[i + 2] * h[2], 1e-6);
    vZYL_vConv(x.data(), 1, h.data() + 2, -1, out.data(), 1, 30, 3);
    for (unsigned i = 0; i < 30; ++i)
        EXPECT_NEAR(out[i], x[i] * h[2] + x[i + 1] * h[1] + x[i + 2] * h[0], 1e-6);

    std::vector<T> d1(12), d2(12);
    vZYL_vDownsample(x.data(), 3, h.data(), 3, d1.data(), 12);
    vZYL_vDownsample2(x.data(), x.data(), 3, h.data(), 3, d2.data(), out.data(), 12);
    for (unsigned i = 0; i < 12; ++i)
    {
        EXPECT_NEAR(d1[i], x[3 * i] * h[0] + x[3 * i + 1] * h[1] + x[3 * i + 2] * h[2], 1e-6);
        EXPECT_EQ(d2[i], d1[i]);
        EXPECT_EQ(out[i], d1[i]);
    }

    const std::vector<T> c{T(2), T(-3), T(1)}; // 2x^2 - 3x + 1
    vZYL_vPoly(x.data(), c.data(), 3, out.data(), 30);
    for (unsigned i = 0; i < 30; ++i)
        EXPECT_NEAR(out[i], 2 * x[i] * x[i] - 3 * x[i] + 1, 1e-5);
}

TYPED_TEST(Tables, ScaleMapsOneRangeOntoAnother)
{
    using T = TypeParam;
    const std::vector<T> x{T(-20), T(0), T(5), T(40)};
    std::vector<T> out(4);
    vZYL_vScale(x.data(), ZYLRange<T>{T(-20), T(40)}, out.data(), ZYLRange<T>{T(0), T(1)}, 4);
    EXPECT_EQ(out[0], T(0));
    EXPECT_NEAR(out[1], T(1) / T(3), 2 * std::numeric_limits<T>::epsilon());
    EXPECT_NEAR(out[2], T(25) / T(60), 2 * std::numeric_limits<T>::epsilon());
    EXPECT_EQ(out[3], T(1));
}

TYPED_TEST(Tables, LinSpaceAndRamp)
{
    using T = TypeParam;
    std::vector<T> out(7, T(-1));
    vZYL_vLinSpace(out.data(), ZYLRange<T>{T(1), T(2.2)}, 7);
    for (unsigned i = 0; i < 7; ++i)
        EXPECT_NEAR(out[i], 1 + 0.2 * i, 4 * std::numeric_limits<T>::epsilon());
    EXPECT_EQ(out[0], T(1));
    EXPECT_EQ(out[6], T(2.2)); // the last value is the range's end exactly

    // One element: the range's first value, no division by zero.
    T one = T(-1);
    vZYL_vLinSpace(&one, ZYLRange<T>{T(3), T(8)}, 1);
    EXPECT_EQ(one, T(3));
    vZYL_vLinSpace(&one, ZYLRange<T>{T(5), T(8)}, 0);
    EXPECT_EQ(one, T(3));

    vZYL_vRamp(T(-1), T(0.25), out.data(), 7);
    for (unsigned i = 0; i < 7; ++i)
        EXPECT_EQ(out[i], T(-1) + T(0.25) * T(i));
}

TYPED_TEST(Tables, SortIndexDirections)
{
    using T = TypeParam;
    const std::vector<T> x{T(3), T(-1), T(7), T(0)};
    std::vector<int> index(4);
    vZYL_vSortIndex(x.data(), index.data(), 4, vZYL_vSortIndex_Type(0));
    EXPECT_EQ(index, (std::vector<int>{1, 3, 0, 2}));
    vZYL_vSortIndex(x.data(), index.data(), 4, vZYL_vSortIndex_Type(1));
    EXPECT_EQ(index, (std::vector<int>{2, 0, 3, 1}));
}

} // namespace
