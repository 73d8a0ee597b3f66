// The exported complex functions against std::complex in double precision: format conversions in all
// three layouts, sums, products and multiply-accumulates (the packed element 0 included), magnitudes,
// and the polar/Cartesian conversions with the magnitude written over an input.
#include "ShapingTestSupport.h"

#include "dsp/vector/vZYLShaping.h"

#include <complex>

using namespace shaping_test;

namespace
{

// Checks complex vector functions on small random operands a, b and c, comparing the results with
// std::complex arithmetic in double, once for float and once for double elements. Google Test
// builds a new fixture for each test, so the operands start from the same seeded values every
// time. Expected values are formed from the fixture's vectors after the calls, so a test must hand
// a copy to any function that overwrites its operand. The layout conversions have their own test
// and also serve the product tests, which use them to build and unpack interleaved operands.
template <typename T> class Complex : public testing::Test
{
  protected:
    // 19 is 16 + 3, so a loop over 2, 4, 8 or 16 lanes leaves a remainder that gets checked too.
    static constexpr unsigned n = 19;
    // A different seed for each vector makes mixed-up real and imaginary parts visible. With parts
    // in [-2, 2] the modulus of a product is at most 8, which is why absolute tolerances are
    // enough.
    std::vector<T> aRe = uniform<T>(n, -2, 2, 1), aIm = uniform<T>(n, -2, 2, 2);
    std::vector<T> bRe = uniform<T>(n, -2, 2, 3), bIm = uniform<T>(n, -2, 2, 4);
    std::vector<T> cRe = uniform<T>(n, -2, 2, 5), cIm = uniform<T>(n, -2, 2, 6);

    // The parts are widened to double before any arithmetic, so the reference does not carry the
    // rounding of T.
    std::complex<double> a(unsigned i) const { return {aRe[i], aIm[i]}; }
    std::complex<double> b(unsigned i) const { return {bRe[i], bIm[i]}; }
    std::complex<double> c(unsigned i) const { return {cRe[i], cIm[i]}; }
    static constexpr double tol = std::is_same_v<T, float> ? 2e-6 : 1e-14;
};
TYPED_TEST_SUITE(Complex, ElementTypes);

TYPED_TEST(Complex, LayoutConversionsRoundTrip)
{
    using T = TypeParam;
    const unsigned n = this->n;
    std::vector<ZYLComplex<T>> z(n);
    vZYL_vRealToComplex(this->aRe.data(), this->aIm.data(), z.data(), n);
    for (unsigned i = 0; i < n; ++i)
    {
        // The conversion only moves values, so exact equality is required.
        EXPECT_EQ(z[i].real, this->aRe[i]);
        EXPECT_EQ(z[i].imag, this->aIm[i]);
    }
    std::vector<T> re(n), im(n);
    vZYL_vComplexToReal(z.data(), re.data(), im.data(), n);
    EXPECT_EQ(re, this->aRe);
    EXPECT_EQ(im, this->aIm);
    // Cleared so that the result of the previous overload cannot pass for the result of the next
    // one.
    std::fill(re.begin(), re.end(), T(0));
    // This overload sees the same memory as plain scalars in the order re0, im0, re1, im1.
    vZYL_vComplexToReal(reinterpret_cast<const T*>(z.data()), re.data(), im.data(), n);
    EXPECT_EQ(re, this->aRe);
    // The record only points at re and im, so writing through it fills those two vectors.
    ZYLSplitComplex<T> split{re.data(), im.data()};
    std::fill(im.begin(), im.end(), T(0));
    vZYL_vComplexToReal(z.data(), &split, n);
    EXPECT_EQ(im, this->aIm);
}

TYPED_TEST(Complex, SumsAndProductsInEveryLayout)
{
    using T = TypeParam;
    const unsigned n = this->n;
    std::vector<T> re(n), im(n);
    vZYL_zvAdd(this->aRe.data(), this->aIm.data(), this->bRe.data(), this->bIm.data(), re.data(), im.data(),
               n);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_NEAR(std::abs(std::complex<double>(re[i], im[i]) - (this->a(i) + this->b(i))), 0, this->tol);

    // Reads re and im by reference, so each layout must bring its result back into these two
    // vectors before the call. The form name tells the layouts apart in a failure message.
    auto checkProduct = [&](const char* form)
    {
        for (unsigned i = 0; i < n; ++i)
            EXPECT_NEAR(std::abs(std::complex<double>(re[i], im[i]) - this->a(i) * this->b(i)), 0,
                        4 * this->tol)
                << form << " at " << i;
    };
    vZYL_zvMul(this->aRe.data(), this->aIm.data(), this->bRe.data(), this->bIm.data(), re.data(), im.data(),
               n);
    checkProduct("separate arrays");

    ZYLSplitComplex<T> sa{this->aRe.data(), this->aIm.data()}, sb{this->bRe.data(), this->bIm.data()};
    // The record is const but the arrays it points at are not, so it can still name the output.
    const ZYLSplitComplex<T> so{re.data(), im.data()};
    std::fill(re.begin(), re.end(), T(0));
    vZYL_zvMul(&sa, &sb, &so, n);
    checkProduct("split records");

    std::vector<ZYLComplex<T>> za(n), zb(n), zo(n);
    vZYL_vRealToComplex(this->aRe.data(), this->aIm.data(), za.data(), n);
    vZYL_vRealToComplex(this->bRe.data(), this->bIm.data(), zb.data(), n);
    vZYL_zvMul(za.data(), zb.data(), zo.data(), n);
    vZYL_vComplexToReal(zo.data(), re.data(), im.data(), n);
    checkProduct("interleaved");

    // The two-operand form reads and writes its first record, so it gets copies and a stays intact
    // for the reference. A new real part stored before the old one was used for the imaginary part
    // would fail here.
    re = this->aRe;
    im = this->aIm;
    ZYLSplitComplex<T> inPlace{re.data(), im.data()};
    vZYL_zvMul(&inPlace, &sb, n);
    checkProduct("in place");
}

TYPED_TEST(Complex, MultiplyAccumulateWithAndWithoutPacking)
{
    using T = TypeParam;
    const unsigned n = this->n;
    for (bool packed : {false, true})
    {
        // Fresh copies of c for each pass, so that the packed run does not accumulate on top of
        // the unpacked one.
        auto re = this->cRe, im = this->cIm;
        vZYL_zvMulAdd(this->aRe.data(), this->aIm.data(), this->bRe.data(), this->bIm.data(), re.data(),
                      im.data(), n, packed);
        // Packed element 0 does not follow the complex rule and is checked separately. For a = (1,
        // 2) and b = (0.5, 1.5) the packed products are 0.5 and 3, while the complex product would
        // be (-2.5, 2.5).
        for (unsigned i = packed ? 1 : 0; i < n; ++i)
            EXPECT_NEAR(std::abs(std::complex<double>(re[i], im[i]) - (this->c(i) + this->a(i) * this->b(i))),
                        0, 4 * this->tol);
        if (packed)
        {
            // Element 0 holds two real values: each accumulates its own product.
            EXPECT_NEAR(re[0], double(this->cRe[0]) + double(this->aRe[0]) * this->bRe[0], 4 * this->tol);
            EXPECT_NEAR(im[0], double(this->cIm[0]) + double(this->aIm[0]) * this->bIm[0], 4 * this->tol);
        }

        // The record form gives the same.
        auto re2 = this->cRe, im2 = this->cIm;
        ZYLSplitComplex<T> sa{this->aRe.data(), this->aIm.data()}, sb{this->bRe.data(), this->bIm.data()};
        const ZYLSplitComplex<T> sc{re2.data(), im2.data()};
        vZYL_zvMulAdd(&sa, &sb, &sc, n, packed);
        EXPECT_EQ(re2, re);
        EXPECT_EQ(im2, im);

        // Two accumulators with a shared weight: c1 += a w, c2 += b w.
        auto c1Re = this->cRe, c1Im = this->cIm, c2Re = this->cRe, c2Im = this->cIm;
        vZYL_zvMulAdd2(this->aRe.data(), this->aIm.data(), this->bRe.data(), this->bIm.data(),
                       this->cRe.data(), this->cIm.data(), c1Re.data(), c1Im.data(), c2Re.data(), c2Im.data(),
                       n, packed);
        for (unsigned i = packed ? 1 : 0; i < n; ++i)
        {
            const auto w = this->c(i);
            EXPECT_NEAR(std::abs(std::complex<double>(c1Re[i], c1Im[i]) - (w + this->a(i) * w)), 0,
                        4 * this->tol);
            EXPECT_NEAR(std::abs(std::complex<double>(c2Re[i], c2Im[i]) - (w + this->b(i) * w)), 0,
                        4 * this->tol);
        }
        if (packed)
        {
            // The packed form of c + a c: each part is multiplied by one plus the matching part of
            // a, so c = 2 and a = 0.5 give 3.
            EXPECT_NEAR(c1Re[0], double(this->cRe[0]) * (1 + double(this->aRe[0])), 4 * this->tol);
            EXPECT_NEAR(c1Im[0], double(this->cIm[0]) * (1 + double(this->aIm[0])), 4 * this->tol);
            EXPECT_NEAR(c2Re[0], double(this->cRe[0]) * (1 + double(this->bRe[0])), 4 * this->tol);
            EXPECT_NEAR(c2Im[0], double(this->cIm[0]) * (1 + double(this->bIm[0])), 4 * this->tol);
        }
    }
    // The interleaved call passes no packed flag, and element 0 is checked as an ordinary complex
    // value.
    std::vector<ZYLComplex<T>> za(n), zb(n), zc(n);
    vZYL_vRealToComplex(this->aRe.data(), this->aIm.data(), za.data(), n);
    vZYL_vRealToComplex(this->bRe.data(), this->bIm.data(), zb.data(), n);
    vZYL_vRealToComplex(this->cRe.data(), this->cIm.data(), zc.data(), n);
    vZYL_zvMulAdd(za.data(), zb.data(), zc.data(), n);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_NEAR(
            std::abs(std::complex<double>(zc[i].real, zc[i].imag) - (this->c(i) + this->a(i) * this->b(i))),
            0, 4 * this->tol);
}

TYPED_TEST(Complex, PackedMultiplyAccumulateOfNothingLeavesElementZero)
{
    // Element 0 needs its own step in packed mode, and that step must not run when the count is 0.
    // The buffers hold 19 values, so a stray write shows up as a changed value.
    auto re = this->cRe, im = this->cIm;
    vZYL_zvMulAdd(this->aRe.data(), this->aIm.data(), this->bRe.data(), this->bIm.data(), re.data(),
                  im.data(), 0, true);
    EXPECT_EQ(re, this->cRe);
    EXPECT_EQ(im, this->cIm);
}

TYPED_TEST(Complex, PolarAndCartesian)
{
    using T = TypeParam;
    std::vector<T> re = this->aRe, im = this->aIm;
    // An exact zero is forced in because it has no direction and a plain im / re would be 0 / 0.
    // Its phase must come out as 0.
    re[3] = T(0);
    im[3] = T(0);
    const unsigned n = this->n;
    std::vector<T> mag(n), phase(n), abs(n);
    vZYL_vCartToPolar(re.data(), im.data(), mag.data(), phase.data(), n);
    vZYL_zvAbs(re.data(), im.data(), abs.data(), n);
    for (unsigned i = 0; i < n; ++i)
    {
        const std::complex<double> z(re[i], im[i]);
        EXPECT_NEAR(mag[i], std::abs(z), this->tol * 4);
        // With separate outputs both functions must agree to the last bit, not just within the
        // tolerance.
        EXPECT_EQ(abs[i], mag[i]);
        EXPECT_NEAR(phase[i], std::arg(z), this->tol * 4);
    }
    EXPECT_EQ(phase[3], T(0));

    // The magnitude written over the real parts: the same magnitudes to the estimate's accuracy.
    std::vector<T> over = re, phase2(n);
    vZYL_vCartToPolar(over.data(), im.data(), over.data(), phase2.data(), n);
    const double estimateTol = std::is_same_v<T, float> ? 1e-5 : 1e-15;
    for (unsigned i = 0; i < n; ++i)
    {
        // The bound is absolute near zero and grows with the magnitude: in float, a magnitude of 2
        // allows 3e-5.
        EXPECT_NEAR(over[i], mag[i], estimateTol * (1 + mag[i]));
        EXPECT_NEAR(phase2[i], phase[i], this->tol * 4);
    }
    EXPECT_EQ(over[3], T(0));
    EXPECT_EQ(phase2[3], T(0));

    // Back to Cartesian: both spellings give the original values.
    std::vector<T> re2(n), im2(n), re3(n), im3(n);
    // Starts from the separately stored magnitude and phase, so the tolerance below is wider to
    // take in the errors of both conversions.
    vZYL_vPolarToCart(mag.data(), phase.data(), re2.data(), im2.data(), n);
    vZYL_vRect(mag.data(), phase.data(), re3.data(), im3.data(), n);
    for (unsigned i = 0; i < n; ++i)
    {
        EXPECT_NEAR(re2[i], re[i], this->tol * 8);
        EXPECT_NEAR(im2[i], im[i], this->tol * 8);
    }
    EXPECT_EQ(re3, re2);
    EXPECT_EQ(im3, im2);
}

} // namespace
