// Complex kernels of every kernel set this machine runs, in every layout: against scalar models of the
// products and accumulations in block and tail positions, in place where allowed, with the documented
// examples.
#include "tests/vector/KernelModels.h"
#include "tests/vector/KernelSlots.h"

#include <algorithm>

using namespace kernel_harness;
using namespace kernel_models;
using namespace kernel_slots;

namespace
{
class ComplexKernelsTest : public testing::TestWithParam<SetUnderTest>
{
  protected:
    const ZYLSIMD& set() const { return *GetParam().set; }
};

/** The product re = ar*br - ai*bi, im = ar*bi + ai*br, every product rounded; fused, the products of
    a's real part fused: fma(ar, br, -[ai*bi]), fma(ar, bi, [ai*br]). */
template <typename T> void productModel(T ar, T ai, T br, T bi, T& re, T& im, bool fused)
{
    re = fused ? std::fma(ar, br, -(ai * bi)) : ar * br - ai * bi;
    im = fused ? std::fma(ar, bi, ai * br) : ar * bi + ai * br;
}

/** c = c + a*b with every step rounded, the accumulator joining the real part after the first product,
    (ar*br + cr) - ai*bi, or after the whole product, (ar*br - ai*bi) + cr; the imaginary part is
    (ar*bi + ai*br) + ci. */
template <typename T> void accumulateModel(T ar, T ai, T br, T bi, T& cr, T& ci, bool accumulatorFirst)
{
    cr = accumulatorFirst ? (ar * br + cr) - ai * bi : (ar * br - ai * bi) + cr;
    ci = (ar * bi + ai * br) + ci;
}

/** c = c + a*b as the fused sets chain it: the real part fma(ar, br, -fma(ai, bi, -cr)) in the split
    forms' blocks, fma(-ai, bi, fma(ar, br, cr)) in the tails; the imaginary part
    fma(ar, bi, fma(ai, br, ci)). */
template <typename T> void fusedAccumulateModel(T ar, T ai, T br, T bi, T& cr, T& ci, bool splitBlock)
{
    cr = splitBlock ? std::fma(ar, br, -std::fma(ai, bi, -cr)) : std::fma(-ai, bi, std::fma(ar, br, cr));
    ci = std::fma(ar, bi, std::fma(ai, br, ci));
}

template <typename T> void checkSplitForms(const SetUnderTest& param, std::string_view kernel)
{
    const ZYLSIMD& s = *param.set;
    const Only want(kernel);
    const bool fused = modelOf(param, Kernel::zvMulSplit).fused;
    using A2 = std::array<const T*, 2>;
    using A4 = std::array<const T*, 4>;
    using A6 = std::array<const T*, 6>;
    using O2 = std::array<T*, 2>;
    using R2 = std::array<T, 2>;

    if (want("zvAdd"))
        checkKernel<T, 4, 2>(
            "zvAdd", [&](A4 a, O2 c, unsigned n) { s.zvAdd(a[0], a[1], a[2], a[3], c[0], c[1], n); },
            [](std::array<T, 4> x, R2& r, unsigned, unsigned)
            {
                r[0] = x[0] + x[2];
                r[1] = x[1] + x[3];
            },
            {{0, 2}});
    if (want("zvMul split"))
        checkKernel<T, 4, 2>(
            "zvMul split",
            [&](A4 a, O2 c, unsigned n)
            {
                const ZYLSplitComplex<T> x{const_cast<T*>(a[0]), const_cast<T*>(a[1])},
                    y{const_cast<T*>(a[2]), const_cast<T*>(a[3])}, z{c[0], c[1]};
                s.zvMul(&x, &y, &z, n);
            },
            [fused](std::array<T, 4> x, R2& r, unsigned, unsigned)
            { productModel(x[0], x[1], x[2], x[3], r[0], r[1], fused); },
            {{0, 2}});
    if (want("zvMul split in place"))
        checkKernel<T, 2, 2>(
            "zvMul split in place",
            [&](A2 b, O2 a, unsigned n)
            {
                ZYLSplitComplex<T> x{a[0], a[1]};
                const ZYLSplitComplex<T> y{const_cast<T*>(b[0]), const_cast<T*>(b[1])};
                s.zvMul(&x, &y, n);
            },
            [fused](std::array<T, 2> b, R2& r, unsigned, unsigned)
            {
                const T ar = r[0], ai = r[1];
                productModel(ar, ai, b[0], b[1], r[0], r[1], fused);
            });
    if (want("zvMulAdd split"))
        checkKernel<T, 4, 2>(
            "zvMulAdd split",
            [&](A4 a, O2 c, unsigned n) { s.zvMulAdd(a[0], a[1], a[2], a[3], c[0], c[1], n); },
            [m = modelOf(param, Kernel::zvMulAddSplit)](std::array<T, 4> x, R2& r, unsigned i, unsigned n)
            {
                const bool block = i < m.template blocksEnd<T>(n);
                if (m.fused)
                    fusedAccumulateModel(x[0], x[1], x[2], x[3], r[0], r[1], block);
                else // double blocks add the accumulator after the whole product
                    accumulateModel(x[0], x[1], x[2], x[3], r[0], r[1], sizeof(T) == 4 || !block);
            },
            {{0, 2}});
    if (want("zvMulAdd2"))
        checkKernel<T, 6, 4>(
            "zvMulAdd2",
            [&](A6 a, std::array<T*, 4> c, unsigned n)
            { s.zvMulAdd2(a[0], a[1], a[2], a[3], a[4], a[5], c[0], c[1], c[2], c[3], n); },
            [m = modelOf(param, Kernel::zvMulAdd2)](std::array<T, 6> x, std::array<T, 4>& r, unsigned i,
                                                    unsigned n)
            {
                const bool block = i < m.template blocksEnd<T>(n);
                if (m.fused)
                {
                    fusedAccumulateModel(x[0], x[1], x[4], x[5], r[0], r[1], block);
                    fusedAccumulateModel(x[2], x[3], x[4], x[5], r[2], r[3], block);
                    return;
                }
                // The second accumulator takes its product whole in the blocks.
                accumulateModel(x[0], x[1], x[4], x[5], r[0], r[1], true);
                accumulateModel(x[2], x[3], x[4], x[5], r[2], r[3], !block);
            },
            {{0}});
}

/** The interleaved forms: blocks (B elements, B / 2 complex values) add the accumulator to the whole
    product, the tail adds it to the real part after the first product. Products are checked out of
    place and in place on either operand. */
template <typename T> void checkInterleavedForms(const SetUnderTest& param, bool accumulate)
{
    const ZYLSIMD& s = *param.set;
    const KernelModel model =
        modelOf(param, accumulate ? Kernel::zvMulAddInterleaved : Kernel::zvMulInterleaved);
    for (unsigned n : testLengths())
        for (Placement placement : kPlacements)
            for (int mode = accumulate ? 3 : 0; mode < (accumulate ? 4 : 3);
                 ++mode) // out to c, a, b; accumulate
            {
                GuardedArray<T> a(2 * n, AtOffset{placementOffset<T>(placement, true, false)}),
                    b(2 * n, AtOffset{placementOffset<T>(placement, false, false)}),
                    c(2 * n, AtOffset{placementOffset<T>(placement, false, true)});
                ValueSource<T> v(n + 17 * unsigned(mode) + 5 * unsigned(placement));
                for (unsigned i = 0; i < 2 * n; ++i)
                    a.data()[i] = v.next(i), b.data()[i] = v.next(i + 1), c.data()[i] = v.next(i + 2);
                const std::vector<T> a0(a.data(), a.data() + 2 * n), b0(b.data(), b.data() + 2 * n),
                    c0(c.data(), c.data() + 2 * n);
                T* out = mode == 1 ? a.data() : mode == 2 ? b.data() : c.data();
                const auto* pa = reinterpret_cast<const ZYLComplex<T>*>(a.data());
                const auto* pb = reinterpret_cast<const ZYLComplex<T>*>(b.data());
                auto* pc = reinterpret_cast<ZYLComplex<T>*>(out);
                if (accumulate)
                    s.zvMulAdd(pa, pb, pc, n);
                else
                    s.zvMul(pa, pb, pc, n);
                for (unsigned k = 0; k < n; ++k)
                {
                    const T ar = a0[2 * k], ai = a0[2 * k + 1], br = b0[2 * k], bi = b0[2 * k + 1];
                    T re, im;
                    productModel(ar, ai, br, bi, re, im, model.fused);
                    if (accumulate &&
                        2 * k < model.blocksEnd<T>(2 * n)) // blocks add the accumulator to the product
                        re = c0[2 * k] + re, im = c0[2 * k + 1] + im;
                    else if (accumulate)
                    {
                        re = c0[2 * k], im = c0[2 * k + 1];
                        if (model.fused)
                            fusedAccumulateModel(ar, ai, br, bi, re, im, false);
                        else
                            accumulateModel(ar, ai, br, bi, re, im, true);
                    }
                    ASSERT_TRUE(sameResult(re, out[2 * k]) && sameResult(im, out[2 * k + 1]))
                        << (accumulate ? "zvMulAdd" : "zvMul") << " interleaved mode " << mode << " n=" << n
                        << " " << placementName(placement) << " at " << k << ": " << show(out[2 * k]) << ", "
                        << show(out[2 * k + 1]) << " expected " << show(re) << ", " << show(im);
                }
                ASSERT_EQ(a.brokenGuard(), -1);
                ASSERT_EQ(b.brokenGuard(), -1);
                ASSERT_EQ(c.brokenGuard(), -1);
            }
}

/** vComplexToReal from T pairs or from ZYLComplex values: the parts moved bit for bit, also onto the
    input itself. */
template <typename T> void checkComplexToReal(const ZYLSIMD& s, bool typed)
{
    for (unsigned n : testLengths())
        for (Placement placement : kPlacements)
        {
            GuardedArray<T> in(2 * n, AtOffset{placementOffset<T>(placement, true, false)}),
                re(n, AtOffset{placementOffset<T>(placement, false, false)}),
                im(n, AtOffset{placementOffset<T>(placement, false, true)});
            ValueSource<T> v(n);
            for (unsigned i = 0; i < 2 * n; ++i)
                in.data()[i] = v.next(i);
            if (typed)
                s.vComplexToReal(reinterpret_cast<const ZYLComplex<T>*>(in.data()), re.data(), im.data(), n);
            else
                s.vComplexToReal(in.data(), re.data(), im.data(), n);
            for (unsigned k = 0; k < n; ++k)
                ASSERT_TRUE(std::memcmp(&re.data()[k], &in.data()[2 * k], sizeof(T)) == 0 &&
                            std::memcmp(&im.data()[k], &in.data()[2 * k + 1], sizeof(T)) == 0)
                    << "vComplexToReal n=" << n << " " << placementName(placement) << " at " << k;
            ASSERT_EQ(re.brokenGuard(), -1);
            ASSERT_EQ(im.brokenGuard(), -1);

            // Real parts written over the input itself: ascending order reads every pair before it is
            // overwritten.
            std::vector<T> buffer(in.data(), in.data() + 2 * n), expected(buffer);
            std::vector<T> imag(n);
            for (unsigned k = 0; k < n; ++k)
                expected[k] = buffer[2 * k];
            s.vComplexToReal(buffer.data(), buffer.data(), imag.data(), n);
            for (unsigned k = 0; k < n; ++k)
                ASSERT_TRUE(sameResult(expected[k], buffer[k])) << "vComplexToReal over its input, n=" << n;
        }
}

const SlotRows rows{
    {21, "vComplexToReal float", [](const SetUnderTest& p) { checkComplexToReal<float>(*p.set, false); }},
    {22, "vComplexToReal double", [](const SetUnderTest& p) { checkComplexToReal<double>(*p.set, false); }},
    {23, "vComplexToReal complex float",
     [](const SetUnderTest& p) { checkComplexToReal<float>(*p.set, true); }},
    {24, "vComplexToReal complex double",
     [](const SetUnderTest& p) { checkComplexToReal<double>(*p.set, true); }},
    {124, "zvAdd float", [](const SetUnderTest& p) { checkSplitForms<float>(p, "zvAdd"); }},
    {125, "zvAdd double", [](const SetUnderTest& p) { checkSplitForms<double>(p, "zvAdd"); }},
    {126, "zvMul interleaved float", [](const SetUnderTest& p) { checkInterleavedForms<float>(p, false); }},
    {127, "zvMul interleaved double", [](const SetUnderTest& p) { checkInterleavedForms<double>(p, false); }},
    {128, "zvMul split float", [](const SetUnderTest& p) { checkSplitForms<float>(p, "zvMul split"); }},
    {129, "zvMul split double", [](const SetUnderTest& p) { checkSplitForms<double>(p, "zvMul split"); }},
    {130, "zvMul split in place float",
     [](const SetUnderTest& p) { checkSplitForms<float>(p, "zvMul split in place"); }},
    {131, "zvMul split in place double",
     [](const SetUnderTest& p) { checkSplitForms<double>(p, "zvMul split in place"); }},
    {132, "zvMulAdd interleaved float", [](const SetUnderTest& p) { checkInterleavedForms<float>(p, true); }},
    {133, "zvMulAdd interleaved double",
     [](const SetUnderTest& p) { checkInterleavedForms<double>(p, true); }},
    {134, "zvMulAdd split float", [](const SetUnderTest& p) { checkSplitForms<float>(p, "zvMulAdd split"); }},
    {135, "zvMulAdd split double",
     [](const SetUnderTest& p) { checkSplitForms<double>(p, "zvMulAdd split"); }},
    {136, "zvMulAdd2 float", [](const SetUnderTest& p) { checkSplitForms<float>(p, "zvMulAdd2"); }},
    {137, "zvMulAdd2 double", [](const SetUnderTest& p) { checkSplitForms<double>(p, "zvMulAdd2"); }},
};
} // namespace

// Each example is repeated over 9 complex values so that it meets block and tail positions.
TEST_P(ComplexKernelsTest, DocumentedExamples)
{
    const auto& s = set();
    constexpr unsigned n = 9;
    const auto all = [](float v) { return std::vector<float>(n, v); };
    const auto expectAll = [](const char* what, const std::vector<float>& v, float e)
    {
        for (unsigned k = 0; k < n; ++k)
            EXPECT_EQ(v[k], e) << what << " at " << k;
    };
    // (1 + 2i)(3 + 4i) = -5 + 10i in every layout.
    std::vector<float> ar = all(1), ai = all(2), br = all(3), bi = all(4), cr = all(0), ci = all(0);
    std::vector<ZYLComplex<float>> a(n, {1, 2}), b(n, {3, 4}), c(n, {0, 0});
    s.zvMul(a.data(), b.data(), c.data(), n);
    for (unsigned k = 0; k < n; ++k)
        EXPECT_TRUE(c[k].real == -5 && c[k].imag == 10) << k;
    const ZYLSplitComplex<float> sa{ar.data(), ai.data()}, sb{br.data(), bi.data()}, sc{cr.data(), ci.data()};
    s.zvMul(&sa, &sb, &sc, n);
    expectAll("split re", cr, -5);
    expectAll("split im", ci, 10);
    ZYLSplitComplex<float> inPlace{ar.data(), ai.data()};
    s.zvMul(&inPlace, &sb, n);
    expectAll("in place re", ar, -5);
    expectAll("in place im", ai, 10);

    // Accumulating onto 1 + 1i gives -4 + 11i.
    ar = all(1), ai = all(2), cr = all(1), ci = all(1);
    s.zvMulAdd(ar.data(), ai.data(), br.data(), bi.data(), cr.data(), ci.data(), n);
    expectAll("zvMulAdd re", cr, -4);
    expectAll("zvMulAdd im", ci, 11);
    std::vector<ZYLComplex<float>> acc(n, {1, 1});
    s.zvMulAdd(a.data(), b.data(), acc.data(), n);
    for (unsigned k = 0; k < n; ++k)
        EXPECT_TRUE(acc[k].real == -4 && acc[k].imag == 11) << k;

    // Times i everywhere: x + iy becomes -y + ix.
    std::vector<float> xr(n), xi(n), zero = all(0), one = all(1);
    for (unsigned k = 0; k < n; ++k)
        xr[k] = float(k) + 0.5f, xi[k] = -float(k) * 3.0f;
    const std::vector<float> xr0 = xr, xi0 = xi;
    ZYLSplitComplex<float> x{xr.data(), xi.data()};
    const ZYLSplitComplex<float> i{zero.data(), one.data()};
    s.zvMul(&x, &i, n);
    for (unsigned k = 0; k < n; ++k)
        EXPECT_TRUE(xr[k] == -xi0[k] && xi[k] == xr0[k]) << k;

    // Paired accumulation: a = 1, b = i, w = 2 + 3i.
    std::vector<float> c1r = all(0), c1i = all(0), c2r = all(0), c2i = all(0);
    const std::vector<float> wr = all(2), wi = all(3);
    s.zvMulAdd2(one.data(), zero.data(), zero.data(), one.data(), wr.data(), wi.data(), c1r.data(),
                c1i.data(), c2r.data(), c2i.data(), n);
    expectAll("zvMulAdd2 c1 re", c1r, 2);
    expectAll("zvMulAdd2 c1 im", c1i, 3);
    expectAll("zvMulAdd2 c2 re", c2r, -3);
    expectAll("zvMulAdd2 c2 im", c2i, 2);

    // zvAdd into its first operand.
    std::vector<float> ur = all(1), ui = all(-1);
    s.zvAdd(ur.data(), ui.data(), wr.data(), wi.data(), ur.data(), ui.data(), n);
    expectAll("zvAdd in place re", ur, 3);
    expectAll("zvAdd in place im", ui, 2);

    const double interleaved[] = {1, 2, 3, 4, 5, 6};
    double re[4] = {0, 0, 0, 9}, im[4] = {0, 0, 0, 9};
    s.vComplexToReal(interleaved, re, im, 3);
    EXPECT_EQ(std::vector<double>(re, re + 4), (std::vector<double>{1, 3, 5, 9}));
    EXPECT_EQ(std::vector<double>(im, im + 4), (std::vector<double>{2, 4, 6, 9}));
    s.vComplexToReal(interleaved, re, im, 0);
    EXPECT_EQ(re[0], 1.0);
}

/** Every element of a complex call gets a = b = (1 + 2^-12) + (1 + 2^-13)i (double: 1 + 2^-27 and
    1 + 2^-28), whose products ar*br, ai*bi, ar*bi and ai*br all lose their last bits when rounded. */
template <typename T> constexpr T kRe = sizeof(T) == 4 ? T(1) + T(0x1p-12) : T(1) + T(0x1p-27);
template <typename T> constexpr T kIm = sizeof(T) == 4 ? T(1) + T(0x1p-13) : T(1) + T(0x1p-28);

inline float bitsF(std::uint32_t b)
{
    return __builtin_bit_cast(float, b);
}

// The product fuses a's real part: re = fma(ar, br, -[ai*bi]) = 2^-12 + 2^-24 (rounded products give
// 2^-12), im = 2 + 2^-11 + 2^-12 either way; in every layout and position.
TEST_P(ComplexKernelsTest, ProductsRoundAsTheSetFusesThem)
{
    const auto& s = set();
    const KernelModel m = modelOf(GetParam(), Kernel::zvMulSplit);
    const unsigned n = 2 * m.block<float>() + 3;
    const float re = m.fused ? 0x1p-12f + 0x1p-24f : 0x1p-12f, im = bitsF(0x40000C00);
    const std::vector<float> ar(n, kRe<float>), ai(n, kIm<float>);
    std::vector<float> cr(n), ci(n);
    const ZYLSplitComplex<float> a{const_cast<float*>(ar.data()), const_cast<float*>(ai.data())},
        c{cr.data(), ci.data()};
    s.zvMul(&a, &a, &c, n);
    for (unsigned k = 0; k < n; ++k)
        EXPECT_TRUE(cr[k] == re && ci[k] == im)
            << "split at " << k << ": " << show(cr[k]) << ", " << show(ci[k]);
    std::vector<float> xr(ar), xi(ai);
    ZYLSplitComplex<float> x{xr.data(), xi.data()};
    s.zvMul(&x, &a, n);
    for (unsigned k = 0; k < n; ++k)
        EXPECT_TRUE(xr[k] == re && xi[k] == im) << "in place at " << k;
    const std::vector<ZYLComplex<float>> v(n, {kRe<float>, kIm<float>});
    std::vector<ZYLComplex<float>> out(n);
    s.zvMul(v.data(), v.data(), out.data(), n);
    for (unsigned k = 0; k < n; ++k)
        EXPECT_TRUE(out[k].real == re && out[k].imag == im) << "interleaved at " << k;

    const std::vector<double> dr(n, kRe<double>), di(n, kIm<double>);
    std::vector<double> er(n), ei(n);
    const ZYLSplitComplex<double> d{const_cast<double*>(dr.data()), const_cast<double*>(di.data())},
        e{er.data(), ei.data()};
    s.zvMul(&d, &d, &e, n);
    for (unsigned k = 0; k < n; ++k)
        EXPECT_EQ(er[k], m.fused ? 0x1p-27 + 0x1p-54 : 0x1p-27) << "double at " << k;
}

// The accumulations of the fused sets chain their fused steps by form and position (a = b as above):
// separate arrays fma(ar, br, -fma(ai, bi, -cr)) in blocks, fma(-ai, bi, fma(ar, br, cr)) in the tail;
// interleaved blocks add the accumulator to the fused product. The unfused sets give 2^-12 in the
// blocks and the tail, 2^-12 + 2^-24 in interleaved blocks onto 2^-24.
TEST_P(ComplexKernelsTest, AccumulationsRoundByFormAndPosition)
{
    const auto& s = set();
    const auto model = [this](Kernel k) { return modelOf(GetParam(), k); };
    const bool fused = model(Kernel::zvMulAddSplit).fused;
    // Each form over one block of its own and one element after it.
    const unsigned separate = model(Kernel::zvMulAddSplit).block<float>(),
                   paired = model(Kernel::zvMulAdd2).block<float>(),
                   interleaved = model(Kernel::zvMulAddInterleaved).block<float>() / 2;
    const auto expectAll =
        [](const char* what, const std::vector<float>& got, unsigned blockEnd, float block, float tail)
    {
        for (unsigned k = 0; k < got.size(); ++k)
            EXPECT_EQ(got[k], k < blockEnd ? block : tail) << what << " at " << k << ": " << show(got[k]);
    };
    const float im = bitsF(0x40000C00);
    for (const float acc : {0.0f, 0x1p-24f})
    {
        // Onto acc - 2i (acc 0: onto 0).
        const float accIm = acc == 0.0f ? 0.0f : -2.0f;
        const float block = fused ? 0x1p-12f + 0x1p-24f : 0x1p-12f; // acc 2^-24 vanishes in the rounding
        const float tail = fused ? (acc == 0.0f ? bitsF(0x397FFC00) : bitsF(0x39800E00)) : 0x1p-12f;
        const float imag = acc == 0.0f ? im : (fused ? bitsF(0x3A400200) : bitsF(0x3A400000));
        const unsigned n = separate + 1, n2 = paired + 1;
        const std::vector<float> ar(std::max(n, n2), kRe<float>), ai(std::max(n, n2), kIm<float>);
        std::vector<float> cr(n, acc), ci(n, accIm);
        s.zvMulAdd(ar.data(), ai.data(), ar.data(), ai.data(), cr.data(), ci.data(), n);
        expectAll("separate re", cr, separate, block, tail);
        expectAll("separate im", ci, separate, imag, imag);
        std::vector<float> yr(n2, acc), yi(n2, accIm), zr(n2, acc), zi(n2, accIm);
        s.zvMulAdd2(ar.data(), ai.data(), ar.data(), ai.data(), ar.data(), ai.data(), yr.data(), yi.data(),
                    zr.data(), zi.data(), n2);
        // Unfused, the second accumulator takes the whole product in the blocks: (2^-12) + acc.
        expectAll("zvMulAdd2 first re", yr, paired, block, tail);
        expectAll("zvMulAdd2 second re", zr, paired, fused ? block : 0x1p-12f + acc, tail);
        expectAll("zvMulAdd2 first im", yi, paired, imag, imag);
        expectAll("zvMulAdd2 second im", zi, paired, imag, imag);
    }
    // Interleaved onto 2^-24 - 2i: blocks add the accumulator to the product.
    const std::vector<ZYLComplex<float>> v(interleaved + 1, {kRe<float>, kIm<float>});
    std::vector<ZYLComplex<float>> c(interleaved + 1, {0x1p-24f, -2.0f});
    s.zvMulAdd(v.data(), v.data(), c.data(), interleaved + 1);
    std::vector<float> re, imOut;
    for (const auto& z : c)
        re.push_back(z.real), imOut.push_back(z.imag);
    expectAll("interleaved re", re, interleaved, fused ? 0x1p-12f + 0x1p-23f : 0x1p-12f + 0x1p-24f,
              fused ? bitsF(0x39800E00) : 0x1p-12f);
    expectAll("interleaved im", imOut, interleaved, bitsF(0x3A400000),
              fused ? bitsF(0x3A400200) : bitsF(0x3A400000));

    // Double, separate arrays onto 0.
    const unsigned wd = model(Kernel::zvMulAddSplit).block<double>(), nd = wd + 1;
    const std::vector<double> dr(nd, kRe<double>), di(nd, kIm<double>);
    std::vector<double> er(nd, 0.0), ei(nd, 0.0);
    s.zvMulAdd(dr.data(), di.data(), dr.data(), di.data(), er.data(), ei.data(), nd);
    for (unsigned k = 0; k < nd; ++k)
        EXPECT_EQ(er[k], !fused   ? 0x1p-27
                         : k < wd ? __builtin_bit_cast(double, 0x3E40000002000000ull)
                                  : __builtin_bit_cast(double, 0x3E3FFFFFFF000000ull))
            << "double at " << k;
}

// Where the accumulator joins decides sums that cancel: 10000 + 10000i squared is 2 * 10^8 i, whose
// real part is 10^8 - 10^8, and 10^8 + 1 rounds back to 10^8 in float.
TEST_P(ComplexKernelsTest, AccumulatorJoinsWhereTheFormTakesIt)
{
    if (modelOf(GetParam(), Kernel::zvMulAddSplit).fused)
        GTEST_SKIP() << "the examples are those of the unfused formulas";
    const auto& s = set();
    constexpr unsigned n = 9;
    const std::vector<ZYLComplex<float>> big(n, {10000.0f, 10000.0f});
    std::vector<ZYLComplex<float>> acc(n, {1.0f, 0.0f});
    s.zvMulAdd(big.data(), big.data(), acc.data(), n);
    for (unsigned k = 0; k < n; ++k)
    {
        EXPECT_EQ(acc[k].real, k < 8 ? 1.0f : 0.0f) << "interleaved at " << k;
        EXPECT_EQ(acc[k].imag, 200000000.0f) << "interleaved at " << k;
    }

    // Separate arrays: the imaginary part sums both products before the accumulator.
    const std::vector<float> re(n, 10000.0f), im(n, 10000.0f), negIm(n, -10000.0f);
    std::vector<float> cr(n, 0.0f), ci(n, 1.0f);
    s.zvMulAdd(re.data(), negIm.data(), re.data(), im.data(), cr.data(), ci.data(), n);
    for (unsigned k = 0; k < n; ++k)
        EXPECT_EQ(ci[k], 1.0f) << "separate float at " << k;

    // Double blocks add the accumulator to the whole real part, the tail after the first product.
    const std::vector<double> big27(n, 0x1p27);
    std::vector<double> dr(n, 1.0), di(n, 1.0);
    s.zvMulAdd(big27.data(), big27.data(), big27.data(), big27.data(), dr.data(), di.data(), n);
    for (unsigned k = 0; k < n; ++k)
        EXPECT_EQ(dr[k], k < 8 ? 1.0 : 0.0) << "separate double at " << k;

    // The pair: the first accumulator after the first product everywhere, the second after the whole
    // product in the blocks.
    std::vector<float> y1r(n, 1.0f), y1i(n, 0.0f), y2r(n, 1.0f), y2i(n, 0.0f);
    s.zvMulAdd2(re.data(), im.data(), re.data(), im.data(), re.data(), im.data(), y1r.data(), y1i.data(),
                y2r.data(), y2i.data(), n);
    for (unsigned k = 0; k < n; ++k)
    {
        EXPECT_EQ(y1r[k], 0.0f) << "zvMulAdd2 first at " << k;
        EXPECT_EQ(y2r[k], k < 8 ? 1.0f : 0.0f) << "zvMulAdd2 second at " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRunnableSet, ComplexKernelsTest, testing::ValuesIn(runnableSets()), SetName());
