// The AVX2+FMA set against the AVX+FMA set: both compile the same kernel source with the same fused
// formulas and block lengths, so every kernel gives the same bits for the same inputs, except the single
// outputs of the double vConv, whose products the AVX+FMA set rounds in pairs.
#include "tests/vector/KernelHarness.h"

#include <functional>

using namespace kernel_harness;

namespace
{
using quandrel::simd::KernelSetId;

/** Inputs of mixed values (special values included) and outputs for one kernel call. */
template <typename T> struct Operands
{
    static constexpr unsigned kTable = 37;
    std::vector<T> a, b, c, d, e, f, o1, o2, o3, o4, table, positions;
    std::vector<int> ints, intOut;
    T coef[9] = {T(0.5), T(-0.25), T(0.125), T(1), T(-0.5), T(0.25), T(0.75), T(-1), T(0.375)};

    explicit Operands(unsigned n)
    {
        const std::size_t size = 2 * std::size_t(n) + 64; // interleaved values and filter windows
        ValueSource<T> values(n + 5);
        for (auto* v : {&a, &b, &c, &d, &e, &f, &o1, &o2, &o3, &o4})
        {
            v->resize(size);
            for (std::size_t i = 0; i < size; ++i)
                (*v)[i] = values.next(unsigned(i));
        }
        ValueSource<int> intValues(n + 6);
        ints.resize(size);
        intOut.resize(size);
        for (std::size_t i = 0; i < size; ++i)
            ints[i] = intValues.next(unsigned(i)), intOut[i] = 0;
        table.resize(kTable);
        for (unsigned k = 0; k < kTable; ++k)
            table[k] = T(k % 7) - T(2.5) + T(k) / T(64);
        positions.resize(size);
        for (std::size_t i = 0; i < size; ++i)
            positions[i] = T(i % 2 ? -1.5 : 1) * T(i % 31) + T(i % 5) / T(8) - (i % 9 == 4 ? T(40) : T(0));
        for (T& p : positions)
            p = p < T(kTable - 2) ? p : T(kTable - 3); // quadratic interpolation reads below the last entry
    }
};

template <typename T> using Call = std::function<void(const ZYLSIMD&, Operands<T>&, unsigned)>;

template <typename T> std::vector<std::pair<std::string, Call<T>>> calls()
{
    using O = Operands<T>;
    using C = ZYLComplex<T>;
    const auto cx = [](std::vector<T>& v) { return reinterpret_cast<C*>(v.data()); };
    return {
        {"vAbs", [](const ZYLSIMD& s, O& x, unsigned n) { s.vAbs(x.a.data(), x.o1.data(), n); }},
        {"vNeg", [](const ZYLSIMD& s, O& x, unsigned n) { s.vNeg(x.a.data(), x.o1.data(), n); }},
        {"vCopySign", [](const ZYLSIMD& s, O& x, unsigned n) { s.vCopySign(x.a.data(), x.b.data(), x.o1.data(), n); }},
        {"vAdd(a,b)", [](const ZYLSIMD& s, O& x, unsigned n) { s.vAdd(x.a.data(), x.o1.data(), n); }},
        {"vAdd", [](const ZYLSIMD& s, O& x, unsigned n) { s.vAdd(x.a.data(), x.b.data(), x.o1.data(), n); }},
        {"vSub", [](const ZYLSIMD& s, O& x, unsigned n) { s.vSub(x.a.data(), x.b.data(), x.o1.data(), n); }},
        {"vMul(a,b)", [](const ZYLSIMD& s, O& x, unsigned n) { s.vMul(x.a.data(), x.o1.data(), n); }},
        {"vMul", [](const ZYLSIMD& s, O& x, unsigned n) { s.vMul(x.a.data(), x.b.data(), x.o1.data(), n); }},
        {"vMul(int,T)", [](const ZYLSIMD& s, O& x, unsigned n) { s.vMul(x.ints.data(), x.a.data(), x.intOut.data(), n); }},
        {"vDiv", [](const ZYLSIMD& s, O& x, unsigned n) { s.vDiv(x.a.data(), x.b.data(), x.o1.data(), n); }},
        {"svDiv", [](const ZYLSIMD& s, O& x, unsigned n) { s.svDiv(T(1.75), x.b.data(), x.o1.data(), n); }},
        {"vsDiv", [](const ZYLSIMD& s, O& x, unsigned n) { s.vsDiv(x.a.data(), T(-0.3125), x.o1.data(), n); }},
        {"vRec", [](const ZYLSIMD& s, O& x, unsigned n) { s.vRec(x.b.data(), x.o1.data(), n); }},
        {"vsAdd", [](const ZYLSIMD& s, O& x, unsigned n) { s.vsAdd(x.a.data(), T(0.25), x.o1.data(), n); }},
        {"vsMul", [](const ZYLSIMD& s, O& x, unsigned n) { s.vsMul(x.a.data(), T(0.75), x.o1.data(), n); }},
        {"vsAdd int", [](const ZYLSIMD& s, O& x, unsigned n) { s.vsAdd(x.ints.data(), 12345, x.intOut.data(), n); }},
        {"vsMul int", [](const ZYLSIMD& s, O& x, unsigned n) { s.vsMul(x.ints.data(), -777, x.intOut.data(), n); }},
        {"vAddMul", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vAddMul(x.a.data(), x.b.data(), x.c.data(), x.o1.data(), n); }},
        {"vMulAdd", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vMulAdd(x.a.data(), x.b.data(), x.c.data(), x.o1.data(), n); }},
        {"vMulSub", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vMulSub(x.a.data(), x.b.data(), x.c.data(), x.o1.data(), n); }},
        {"vSubMul", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vSubMul(x.a.data(), x.b.data(), x.c.data(), x.o1.data(), n); }},
        {"vSubsMul", [](const ZYLSIMD& s, O& x, unsigned n) { s.vSubsMul(x.a.data(), x.b.data(), T(0.3), x.o1.data(), n); }},
        {"vMulMul", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vMulMul(x.a.data(), x.b.data(), x.c.data(), x.o1.data(), n); }},
        {"vMulMulAdd", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vMulMulAdd(x.a.data(), x.b.data(), x.c.data(), x.d.data(), x.o1.data(), n); }},
        {"vMulMulSub", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vMulMulSub(x.a.data(), x.b.data(), x.c.data(), x.d.data(), x.o1.data(), n); }},
        {"vsMulAdd", [](const ZYLSIMD& s, O& x, unsigned n) { s.vsMulAdd(x.a.data(), T(0.3), x.b.data(), x.o1.data(), n); }},
        {"vsMulsAdd", [](const ZYLSIMD& s, O& x, unsigned n) { s.vsMulsAdd(x.a.data(), T(0.3), T(0.6), x.o1.data(), n); }},
        {"vsMulsMulAdd", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vsMulsMulAdd(x.a.data(), T(0.3), x.b.data(), T(-0.6), x.o1.data(), n); }},
        {"vSq(a)", [](const ZYLSIMD& s, O& x, unsigned n) { s.vSq(x.o1.data(), n); }},
        {"vSq", [](const ZYLSIMD& s, O& x, unsigned n) { s.vSq(x.a.data(), x.o1.data(), n); }},
        {"vSwap", [](const ZYLSIMD& s, O& x, unsigned n) { s.vSwap(x.o1.data(), x.o2.data(), n); }},
        {"vCrossfade", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vCrossfade(x.a.data(), x.b.data(), x.c.data(), x.o1.data(), n); }},
        {"vClip", [](const ZYLSIMD& s, O& x, unsigned n) { s.vClip(x.a.data(), T(-1), T(1), x.o1.data(), n); }},
        {"vClr", [](const ZYLSIMD& s, O& x, unsigned n) { s.vClr(x.o1.data(), n); }},
        {"vFill", [](const ZYLSIMD& s, O& x, unsigned n) { s.vFill(x.o1.data(), T(-2.5), n); }},
        {"vFloor", [](const ZYLSIMD& s, O& x, unsigned n) { s.vFloor(x.a.data(), x.o1.data(), n); }},
        {"vFrac", [](const ZYLSIMD& s, O& x, unsigned n) { s.vFrac(x.a.data(), x.o1.data(), n); }},
        {"vMax", [](const ZYLSIMD& s, O& x, unsigned n) { s.vMax(x.a.data(), x.b.data(), x.o1.data(), n); }},
        {"vMaxMag", [](const ZYLSIMD& s, O& x, unsigned n) { s.vMaxMag(x.a.data(), x.b.data(), x.o1.data(), n); }},
        {"vPoly(4)", [](const ZYLSIMD& s, O& x, unsigned n) { s.vPoly(x.a.data(), x.coef, 4, x.o1.data(), n); }},
        {"vPoly(9)", [](const ZYLSIMD& s, O& x, unsigned n) { s.vPoly(x.a.data(), x.coef, 9, x.o1.data(), n); }},
        {"vSignSplit", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vSignSplit(x.a.data(), x.o1.data(), x.o2.data(), n, true); }},
        {"vThreshold", [](const ZYLSIMD& s, O& x, unsigned n) { s.vThreshold(x.a.data(), T(0.25), x.o1.data(), n); }},
        {"vThreshSignedConst", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vThreshSignedConst(x.a.data(), T(0.25), T(0.5), x.o1.data(), n); }},
        {"vTri", [](const ZYLSIMD& s, O& x, unsigned n) { s.vTri(x.a.data(), T(0.5), T(1.5), x.o1.data(), n); }},
        {"vTriNorm", [](const ZYLSIMD& s, O& x, unsigned n) { s.vTriNorm(x.a.data(), x.o1.data(), n); }},
        {"vTabi", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vTabi(x.a.data(), T(3), T(18), x.table.data(), O::kTable, x.o1.data(), n); }},
        {"vTabiExtrp", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vTabiExtrp(x.a.data(), T(3), T(18), x.table.data(), O::kTable, x.o1.data(), n); }},
        {"vInterpQuad", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vInterpQuad(x.table.data(), x.positions.data(), x.o1.data(), n); }},
        {"vSortIndex", [](const ZYLSIMD& s, O& x, unsigned n) { s.vSortIndex(x.a.data(), x.intOut.data(), n, false); }},
        {"vComplexToReal", [cx](const ZYLSIMD& s, O& x, unsigned n)
         { s.vComplexToReal(cx(x.a), x.o1.data(), x.o2.data(), n); }},
        {"zvAdd", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.zvAdd(x.a.data(), x.b.data(), x.c.data(), x.d.data(), x.o1.data(), x.o2.data(), n); }},
        {"zvMul interleaved", [cx](const ZYLSIMD& s, O& x, unsigned n) { s.zvMul(cx(x.a), cx(x.b), cx(x.o1), n); }},
        {"zvMul split", [](const ZYLSIMD& s, O& x, unsigned n)
         {
             const ZYLSplitComplex<T> p{x.a.data(), x.b.data()}, q{x.c.data(), x.d.data()}, r{x.o1.data(), x.o2.data()};
             s.zvMul(&p, &q, &r, n);
         }},
        {"zvMul split in place", [](const ZYLSIMD& s, O& x, unsigned n)
         {
             ZYLSplitComplex<T> p{x.o1.data(), x.o2.data()};
             const ZYLSplitComplex<T> q{x.c.data(), x.d.data()};
             s.zvMul(&p, &q, n);
         }},
        {"zvMulAdd interleaved", [cx](const ZYLSIMD& s, O& x, unsigned n)
         { s.zvMulAdd(cx(x.a), cx(x.b), cx(x.o1), n); }},
        {"zvMulAdd split", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.zvMulAdd(x.a.data(), x.b.data(), x.c.data(), x.d.data(), x.o1.data(), x.o2.data(), n); }},
        {"zvMulAdd2", [](const ZYLSIMD& s, O& x, unsigned n)
         {
             s.zvMulAdd2(x.a.data(), x.b.data(), x.c.data(), x.d.data(), x.e.data(), x.f.data(), x.o1.data(),
                         x.o2.data(), x.o3.data(), x.o4.data(), n);
         }},
        {"mean", [](const ZYLSIMD& s, O& x, unsigned n) { s.mean(x.a.data(), x.o1.data(), n); }},
        {"meanSq", [](const ZYLSIMD& s, O& x, unsigned n) { s.meanSq(x.a.data(), x.o1.data(), n); }},
        {"sumSq", [](const ZYLSIMD& s, O& x, unsigned n) { s.sumSq(x.a.data(), x.o1.data(), n); }},
        {"dotProduct", [](const ZYLSIMD& s, O& x, unsigned n) { s.dotProduct(x.a.data(), x.b.data(), x.o1.data(), n); }},
        {"dotProduct2", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.dotProduct2(x.a.data(), x.b.data(), x.c.data(), x.o1.data(), x.o2.data(), n); }},
        {"vDownsample 19 taps", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vDownsample(x.a.data(), 2, x.b.data(), 19, x.o1.data(), n / 2); }},
        {"vDownsample 40 taps", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vDownsample(x.a.data(), 2, x.b.data(), 40, x.o1.data(), n / 2); }},
        {"vDownsample2 17 taps", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vDownsample2(x.a.data(), x.c.data(), 2, x.b.data(), 17, x.o1.data(), x.o2.data(), n / 2); }},
        {"vConv", [](const ZYLSIMD& s, O& x, unsigned n)
         { s.vConv(x.a.data(), 1, x.b.data() + 20, -1, x.o1.data(), 1, n, 21); }},
    };
}

template <typename T> void compareSets(const ZYLSIMD& fma, const ZYLSIMD& fma2)
{
    for (const auto& [name, call] : calls<T>())
        for (unsigned n : testLengths())
        {
            Operands<T> x(n), y(n);
            call(fma, x, n);
            call(fma2, y, n);
            // The double vConv agrees in its blocks; its single outputs differ by design.
            const std::size_t compared = name == "vConv" && sizeof(T) == 8 ? n / 4 * 4 : x.o1.size();
            const auto same = [&](const std::vector<T>& p, const std::vector<T>& q, const char* which,
                                  std::size_t count)
            {
                for (std::size_t i = 0; i < count; ++i)
                    ASSERT_TRUE(sameResult(p[i], q[i])) << name << " n=" << n << " " << which << " at " << i << ": "
                                                        << show(p[i]) << " against " << show(q[i]);
            };
            same(x.o1, y.o1, "first output", compared);
            same(x.o2, y.o2, "second output", x.o2.size());
            same(x.o3, y.o3, "third output", x.o3.size());
            same(x.o4, y.o4, "fourth output", x.o4.size());
            ASSERT_EQ(x.intOut, y.intOut) << name << " n=" << n;
        }
}
} // namespace

TEST(ZYLAVX2FMA, AgreesWithTheAVXFMASetBitForBit)
{
    using quandrel::simd::kernelSetRunsHere;
    if (!kernelSetRunsHere(KernelSetId::AVXFMA) || !kernelSetRunsHere(KernelSetId::AVX2FMA))
        GTEST_SKIP() << "processor without AVX2 and FMA";
    const std::unique_ptr<ZYLSIMD> fma(quandrel::simd::kernelSetInfo(KernelSetId::AVXFMA).create()),
        fma2(quandrel::simd::kernelSetInfo(KernelSetId::AVX2FMA).create());
    compareSets<float>(*fma, *fma2);
    compareSets<double>(*fma, *fma2);
}
