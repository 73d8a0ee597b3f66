// Exported element-wise arithmetic against scalar references of each formula: every function over
// lengths around the block sizes, aligned and misaligned, with guard elements after the output.
// Functions computed in plain IEEE steps must match the formula bit for bit; those forwarded to the
// kernel set may differ by the rounding of a fused multiply-add, never by a wrong operand.
#include "dsp/vector/vZYL.h"

#include "blocks/KernelSetLoop.h"
#include "vector/exported/ExportedTestSupport.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace
{
using namespace exported_test;

// Pairs a library call, wrapped to one common signature, with the scalar formula it must
// reproduce. The same test loop can then drive functions taking one to four arrays, with or
// without scalars.
template <typename T> struct Row
{
    std::string name;
    // run(a, b, c, d, out, n): the function under test; inputs the row does not use are ignored.
    std::function<void(const T*, const T*, const T*, const T*, T*, unsigned)> run;
    // Gets element i of the same a, b, c and d that run receives, so a row must read the same
    // letters in both lambdas. A row that passes b to the library but computes with a would fail
    // at once.
    std::function<T(T, T, T, T)> reference;
    // True compares with ASSERT_EQ, false with ASSERT_NEAR. Set it only where the function
    // performs the same rounding steps as the reference under every kernel set.
    bool exact;
};

// Scalars used by the rows.
template <typename T> constexpr T kS = T(0.75);
// Both scalars are exact in binary, so they have the same value in float and double. They differ
// in sign and size, so swapping them in a row that uses both changes the result.
template <typename T> constexpr T kT = T(-2.5);

// Builds the table for one element type. The in-place rows first copy an input into o and then
// call the shorter overload, which reads o as an operand and overwrites it; the comma operator
// guarantees that the copy comes first.
template <typename T> std::vector<Row<T>> rows()
{
    // Captured by value below, so the call and its reference share one scalar and the lambdas stay
    // valid after this function returns.
    const T s = kS<T>, t = kT<T>;
    using A = const T*;
    // The choice of input matters for some rows. vAbs reads b because b is the negative one, the
    // square roots read a because it is positive, and vCrossfade takes its fade from c, which lies
    // between 0.5 and 1.
    return {
        {"vAdd", [](A a, A b, A, A, T* o, unsigned n) { vZYL_vAdd(a, b, o, n); },
         [](T a, T b, T, T) { return a + b; }, false},
        {"vAdd in place",
         [](A a, A b, A, A, T* o, unsigned n) { std::copy(b, b + n, o), vZYL_vAdd(a, o, n); },
         [](T a, T b, T, T) { return a + b; }, false},
        {"vAdd strided 1", [](A a, A b, A, A, T* o, unsigned n) { vZYL_vAdd(a, 1, b, 1, o, 1, n); },
         [](T a, T b, T, T) { return a + b; }, true},
        {"vSub", [](A a, A b, A, A, T* o, unsigned n) { vZYL_vSub(a, b, o, n); },
         [](T a, T b, T, T) { return a - b; }, false},
        {"vMul", [](A a, A b, A, A, T* o, unsigned n) { vZYL_vMul(a, b, o, n); },
         [](T a, T b, T, T) { return a * b; }, false},
        {"vMul in place",
         [](A a, A b, A, A, T* o, unsigned n) { std::copy(b, b + n, o), vZYL_vMul(a, o, n); },
         [](T a, T b, T, T) { return a * b; }, false},
        {"vDiv", [](A a, A b, A, A, T* o, unsigned n) { vZYL_vDiv(a, b, o, n); },
         [](T a, T b, T, T) { return a / b; }, true},
        {"vsAdd", [s](A a, A, A, A, T* o, unsigned n) { vZYL_vsAdd(a, s, o, n); },
         [s](T a, T, T, T) { return a + s; }, false},
        {"vsMul", [s](A a, A, A, A, T* o, unsigned n) { vZYL_vsMul(a, s, o, n); },
         [s](T a, T, T, T) { return a * s; }, false},
        {"vsDiv", [t](A a, A, A, A, T* o, unsigned n) { vZYL_vsDiv(a, t, o, n); },
         [t](T a, T, T, T) { return a / t; }, true},
        {"svDiv", [t](A a, A, A, A, T* o, unsigned n) { vZYL_svDiv(t, a, o, n); },
         [t](T a, T, T, T) { return t / a; }, false},
        {"vRec", [](A a, A, A, A, T* o, unsigned n) { vZYL_vRec(a, o, n); },
         [](T a, T, T, T) { return T(1) / a; }, false},
        {"vNeg", [](A a, A, A, A, T* o, unsigned n) { vZYL_vNeg(a, o, n); }, [](T a, T, T, T) { return -a; },
         true},
        {"vAbs", [](A, A b, A, A, T* o, unsigned n) { vZYL_vAbs(b, o, n); },
         [](T, T b, T, T) { return std::fabs(b); }, true},
        {"vSq", [](A a, A, A, A, T* o, unsigned n) { vZYL_vSq(a, o, n); }, [](T a, T, T, T) { return a * a; },
         false},
        {"vSq in place", [](A a, A, A, A, T* o, unsigned n) { std::copy(a, a + n, o), vZYL_vSq(o, n); },
         [](T a, T, T, T) { return a * a; }, false},
        {"vSqrt", [](A a, A, A, A, T* o, unsigned n) { vZYL_vSqrt(a, o, n); },
         [](T a, T, T, T) { return std::sqrt(a); }, true},
        {"vInvSqrt", [](A a, A, A, A, T* o, unsigned n) { vZYL_vInvSqrt(a, o, n); },
         [](T a, T, T, T) { return T(1) / std::sqrt(a); }, true},
        {"vDist", [](A a, A b, A, A, T* o, unsigned n) { vZYL_vDist(a, b, o, n); },
         [](T a, T b, T, T) { return std::sqrt(a * a + b * b); }, true},
        {"vCopySign", [](A a, A b, A, A, T* o, unsigned n) { vZYL_vCopySign(a, b, o, n); },
         [](T a, T b, T, T) { return std::copysign(a, b); }, true},
        {"vAddMul", [](A a, A b, A c, A, T* o, unsigned n) { vZYL_vAddMul(a, b, c, o, n); },
         [](T a, T b, T c, T) { return (a + b) * c; }, false},
        {"vAddsMul", [s](A a, A b, A, A, T* o, unsigned n) { vZYL_vAddsMul(a, b, s, o, n); },
         [s](T a, T b, T, T) { return (a + b) * s; }, true},
        {"vSubMul", [](A a, A b, A c, A, T* o, unsigned n) { vZYL_vSubMul(a, b, c, o, n); },
         [](T a, T b, T c, T) { return (a - b) * c; }, false},
        {"vSubsMul", [s](A a, A b, A, A, T* o, unsigned n) { vZYL_vSubsMul(a, b, s, o, n); },
         [s](T a, T b, T, T) { return (a - b) * s; }, false},
        {"vMulAdd", [](A a, A b, A c, A, T* o, unsigned n) { vZYL_vMulAdd(a, b, c, o, n); },
         [](T a, T b, T c, T) { return a * b + c; }, false},
        {"vMulSub", [](A a, A b, A c, A, T* o, unsigned n) { vZYL_vMulSub(a, b, c, o, n); },
         [](T a, T b, T c, T) { return a * b - c; }, false},
        {"vMulMul", [](A a, A b, A c, A, T* o, unsigned n) { vZYL_vMulMul(a, b, c, o, n); },
         [](T a, T b, T c, T) { return a * b * c; }, false},
        {"vMulMulAdd", [](A a, A b, A c, A d, T* o, unsigned n) { vZYL_vMulMulAdd(a, b, c, d, o, n); },
         [](T a, T b, T c, T d) { return a * b + c * d; }, false},
        {"vMulMulSub", [](A a, A b, A c, A d, T* o, unsigned n) { vZYL_vMulMulSub(a, b, c, d, o, n); },
         [](T a, T b, T c, T d) { return a * b - c * d; }, false},
        {"vsMulAdd", [s](A a, A b, A, A, T* o, unsigned n) { vZYL_vsMulAdd(a, s, b, o, n); },
         [s](T a, T b, T, T) { return a * s + b; }, false},
        {"vsMulsAdd", [s, t](A a, A, A, A, T* o, unsigned n) { vZYL_vsMulsAdd(a, s, t, o, n); },
         [s, t](T a, T, T, T) { return a * s + t; }, true},
        {"vsMulsMulAdd", [s, t](A a, A b, A, A, T* o, unsigned n) { vZYL_vsMulsMulAdd(a, s, b, t, o, n); },
         [s, t](T a, T b, T, T) { return a * s + b * t; }, false},
        {"vOneMinus", [](A a, A, A, A, T* o, unsigned n) { vZYL_vOneMinus(a, o, n); },
         [](T a, T, T, T) { return T(1) - a; }, true},
        {"vMulOneMinus", [](A a, A, A c, A, T* o, unsigned n) { vZYL_vMulOneMinus(a, c, o, n); },
         [](T a, T, T c, T) { return -(a * c - a); }, true},
        {"vCrossfade", [](A a, A b, A c, A, T* o, unsigned n) { vZYL_vCrossfade(a, b, c, o, n); },
         [](T a, T b, T f, T) { return (a - b) * f + b; }, false},
        {"vsCrossfade", [s](A a, A b, A, A, T* o, unsigned n) { vZYL_vsCrossfade(a, b, s, o, n); },
         [s](T a, T b, T, T) { return b + s * (a - b); }, true},
    };
}

template <typename T> class VectorArithmeticTest : public testing::Test
{
};
using ElementTypes = testing::Types<float, double>;
// Instantiates each TYPED_TEST of this suite once with float and once with double, available in
// the test body as TypeParam.
TYPED_TEST_SUITE(VectorArithmeticTest, ElementTypes);

// Under every kernel set the processor runs. Inputs a in [1, 2), b in [-4, -3), c in [0.5, 1), d in [5, 6):
// no formula of the table cancels to near zero, so a wrong operand or order shows as an error far above the
// tolerance.
TYPED_TEST(VectorArithmeticTest, EveryFunctionMatchesItsFormula)
{
    using T = TypeParam;
    // An absolute bound of 4096 epsilon, not scaled by the result: about 4.9e-4 for float and
    // 9.1e-13 for double.
    const T tolerance = T(64) * std::numeric_limits<T>::epsilon() * T(64);
    blocks_test::forEachKernelSet(
        [&](const std::string&)
        {
            // The asserts in this loop return from the lambda, not from the test body, so the
            // first mismatch skips the remaining rows, lengths and alignments of this callback run
            // only.
            for (const auto& row : rows<T>())
                for (unsigned n : lengths())
                    for (bool misaligned : {false, true})
                    {
                        // The seed depends on n and differs between the four arrays. With one
                        // shared seed, c would be just a scaled copy of a, and mixed-up operands
                        // would be harder to notice. Fixed seeds also make a failure repeatable.
                        const auto a = placed(uniform<T>(n, 1, 2, 1 + n), misaligned);
                        const auto b = placed(uniform<T>(n, -4, -3, 2 + n), misaligned);
                        const auto c = placed(uniform<T>(n, 0.5, 1, 3 + n), misaligned);
                        const auto d = placed(uniform<T>(n, 5, 6, 4 + n), misaligned);
                        // Must match the shift applied by placed(). For n = 0 the arrays still
                        // hold one element, so adding 1 gives a valid one-past-the-end pointer.
                        const unsigned off = misaligned ? 1 : 0;
                        // The output area starts out filled with the marker too, so an element the
                        // function fails to write shows up as -12345.5, far from any expected
                        // value.
                        Guarded<T> out(n, misaligned);
                        row.run(a.data() + off, b.data() + off, c.data() + off, d.data() + off, out.data(),
                                n);
                        SCOPED_TRACE(row.name + " n=" + std::to_string(n) +
                                     (misaligned ? " misaligned" : ""));
                        // For n = 0 this is the only check, since the loop below has nothing to
                        // compare.
                        ASSERT_TRUE(out.guardsIntact());
                        for (unsigned i = 0; i < n; ++i)
                        {
                            // Inputs need the explicit offset, while out[i] adds its own inside
                            // Guarded.
                            const T want = row.reference(a[off + i], b[off + i], c[off + i], d[off + i]);
                            if (row.exact)
                                ASSERT_EQ(out[i], want) << "at " << i;
                            else
                                ASSERT_NEAR(out[i], want, tolerance) << "at " << i;
                        }
                    }
        });
}

// Division gives the IEEE quotient for zero and infinite operands, dividend first.
TYPED_TEST(VectorArithmeticTest, DivisionOfSpecialOperands)
{
    using T = TypeParam;
    const T inf = std::numeric_limits<T>::infinity();
    // The pairs give, in order, 1/0, -1/0, 0/0, inf/2, 6/3 and 0/-inf.
    const std::vector<T> a{1, -1, 0, inf, 6, 0}, b{0, 0, 0, 2, 3, -inf};
    std::vector<T> out(a.size());
    vZYL_vDiv(a.data(), b.data(), out.data(), unsigned(a.size()));
    EXPECT_EQ(out[0], inf);
    EXPECT_EQ(out[1], -inf);
    // NaN compares unequal even to itself, so EXPECT_EQ cannot be used here.
    EXPECT_TRUE(std::isnan(out[2]));
    EXPECT_EQ(out[3], inf);
    EXPECT_EQ(out[4], T(2));
    // Negative zero equals zero under ==, so the sign bit is tested separately.
    EXPECT_TRUE(out[5] == T(0) && std::signbit(out[5]));

    // The count of 2 covers just 1 and -1; the later elements of out keep their earlier results.
    vZYL_vsDiv(a.data(), T(0), out.data(), 2);
    EXPECT_EQ(out[0], inf);
    EXPECT_EQ(out[1], -inf);

    // Scalar by vector and the reciprocal, at every position of a block and its tail: zeros and
    // infinities give IEEE results; ordinary quotients may keep the kernels' own last-bit rounding.
    const std::vector<T> z{0, -0.0, inf, 4, 0, -0.0, inf, 4, 0, -0.0, inf};
    std::vector<T> q(z.size()), rec(z.size());
    vZYL_svDiv(T(2), z.data(), q.data(), unsigned(z.size()));
    vZYL_vRec(z.data(), rec.data(), unsigned(z.size()));
    // An absolute bound. The ordinary quotients are 0.5 and 0.25, where neighbouring values lie
    // epsilon/2 and epsilon/4 apart, so it allows 4 and 8 such steps.
    const T ulp2 = T(2) * std::numeric_limits<T>::epsilon();
    for (std::size_t i = 0; i < z.size(); ++i)
    {
        // Only the elements equal to 4 take this branch, at indices 3 and 7.
        if (std::isfinite(z[i]) && z[i] != T(0))
        {
            EXPECT_NEAR(q[i], T(2) / z[i], ulp2) << "svDiv at " << i;
            EXPECT_NEAR(rec[i], T(1) / z[i], ulp2) << "vRec at " << i;
            continue;
        }
        EXPECT_EQ(q[i], T(2) / z[i]) << "svDiv at " << i;
        EXPECT_EQ(rec[i], T(1) / z[i]) << "vRec at " << i;
        // Needed for 1/inf, where the equality above would accept a zero of either sign.
        EXPECT_EQ(std::signbit(rec[i]), std::signbit(z[i])) << "vRec at " << i;
    }
}

// Fade 0 returns the second input exactly; fade 1 the first up to the rounding of (a - b) + b (in the
// blocks of the kernel sets with fused multiply-add, (a + b) - b).
TYPED_TEST(VectorArithmeticTest, CrossfadeEndPoints)
{
    using T = TypeParam;
    // Leaves 5 elements over after whole blocks of 8, 16 or 32, so both block and tail code can be
    // reached.
    const unsigned n = 37;
    // b is much larger than a, so (a - b) + b really loses low bits of a. Near 1000, floats are
    // about 6e-5 apart, which is why fade 1 is compared with the rounded expression and not with a
    // itself.
    const auto a = uniform<T>(n, -3, 3, 11), b = uniform<T>(n, -1e3, 1e3, 12);
    for (T fade : {T(0), T(1)})
    {
        std::vector<T> f(n, fade), out(n), outS(n);
        vZYL_vCrossfade(a.data(), b.data(), f.data(), out.data(), n);
        vZYL_vsCrossfade(a.data(), b.data(), fade, outS.data(), n);
        for (unsigned i = 0; i < n; ++i)
        {
            const T want = fade == T(0) ? b[i] : (a[i] - b[i]) + b[i];
            const T fusedBlock = fade == T(0) ? b[i] : (a[i] + b[i]) - b[i];
            // Either rounding is accepted at each index, because block and tail elements may
            // differ; the scalar-fade form below must match the plain one.
            EXPECT_TRUE(out[i] == want || out[i] == fusedBlock) << "vCrossfade fade " << fade << " at " << i;
            EXPECT_EQ(outS[i], want) << "vsCrossfade fade " << fade << " at " << i;
        }
    }
}

TYPED_TEST(VectorArithmeticTest, StridedAddWalksEachArrayAtItsOwnStride)
{
    using T = TypeParam;
    // With strides 2, 3 and 4 the sums are 1+10, 3+40 and 5+70, written to indices 0, 4 and 8. The
    // -1 filling exposes writes into the gaps.
    const std::vector<T> a{1, 2, 3, 4, 5, 6, 7, 8, 9}, b{10, 20, 30, 40, 50, 60, 70, 80, 90};
    std::vector<T> out(9, T(-1));
    vZYL_vAdd(a.data(), 2, b.data(), 3, out.data(), 4, 3);
    EXPECT_EQ(out, (std::vector<T>{11, -1, -1, -1, 43, -1, -1, -1, 75}));

    // A negative stride walks backwards from the pointer given.
    std::vector<T> back(3);
    // Starts at the last element, 9, and steps down: 9+10, 8+20, 7+30.
    vZYL_vAdd(a.data() + 8, -1, b.data(), 1, back.data(), 1, 3);
    EXPECT_EQ(back, (std::vector<T>{19, 28, 37}));
}

TEST(VectorArithmeticIntTest, IntegerForms)
{
    const std::vector<int> a{1, -7, 2147483647, 100, -5};
    const std::vector<int> b{2, 7, 1, -300, 5};
    std::vector<int> out(a.size());

    vZYL_vAdd(a.data(), b.data(), out.data(), 5);
    // The lowest int is spelled as a subtraction because 2147483648 does not fit in an int
    // literal.
    EXPECT_EQ(out, (std::vector<int>{3, 0, -2147483647 - 1, -200, 0})); // wraps around

    vZYL_vsAdd(a.data(), 3, out.data(), 5);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[4], -2);
    vZYL_vsMul(a.data(), -2, out.data(), 2);
    EXPECT_EQ(out[0], -2);
    EXPECT_EQ(out[1], 14);

    // int times real, truncated toward zero.
    const std::vector<int> x{3, -3, 10, 7};
    // The products are 1.5, -1.5, -2.5 and 7. Rounding down would give -2 and -3 for the negative
    // ones, so the expected -1 and -2 pin truncation toward zero.
    const std::vector<float> f{0.5f, 0.5f, -0.25f, 1.0f};
    // The products are about 2.7, 2.7, 3.5 and 14. Converting the factor to int before multiplying
    // would turn the first three into 0.
    const std::vector<double> g{0.9, -0.9, 0.35, 2.0};
    std::vector<int> r(4);
    vZYL_vMul(x.data(), f.data(), r.data(), 4);
    EXPECT_EQ(r, (std::vector<int>{1, -1, -2, 7}));
    vZYL_vMul(x.data(), g.data(), r.data(), 4);
    EXPECT_EQ(r, (std::vector<int>{2, 2, 3, 14}));
}

} // namespace
