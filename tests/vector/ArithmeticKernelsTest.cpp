// Element-wise arithmetic kernels of every kernel set this machine runs, against scalar models of their
// formulas, plus the documented examples and the IEEE results of quotients at every position.
#include "tests/vector/KernelModels.h"
#include "tests/vector/KernelSlots.h"

#include <functional>
#include <xmmintrin.h>

using namespace kernel_harness;
using namespace kernel_models;
using namespace kernel_slots;

namespace
{
// The tests run once for each entry of the instantiation at the end of the file. The entry gives
// the kernels to call and, through modelOf, the rules their results follow. set() dereferences
// without a check, so a listed entry must have a kernel set.
class ArithmeticKernelsTest : public testing::TestWithParam<SetUnderTest>
{
  protected:
    const ZYLSIMD& set() const { return *GetParam().set; }
};

template <typename T> using In1 = std::array<T, 1>;

// Tests the sign bit and not x < 0: -0.0 < 0 is false, so a comparison would leave -0.0 as it is,
// while here it becomes +0.0. A NaN with its sign bit set is negated as well.
template <typename T> T bitsAbs(T x)
{
    return std::signbit(x) ? -x : x;
}

/** x / d as the kernels define it at position i of n: float vector lanes from the reciprocal estimate,
    then, where the model has one, a run of eight leftover elements from VRCPPS unless in place; IEEE
    elsewhere. */
template <typename T>
T modelQuotient(T x, T d, unsigned i, unsigned n, const KernelModel& m, bool inPlace = false)
{
    if constexpr (std::is_same_v<T, float>)
    {
        if (i < m.blocksEnd<T>(n))
            return estimatedQuotient(x, d, m.estimate, m.fused);
        // The run uses the Rcp12 estimate whatever m.estimate says, so its results can differ from
        // those of the blocks before it.
        if (m.runs == LeftoverRuns::One && inLeftoverRun<T>(m, i, n, inPlace))
            return estimatedQuotient(x, d, Estimate::Rcp12, m.fused);
    }
    return x / d;
}

/** a*b + c*d: the fused sets fuse a*b in blocks and c*d in the tail. */
template <typename T> T twoProductsModel(T a, T b, T c, T d, bool inBlock, bool fused)
{
    if (!fused)
        return a * b + c * d;
    // The position decides which product stays exact. For a = b = 1 + 2^-12, c = 1 and d = -1 in
    // float, a block gives 2^-11 + 2^-24 and the tail 2^-11, because there a * b is rounded first.
    return inBlock ? std::fma(a, b, c * d) : std::fma(c, d, a * b);
}

/** x / s at position i of n in vsDiv: float blocks as modelQuotient, double blocks divide. After the
    blocks, a run of eight (where the model has one, separate arrays) multiplies by q = 1 / s; the
    elements after it, with an odd count, divide the first and multiply the others. Where q is zero,
    denormal or infinite, or a product is not finite, the element is divided. */
template <typename T>
T modelScalarDivisor(T x, T s, unsigned i, unsigned n, const KernelModel& m, bool inPlace)
{
    const unsigned nb = m.blocksEnd<T>(n);
    if (i < nb)
        return modelQuotient(x, s, i, n, m);
    // Both are computed before the path is chosen, because they decide it: in double 1 / 1e-310 is
    // infinite, and 1e-300 times that is infinite too, while 1e-300 / 1e-310 is about 1e10.
    const T q = T(1) / s, product = x * q;
    // isnormal is false for zero, denormal, infinite and NaN values, so one test of q covers the
    // divisors whose reciprocal cannot be used.
    const bool divide = !std::isnormal(q) || !std::isfinite(product);
    if (inLeftoverRun<T>(m, i, n, inPlace))
        return divide ? x / s : product;
    // first is the index where the single elements begin: eight past nb if a run was taken, nb
    // otherwise. The condition has to agree with inLeftoverRun, or the parity below is counted
    // from the wrong place.
    const unsigned first = m.runs == LeftoverRuns::One && !inPlace && n - nb >= 8 ? nb + 8 : nb;
    // With three elements left the first is divided and two are multiplied; with two left both are
    // multiplied.
    if (divide || ((n - first) % 2 == 1 && i == first))
        return x / s;
    return product;
}

/** int(trunc(T(a) * b)), INT32_MIN where the product is NaN or out of the int range. */
template <typename T> int truncatedProduct(int a, T b)
{
    // The int is converted to T before the product, so a large one loses low bits in float:
    // 16777217 becomes 16777216.
    const T p = T(a) * b;
    // A negated range test, so that NaN, for which the comparisons are false, is rejected too. The
    // upper end is open: 2^31 does not fit an int, -2^31 does. The test must come before the
    // conversion, which is undefined in C++ for a value out of range.
    if (!(p >= T(-0x1p31) && p < T(0x1p31)))
        return std::numeric_limits<int>::min();
    return int(std::trunc(p));
}

// kernel has to be spelled like the text of one of the want calls. Each block hands checkKernel
// the call and a scalar model, which gets the inputs of one position, the output element, the
// position and the length, and for some divisions also whether the call is in place.
template <typename T> void checkArithmetic(const SetUnderTest& param, std::string_view kernel)
{
    const ZYLSIMD& s = *param.set;
    const Only want(kernel);
    const auto model = [&param](Kernel k) { return modelOf(param, k); };
    // The flag comes from vMulAdd and serves the kernels whose formula is the same in blocks and
    // tail. Kernels where the position matters ask for their own model, which also tells where the
    // blocks end.
    const bool fused = model(Kernel::vMulAdd).fused;
    using A1 = std::array<const T*, 1>;
    using A2 = std::array<const T*, 2>;
    using A3 = std::array<const T*, 3>;
    using A4 = std::array<const T*, 4>;
    using O1 = std::array<T*, 1>;
    using O = std::array<T, 1>;
    // Both are exact in float and double. As a divisor, s2 = -0.3125 has the reciprocal -3.2,
    // which binary cannot hold, so multiplying by it and dividing can round differently and
    // vsDiv's model has to tell them apart.
    const T s1 = T(1.75), s2 = T(-0.3125);

    if (want("vAbs"))
        checkKernel<T, 1, 1>(
            "vAbs", [&](A1 a, O1 c, unsigned n) { s.vAbs(a[0], c[0], n); },
            [](In1<T> x, O& r, unsigned, unsigned) { r[0] = bitsAbs(x[0]); }, {{0}});
    // -x flips the sign bit, so +0.0 becomes -0.0; 0 - x would give +0.0.
    if (want("vNeg"))
        checkKernel<T, 1, 1>(
            "vNeg", [&](A1 a, O1 c, unsigned n) { s.vNeg(a[0], c[0], n); },
            [](In1<T> x, O& r, unsigned, unsigned) { r[0] = -x[0]; }, {{0}});
    if (want("vCopySign"))
        checkKernel<T, 2, 1>(
            "vCopySign", [&](A2 a, O1 c, unsigned n) { s.vCopySign(a[0], a[1], c[0], n); },
            [](std::array<T, 2> x, O& r, unsigned, unsigned) { r[0] = std::copysign(x[0], x[1]); }, {{0, 1}});
    // The output array is also an operand: r[0] arrives holding the old element, and the model
    // adds to it.
    if (want("vAdd in place"))
        checkKernel<T, 1, 1>(
            "vAdd in place", [&](A1 a, O1 b, unsigned n) { s.vAdd(a[0], b[0], n); },
            [](In1<T> x, O& r, unsigned, unsigned) { r[0] = r[0] + x[0]; });
    if (want("vAdd"))
        checkKernel<T, 2, 1>(
            "vAdd", [&](A2 a, O1 c, unsigned n) { s.vAdd(a[0], a[1], c[0], n); },
            [](std::array<T, 2> x, O& r, unsigned, unsigned) { r[0] = x[0] + x[1]; }, {{0, 1}});
    if (want("vSub"))
        checkKernel<T, 2, 1>(
            "vSub", [&](A2 a, O1 c, unsigned n) { s.vSub(a[0], a[1], c[0], n); },
            [](std::array<T, 2> x, O& r, unsigned, unsigned) { r[0] = x[0] - x[1]; }, {{0, 1}});
    if (want("vMul in place"))
        checkKernel<T, 1, 1>(
            "vMul in place", [&](A1 a, O1 b, unsigned n) { s.vMul(a[0], b[0], n); },
            [](In1<T> x, O& r, unsigned, unsigned) { r[0] = r[0] * x[0]; });
    if (want("vMul"))
        checkKernel<T, 2, 1>(
            "vMul", [&](A2 a, O1 c, unsigned n) { s.vMul(a[0], a[1], c[0], n); },
            [](std::array<T, 2> x, O& r, unsigned, unsigned) { r[0] = x[0] * x[1]; }, {{0, 1}});
    if (want("vDiv"))
        checkKernel<T, 2, 1>(
            "vDiv", [&](A2 a, O1 c, unsigned n) { s.vDiv(a[0], a[1], c[0], n); },
            [m = model(Kernel::vDiv)](std::array<T, 2> x, O& r, unsigned i, unsigned n)
            { r[0] = modelQuotient(x[0], x[1], i, n, m); },
            {{0, 1}});
    // The in-place flag is passed on because the leftover run of eight is estimated only when the
    // arrays are separate.
    if (want("svDiv"))
        checkKernel<T, 1, 1>(
            "svDiv", [&](A1 a, O1 c, unsigned n) { s.svDiv(s1, a[0], c[0], n); },
            [m = model(Kernel::svDiv), s1](In1<T> x, O& r, unsigned i, unsigned n, bool inPlace)
            { r[0] = modelQuotient(s1, x[0], i, n, m, inPlace); },
            {{0}});
    // The divisor is the same for all elements, which lets the tail multiply by one reciprocal;
    // the model is therefore the scalar-divisor one and not modelQuotient.
    if (want("vsDiv"))
        checkKernel<T, 1, 1>(
            "vsDiv", [&](A1 a, O1 c, unsigned n) { s.vsDiv(a[0], s2, c[0], n); },
            [m = model(Kernel::vsDiv), s2](In1<T> x, O& r, unsigned i, unsigned n, bool inPlace)
            { r[0] = modelScalarDivisor(x[0], s2, i, n, m, inPlace); },
            {{0}});
    if (want("vRec"))
        checkKernel<T, 1, 1>(
            "vRec", [&](A1 a, O1 c, unsigned n) { s.vRec(a[0], c[0], n); },
            [m = model(Kernel::vRec)](In1<T> x, O& r, unsigned i, unsigned n, bool inPlace)
            {
                // The reciprocal is the quotient of 1: q0 = 1 * r = r.
                r[0] = modelQuotient(T(1), x[0], i, n, m, inPlace);
            },
            {{0}});
    if (want("vsAdd"))
        checkKernel<T, 1, 1>(
            "vsAdd", [&](A1 a, O1 c, unsigned n) { s.vsAdd(a[0], s2, c[0], n); },
            [s2](In1<T> x, O& r, unsigned, unsigned) { r[0] = x[0] + s2; }, {{0}});
    if (want("vsMul"))
        checkKernel<T, 1, 1>(
            "vsMul", [&](A1 a, O1 c, unsigned n) { s.vsMul(a[0], s1, c[0], n); },
            [s1](In1<T> x, O& r, unsigned, unsigned) { r[0] = x[0] * s1; }, {{0}});
    // The sum is rounded before the product. A fused multiply-add cannot compute (a + b) * c in
    // one step, so the model needs no fused case.
    if (want("vAddMul"))
        checkKernel<T, 3, 1>(
            "vAddMul", [&](A3 a, O1 d, unsigned n) { s.vAddMul(a[0], a[1], a[2], d[0], n); },
            [](std::array<T, 3> x, O& r, unsigned, unsigned) { r[0] = (x[0] + x[1]) * x[2]; }, {{0, 2}});
    if (want("vMulAdd"))
        checkKernel<T, 3, 1>(
            "vMulAdd", [&](A3 a, O1 d, unsigned n) { s.vMulAdd(a[0], a[1], a[2], d[0], n); },
            [fused](std::array<T, 3> x, O& r, unsigned, unsigned) { r[0] = madd(x[0], x[1], x[2], fused); },
            {{0, 2}});
    // Negation is exact, so a * b - c can go through the same madd as a sum, with -c as the
    // addend.
    if (want("vMulSub"))
        checkKernel<T, 3, 1>(
            "vMulSub", [&](A3 a, O1 d, unsigned n) { s.vMulSub(a[0], a[1], a[2], d[0], n); },
            [fused](std::array<T, 3> x, O& r, unsigned, unsigned) { r[0] = madd(x[0], x[1], -x[2], fused); },
            {{0, 2}});
    if (want("vSubMul"))
        checkKernel<T, 3, 1>(
            "vSubMul", [&](A3 a, O1 d, unsigned n) { s.vSubMul(a[0], a[1], a[2], d[0], n); },
            [](std::array<T, 3> x, O& r, unsigned, unsigned) { r[0] = (x[0] - x[1]) * x[2]; }, {{1, 2}});
    if (want("vSubsMul"))
        checkKernel<T, 2, 1>(
            "vSubsMul", [&](A2 a, O1 c, unsigned n) { s.vSubsMul(a[0], a[1], s1, c[0], n); },
            [s1](std::array<T, 2> x, O& r, unsigned, unsigned) { r[0] = (x[0] - x[1]) * s1; }, {{0}});
    if (want("vMulMul"))
        checkKernel<T, 3, 1>(
            "vMulMul", [&](A3 a, O1 d, unsigned n) { s.vMulMul(a[0], a[1], a[2], d[0], n); },
            [](std::array<T, 3> x, O& r, unsigned, unsigned) { r[0] = (x[0] * x[1]) * x[2]; }, {{1}});
    if (want("vMulMulAdd"))
        checkKernel<T, 4, 1>(
            "vMulMulAdd", [&](A4 a, O1 e, unsigned n) { s.vMulMulAdd(a[0], a[1], a[2], a[3], e[0], n); },
            [m = model(Kernel::vMulMulAdd)](std::array<T, 4> x, O& r, unsigned i, unsigned n)
            { r[0] = twoProductsModel(x[0], x[1], x[2], x[3], i < m.template blocksEnd<T>(n), m.fused); },
            {{3}});
    // c * d is rounded before it is subtracted, in blocks and tail alike; only a * b can be fused.
    // That is unlike vMulMulAdd, where the tail swaps the roles of the two products.
    if (want("vMulMulSub"))
        checkKernel<T, 4, 1>(
            "vMulMulSub", [&](A4 a, O1 e, unsigned n) { s.vMulMulSub(a[0], a[1], a[2], a[3], e[0], n); },
            [fused](std::array<T, 4> x, O& r, unsigned, unsigned)
            { r[0] = madd(x[0], x[1], -(x[2] * x[3]), fused); },
            {{0}});
    if (want("vsMulAdd"))
        checkKernel<T, 2, 1>(
            "vsMulAdd", [&](A2 a, O1 c, unsigned n) { s.vsMulAdd(a[0], s1, a[1], c[0], n); },
            [s1, fused](std::array<T, 2> x, O& r, unsigned, unsigned) { r[0] = madd(x[0], s1, x[1], fused); },
            {{1}});
    if (want("vsMulsAdd"))
        checkKernel<T, 1, 1>(
            "vsMulsAdd", [&](A1 a, O1 c, unsigned n) { s.vsMulsAdd(a[0], s1, s2, c[0], n); },
            [s1, s2, fused](In1<T> x, O& r, unsigned, unsigned) { r[0] = madd(x[0], s1, s2, fused); }, {{0}});
    if (want("vsMulsMulAdd"))
        checkKernel<T, 2, 1>(
            "vsMulsMulAdd", [&](A2 a, O1 c, unsigned n) { s.vsMulsMulAdd(a[0], s1, a[1], s2, c[0], n); },
            [m = model(Kernel::vsMulsMulAdd), s1, s2](std::array<T, 2> x, O& r, unsigned i, unsigned n)
            { r[0] = twoProductsModel(x[0], s1, x[1], s2, i < m.template blocksEnd<T>(n), m.fused); },
            {{0}});
    // There are no separate inputs: the array is read and overwritten, so the model squares the
    // old value in r[0].
    if (want("vSq in place"))
        checkKernel<T, 0, 1>(
            "vSq in place", [&](std::array<const T*, 0>, O1 x, unsigned n) { s.vSq(x[0], n); },
            [](std::array<T, 0>, O& r, unsigned, unsigned) { r[0] = r[0] * r[0]; });
    if (want("vSq"))
        checkKernel<T, 1, 1>(
            "vSq", [&](A1 a, O1 c, unsigned n) { s.vSq(a[0], c[0], n); },
            [](In1<T> x, O& r, unsigned, unsigned) { r[0] = x[0] * x[0]; }, {{0}});
    if (want("vSwap"))
        checkKernel<T, 0, 2>(
            "vSwap",
            [&](std::array<const T*, 0>, std::array<T*, 2> x, unsigned n) { s.vSwap(x[0], x[1], n); },
            [](std::array<T, 0>, std::array<T, 2>& r, unsigned, unsigned) { std::swap(r[0], r[1]); });
    // The fused blocks never form a - b, so for the same inputs they can round differently from
    // the tail, and the model has to choose its formula by position.
    if (want("vCrossfade"))
        checkKernel<T, 3, 1>(
            "vCrossfade", [&](A3 a, O1 c, unsigned n) { s.vCrossfade(a[0], a[1], a[2], c[0], n); },
            [m = model(Kernel::vCrossfade)](std::array<T, 3> x, O& r, unsigned i, unsigned n)
            {
                // Fused blocks: fma(-b, t, fma(a, t, b)); elsewhere (a - b)*t + b.
                r[0] = m.fused && i < m.template blocksEnd<T>(n)
                           ? std::fma(-x[1], x[2], std::fma(x[0], x[2], x[1]))
                           : madd(x[0] - x[1], x[2], x[1], m.fused);
            },
            {{0, 1, 2}});
}

/** The int kernels: sums and products wrap modulo 2^32; int times float or double truncates toward
    zero (INT32_MIN out of range). vMul's int and T arrays are placed as the harness places arrays. */
void checkIntKernels(const SetUnderTest& param, std::string_view kernel)
{
    const ZYLSIMD& s = *param.set;
    const Only want(kernel);
    using A1 = std::array<const int*, 1>;
    using O1 = std::array<int*, 1>;
    using O = std::array<int, 1>;
    // Products with k leave the int range from a factor of 17395 on, since 2^31 / 123457 is about
    // 17394.6. The models below compute in unsigned, where wrapping is defined; signed overflow is
    // not.
    const int k = 123457;
    if (want("vsAdd int"))
        checkKernel<int, 1, 1>(
            "vsAdd int", [&](A1 a, O1 c, unsigned n) { s.vsAdd(a[0], k, c[0], n); },
            [k](In1<int> x, O& r, unsigned, unsigned) { r[0] = int(unsigned(x[0]) + unsigned(k)); }, {{0}});
    if (want("vsMul int"))
        checkKernel<int, 1, 1>(
            "vsMul int", [&](A1 a, O1 c, unsigned n) { s.vsMul(a[0], k, c[0], n); },
            [k](In1<int> x, O& r, unsigned, unsigned) { r[0] = int(unsigned(x[0]) * unsigned(k)); }, {{0}});
    // The argument only carries the type: decltype(zero) is float or double, and the value is not
    // used.
    const auto timesReal = [&](auto zero)
    {
        using T = decltype(zero);
        for (unsigned n : testLengths())
            for (Placement placement : kPlacements)
            {
                GuardedArray<int> a(n, AtOffset{placementOffset<int>(placement, true, false)}),
                    c(n, AtOffset{placementOffset<int>(placement, false, true)});
                GuardedArray<T> b(n, AtOffset{placementOffset<T>(placement, false, false)});
                ValueSource<int> ints(n + 3);
                ValueSource<T> reals(n + 4);
                // Two in three ints follow a small ramp, such as 37 - 900 = -863 at i = 1, which
                // keeps one factor small; the others come from the value source. The comma joins
                // both assignments into one loop body.
                for (unsigned i = 0; i < n; ++i)
                    a.data()[i] = i % 3 == 0 ? ints.next(i) : int(i) * 37 - 900, b.data()[i] = reals.next(i);
                s.vMul(a.data(), b.data(), c.data(), n);
                for (unsigned i = 0; i < n; ++i)
                    ASSERT_EQ(c.data()[i], truncatedProduct(a.data()[i], b.data()[i]))
                        << "vMul int n=" << n << " " << placementName(placement) << " at " << i << ": "
                        << a.data()[i] << " times " << show(b.data()[i]);
                // Compared after the values, to catch a kernel that got them right but wrote
                // outside the n elements of c.
                ASSERT_EQ(c.brokenGuard(), -1) << "vMul int n=" << n;
            }
    };
    if (want("vMul int float"))
        timesReal(0.0f);
    if (want("vMul int double"))
        timesReal(0.0);
}

// A row holds a number, a label and the function that checks one kernel for one element type. The
// string in the function selects the block through want, so it must match exactly: vAdd and vAdd
// in place are different kernels, and the label "vMul int, float" goes with the selector "vMul int
// float". Float and double rows share a selector; the template argument tells them apart.
const SlotRows rows{
    {11, "svDiv float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "svDiv"); }},
    {12, "svDiv double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "svDiv"); }},
    {13, "vAbs float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vAbs"); }},
    {14, "vAbs double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vAbs"); }},
    {15, "vAdd in place float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vAdd in place"); }},
    {16, "vAdd in place double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vAdd in place"); }},
    {17, "vAdd float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vAdd"); }},
    {18, "vAdd double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vAdd"); }},
    {19, "vAddMul float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vAddMul"); }},
    {20, "vAddMul double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vAddMul"); }},
    {27, "vCopySign float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vCopySign"); }},
    {28, "vCopySign double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vCopySign"); }},
    {29, "vCrossfade float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vCrossfade"); }},
    {30, "vCrossfade double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vCrossfade"); }},
    {31, "vDiv float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vDiv"); }},
    {32, "vDiv double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vDiv"); }},
    {60, "vMul in place float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vMul in place"); }},
    {61, "vMul in place double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vMul in place"); }},
    {62, "vMul float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vMul"); }},
    {63, "vMul double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vMul"); }},
    {64, "vMul int, float", [](const SetUnderTest& p) { checkIntKernels(p, "vMul int float"); }},
    {65, "vMul int, double", [](const SetUnderTest& p) { checkIntKernels(p, "vMul int double"); }},
    {66, "vMulAdd float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vMulAdd"); }},
    {67, "vMulAdd double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vMulAdd"); }},
    {68, "vMulMul float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vMulMul"); }},
    {69, "vMulMul double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vMulMul"); }},
    {70, "vMulMulAdd float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vMulMulAdd"); }},
    {71, "vMulMulAdd double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vMulMulAdd"); }},
    {72, "vMulMulSub float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vMulMulSub"); }},
    {73, "vMulMulSub double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vMulMulSub"); }},
    {74, "vMulSub float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vMulSub"); }},
    {75, "vMulSub double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vMulSub"); }},
    {76, "vNeg float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vNeg"); }},
    {77, "vNeg double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vNeg"); }},
    {80, "vRec float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vRec"); }},
    {81, "vRec double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vRec"); }},
    {82, "vsDiv float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vsDiv"); }},
    {83, "vsDiv double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vsDiv"); }},
    {88, "vSub float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vSub"); }},
    {89, "vSub double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vSub"); }},
    {90, "vsAdd float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vsAdd"); }},
    {91, "vsAdd double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vsAdd"); }},
    {92, "vsAdd int", [](const SetUnderTest& p) { checkIntKernels(p, "vsAdd int"); }},
    {93, "vsMul float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vsMul"); }},
    {94, "vsMul double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vsMul"); }},
    {95, "vsMul int", [](const SetUnderTest& p) { checkIntKernels(p, "vsMul int"); }},
    {96, "vsMulAdd float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vsMulAdd"); }},
    {97, "vsMulAdd double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vsMulAdd"); }},
    {98, "vsMulsAdd float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vsMulsAdd"); }},
    {99, "vsMulsAdd double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vsMulsAdd"); }},
    {100, "vsMulsMulAdd float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vsMulsMulAdd"); }},
    {101, "vsMulsMulAdd double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vsMulsMulAdd"); }},
    {102, "vSubMul float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vSubMul"); }},
    {103, "vSubMul double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vSubMul"); }},
    {104, "vSubsMul float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vSubsMul"); }},
    {105, "vSubsMul double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vSubsMul"); }},
    {106, "vSq in place float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vSq in place"); }},
    {107, "vSq in place double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vSq in place"); }},
    {108, "vSq float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vSq"); }},
    {109, "vSq double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vSq"); }},
    {110, "vSwap float", [](const SetUnderTest& p) { checkArithmetic<float>(p, "vSwap"); }},
    {111, "vSwap double", [](const SetUnderTest& p) { checkArithmetic<double>(p, "vSwap"); }},
};
} // namespace

TEST_P(ArithmeticKernelsTest, IntSumsWrap)
{
    // Five ints are one more than a 128-bit vector holds, so with such vectors both a lane and a
    // single element have to wrap.
    const int big[] = {2147483647, 2147483647, 2147483647, 2147483647, 2147483647};
    int sum[5];
    set().vsAdd(big, 1, sum, 5);
    // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int
    // literal.
    for (int v : sum)
        EXPECT_EQ(v, -2147483647 - 1);
}

TEST_P(ArithmeticKernelsTest, IntTimesFloatTruncatesTowardZero)
{
    const auto& s = set();
    // Lengths through several vectors, so block and tail positions both meet each case.
    const int ints[] = {7, 7, -7, 3, 1000000, -5, 0, 9, 7, 7, -7, 3, 1000000, -5, 0, 9, 7};
    // Eight pairs of factors come twice and the first a third time. 7 * -0.5 = -3.5 must give -3,
    // where rounding down or to the nearest even number would give -4; -5 * 1.5 = -7.5 gives -7.
    const float fs[] = {-0.5f, 0.5f, 0.5f,  0.99f,  0.001f, 1.5f,  -3.0f,       1.0f / 3.0f, -0.5f,
                        0.5f,  0.5f, 0.99f, 0.001f, 1.5f,   -3.0f, 1.0f / 3.0f, -0.5f};
    // In double 1.0 / 3.0 lies just below a third. 9 times it is rounded to 3 before the
    // truncation, so the result is 3 and not 2.
    const double ds[] = {-0.5, 0.5, 0.5,  0.99,  0.001, 1.5,  -3.0,      1.0 / 3.0, -0.5,
                         0.5,  0.5, 0.99, 0.001, 1.5,   -3.0, 1.0 / 3.0, -0.5};
    constexpr unsigned n = 17;
    int outF[n + 1], outD[n + 1];
    // The slot after the n results holds a mark; if it changed, a kernel wrote past the end.
    outF[n] = outD[n] = 12345;
    s.vMul(ints, fs, outF, n);
    s.vMul(ints, ds, outD, n);
    for (unsigned i = 0; i < n; ++i)
    {
        EXPECT_EQ(outF[i], int(std::trunc(float(ints[i]) * fs[i]))) << i;
        EXPECT_EQ(outD[i], int(std::trunc(double(ints[i]) * ds[i]))) << i;
    }
    EXPECT_EQ(outF[0], -3);
    EXPECT_EQ(outD[0], -3);
    EXPECT_EQ(outF[n], 12345);
    EXPECT_EQ(outD[n], 12345);
}

// Quotients of zero, infinite and overflowing operands are the IEEE ones at every position, blocks
// included, for dividend arrays, divisor arrays and scalar divisors alike.
TEST_P(ArithmeticKernelsTest, QuotientsOfSpecialOperandsAreIEEEEverywhere)
{
    const auto& s = set();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        float x, d;
    };
    // Multiplying by a reciprocal would fail for several rows: 2^100 / 2^127 is 2^-27 although
    // 2^-127 is denormal, and 0 / 1e-40 is 0 although 1 / 1e-40 overflows and 0 times infinity is
    // NaN. 2^120 / 2^-20 is a true overflow and gives infinity.
    const Row rows[] = {
        {1.0f, 0.0f},     {-3.0f, 0.0f},        {2.0f, -0.0f},         {0.0f, 0.0f},
        {5.0f, inf},      {-5.0f, -inf},        {inf, 2.0f},           {-inf, 0.5f},
        {inf, inf},       {0x1p120f, 0x1p-20f}, {-0x1p100f, 0x1p-30f}, {0x1p100f, 0x1p127f},
        {1.0f, 0x1p127f}, {3.0f, 0x1.8p126f},   {1.0f, 1e-40f},        {0.0f, 1e-40f},
        {-0.0f, 2.0f},    {0.0f, -2.0f},        {-0.0f, -2.0f},
    };
    for (const auto& r : rows)
    {
        // 37 is 32 + 5, so blocks of 4, 8, 16 or 32 elements all leave a tail, and both kinds of
        // position are compared.
        constexpr unsigned n = 37;
        float x[n], d[n], q[n], sq[n], rq[n], vq[n];
        for (unsigned i = 0; i < n; ++i)
        {
            x[i] = r.x;
            d[i] = r.d;
        }
        s.vDiv(x, d, q, n);
        s.svDiv(r.x, d, sq, n);
        s.vsDiv(x, r.d, vq, n);
        s.vRec(d, rq, n);
        const float ieee = r.x / r.d, rec = 1.0f / r.d;
        // vRec sees only the divisor, so it is held to the IEEE result just where the divisor is
        // special: zero, denormal, infinite or at least 2^126, where the reciprocal is at the edge
        // of the normal range or below. For a divisor such as 0.5 the row is special only through
        // x, and an estimated reciprocal may be off in its last bits.
        const bool specialDivisor = !(std::isnormal(r.d) && std::fabs(r.d) < 0x1p126f);
        for (unsigned i = 0; i < n; ++i)
        {
            // sameResult and not EXPECT_EQ, because 0 / 0 and infinity / infinity are NaN, which
            // is unequal even to itself.
            EXPECT_TRUE(sameResult(ieee, q[i]))
                << "vDiv " << show(r.x) << " / " << show(r.d) << " at " << i << ": " << show(q[i]);
            EXPECT_TRUE(sameResult(ieee, sq[i]))
                << "svDiv " << show(r.x) << " / " << show(r.d) << " at " << i << ": " << show(sq[i]);
            EXPECT_TRUE(sameResult(ieee, vq[i]))
                << "vsDiv " << show(r.x) << " / " << show(r.d) << " at " << i << ": " << show(vq[i]);
            if (specialDivisor)
            {
                EXPECT_TRUE(sameResult(rec, rq[i]))
                    << "vRec " << show(r.d) << " at " << i << ": " << show(rq[i]);
            }
        }
    }
}

// After the blocks, an odd count divides its first element by s and multiplies the others by 1 / s:
// 10 / 3 is 3.3333332538604736 divided and 3.3333334922790527 multiplied in float,
// 3.3333333333333335 and 3.333333333333333 in double.
TEST_P(ArithmeticKernelsTest, ScalarDivisorTailMultipliesByTheReciprocal)
{
    const auto& s = set();
    const KernelModel model = modelOf(GetParam(), Kernel::vsDiv);
    // The lengths are built from the block length, which differs from set to set. As long as a
    // block is longer than three elements, wf + 3 leaves a tail of three that starts at index wf.
    const unsigned wf = model.block<float>(), wd = model.block<double>(); // the elements before the tail
    const std::vector<float> tenF(wf + 3, 10.0f);
    const std::vector<double> ten(wd + 3, 10.0);
    std::vector<float> f(wf + 3);
    std::vector<double> d(wd + 3);
    s.vsDiv(tenF.data(), 3.0f, f.data(), wf + 3);
    // Floats are compared as doubles so that the literals show their exact values: the two
    // candidates are neighbours, one float step apart.
    EXPECT_EQ(double(f[wf]), 3.3333332538604736);
    EXPECT_EQ(double(f[wf + 1]), 3.3333334922790527);
    EXPECT_EQ(double(f[wf + 2]), 3.3333334922790527);
    // Two elements left is an even count, so none is divided and index wf changes from the divided
    // to the multiplied value.
    s.vsDiv(tenF.data(), 3.0f, f.data(), wf + 2);
    EXPECT_EQ(double(f[wf]), 3.3333334922790527);
    EXPECT_EQ(double(f[wf + 1]), 3.3333334922790527);
    // Where 1 / s overflows, x * (1 / s) would be infinite for a finite x / s: those are divided.
    const std::vector<double> tiny(wd + 3, 1e-300);
    s.vsDiv(tiny.data(), 1e-310, d.data(), wd + 3);
    for (unsigned i = 0; i < wd + 3; ++i)
        EXPECT_EQ(d[i], 1e-300 / 1e-310) << i;
    // With blocks of two doubles, wd + 3 = 5 elements leave one after two blocks and not three, so
    // the expectations below would not hold.
    if (wd < 4)
        return; // a tail of at most one double
    s.vsDiv(ten.data(), 3.0, d.data(), wd + 3);
    EXPECT_EQ(d[wd], 3.3333333333333335);
    EXPECT_EQ(d[wd + 1], 3.333333333333333);
    EXPECT_EQ(d[wd + 2], 3.333333333333333);
    // Three elements are fewer than one block here, so index 0 is the first of an odd tail and is
    // divided.
    s.vsDiv(ten.data(), 3.0, d.data(), 3); // every element in the tail
    EXPECT_EQ(d[0], 3.3333333333333335);
    EXPECT_EQ(d[1], 3.333333333333333);
}

TEST_P(ArithmeticKernelsTest, OrdinaryFloatQuotientsAreNearlyExact)
{
    const auto& s = set();
    constexpr unsigned n = 1000;
    std::vector<float> x(n), d(n), q(n);
    ValueSource<float> src(7);
    for (unsigned i = 0; i < n; ++i)
    {
        // Exponents run from -20 to 19 and from -15 to 14 with mantissas from 1 to below 2, so
        // operands, reciprocals and quotients stay far from overflow and from the denormals. 97
        // and 89 have no common factor, so no pair of mantissas repeats within the 1000 elements.
        x[i] = std::ldexp(1.0f + float(i % 97) / 97.0f, int(i % 40) - 20);
        d[i] = std::ldexp(1.0f + float(i % 89) / 89.0f, int(i % 30) - 15);
    }
    s.vDiv(x.data(), d.data(), q.data(), n);
    for (unsigned i = 0; i < n; ++i)
    {
        // Double keeps 29 more fraction bits than float, so its quotient can stand for the exact
        // one. It is positive here, so it can divide the error without fabs.
        const double exact = double(x[i]) / double(d[i]);
        // 2^-22 is four times the 2^-24 that correct rounding allows: room for a refined estimate,
        // too little for a raw one of 12 bits.
        EXPECT_LE(std::fabs(q[i] - exact) / exact, 0x1p-22) << i;
    }
}

TEST_P(ArithmeticKernelsTest, SignBitExamples)
{
    const auto& s = set();
    // -0.0f equals 0.0f in a comparison, so signs of zeros show only through signbit. The last
    // element lies past the first four and is negative too.
    const float in[] = {-0.0f, 0.0f, -0.0f, 0.0f, -0.0f};
    float out[5];
    s.vAbs(in, out, 5);
    for (float v : out)
        EXPECT_FALSE(std::signbit(v));
    const float plus[] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    s.vNeg(plus, out, 5);
    for (float v : out)
        EXPECT_TRUE(std::signbit(v) && v == 0.0f);
    const float mags[] = {2.0f, 2.0f, 2.0f, 2.0f, 2.0f};
    s.vCopySign(mags, in, out, 5);
    EXPECT_EQ(out[0], -2.0f);
    EXPECT_EQ(out[4], -2.0f);
}

TEST_P(ArithmeticKernelsTest, CrossfadeEnds)
{
    const auto& s = set();
    constexpr unsigned n = 13;
    double a[n], b[n], zero[n], one[n], out[n];
    for (unsigned i = 0; i < n; ++i)
    {
        // a and b have different signs and mostly fractions that binary cannot hold, so the
        // differences and sums below can round.
        a[i] = 0.1 * i + 0.3;
        b[i] = -1.7 / (i + 1);
        zero[i] = 0.0;
        one[i] = 1.0;
    }
    s.vCrossfade(a, b, zero, out, n);
    // A weight of 0 is exact in both formulas: (a - b) * 0 + b and fma(-b, 0, fma(a, 0, b)) are
    // both b, so the position does not matter.
    for (unsigned i = 0; i < n; ++i)
        EXPECT_EQ(out[i], b[i]);
    // A weight of 1 gives a up to rounding: (a - b) + b, in the fused sets' blocks (a + b) - b.
    const KernelModel m = modelOf(GetParam(), Kernel::vCrossfade);
    s.vCrossfade(a, b, one, out, n);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_EQ(out[i], m.fused && i < m.blocksEnd<double>(n) ? (a[i] + b[i]) - b[i] : (a[i] - b[i]) + b[i])
            << i;
}

/** An example whose value shows where a kernel rounds: every element gets the same inputs; the fused
    sets give fusedBlock in the kernel's blocks and fusedTail after them, the other sets plain
    everywhere. n(B) is the count for the block length B. */
template <typename T> struct RoundingRow
{
    const char* what;
    std::function<void(const ZYLSIMD&, T*, unsigned)> run;
    Kernel kernel;
    // A function of the block length, because one row serves sets of different widths; b + 1 gives
    // a full block and one element of the tail.
    std::function<unsigned(unsigned)> n;
    T fusedBlock, fusedTail, plain;
};

template <typename T>
void checkRoundingRows(const SetUnderTest& param, const std::vector<RoundingRow<T>>& rows)
{
    for (const auto& r : rows)
    {
        const KernelModel m = modelOf(param, r.kernel);
        const unsigned n = r.n(m.block<T>());
        std::vector<T> out(n);
        r.run(*param.set, out.data(), n);
        for (unsigned i = 0; i < n; ++i)
        {
            // On sets that do not fuse, the position is irrelevant. Where a row asks for fewer
            // elements than a block, blocksEnd is 0 and its fusedBlock entry is not compared, as
            // with the 0.0f in the crossfade row below one block.
            const T expected = !m.fused ? r.plain : i < m.blocksEnd<T>(n) ? r.fusedBlock : r.fusedTail;
            EXPECT_TRUE(sameResult(expected, out[i])) << r.what << " n=" << n << " at " << i << ": "
                                                      << show(out[i]) << " expected " << show(expected);
        }
    }
}

/** n copies of v. */
template <typename T> std::vector<T> all(unsigned n, T v)
{
    // Returned by value: in all(n, e).data() the vector is a temporary that lives to the end of
    // the full expression, so the pointer is valid during a kernel call in the same statement and
    // dangles after it.
    return std::vector<T>(n, v);
}

// Where the multiply-adds round: with a = b = 1 + 2^-12 the exact product 1 + 2^-11 + 2^-24 keeps its
// last bit only when fused. Position decides which product is fused in vMulMulAdd and vsMulsMulAdd, and
// the formula of vCrossfade.
TEST_P(ArithmeticKernelsTest, MultiplyAddsRoundWhereTheirFormulasSay)
{
    // The 2^-24 in e * e is half a float step at 1, and the tie goes to the even neighbour 1 +
    // 2^-11. After subtracting 1, a rounded product therefore leaves plainF and a fused one the
    // full fusedF.
    const float e = 1.0f + 0x1p-12f, fusedF = 0x1p-11f + 0x1p-24f, plainF = 0x1p-11f;
    const auto nine = [](unsigned b) { return b + 1; }; // one block and one element after it
    using R = RoundingRow<float>;
    // Rows with three equal values show that no set fuses there: vMulMul rounds e * e first and
    // gives 3 * (1 + 2^-11) = 3.00146484375, while vAddMul, vSubMul and vSubsMul round 1 + 2^-24
    // to 1 and give 3.
    const std::vector<R> rows{
        {"vMulAdd",
         [e](const ZYLSIMD& s, float* o, unsigned n)
         { s.vMulAdd(all(n, e).data(), all(n, e).data(), all(n, -1.0f).data(), o, n); },
         Kernel::vMulAdd, nine, fusedF, fusedF, plainF},
        {"vMulSub",
         [e](const ZYLSIMD& s, float* o, unsigned n)
         { s.vMulSub(all(n, e).data(), all(n, e).data(), all(n, 1.0f).data(), o, n); },
         Kernel::vMulSub, nine, fusedF, fusedF, plainF},
        {"vsMulAdd",
         [e](const ZYLSIMD& s, float* o, unsigned n)
         { s.vsMulAdd(all(n, e).data(), e, all(n, -1.0f).data(), o, n); },
         Kernel::vsMulAdd, nine, fusedF, fusedF, plainF},
        {"vsMulsAdd",
         [e](const ZYLSIMD& s, float* o, unsigned n) { s.vsMulsAdd(all(n, e).data(), e, -1.0f, o, n); },
         Kernel::vsMulsAdd, nine, fusedF, fusedF, plainF},
        {"vMulMulSub",
         [e](const ZYLSIMD& s, float* o, unsigned n) {
             s.vMulMulSub(all(n, e).data(), all(n, e).data(), all(n, 1.0f).data(), all(n, 1.0f).data(), o, n);
         },
         Kernel::vMulMulSub, nine, fusedF, fusedF, plainF},
        {"vMulMulSub, c*d rounded",
         [e](const ZYLSIMD& s, float* o, unsigned n) {
             // Here a * b is exactly 1 and c * d is the product with the extra bit. It is rounded
             // on all sets, so the result is 1 - (1 + 2^-11) = -2^-11; a fused c * d would give
             // -2^-11 - 2^-24.
             s.vMulMulSub(all(n, 1.0f).data(), all(n, 1.0f).data(), all(n, e).data(), all(n, e).data(), o, n);
         },
         Kernel::vMulMulSub, nine, -0x1p-11f, -0x1p-11f, -0x1p-11f},
        {"vMulMul",
         [e](const ZYLSIMD& s, float* o, unsigned n)
         { s.vMulMul(all(n, e).data(), all(n, e).data(), all(n, 3.0f).data(), o, n); },
         Kernel::vMulMul, nine, 3.00146484375f, 3.00146484375f, 3.00146484375f},
        {"vAddMul",
         [](const ZYLSIMD& s, float* o, unsigned n)
         { s.vAddMul(all(n, 1.0f).data(), all(n, 0x1p-24f).data(), all(n, 3.0f).data(), o, n); },
         Kernel::vAddMul, nine, 3.0f, 3.0f, 3.0f},
        {"vSubMul",
         [](const ZYLSIMD& s, float* o, unsigned n)
         { s.vSubMul(all(n, 1.0f).data(), all(n, -0x1p-24f).data(), all(n, 3.0f).data(), o, n); },
         Kernel::vSubMul, nine, 3.0f, 3.0f, 3.0f},
        {"vSubsMul",
         [](const ZYLSIMD& s, float* o, unsigned n)
         { s.vSubsMul(all(n, 1.0f).data(), all(n, -0x1p-24f).data(), 3.0f, o, n); },
         Kernel::vSubsMul, nine, 3.0f, 3.0f, 3.0f},
        {"vMulMulAdd",
         [e](const ZYLSIMD& s, float* o, unsigned n) {
             // A block fuses e * e and keeps the 2^-24. The tail fuses 1 * -1 and adds it to the
             // rounded e * e, so the fused sets' tail equals the plain result.
             s.vMulMulAdd(all(n, e).data(), all(n, e).data(), all(n, 1.0f).data(), all(n, -1.0f).data(), o,
                          n);
         },
         Kernel::vMulMulAdd, nine, fusedF, plainF, plainF},
        {"vsMulsMulAdd",
         [e](const ZYLSIMD& s, float* o, unsigned n)
         { s.vsMulsMulAdd(all(n, e).data(), e, all(n, 1.0f).data(), -1.0f, o, n); },
         Kernel::vsMulsMulAdd, nine, fusedF, plainF, plainF},
        // Crossfade of 1 and the float nearest 0.1 by 0.125: (a*c + b) - b*c in the fused blocks,
        // (a - b)*c + b elsewhere.
        {"vCrossfade",
         [](const ZYLSIMD& s, float* o, unsigned n)
         { s.vCrossfade(all(n, 1.0f).data(), all(n, 0.1f).data(), all(n, 0.125f).data(), o, n); },
         Kernel::vCrossfade, nine, __builtin_bit_cast(float, 0x3E599999u),
         __builtin_bit_cast(float, 0x3E59999Au), __builtin_bit_cast(float, 0x3E59999Au)},
        {"vCrossfade below one block",
         [](const ZYLSIMD& s, float* o, unsigned n)
         { s.vCrossfade(all(n, 1.0f).data(), all(n, 0.1f).data(), all(n, 0.125f).data(), o, n); },
         Kernel::vCrossfade, [](unsigned b) { return b - 1; }, 0.0f, __builtin_bit_cast(float, 0x3E59999Au),
         __builtin_bit_cast(float, 0x3E59999Au)},
        // Not a selection: a weight of 1 on 2^-30 against 1 gives 0.
        {"vCrossfade of 2^-30 and 1",
         [](const ZYLSIMD& s, float* o, unsigned n)
         { s.vCrossfade(all(n, 0x1p-30f).data(), all(n, 1.0f).data(), all(n, 1.0f).data(), o, n); },
         Kernel::vCrossfade, nine, 0.0f, 0.0f, 0.0f},
    };
    checkRoundingRows<float>(GetParam(), rows);

    // Double has 52 fraction bits: ed * ed = 1 + 2^-26 + 2^-54, and 2^-54 is a quarter of the step
    // at 1, so rounding drops it.
    const double ed = 1.0 + 0x1p-27;
    const std::vector<RoundingRow<double>> doubles{
        {"vMulMulAdd double",
         [ed](const ZYLSIMD& s, double* o, unsigned n) {
             s.vMulMulAdd(all(n, ed).data(), all(n, ed).data(), all(n, 1.0).data(), all(n, -1.0).data(), o,
                          n);
         },
         Kernel::vMulMulAdd, nine, 0x1p-26 + 0x1p-54, 0x1p-26, 0x1p-26},
        {"vCrossfade double",
         [](const ZYLSIMD& s, double* o, unsigned n)
         { s.vCrossfade(all(n, 1.0).data(), all(n, 0.1).data(), all(n, 0.125).data(), o, n); },
         Kernel::vCrossfade, nine, __builtin_bit_cast(double, 0x3FCB333333333333ull),
         __builtin_bit_cast(double, 0x3FCB333333333334ull),
         __builtin_bit_cast(double, 0x3FCB333333333334ull)},
    };
    checkRoundingRows<double>(GetParam(), doubles);
}

// Element loops give the sequential loop's result whatever the overlap of their arrays: an output one
// element past its input sees every element written before it.
TEST_P(ArithmeticKernelsTest, ElementLoopsRunInOrderOverOverlappingArrays)
{
    const auto& s = set();
    std::vector<float> v(16);
    for (unsigned i = 0; i < 16; ++i)
        v[i] = float(i + 1);
    // v starts as 1 to 16. Each exchange moves the 1 one place on: 2 1 3, then 2 3 1, until it
    // stands last. Loading a whole vector from each pointer before storing would break this chain.
    s.vSwap(v.data(), v.data() + 1, 15);
    for (unsigned i = 0; i < 15; ++i)
        EXPECT_EQ(v[i], float(i + 2)) << "vSwap at " << i;
    EXPECT_EQ(v[15], 1.0f);

    constexpr unsigned n = 20;
    std::vector<int> ints(n + 1, 1);
    const std::vector<float> twos(n, 2.0f);
    // Each product is the input of the next: 1, 2, 4 and so on up to 2^20, which int and float
    // hold exactly. If a block were read before its first store, it would see the initial ones and
    // write 2.
    s.vMul(ints.data(), twos.data(), ints.data() + 1, n);
    for (unsigned i = 1; i <= n; ++i)
        EXPECT_EQ(ints[i], 1 << i) << "vMul(int, float) at " << i;

    // d[i + 1] = d[i] * 2 - 0 and e[i + 1] = e[i] * 2 - 0 * 0: powers of two.
    std::vector<double> d(n + 1, 1.0), e(n + 1, 1.0);
    const std::vector<double> two(n, 2.0), zero(n, 0.0);
    // The subtracted terms are zero, so only the doubling counts, and the results are exact with
    // or without fusing.
    s.vMulSub(d.data(), two.data(), zero.data(), d.data() + 1, n);
    s.vMulMulSub(e.data(), two.data(), zero.data(), zero.data(), e.data() + 1, n);
    for (unsigned i = 1; i <= n; ++i)
    {
        EXPECT_EQ(d[i], std::ldexp(1.0, int(i))) << "vMulSub at " << i;
        EXPECT_EQ(e[i], std::ldexp(1.0, int(i))) << "vMulMulSub at " << i;
    }
}

// The number of tests depends on the machine: a set it cannot run is not in the list and so has no
// tests, rather than failing ones.
INSTANTIATE_TEST_SUITE_P(KernelSets, ArithmeticKernelsTest, testing::ValuesIn(runnableSets()), SetName());
