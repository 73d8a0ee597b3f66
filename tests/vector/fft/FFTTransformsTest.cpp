// FFT transform classes: the scaling of execute, executeRaw and executeTrue for every transform kind
// against a naive double-precision DFT (every bin up to 256 points, sampled bins up to 65536), round
// trips, the packed layout of real spectra, getScale and the one- and two-argument forms.
#include "dsp/vector/fft/FFTTransforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{

using Cd = std::complex<double>;

// Bin k of the unscaled DFT of x with the given exponent sign (-1 forward, +1 inverse).
Cd naiveBin(const std::vector<Cd>& x, size_t k, int sign)
{
    const size_t n = x.size();
    Cd acc = 0;
    // The product k * t is reduced modulo n before it becomes an angle, so the phase stays below
    // one turn and a large product costs no precision. With n = 8, k = 3 and t = 5, 15 % 8 leaves
    // 7/8 of a turn. For the longest length, 65536, the product stays below 2^32.
    for (size_t t = 0; t < n; ++t)
        acc += x[t] * std::polar(1.0, sign * 2.0 * M_PI * double((k * t) % n) / double(n));
    return acc;
}

// The bins a test compares: all of them for short transforms, a spread of them (both ends, the
// quarter points, some in between) for long ones.
std::vector<size_t> binsToCheck(size_t bins)
{
    std::vector<size_t> out;
    // The limit applies to the bins passed in, not to the transform length: a real transform of
    // 512 points has 256 packed bins and is still checked in full.
    if (bins <= 256)
    {
        for (size_t k = 0; k < bins; ++k)
            out.push_back(k);
        return out;
    }
    // More than 256 bins remain here, so none of these expressions underflows or passes the end.
    // For 512 bins they give 0, 1, 2, 127, 128, 259, 510 and 511.
    for (size_t k :
         {size_t(0), size_t(1), size_t(2), bins / 4 - 1, bins / 4, bins / 2 + 3, bins - 2, bins - 1})
        out.push_back(k);
    // The step follows the length, so the number of extra bins stays small. For 512 bins it is 74,
    // giving 5, 79, 153 and so on up to 449.
    for (size_t k = 5; k < bins; k += bins / 7 + 1)
        out.push_back(k);
    return out;
}

// Base tolerance for values of order one. The callers widen it with log2 of the length, and with
// the size of the spectrum where they compare bins.
template <typename T> double relTol()
{
    return std::is_same_v<T, float> ? 3e-6 : 1e-14;
}

// Supplies repeatable test signals. GoogleTest builds a new fixture for each test, so the fixed
// seed gives the same sequence on every run, while successive calls within one test continue it
// and return different signals.
template <typename T> class FFTTransformsTest : public ::testing::Test
{
  protected:
    std::mt19937 rng{1234};
    std::vector<T> random(size_t n)
    {
        // Values are drawn in double and then narrowed, so the float and double runs of a test use
        // the same signal up to rounding.
        std::uniform_real_distribution<double> dist(-1, 1);
        std::vector<T> v(n);
        for (auto& x : v)
            x = T(dist(rng));
        return v;
    }
};
using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FFTTransformsTest, Types);

// For every length 2 .. 65536: Fwd_RtoC's three forms against the DFT (packed, with scales 1, 1 and
// 1/N) and Inv_CtoR's against the signal (scales 1 after execute, N after executeRaw, 1 after
// executeTrue of the true spectrum).
TYPED_TEST(FFTTransformsTest, RealTransformsScaleAndPackTheirDftForEveryLength)
{
    using T = TypeParam;
    for (unsigned log2n = 1; log2n <= 16; ++log2n)
    {
        // At n = 2, half is 1: the whole spectrum is then one packed pair, DC in re[0] and Nyquist
        // in im[0].
        const size_t n = size_t(1) << log2n, half = n / 2;
        SCOPED_TRACE("N = " + std::to_string(n));
        vZYL_FFT::Fwd_RtoC<T> fwd{unsigned(n)};
        vZYL_FFT::Inv_CtoR<T> inv{unsigned(n)};
        const auto signal = this->random(n);
        std::vector<Cd> x(signal.begin(), signal.end());

        struct Form
        {
            const char* name;
            // The exact signature selects the three-array overload of execute, which also has a
            // one-argument form.
            void (vZYL_FFT::Fwd_RtoC<T>::*run)(const T*, T*, T*) noexcept;
            double scale;
        };
        const Form forms[] = {{"execute", &vZYL_FFT::Fwd_RtoC<T>::execute, 1.0},
                              {"executeRaw", &vZYL_FFT::Fwd_RtoC<T>::executeRaw, 1.0},
                              {"executeTrue", &vZYL_FFT::Fwd_RtoC<T>::executeTrue, 1.0 / double(n)}};
        // Filled in the order of forms; the round trips below pick index 0 as execute and index 2
        // as executeTrue, so reordering that table would feed them the wrong spectra.
        std::vector<std::vector<T>> spectraRe, spectraIm;
        for (const auto& form : forms)
        {
            std::vector<T> re(half), im(half);
            (fwd.*form.run)(signal.data(), re.data(), im.data());
            // Bins of a random signal grow roughly with the square root of n, and rounding error
            // with the number of stages. For float at n = 1024 this is 3e-6 * 10 * 32, about 1e-3,
            // and executeTrue divides it by 1024 along with its output.
            const double tol = relTol<T>() * double(log2n) * std::sqrt(double(n)) * form.scale;
            for (size_t k : binsToCheck(half))
            {
                // For a real signal the DC and Nyquist bins have no imaginary part, so the two
                // share slot 0. With n = 2 and samples a, b, re[0] is a + b and im[0] is a - b.
                // Comparing im[0] with the imaginary part of bin 0 would be wrong.
                if (k == 0)
                {
                    EXPECT_NEAR(re[0], naiveBin(x, 0, -1).real() * form.scale, tol) << form.name << " DC";
                    EXPECT_NEAR(im[0], naiveBin(x, half, -1).real() * form.scale, tol)
                        << form.name << " Nyquist";
                    continue;
                }
                const Cd want = naiveBin(x, k, -1) * form.scale;
                EXPECT_NEAR(re[k], want.real(), tol) << form.name << " bin " << k;
                EXPECT_NEAR(im[k], want.imag(), tol) << form.name << " bin " << k;
            }
            spectraRe.push_back(re);
            spectraIm.push_back(im);
        }

        // Round trips: execute after execute and executeTrue after executeTrue give the signal back;
        // executeRaw after execute gives it times N.
        std::vector<T> a(n), b(n), c(n);
        inv.execute(spectraRe[0].data(), spectraIm[0].data(), a.data());
        inv.executeRaw(spectraRe[0].data(), spectraIm[0].data(), b.data());
        inv.executeTrue(spectraRe[2].data(), spectraIm[2].data(), c.data());
        // Samples lie within -1 to 1 whatever the length, so no square-root factor is needed here.
        // For float at n = 65536 this is 3e-6 * 16 * 4, about 2e-4; the executeRaw check
        // multiplies it by n, as its output is.
        const double tol = relTol<T>() * double(log2n) * 4;
        for (size_t i = 0; i < n; ++i)
        {
            ASSERT_NEAR(a[i], signal[i], tol) << "execute, sample " << i;
            ASSERT_NEAR(b[i], double(signal[i]) * double(n), tol * double(n)) << "executeRaw, sample " << i;
            ASSERT_NEAR(c[i], signal[i], tol) << "executeTrue, sample " << i;
        }
    }
}

// For every length 2 .. 65536: Fwd_CtoC and Inv_CtoC's three forms against the DFT with the scales of
// their table, and the round trips.
TYPED_TEST(FFTTransformsTest, ComplexTransformsScaleTheirDftForEveryLength)
{
    using T = TypeParam;
    for (unsigned log2n = 1; log2n <= 16; ++log2n)
    {
        const size_t n = size_t(1) << log2n;
        SCOPED_TRACE("N = " + std::to_string(n));
        vZYL_FFT::Fwd_CtoC<T> fwd{unsigned(n)};
        vZYL_FFT::Inv_CtoC<T> inv{unsigned(n)};
        const auto re = this->random(n), im = this->random(n);
        std::vector<Cd> x(n);
        for (size_t i = 0; i < n; ++i)
            x[i] = Cd(re[i], im[i]);

        using Run = void (*)(vZYL_FFT::Fwd_CtoC<T>&, vZYL_FFT::Inv_CtoC<T>&, const T*, const T*, T*, T*);
        // Each entry receives both transform objects and uses one of them, so a single table
        // covers the forward and the inverse class. The sign selects the matching direction of the
        // naive DFT.
        struct Form
        {
            const char* name;
            Run run;
            int sign;
            double scale;
        };
        const double oneOverN = 1.0 / double(n);
        const Form forms[] = {
            {"Fwd execute", [](auto& f, auto&, const T* a, const T* b, T* c, T* d) { f.execute(a, b, c, d); },
             -1, 1.0},
            {"Fwd executeRaw",
             [](auto& f, auto&, const T* a, const T* b, T* c, T* d) { f.executeRaw(a, b, c, d); }, -1, 1.0},
            {"Fwd executeTrue",
             [](auto& f, auto&, const T* a, const T* b, T* c, T* d) { f.executeTrue(a, b, c, d); }, -1,
             oneOverN},
            {"Inv execute", [](auto&, auto& i, const T* a, const T* b, T* c, T* d) { i.execute(a, b, c, d); },
             1, oneOverN},
            {"Inv executeRaw",
             [](auto&, auto& i, const T* a, const T* b, T* c, T* d) { i.executeRaw(a, b, c, d); }, 1, 1.0},
            {"Inv executeTrue",
             [](auto&, auto& i, const T* a, const T* b, T* c, T* d) { i.executeTrue(a, b, c, d); }, 1, 1.0},
        };
        for (const auto& form : forms)
        {
            std::vector<T> outRe(n), outIm(n);
            form.run(fwd, inv, re.data(), im.data(), outRe.data(), outIm.data());
            // The input now has random real and imaginary parts, hence about twice the energy of a
            // real signal; the final factor of 2 leaves room for that.
            const double tol = relTol<T>() * double(log2n) * std::sqrt(double(n)) * form.scale * 2;
            for (size_t k : binsToCheck(n))
            {
                const Cd want = naiveBin(x, k, form.sign) * form.scale;
                ASSERT_NEAR(outRe[k], want.real(), tol) << form.name << " bin " << k;
                ASSERT_NEAR(outIm[k], want.imag(), tol) << form.name << " bin " << k;
            }
        }

        std::vector<T> fRe(n), fIm(n), bRe(n), bIm(n);
        // The forward execute is unscaled and the inverse one divides by N, so the pair multiplies
        // to one and must return the input.
        fwd.execute(re.data(), im.data(), fRe.data(), fIm.data());
        inv.execute(fRe.data(), fIm.data(), bRe.data(), bIm.data());
        const double tol = relTol<T>() * double(log2n) * 4;
        for (size_t i = 0; i < n; ++i)
        {
            ASSERT_NEAR(bRe[i], re[i], tol) << "round trip, sample " << i;
            ASSERT_NEAR(bIm[i], im[i], tol) << "round trip, sample " << i;
        }
    }
}

// A signal of ones adds up to n in the DC bin and cancels in the others, while an impulse at
// sample 0 gives the same value in every bin. The outputs start at 7, which none of the expected
// values equals, so a bin left unwritten fails. At n = 2 the loop over the other bins is empty and
// only the packed pair is checked.
TYPED_TEST(FFTTransformsTest, ConstantSignalAndImpulseGiveTheTextbookSpectra)
{
    using T = TypeParam;
    for (unsigned n : {2u, 8u, 1024u})
    {
        vZYL_FFT::Fwd_RtoC<T> fwd(n);
        std::vector<T> ones(n, T(1)), re(n / 2, T(7)), im(n / 2, T(7));
        fwd.execute(ones.data(), re.data(), im.data());
        EXPECT_EQ(re[0], T(n)) << n;
        EXPECT_EQ(im[0], T(0)) << n;
        for (unsigned k = 1; k < n / 2; ++k)
        {
            ASSERT_NEAR(re[k], 0, 1e-4) << n << " bin " << k;
            ASSERT_NEAR(im[k], 0, 1e-4) << n << " bin " << k;
        }
        // Scaling by 1/n turns the DC sum of n ones into their mean, exactly 1.
        fwd.executeTrue(ones.data(), re.data(), im.data());
        EXPECT_EQ(re[0], T(1)) << n;

        vZYL_FFT::Fwd_CtoC<T> cfwd(n);
        std::vector<T> impulseRe(n, T(0)), impulseIm(n, T(0)), outRe(n), outIm(n);
        impulseRe[0] = T(1);
        cfwd.executeTrue(impulseRe.data(), impulseIm.data(), outRe.data(), outIm.data());
        for (unsigned k = 0; k < n; ++k)
        {
            // Exact comparison is possible because n is a power of two, so 1/n has an exact
            // floating-point value: 0.125 for n = 8.
            ASSERT_EQ(outRe[k], T(1) / T(n)) << n << " bin " << k;
            ASSERT_EQ(outIm[k], T(0)) << n << " bin " << k;
        }
    }
}

// The three-array call supplies the reference first; the one-argument call then leaves its result
// in the work buffer, which must be read before another transform runs on the object. Doubling is
// exact in binary floating point, so equality is required, including the Nyquist value in slot 0
// of the imaginary part.
TYPED_TEST(FFTTransformsTest, OneArgumentForwardLeavesTwiceTheDftInTheWorkBuffer)
{
    using T = TypeParam;
    const unsigned n = 64;
    vZYL_FFT::Fwd_RtoC<T> fwd(n);
    const auto signal = this->random(n);
    std::vector<T> re(n / 2), im(n / 2);
    fwd.execute(signal.data(), re.data(), im.data());
    fwd.execute(signal.data());
    const auto& work = fwd.getData().work;
    for (unsigned k = 0; k < n / 2; ++k)
    {
        EXPECT_EQ(work.realp[k], T(2) * re[k]) << k;
        EXPECT_EQ(work.imagp[k], T(2) * im[k]) << k;
    }
}

// The output is preset to 3 and the input to 1, so anything the call wrote from its input would be
// likely to show.
TYPED_TEST(FFTTransformsTest, TwoArgumentInverseLeavesItsOutputUntouched)
{
    using T = TypeParam;
    vZYL_FFT::Inv_CtoR<T> inv(16);
    std::vector<T> in(16, T(1)), out(16, T(3));
    inv.execute(in.data(), out.data());
    for (T v : out)
        EXPECT_EQ(v, T(3));
}

// The shifted arrays have one extra element and are used from index 1, which moves them by the
// size of one T. Results are compared within a tolerance because another alignment may take
// another computation path, with different rounding.
TYPED_TEST(FFTTransformsTest, MisalignedCallerArraysGiveTheSameResults)
{
    using T = TypeParam;
    const unsigned n = 512;
    vZYL_FFT::Fwd_RtoC<T> fwd(n);
    vZYL_FFT::Inv_CtoR<T> inv(n);
    const auto signal = this->random(n);
    std::vector<T> shifted(n + 1), re(n / 2), im(n / 2), sRe(n / 2 + 1), sIm(n / 2 + 1), back(n + 1);
    std::copy(signal.begin(), signal.end(), shifted.begin() + 1);
    fwd.execute(signal.data(), re.data(), im.data());
    fwd.execute(shifted.data() + 1, sRe.data() + 1, sIm.data() + 1);
    for (unsigned k = 0; k < n / 2; ++k)
    {
        ASSERT_NEAR(sRe[k + 1], re[k], relTol<T>() * 100) << k;
        ASSERT_NEAR(sIm[k + 1], im[k], relTol<T>() * 100) << k;
    }
    // Here the spectrum comes from unshifted arrays and only the output is shifted, so the
    // original signal is expected from back[1] onwards.
    inv.execute(re.data(), im.data(), back.data() + 1);
    for (unsigned i = 0; i < n; ++i)
        ASSERT_NEAR(back[i + 1], signal[i], relTol<T>() * 40) << i;
}

// Argument 1 gives the scales of execute: 1 forward and 1/N inverse. The other values tried, 0 and
// 2, give those of executeTrue: 1/N forward and 1 inverse. In both cases a forward and inverse
// pair multiplies to 1/N. As 1/256 is exact, the comparisons need no tolerance.
TYPED_TEST(FFTTransformsTest, GetScaleFollowsTheConvention)
{
    using T = TypeParam;
    const T inv256 = T(1) / T(256);
    EXPECT_EQ(vZYL_FFT::Fwd_RtoC<T>(256).getScale(vZYL_FFT::Scaling(1)), T(1));
    EXPECT_EQ(vZYL_FFT::Fwd_RtoC<T>(256).getScale(vZYL_FFT::Scaling(0)), inv256);
    EXPECT_EQ(vZYL_FFT::Fwd_CtoC<T>(256).getScale(vZYL_FFT::Scaling(1)), T(1));
    EXPECT_EQ(vZYL_FFT::Fwd_CtoC<T>(256).getScale(vZYL_FFT::Scaling(2)), inv256);
    EXPECT_EQ(vZYL_FFT::Inv_CtoR<T>(256).getScale(vZYL_FFT::Scaling(1)), inv256);
    EXPECT_EQ(vZYL_FFT::Inv_CtoR<T>(256).getScale(vZYL_FFT::Scaling(0)), T(1));
    EXPECT_EQ(vZYL_FFT::Inv_CtoC<T>(256).getScale(vZYL_FFT::Scaling(1)), inv256);
    EXPECT_EQ(vZYL_FFT::Inv_CtoC<T>(256).getScale(vZYL_FFT::Scaling(0)), T(1));
}

} // namespace
