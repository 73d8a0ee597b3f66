// Exported copying, converting, clearing and filling: every element type, the rounding of the integer
// conversions, strides, overlapping moves, and nothing written past n.
#include "dsp/vector/vZYL.h"

#include "vector/exported/ExportedTestSupport.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>

namespace
{
using namespace exported_test;

// Calls the exported copy, clear, fill, move, swap and reverse functions on small buffers and
// compares the results with expected arrays. Function templates hold the checks shared by several
// element types: they walk the lengths from lengths(), and a TEST instantiates them once per type.
// Conversions between types use hand-written inputs and results instead. Many buffers extend past
// the count, and their spare elements hold a known value, so a write beyond n shows up as a
// changed element.
template <typename T> void checkSameTypeCopy(const char* type)
{
    for (unsigned n : lengths())
    {
        // Plain arrays: std::vector<bool> has no contiguous storage.
        std::unique_ptr<T[]> src(new T[n + 1]), dst(new T[n + 4]);
        // The pattern stays below 100, so it fits in a char, and begins 1, 7, 14, 1, 28. For bool,
        // any nonzero value becomes true, which differs from the false the destination starts
        // with.
        for (unsigned i = 0; i < n; ++i)
            src[i] = T(i % 3 == 0 ? 1 : (i * 7) % 100);
        for (unsigned i = 0; i < n + 4; ++i)
            dst[i] = T(0);
        vZYL_vCopy(src.get(), dst.get(), n);
        EXPECT_TRUE(std::equal(src.get(), src.get() + n, dst.get())) << type << " n=" << n;
        for (unsigned g = n; g < n + 4; ++g)
            EXPECT_EQ(dst[g], T(0)) << type << " written past n=" << n;
    }
}

TEST(VectorCopyTest, SameTypeCopyOfEveryElementType)
{
    checkSameTypeCopy<bool>("bool");
    checkSameTypeCopy<char>("char");
    checkSameTypeCopy<short>("short");
    checkSameTypeCopy<int>("int");
    checkSameTypeCopy<unsigned int>("unsigned int");
    checkSameTypeCopy<unsigned long>("unsigned long");
    checkSameTypeCopy<float>("float");
    checkSameTypeCopy<double>("double");
}

// Conversions to integers: mode 0 truncates toward zero, any other mode rounds to nearest.
TEST(VectorCopyTest, RoundingOfIntegerConversions)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        // The double input is widened from this float, which is exact, so one row of expected
        // results serves both source types.
        float in;
        int truncated, rounded;
        // The 16-bit results need their own columns because saturation happens at another limit:
        // 32767.6 rounds to 32768 as an int but stops at 32767 as a short.
        short truncatedShort, roundedShort;
    };
    // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit in an int, so
    // negating it would not give an int constant.
    const std::vector<Case> cases{
        {2.7f, 2, 3, 2, 3},
        {-2.7f, -2, -3, -2, -3},
        {2.5f, 2, 2, 2, 2}, // halves round to even
        {3.5f, 3, 4, 3, 4},
        {-0.4f, 0, 0, 0, 0},
        {40000.f, 40000, 40000, 32767, 32767}, // saturates to 16 bits
        {-40000.f, -40000, -40000, -32768, -32768},
        {3e9f, 2147483647, 2147483647, 32767, 32767}, // saturates to 32 bits
        {2147483648.f, 2147483647, 2147483647, 32767, 32767},
        {-2147483648.f, -2147483647 - 1, -2147483647 - 1, -32768, -32768},
        {32767.6f, 32767, 32768, 32767, 32767},
        {-32768.6f, -32768, -32769, -32768, -32768},
        {-3e9f, -2147483647 - 1, -2147483647 - 1, -32768, -32768},
        {nan, 0, 0, 0, 0},
    };
    // The table repeated, so every case meets different lanes of the blocks and the scalar tail.
    const unsigned n = unsigned(3 * cases.size() + 1);
    std::vector<float> f(n);
    std::vector<double> d(n);
    for (unsigned i = 0; i < n; ++i)
        f[i] = cases[i % cases.size()].in, d[i] = double(f[i]);

    for (int mode : {0, 1, 7})
    {
        std::vector<int> fi(n), di(n);
        std::vector<short> fs(n), ds(n);
        const auto m = vZYL_RoundingMode(mode);
        vZYL_vCopy(f.data(), fi.data(), n, m);
        vZYL_vCopy(d.data(), di.data(), n, m);
        vZYL_vCopy(f.data(), fs.data(), n, m);
        vZYL_vCopy(d.data(), ds.data(), n, m);
        for (unsigned i = 0; i < n; ++i)
        {
            const Case& c = cases[i % cases.size()];
            SCOPED_TRACE("mode " + std::to_string(mode) + " input " + std::to_string(c.in));
            EXPECT_EQ(fi[i], mode == 0 ? c.truncated : c.rounded);
            EXPECT_EQ(di[i], mode == 0 ? c.truncated : c.rounded);
            EXPECT_EQ(fs[i], mode == 0 ? c.truncatedShort : c.roundedShort);
            EXPECT_EQ(ds[i], mode == 0 ? c.truncatedShort : c.roundedShort);
        }
    }
}

TEST(VectorCopyTest, StridedConversionsAndCopies)
{
    const std::vector<float> f{1.9f, 0, -1.9f, 0, 2.2f, 0};
    const std::vector<double> d{1.9, 0, -1.9, 0, 2.2, 0};
    std::vector<int> out(6, 99);
    // Reads f[0] and f[2], writes out[0] and out[3]; 1.9 and -1.9 become 1 and -1, and the 99s in
    // between must survive the output stride.
    vZYL_vCopy(f.data(), 2, out.data(), 3, 2); // strided, truncating
    EXPECT_EQ(out, (std::vector<int>{1, 99, 99, -1, 99, 99}));
    // Starting at d[4], the step of -2 visits 2.2, -1.9 and 1.9, so the output is 2, -1, 1. The -1
    // at out[3] is left from the call before.
    vZYL_vCopy(d.data() + 4, -2, out.data(), 1, 3); // a negative stride walks back
    EXPECT_EQ(out, (std::vector<int>{2, -1, 1, -1, 99, 99}));

    // 16777217 is 2 to the power 24 plus 1, the first positive integer a float cannot hold. It
    // lies halfway between two floats and goes to the even one, 16777216.
    const std::vector<int> ints{16777217, 5, -3, 7};
    std::vector<float> fo(4, -1.f);
    std::vector<double> dout(4, -1.0);
    vZYL_vCopy(ints.data(), fo.data(), 4);
    vZYL_vCopy(ints.data(), dout.data(), 4);
    EXPECT_EQ(fo, (std::vector<float>{16777216.f, 5.f, -3.f, 7.f})); // nearest float
    EXPECT_EQ(dout, (std::vector<double>{16777217.0, 5.0, -3.0, 7.0}));
    std::fill(fo.begin(), fo.end(), -1.f);
    vZYL_vCopy(ints.data(), 2, fo.data(), 1, 2);
    EXPECT_EQ(fo, (std::vector<float>{16777216.f, -3.f, -1.f, -1.f}));
    std::fill(dout.begin(), dout.end(), -1.0);
    vZYL_vCopy(ints.data() + 3, -3, dout.data(), 2, 2);
    EXPECT_EQ(dout, (std::vector<double>{7.0, -1.0, 16777217.0, -1.0}));

    const std::vector<float> src{1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<float> dst(8, 0.f);
    vZYL_vCopy(src.data(), 3u, dst.data(), 2u, 3);
    EXPECT_EQ(dst, (std::vector<float>{1, 0, 4, 0, 7, 0, 0, 0}));
    const std::vector<double> srcD{1, 2, 3, 4};
    std::vector<double> dstD(8, 0.0);
    vZYL_vCopy(srcD.data(), 1u, dstD.data(), 2u, 4);
    EXPECT_EQ(dstD, (std::vector<double>{1, 0, 2, 0, 3, 0, 4, 0}));
}

TEST(VectorCopyTest, PrecisionAndShortConversions)
{
    // 1e40 is above the largest float and turns into infinity; -1e-50 is below the smallest float
    // subnormal and turns into negative zero.
    const std::vector<double> d{0.1, 1e40, -1e-50, 3.0};
    std::vector<float> f(4);
    vZYL_vCopy(d.data(), f.data(), 4);
    EXPECT_EQ(f[0], 0.1f);
    EXPECT_EQ(f[1], std::numeric_limits<float>::infinity());
    // Negative zero compares equal to zero, so the sign bit is tested separately.
    EXPECT_TRUE(f[2] == 0.f && std::signbit(f[2]));
    EXPECT_EQ(f[3], 3.f);
    std::vector<double> back(4);
    vZYL_vCopy(f.data(), back.data(), 4);
    // Widening is exact but does not bring back the digits lost on the way to float, so the
    // expected value is double(0.1f), not 0.1.
    EXPECT_EQ(back[0], double(0.1f));

    // Short values convert unchanged: no scaling to plus or minus 1.
    const std::vector<short> s{32767, -32768, 0, -1};
    std::vector<float> sf(4);
    std::vector<double> sd(4);
    vZYL_vCopy(s.data(), sf.data(), 4);
    vZYL_vCopy(s.data(), sd.data(), 4);
    EXPECT_EQ(sf, (std::vector<float>{32767.f, -32768.f, 0.f, -1.f}));
    EXPECT_EQ(sd, (std::vector<double>{32767.0, -32768.0, 0.0, -1.0}));
}

template <typename T> void checkClearAndFill(T value, const char* type)
{
    for (unsigned n : lengths())
    {
        // The filler 7 differs from zero and from each fill value passed below, so untouched
        // elements can be told from filled and cleared ones.
        std::vector<T> p(n + 3, T(7));
        vZYL_vFill(p.data(), value, n);
        for (unsigned i = 0; i < n + 3; ++i)
            ASSERT_EQ(p[i], i < n ? value : T(7)) << type << " fill n=" << n << " at " << i;
        vZYL_vClr(p.data(), n);
        for (unsigned i = 0; i < n + 3; ++i)
            ASSERT_EQ(p[i], i < n ? T(0) : T(7)) << type << " clear n=" << n << " at " << i;
    }
}

TEST(VectorCopyTest, ClearAndFillEveryElementType)
{
    checkClearAndFill<float>(-2.5f, "float");
    checkClearAndFill<double>(1e300, "double");
    checkClearAndFill<int>(-123456, "int");
    checkClearAndFill<unsigned int>(4000000000u, "unsigned int");
    checkClearAndFill<short>(-300, "short");
    checkClearAndFill<char>('q', "char");

    std::vector<float> f(7, 1.f);
    vZYL_vClr(f.data(), 3, 3);
    EXPECT_EQ(f, (std::vector<float>{0, 1, 1, 0, 1, 1, 0}));
    std::vector<double> d(5, 1.0);
    vZYL_vClr(d.data() + 4, -2, 2);
    EXPECT_EQ(d, (std::vector<double>{1, 1, 0, 1, 0}));
}

template <typename T> void checkMoveSwapReverse()
{
    // Overlapping moves in both directions.
    std::vector<T> p(10);
    std::iota(p.begin(), p.end(), T(0));
    // The destination starts inside the source. A plain ascending copy would overwrite p[3] to
    // p[5] before reading them and leave 0, 1, 2 at p[6] to p[8] instead of 3, 4, 5.
    vZYL_vMove(p.data(), p.data() + 3, 6);
    EXPECT_EQ(p, (std::vector<T>{0, 1, 2, 0, 1, 2, 3, 4, 5, 9}));
    std::iota(p.begin(), p.end(), T(0));
    // Here the source lies above the destination, so a descending copy would be the one to destroy
    // unread elements.
    vZYL_vMove(p.data() + 3, p.data(), 6);
    EXPECT_EQ(p, (std::vector<T>{3, 4, 5, 6, 7, 8, 6, 7, 8, 9}));

    for (unsigned n : lengths())
    {
        std::vector<T> a(n + 1, T(-1)), b(n + 1, T(-2));
        for (unsigned i = 0; i < n; ++i)
            a[i] = T(i), b[i] = T(1000 + i);
        vZYL_vSwap(a.data(), b.data(), n);
        for (unsigned i = 0; i < n; ++i)
            ASSERT_TRUE(a[i] == T(1000 + i) && b[i] == T(i)) << "swap n=" << n;
        ASSERT_TRUE(a[n] == T(-1) && b[n] == T(-2)) << "swap past n=" << n;

        // Uses the result of the swap: b now holds 0 to n - 1, so after the reversal b[i] is n - 1
        // - i, for n = 3 the values 2, 1, 0.
        vZYL_vReverse(b.data(), n);
        for (unsigned i = 0; i < n; ++i)
            ASSERT_EQ(b[i], T(n - 1 - i)) << "reverse n=" << n;
        ASSERT_EQ(b[n], T(-2));
    }
}

TEST(VectorCopyTest, MoveSwapAndReverse)
{
    checkMoveSwapReverse<float>();
    checkMoveSwapReverse<double>();
}

} // namespace
