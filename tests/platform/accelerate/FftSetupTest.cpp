// FFT set-up stand-in: complex and packed real transforms against a naive double-precision DFT, for
// every power of two from 2 to 4096, aligned and misaligned arrays, in and out of place.
#include "platform/accelerate/FftSetup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <thread>
#include <vector>

namespace
{

using Cd = std::complex<double>;

// Compares split-array complex and packed real transforms with a direct double-precision sum, for
// float and double alike. The transform tests create set-ups, hold them in an owning pointer, run
// seeded random or computed input through them and judge the output in one of three ways: against
// the direct sum within a tolerance that grows with the length, bit for bit against another
// set-up, or against a prefilled value that must survive a refused transform. The last test needs
// no set-up and checks the stride arithmetic of the interleaving helpers. The direct sum takes the
// sign of the exponent and applies no 1/n, so callers pass -1 for a forward transform and expect
// unscaled inverses.
std::vector<Cd> naiveDft(const std::vector<Cd>& x, int sign)
{
    const size_t n = x.size();
    std::vector<Cd> out(n), roots(n);
    // The roots repeat after n steps, so n of them are enough and the index k * t is reduced
    // modulo n. With n = 4, k = 3 and t = 3 the product 9 picks root 1. This also keeps the angles
    // within one turn, where they lose less precision.
    for (size_t i = 0; i < n; ++i)
        roots[i] = std::polar(1.0, sign * 2.0 * M_PI * double(i) / double(n));
    for (size_t k = 0; k < n; ++k)
    {
        Cd acc = 0;
        for (size_t t = 0; t < n; ++t)
            acc += x[t] * roots[(k * t) % n];
        out[k] = acc;
    }
    return out;
}

// unique_ptr does not call its deleter for a null pointer, so a failed creation reaches the test's
// ASSERT_NE without a destroy call.
template <typename T> struct SetupDeleter
{
    void operator()(accel::FftSetup<T>* s) const { accel::destroyFftSetup(s); }
};
// Sole owner of a set-up. An ASSERT that returns early from a test still releases it, and a set-up
// held here must not also be destroyed by hand.
template <typename T> using SetupPtr = std::unique_ptr<accel::FftSetup<T>, SetupDeleter<T>>;

template <typename T> double tolerance(size_t n)
{
    // The + 1 keeps the bound above zero at n = 1, where log2(1) = 0 would fail even an exact
    // result under EXPECT_LT. For float, n = 1 gives 8e-6 and n = 1024 about 8e-5.
    return (std::is_same_v<T, float> ? 2e-6 : 1e-14) * std::log2(double(n) + 1) * 4;
}

template <typename T> class FftSetupTest : public ::testing::Test
{
};
using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FftSetupTest, Types);

// One set-up made for 1024 points serves all eleven lengths from 1 to 1024, so lengths shorter
// than the set-up's own are exercised too.
TYPED_TEST(FftSetupTest, ComplexMatchesNaiveDftBothDirections)
{
    using T = TypeParam;
    constexpr unsigned maxLog2n = 10;
    SetupPtr<T> setup(accel::createFftSetup<T>(maxLog2n));
    ASSERT_NE(setup, nullptr);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (unsigned log2n = 0; log2n <= maxLog2n; ++log2n)
        for (int dir : {1, -1})
            for (bool inPlace : {false, true})
                for (size_t offset : {size_t(0), size_t(1)})
                {
                    const size_t n = size_t(1) << log2n;
                    // The spare element leaves room for n values from index 1, which moves the
                    // arrays one element off the start of their allocation.
                    std::vector<T> re(n + 1), im(n + 1), outRe(n + 1), outIm(n + 1);
                    std::vector<Cd> x(n);
                    for (size_t i = 0; i < n; ++i)
                    {
                        // The values are rounded to T before the reference sees them. Otherwise
                        // the float runs would count the rounding of the input as an error of the
                        // transform.
                        x[i] = Cd(T(dist(rng)), T(dist(rng)));
                        re[i + offset] = T(x[i].real());
                        im[i + offset] = T(x[i].imag());
                    }
                    // In place, the output pointers equal the input pointers and the transform
                    // overwrites re and im. The reference is therefore computed from x, which
                    // keeps the signal.
                    T* oRe = inPlace ? re.data() + offset : outRe.data() + offset;
                    T* oIm = inPlace ? im.data() + offset : outIm.data() + offset;
                    accel::fftComplex(*setup, re.data() + offset, im.data() + offset, oRe, oIm, log2n,
                                      dir == 1 ? accel::FftDirection::forward : accel::FftDirection::inverse);
                    // The direction and the exponent have opposite signs: forward (dir 1) uses -1
                    // and inverse uses +1.
                    const auto ref = naiveDft(x, -dir);
                    // The error is measured against the largest bin. Starting scale at 1 makes it
                    // an absolute error when the whole spectrum is small, instead of dividing by a
                    // value near zero.
                    double worst = 0, scale = 1;
                    for (size_t k = 0; k < n; ++k)
                    {
                        worst = std::max(worst, std::abs(Cd(oRe[k], oIm[k]) - ref[k]));
                        scale = std::max(scale, std::abs(ref[k]));
                    }
                    EXPECT_LT(worst / scale, tolerance<T>(n))
                        << "n " << n << " dir " << dir << " inPlace " << inPlace << " offset " << offset;
                }
}

TYPED_TEST(FftSetupTest, RealForwardIsTwiceTheDftPackedAndInverseGivesNTimesSignal)
{
    using T = TypeParam;
    constexpr unsigned maxLog2n = 12;
    SetupPtr<T> setup(accel::createFftSetup<T>(maxLog2n));
    ASSERT_NE(setup, nullptr);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (unsigned log2n = 1; log2n <= maxLog2n; ++log2n)
        for (bool inPlace : {false, true})
        {
            // A real signal of n points travels as n / 2 split pairs. At n = 2 that is a single
            // pair, holding just the two packed real bins.
            const size_t n = size_t(1) << log2n, half = n / 2;
            std::vector<T> signal(n), re(half), im(half), fRe(half), fIm(half), bRe(half), bIm(half), back(n);
            std::vector<Cd> x(n);
            for (size_t i = 0; i < n; ++i)
            {
                signal[i] = T(dist(rng));
                x[i] = signal[i];
            }
            // Even samples go to re and odd ones to im: for n = 8, re takes samples 0, 2, 4, 6 and
            // im takes 1, 3, 5, 7.
            accel::deinterleave(signal.data(), 2, re.data(), im.data(), 1, half);
            if (inPlace)
            {
                fRe = re;
                fIm = im;
                accel::fftRealInPlace(*setup, fRe.data(), fIm.data(), log2n, accel::FftDirection::forward);
            }
            else
            {
                accel::fftReal(*setup, re.data(), im.data(), fRe.data(), fIm.data(), log2n,
                               accel::FftDirection::forward);
            }
            const auto ref = naiveDft(x, -1);
            // Bins 0 and n / 2 of a real signal have no imaginary part, so they share the first
            // pair: the former in fRe[0], the latter in fIm[0]. For n = 2 and samples a, b these
            // are 2(a + b) and 2(a - b).
            double worst = std::abs(fRe[0] - 2 * ref[0].real()) + std::abs(fIm[0] - 2 * ref[half].real());
            // The first pair was checked above, and the bins past half are conjugates of those
            // below it, so they are not stored.
            for (size_t k = 1; k < half; ++k)
                worst = std::max(worst, std::abs(Cd(fRe[k], fIm[k]) - 2.0 * ref[k]));
            EXPECT_LT(worst / double(n), tolerance<T>(n)) << "forward n " << n << " inPlace " << inPlace;

            if (inPlace)
            {
                // The inverse works on a copy because fRe and fIm are compared with, and inverted
                // again, further down.
                bRe = fRe;
                bIm = fIm;
                accel::fftRealInPlace(*setup, bRe.data(), bIm.data(), log2n, accel::FftDirection::inverse);
            }
            else
            {
                // The spectrum must come through this out-of-place call unchanged, since the
                // checks below still read fRe and fIm.
                accel::fftReal(*setup, fRe.data(), fIm.data(), bRe.data(), bIm.data(), log2n,
                               accel::FftDirection::inverse);
            }
            accel::interleave(bRe.data(), bIm.data(), 1, back.data(), 2, half);
            double worstBack = 0;
            // The forward factor 2 and the unscaled inverse's factor n multiply, so a sample of
            // 0.5 at n = 8 comes back as 8.
            for (size_t i = 0; i < n; ++i)
                worstBack = std::max(worstBack, std::abs(double(back[i]) - 2.0 * double(n) * signal[i]));
            EXPECT_LT(worstBack / double(2 * n), tolerance<T>(n))
                << "inverse n " << n << " inPlace " << inPlace;

            // The contiguous-signal forms agree with the split forms, at any address and with a scale.
            std::vector<T> shifted(n + 1), sRe(half), sIm(half), sBack(n + 1);
            std::copy(signal.begin(), signal.end(), shifted.begin() + 1);
            for (size_t offset : {size_t(0), size_t(1)})
            {
                // The scale 0.5 cancels the forward factor 2, which leaves the plain DFT values.
                accel::fftRealForwardFromSignal(*setup, offset ? shifted.data() + 1 : signal.data(),
                                                sRe.data(), sIm.data(), log2n, T(0.5));
                for (size_t k = 0; k < half; ++k)
                {
                    ASSERT_NEAR(sRe[k], fRe[k] * T(0.5), tolerance<T>(n) * n) << "n " << n << " bin " << k;
                    ASSERT_NEAR(sIm[k], fIm[k] * T(0.5), tolerance<T>(n) * n) << "n " << n << " bin " << k;
                }
                // The scale 0.25 turns the round trip's factor 2n into n / 2. The same spectrum is
                // the input for both offsets, so the first call must leave it intact for the
                // second.
                accel::fftRealInverseToSignal(*setup, fRe.data(), fIm.data(), sBack.data() + offset, log2n,
                                              T(0.25));
                for (size_t i = 0; i < n; ++i)
                    ASSERT_NEAR(sBack[i + offset], back[i] * T(0.25), tolerance<T>(n) * n)
                        << "n " << n << " sample " << i;
            }
        }
}

TYPED_TEST(FftSetupTest, TransformLongerThanTheSetupLeavesOutputUntouched)
{
    using T = TypeParam;
    SetupPtr<T> setup(accel::createFftSetup<T>(3));
    ASSERT_NE(setup, nullptr);
    // Had the transforms run on these ones, outRe would hold a large value in bin 0 and values
    // near 0 elsewhere, so a surviving 5 shows that nothing was written. The set-up stops at 8
    // points.
    std::vector<T> re(16, T(1)), im(16, T(1)), outRe(16, T(5)), outIm(16, T(5));
    accel::fftComplex(*setup, re.data(), im.data(), outRe.data(), outIm.data(), 4,
                      accel::FftDirection::forward);
    // A real transform of 32 points uses 16 split pairs, so the arrays are long enough for it and
    // the refusal rests on the length alone.
    accel::fftReal(*setup, re.data(), im.data(), outRe.data(), outIm.data(), 5, accel::FftDirection::forward);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(outRe[i], T(5));
}

TYPED_TEST(FftSetupTest, OwnLengthSetupsRunTheirTransformAsAFullSetupAndLeaveTheOthersUndone)
{
    using T = TypeParam;
    constexpr unsigned log2n = 10;
    constexpr size_t n = size_t(1) << log2n;
    SetupPtr<T> full(accel::createFftSetup<T>(log2n));
    SetupPtr<T> complexOnly(accel::createFftSetup<T>(log2n, accel::FftUse::complexOwnLength));
    SetupPtr<T> inverseOnly(accel::createFftSetup<T>(log2n, accel::FftUse::realInverseOwnLength));
    ASSERT_NE(full, nullptr);
    ASSERT_NE(complexOnly, nullptr);
    ASSERT_NE(inverseOnly, nullptr);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<T> re(n), im(n);
    for (size_t i = 0; i < n; ++i)
    {
        re[i] = T(dist(rng));
        im[i] = T(dist(rng));
    }

    // The planned transform: the same plan as a full set-up's, so the same bits.
    for (const auto direction : {accel::FftDirection::forward, accel::FftDirection::inverse})
    {
        std::vector<T> wantRe(n), wantIm(n), gotRe(n), gotIm(n);
        accel::fftComplex(*full, re.data(), im.data(), wantRe.data(), wantIm.data(), log2n, direction,
                          T(0.5));
        accel::fftComplex(*complexOnly, re.data(), im.data(), gotRe.data(), gotIm.data(), log2n, direction,
                          T(0.5));
        EXPECT_EQ(gotRe, wantRe);
        EXPECT_EQ(gotIm, wantIm);
    }
    std::vector<T> want(n), got(n);
    // Random values can stand as a packed spectrum because the first pair is two independent real
    // bins. The call uses the first n / 2 entries of re and im.
    accel::fftRealInverseToSignal(*full, re.data(), im.data(), want.data(), log2n, T(0.25));
    accel::fftRealInverseToSignal(*inverseOnly, re.data(), im.data(), got.data(), log2n, T(0.25));
    EXPECT_EQ(got, want);

    // Every other transform, and the shorter lengths, leave the output as it was.
    const std::vector<T> untouched(n, T(5));
    // All refused calls below share these arrays and are judged once at the end, so a failure
    // shows that some call wrote but not which one.
    std::vector<T> outRe = untouched, outIm = untouched, signal = untouched;
    accel::fftComplex(*complexOnly, re.data(), im.data(), outRe.data(), outIm.data(), log2n - 1,
                      accel::FftDirection::forward);
    accel::fftComplex(*inverseOnly, re.data(), im.data(), outRe.data(), outIm.data(), log2n,
                      accel::FftDirection::forward);
    for (auto* setup : {complexOnly.get(), inverseOnly.get()})
    {
        accel::fftReal(*setup, re.data(), im.data(), outRe.data(), outIm.data(), log2n,
                       accel::FftDirection::forward);
        accel::fftRealForwardFromSignal(*setup, re.data(), outRe.data(), outIm.data(), log2n);
    }
    accel::fftReal(*complexOnly, re.data(), im.data(), outRe.data(), outIm.data(), log2n,
                   accel::FftDirection::inverse);
    accel::fftRealInverseToSignal(*complexOnly, re.data(), im.data(), signal.data(), log2n);
    accel::fftRealInverseToSignal(*inverseOnly, re.data(), im.data(), signal.data(), log2n - 1);
    EXPECT_EQ(outRe, untouched);
    EXPECT_EQ(outIm, untouched);
    EXPECT_EQ(signal, untouched);
}

TYPED_TEST(FftSetupTest, SetupsBuiltAndRunOnSeveralThreadsAtOnceAgree)
{
    // The planner is shared by the whole process; set-ups made at the same time on several threads
    // must each come out whole and transform like one made alone.
    using T = TypeParam;
    constexpr unsigned log2n = 9;
    constexpr size_t n = size_t(1) << log2n;
    std::vector<T> re(n), im(n);
    for (size_t i = 0; i < n; ++i)
    {
        re[i] = T(std::sin(0.1 * double(i)));
        im[i] = T(std::cos(0.37 * double(i)));
    }
    SetupPtr<T> alone(accel::createFftSetup<T>(log2n));
    std::vector<T> wantRe(n), wantIm(n);
    accel::fftComplex(*alone, re.data(), im.data(), wantRe.data(), wantIm.data(), log2n,
                      accel::FftDirection::forward);

    constexpr int threads = 4;
    // The rows are sized before the threads start and each thread writes its own row and its own
    // counter, so no lock is needed.
    std::vector<std::vector<T>> gotRe(threads, std::vector<T>(n)), gotIm(threads, std::vector<T>(n));
    std::vector<int> made(threads, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(
            [&, t]
            {
                // Rounds 0, 2 and 4 build for 512 points and rounds 1 and 3 for 256, so set-ups of
                // differing lengths are planned at the same time.
                for (int round = 0; round < 5; ++round)
                {
                    SetupPtr<T> setup(
                        accel::createFftSetup<T>(log2n - unsigned(round % 2), accel::FftUse::all));
                    // The thread just stops here. Its count then stays below 5, which the main
                    // thread reports after the join.
                    if (setup == nullptr)
                        return;
                    ++made[size_t(t)];
                    // The 256-point set-ups are built but not run, as they cannot perform the
                    // 512-point transform being compared.
                    if (setup->maxLog2n() == log2n)
                        accel::fftComplex(*setup, re.data(), im.data(), gotRe[size_t(t)].data(),
                                          gotIm[size_t(t)].data(), log2n, accel::FftDirection::forward);
                }
            });
    // Joining first makes the threads' writes visible to the checks below.
    for (auto& th : pool)
        th.join();
    for (int t = 0; t < threads; ++t)
    {
        EXPECT_EQ(made[size_t(t)], 5) << "thread " << t;
        for (size_t k = 0; k < n; ++k)
        {
            ASSERT_NEAR(gotRe[size_t(t)][k], wantRe[k], tolerance<T>(n) * 16)
                << "thread " << t << " bin " << k;
            ASSERT_NEAR(gotIm[size_t(t)][k], wantIm[k], tolerance<T>(n) * 16)
                << "thread " << t << " bin " << k;
        }
    }
}

TYPED_TEST(FftSetupTest, SetupsOfAnySizeShareTheirPlansAndOutliveEachOther)
{
    // Set-ups share one plan per transform: a set-up released first must leave the plans of the others
    // whole, and set-ups of 1 to 2^12 points must transform the lengths they share bit for bit alike
    // (same plan, same rounding) on their own scratch blocks.
    using T = TypeParam;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<T> re(16), im(16);
    for (size_t i = 0; i < 16; ++i)
    {
        re[i] = T(dist(rng));
        im[i] = T(dist(rng));
    }
    const auto transform = [&](const accel::FftSetup<T>& setup, unsigned log2n)
    {
        // The four blocks of 16 hold the complex real part, the complex imaginary part, then the
        // packed real pairs' two halves. Entries a short transform does not reach stay 0, so whole
        // vectors can be compared.
        std::vector<T> out(64, T(0));
        accel::fftComplex(setup, re.data(), im.data(), out.data(), out.data() + 16, log2n,
                          accel::FftDirection::forward);
        // The packed form needs at least one pair, that is two points, so length 1 runs the
        // complex transform alone.
        if (log2n >= 1)
            accel::fftReal(setup, re.data(), im.data(), out.data() + 32, out.data() + 48, log2n,
                           accel::FftDirection::forward);
        return out;
    };
    for (unsigned log2n = 0; log2n <= 4; ++log2n)
    {
        SetupPtr<T> small(accel::createFftSetup<T>(log2n));
        // A raw pointer lets this set-up be destroyed in mid-pass: its results are taken first,
        // then it is released before small runs and before later is made.
        auto* large = accel::createFftSetup<T>(12);
        ASSERT_NE(small, nullptr);
        ASSERT_NE(large, nullptr);
        const auto fromLarge = transform(*large, log2n);
        accel::destroyFftSetup(large);
        SetupPtr<T> later(accel::createFftSetup<T>(log2n + 1));
        ASSERT_NE(later, nullptr);
        EXPECT_EQ(transform(*small, log2n), fromLarge) << "2^" << log2n;
        EXPECT_EQ(transform(*later, log2n), fromLarge) << "2^" << log2n;

        // And the result is the transform, not just the same numbers everywhere.
        const size_t n = size_t(1) << log2n;
        std::vector<Cd> x(n);
        for (size_t i = 0; i < n; ++i)
            x[i] = Cd(double(re[i]), double(im[i]));
        const auto want = naiveDft(x, -1);
        for (size_t k = 0; k < n; ++k)
        {
            EXPECT_NEAR(double(fromLarge[k]), want[k].real(), tolerance<T>(n)) << "2^" << log2n;
            EXPECT_NEAR(double(fromLarge[16 + k]), want[k].imag(), tolerance<T>(n)) << "2^" << log2n;
        }
    }
}

TYPED_TEST(FftSetupTest, InterleaveAndDeinterleaveFollowTheirStrides)
{
    using T = TypeParam;
    // pairStride counts single values, not pairs, so 2 means pairs packed tightly and 4 leaves two
    // values between them.
    struct Case
    {
        long pairStride, splitStride;
        unsigned long n;
    };
    // The last case has n = 0 and must write nothing.
    for (const Case& c : {Case{2, 1, 5}, Case{4, 1, 3}, Case{2, 3, 4}, Case{6, 2, 2}, Case{2, 1, 0}})
    {
        // One group beyond n gives room to notice a write past the end, and keeps the arrays
        // non-empty when n is 0.
        const size_t pairs = size_t(c.pairStride) * (c.n + 1), split = size_t(c.splitStride) * (c.n + 1);
        std::vector<T> in(pairs), re(split, T(-1)), im(split, T(-1)), back(pairs, T(-1));
        // Each input value is its own index, so an output value tells where it was read from.
        for (size_t i = 0; i < pairs; ++i)
            in[i] = T(i);
        accel::deinterleave(in.data(), c.pairStride, re.data(), im.data(), c.splitStride, c.n);
        accel::interleave(re.data(), im.data(), c.splitStride, back.data(), c.pairStride, c.n);
        for (size_t i = 0; i < split; ++i)
        {
            // With stride 3 and n = 4 the written places are 0, 3, 6 and 9. Index 12 is on the
            // stride, but 12 / 3 = 4 is not below n, so it must still hold -1.
            const bool written = i % size_t(c.splitStride) == 0 && i / size_t(c.splitStride) < c.n;
            const size_t k = i / size_t(c.splitStride);
            EXPECT_EQ(re[i], written ? T(k * size_t(c.pairStride)) : T(-1))
                << c.pairStride << "/" << c.splitStride << " at " << i;
            EXPECT_EQ(im[i], written ? T(k * size_t(c.pairStride) + 1) : T(-1))
                << c.pairStride << "/" << c.splitStride << " at " << i;
        }
        for (size_t i = 0; i < pairs; ++i)
        {
            const size_t k = i / size_t(c.pairStride), within = i % size_t(c.pairStride);
            // With stride 4 and n = 3 the values return to 0, 1, 4, 5, 8 and 9, and the gaps
            // between the pairs keep their -1.
            const bool written = k < c.n && within < 2;
            EXPECT_EQ(back[i], written ? in[i] : T(-1))
                << c.pairStride << "/" << c.splitStride << " at " << i;
        }
    }
}

} // namespace
