// Biquad cascades, sample by sample and block-wise: pass-through and simple sections, agreement with
// the difference equation, states carried across blocks and across stage-count and coefficient
// changes, getDelays and setDelays, the rest a constant input leaves, and states handed between the
// two kinds without a jump.
#include "dsp/vector/biquad/Biquad.h"
#include "dsp/vector/biquad/Vectorized.h"
#include "vector/fft/AddressSpaceLimit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using vZYL_biquad::Biquad;
using vZYL_biquad::Scalar;
using vZYL_biquad::Vectorized;

// Five coefficients per section (b0, b1, b2, a1, a2) of stable resonant low-passes, varied per section.
std::vector<double> designs(unsigned stages, double detune = 0.0)
{
    std::vector<double> c;
    for (unsigned s = 0; s < stages; ++s)
    {
        const double r = 0.6 + 0.04 * s, theta = 0.25 + 0.15 * s + detune;
        const double a1 = -2 * r * std::cos(theta), a2 = r * r, g = (1 + a1 + a2) / 4;
        for (double v : {g, 2 * g, g, a1, a2})
            c.push_back(v);
    }
    return c;
}

// The difference equation of each section in double: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
std::vector<double> reference(const std::vector<double>& c, unsigned stages, std::vector<double> x)
{
    for (unsigned s = 0; s < stages; ++s)
    {
        const double* k = &c[5 * s];
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : x)
        {
            const double y = k[0] * v + k[1] * x1 + k[2] * x2 - k[3] * y1 - k[4] * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    return x;
}

template <typename T> std::vector<T> noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1, 1);
    std::vector<T> v(n);
    for (auto& x : v)
        x = T(dist(rng));
    return v;
}

template <typename T> double tol()
{
    return std::is_same_v<T, float> ? 3e-5 : 1e-12;
}

// Both kinds over both sample types.
template <typename K> class CascadeTest : public ::testing::Test
{
};
using Kinds = ::testing::Types<Scalar<float>, Scalar<double>, Vectorized<float>, Vectorized<double>>;
TYPED_TEST_SUITE(CascadeTest, Kinds);

template <typename K> struct SampleTypeOf;
template <typename T> struct SampleTypeOf<Scalar<T>>
{
    using type = T;
};
template <typename T> struct SampleTypeOf<Vectorized<T>>
{
    using type = T;
};
template <typename K> using SampleOf = typename SampleTypeOf<K>::type;

TYPED_TEST(CascadeTest, NewOrEmptyCascadePassesTheSignal)
{
    using K = TypeParam;
    using T = SampleOf<K>;
    const auto x = noise<T>(37, 1);
    K fresh(4);
    auto y = x;
    fresh.process(y.data(), unsigned(y.size()));
    EXPECT_EQ(y, x);
    for (auto& v : y)
        fresh.processSample(&v);
    EXPECT_EQ(y, x);

    K emptied(4);
    const auto c = designs(2);
    emptied.setCoefficients(2, c.data());
    emptied.setCoefficients(0, c.data());
    emptied.process(y.data(), unsigned(y.size()));
    EXPECT_EQ(y, x);
}

TYPED_TEST(CascadeTest, SimpleSectionsAndDifferenceEquation)
{
    using K = TypeParam;
    using T = SampleOf<K>;
    const auto x = noise<T>(203, 2);

    struct Case
    {
        const char* name;
        std::vector<double> coefs;
    };
    std::vector<Case> cases{
        {"pass-through", {1, 0, 0, 0, 0}},    {"average of neighbours", {0.5, 0.5, 0, 0, 0}},
        {"one resonant section", designs(1)}, {"two sections", designs(2)},
        {"three sections", designs(3)},       {"five sections", designs(5)},
        {"eight sections", designs(8)}};
    for (const auto& tc : cases)
    {
        const unsigned stages = unsigned(tc.coefs.size() / 5);
        K cascade(8);
        cascade.setCoefficients(stages, tc.coefs.data());
        auto y = x;
        cascade.process(y.data(), unsigned(y.size()));
        const auto want = reference(tc.coefs, stages, std::vector<double>(x.begin(), x.end()));
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(y[i], want[i], tol<T>()) << tc.name << ", sample " << i;
        if (std::string(tc.name) == "pass-through")
        {
            EXPECT_EQ(y, x);
        }
        if (std::string(tc.name) == "average of neighbours")
        {
            EXPECT_EQ(y[5], T(0.5) * x[5] + T(0.5) * x[4]);
        }
    }
}

TYPED_TEST(CascadeTest, StatesCarryAcrossBlocksOfAnySize)
{
    using K = TypeParam;
    using T = SampleOf<K>;
    const auto x = noise<T>(300, 3);
    for (unsigned stages : {1u, 2u, 4u, 7u})
    {
        const auto c = designs(stages);
        K whole(8), pieces(8);
        whole.setCoefficients(stages, c.data());
        pieces.setCoefficients(stages, c.data());
        auto a = x, b = x;
        whole.process(a.data(), unsigned(a.size()));
        size_t pos = 0;
        for (unsigned n : {0u, 1u, 19u, 8u, 64u, 0u, 5u, 203u})
        {
            pieces.process(b.data() + pos, n);
            pos += n;
        }
        ASSERT_EQ(pos, x.size());
        // The unrolled one-section path groups samples differently when blocks split its groups.
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(a[i], b[i], tol<T>()) << stages << " sections, sample " << i;
    }
}

TYPED_TEST(CascadeTest, CoefficientChangesKeepStatesAndFewerStagesZeroTheRest)
{
    using K = TypeParam;
    using T = SampleOf<K>;
    K cascade(4);
    const auto c = designs(3), c2 = designs(3, 0.1);
    cascade.setCoefficients(3, c.data());
    auto x = noise<T>(50, 4);
    cascade.process(x.data(), unsigned(x.size()));
    std::vector<T> before(8, T(-9)), after(8, T(-9));
    cascade.getDelays(before.data());
    EXPECT_EQ(before[6], T(-9)) << "3 sections write 6 values";

    cascade.setCoefficients(3, c2.data());
    cascade.getDelays(after.data());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(after[i], before[i]) << "same count keeps state " << i;

    cascade.setCoefficients(1, c2.data());
    cascade.setCoefficients(3, c2.data());
    cascade.getDelays(after.data());
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(after[i], T(0)) << "lowering to 1 section zeroed state " << i;
}

TYPED_TEST(CascadeTest, GetDelaysWritesZerosForCapacityOrTwoPerActiveSection)
{
    using K = TypeParam;
    using T = SampleOf<K>;
    K cascade(3);
    std::vector<T> out(8, T(-1));
    cascade.getDelays(out.data());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], T(0)) << i;
    EXPECT_EQ(out[6], T(-1));

    const auto c = designs(2);
    cascade.setCoefficients(2, c.data());
    auto x = noise<T>(20, 5);
    cascade.process(x.data(), unsigned(x.size()));
    std::fill(out.begin(), out.end(), T(-1));
    cascade.getDelays(out.data());
    EXPECT_NE(out[0], T(0));
    EXPECT_EQ(out[4], T(-1)) << "2 sections write 4 values";
    cascade.clear();
    cascade.getDelays(out.data());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], T(0)) << i;
}

TYPED_TEST(CascadeTest, MoreStagesThanTheCapacityAreRefused)
{
    using K = TypeParam;
    using T = SampleOf<K>;
    const auto c = designs(8);
    K cascade(2);
    cascade.setCoefficients(2, c.data());
    auto x = noise<T>(40, 6), y = x;
    cascade.process(x.data(), 20);
    cascade.setCoefficients(5, c.data());
    EXPECT_EQ(cascade.getNumStages(), 2u);
    // The cascade runs on as before the refused call.
    K twin(2);
    twin.setCoefficients(2, c.data());
    twin.process(y.data(), 40);
    cascade.process(x.data() + 20, 20);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(x[i], y[i], tol<T>()) << i;

    K none;
    none.setCoefficients(1, c.data());
    EXPECT_EQ(none.getNumStages(), 0u);
    none.process(y.data(), 40);
}

TYPED_TEST(CascadeTest, SettlingAtAConstantGivesTheStateALongRunOfItLeaves)
{
    using K = TypeParam;
    using T = SampleOf<K>;
    // A high-pass (nothing passes at 0 Hz), a shelf lifting 0 Hz, resonant low-passes, and a section
    // with a pole at 0 Hz (an accumulator) ahead of one more section.
    const double k = 0.9996; // a first-order high-pass near 3 Hz at 48 kHz
    struct Case
    {
        const char* name;
        std::vector<double> coefs;
        double gain; // the output per unit of input at rest
    };
    const std::vector<Case> cases{
        {"high-pass", {(1 + k) / 2, -(1 + k) / 2, 0, -k, 0}, 0.0},
        {"shelf", {1.2, -1.5, 0.5, -1.2, 0.4}, 1.0},
        {"three low-passes", designs(3), 1.0},
        {"accumulator first", {1, 0, 0, -1, 0, 0.5, 0.5, 0, 0, 0}, 0.0}};
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.name);
        const unsigned stages = unsigned(tc.coefs.size() / 5);
        K cascade(4);
        cascade.setCoefficients(stages, tc.coefs.data());
        const T x = T(0.75);
        const T y = cascade.settleAt(x);
        if (std::string(tc.name) == "accumulator first")
        {
            // No rest exists: everything from the accumulator on starts cleared, and the output is
            // what the sections ahead of it give (none here).
            EXPECT_EQ(y, x);
            std::vector<T> states(8, T(-1));
            cascade.getDelays(states.data());
            for (unsigned i = 0; i < 2 * stages; ++i)
                EXPECT_EQ(states[i], T(0)) << i;
            continue;
        }
        EXPECT_NEAR(double(y), tc.gain * 0.75, tol<T>());
        // From there a constant input keeps giving y, and a long run from zero states ends there too.
        std::vector<T> held(64, x);
        cascade.process(held.data(), 64);
        for (size_t i = 0; i < held.size(); ++i)
            ASSERT_NEAR(held[i], y, tol<T>()) << "sample " << i;
        K run(4);
        run.setCoefficients(stages, tc.coefs.data());
        std::vector<T> longRun(200000, x);
        run.process(longRun.data(), unsigned(longRun.size()));
        std::vector<T> settled(8), ran(8);
        cascade.getDelays(settled.data());
        run.getDelays(ran.data());
        for (unsigned i = 0; i < 2 * stages; ++i)
            EXPECT_NEAR(settled[i], ran[i], 1e3 * tol<T>()) << "state " << i;
    }
}

TYPED_TEST(CascadeTest, SetDelaysContinuesFromTheStatesGiven)
{
    using K = TypeParam;
    using T = SampleOf<K>;
    const auto c = designs(3);
    K first(4), second(4);
    first.setCoefficients(3, c.data());
    second.setCoefficients(3, c.data());
    auto x = noise<T>(80, 9), y = x;
    first.process(x.data(), 40);
    std::vector<T> states(6);
    first.getDelays(states.data());
    second.setDelays(states.data());
    first.process(x.data() + 40, 40);
    second.process(y.data() + 40, 40);
    for (size_t i = 40; i < x.size(); ++i)
        ASSERT_EQ(x[i], y[i]) << "sample " << i;
}

// Runs `first` for a while, hands its states to `second` (of either kind) by copy construction or by
// copyDelays, and checks that the joined output equals an uninterrupted run.
template <typename From, typename To, typename T> void expectHandOverWithoutJump(bool byConstruction)
{
    const unsigned stages = 3;
    const auto c = designs(stages);
    const auto x = noise<T>(256, 7);
    From reference(4), first(4);
    reference.setCoefficients(stages, c.data());
    first.setCoefficients(stages, c.data());
    auto want = x, got = x;
    reference.process(want.data(), 256);
    first.process(got.data(), 100);
    if (byConstruction)
    {
        To second(first);
        second.process(got.data() + 100, 156);
    }
    else
    {
        To second(4);
        second.setCoefficients(stages, c.data());
        second.copyDelays(first);
        second.process(got.data() + 100, 156);
    }
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(got[i], want[i], tol<T>()) << "sample " << i;
}

TEST(BiquadHandOverTest, StatesPassBetweenKindsWithoutAJump)
{
    for (bool byConstruction : {true, false})
    {
        SCOPED_TRACE(byConstruction ? "copy construction" : "copyDelays");
        expectHandOverWithoutJump<Vectorized<float>, Scalar<float>, float>(byConstruction);
        expectHandOverWithoutJump<Scalar<float>, Vectorized<float>, float>(byConstruction);
        expectHandOverWithoutJump<Vectorized<double>, Scalar<double>, double>(byConstruction);
        expectHandOverWithoutJump<Scalar<double>, Vectorized<double>, double>(byConstruction);
        expectHandOverWithoutJump<Vectorized<double>, Vectorized<double>, double>(byConstruction);
    }
}

TEST(BiquadHandOverTest, BlockAndSampleCascadesAgreeExactlyThroughStageCountChanges)
{
    // The block cascade does the same operations as the sample-by-sample one (more than one section,
    // where no unrolled path is taken), so the two stay bit-identical while counts go up and down.
    Vectorized<double> block(8);
    Scalar<double> sample(8);
    auto x = noise<double>(400, 8), y = x;
    size_t pos = 0;
    for (unsigned stages : {2u, 5u, 8u, 3u, 2u, 6u})
    {
        const auto c = designs(stages, 0.01 * stages);
        block.setCoefficients(stages, c.data());
        sample.setCoefficients(stages, c.data());
        block.process(x.data() + pos, 60);
        for (size_t i = pos; i < pos + 60; ++i)
            sample.processSample(&y[i]);
        pos += 60;
    }
    for (size_t i = 0; i < pos; ++i)
        ASSERT_EQ(x[i], y[i]) << i;
}

TEST(BiquadHandOverTest, OneStageProcessEqualsSampleBySample)
{
    // 19 samples: two unrolled groups of 8 and three single samples.
    Scalar<double> grouped(1), single(1);
    const auto c = designs(1);
    grouped.setCoefficients(1, c.data());
    single.setCoefficients(1, c.data());
    auto x = noise<double>(19, 9), y = x;
    grouped.process(x.data(), 19);
    for (auto& v : y)
        single.processSample(&v);
    for (size_t i = 0; i < 19; ++i)
        ASSERT_NEAR(x[i], y[i], 1e-14) << i;
    std::vector<double> dx(2), dy(2);
    grouped.getDelays(dx.data());
    single.getDelays(dy.data());
    EXPECT_NEAR(dx[0], dy[0], 1e-14);
    EXPECT_NEAR(dx[1], dy[1], 1e-14);
}

TEST(BiquadHandOverTest, PairProcessingEqualsEachCascadeAlone)
{
    // A stereo pair of one-section cascades, a pair of two-section ones, and pairs where one side has
    // no section (passes the signal) or more sections than run side by side.
    struct Case
    {
        unsigned stages0, stages1;
    };
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{0, 1}, Case{3, 3}})
    {
        Vectorized<double> a(3), b(3), aloneA(3), aloneB(3);
        const auto ca = designs(c.stages0), cb = designs(c.stages1, 0.1);
        a.setCoefficients(c.stages0, ca.data());
        aloneA.setCoefficients(c.stages0, ca.data());
        b.setCoefficients(c.stages1, cb.data());
        aloneB.setCoefficients(c.stages1, cb.data());
        auto x0 = noise<double>(300, 4), x1 = noise<double>(300, 5), y0 = x0, y1 = x1;
        a.processPair(b, x0.data(), x1.data(), 100);
        a.processPair(b, x0.data() + 100, x1.data() + 100, 200);
        aloneA.process(y0.data(), 300);
        aloneB.process(y1.data(), 300);
        for (size_t i = 0; i < 300; ++i)
        {
            ASSERT_EQ(x0[i], y0[i]) << c.stages0 << "/" << c.stages1 << " sample " << i;
            ASSERT_EQ(x1[i], y1[i]) << c.stages0 << "/" << c.stages1 << " sample " << i;
        }
    }
}

TEST(BiquadHandOverTest, SampleCascadePairEqualsEachCascadeAlone)
{
    // One-section pairs run side by side in the eight-sample form and sample by sample, with splits
    // that leave remainders; other section counts fall back to one after the other.
    struct Case
    {
        unsigned stages0, stages1;
        std::vector<unsigned> calls;
    };
    const Case cases[] = {{1, 1, {300}}, {1, 1, {7, 8, 13, 1, 271}}, {1, 2, {150, 150}}, {0, 1, {300}}};
    for (const auto& c : cases)
    {
        Scalar<double> a(2), b(2), aloneA(2), aloneB(2);
        const auto ca = designs(c.stages0), cb = designs(c.stages1, 0.1);
        a.setCoefficients(c.stages0, ca.data());
        aloneA.setCoefficients(c.stages0, ca.data());
        b.setCoefficients(c.stages1, cb.data());
        aloneB.setCoefficients(c.stages1, cb.data());
        auto x0 = noise<double>(300, 6), x1 = noise<double>(300, 7), y0 = x0, y1 = x1;
        unsigned done = 0;
        for (unsigned n : c.calls)
        {
            a.processPair(b, x0.data() + done, x1.data() + done, n);
            aloneA.process(y0.data() + done, n);
            aloneB.process(y1.data() + done, n);
            done += n;
        }
        ASSERT_EQ(done, 300u);
        for (size_t i = 0; i < 300; ++i)
        {
            ASSERT_EQ(x0[i], y0[i]) << c.stages0 << "/" << c.stages1 << " sample " << i;
            ASSERT_EQ(x1[i], y1[i]) << c.stages0 << "/" << c.stages1 << " sample " << i;
        }
        std::vector<double> da(4), db(4), ea(4), eb(4);
        a.getDelays(da.data());
        aloneA.getDelays(ea.data());
        b.getDelays(db.data());
        aloneB.getDelays(eb.data());
        EXPECT_EQ(da, ea);
        EXPECT_EQ(db, eb);
    }
}

TEST(BiquadHandOverTest, AssigningALargerEmptyCascadeLeavesAPassThroughOfThatCapacity)
{
    Vectorized<float> small(4);
    const auto c = designs(2);
    small.setCoefficients(2, c.data());
    auto x = noise<float>(32, 10), y = x;
    small.process(x.data(), 32);
    small = Vectorized<float>(8);
    EXPECT_EQ(small.getMaxStages(), 8u);
    EXPECT_EQ(small.getNumStages(), 0u);
    auto z = y;
    small.process(z.data(), 32);
    EXPECT_EQ(z, y);
    // And it takes up to 8 sections afterwards.
    const auto c8 = designs(8);
    small.setCoefficients(8, c8.data());
    EXPECT_EQ(small.getNumStages(), 8u);
    small.process(z.data(), 32);
    EXPECT_NE(z, y);
}

TEST(BiquadHandOverTest, CopyDelaysFromALargerCascadeStaysInsideTheCapacity)
{
    Scalar<double> big(8);
    const auto c = designs(8);
    big.setCoefficients(8, c.data());
    auto x = noise<double>(64, 11);
    big.process(x.data(), 64);
    std::vector<double> bigDelays(16);
    big.getDelays(bigDelays.data());

    Vectorized<double> small(2);
    small.setCoefficients(2, c.data());
    small.copyDelays(big);
    std::vector<double> got(6, -1.0);
    small.getDelays(got.data());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(got[i], bigDelays[i]) << i;
    EXPECT_EQ(got[4], -1.0);

    Scalar<double> none;
    none.copyDelays(big); // capacity 0: takes nothing
    none = big;           // takes the capacity by assignment
    EXPECT_EQ(none.getMaxStages(), 8u);
}

TEST(BiquadHandOverTest, FailedAllocationThrowsBadAllocAndLeavesAUsableCascade)
{
    Scalar<double> huge(1u << 20); // 64 MB of taps and delays, made while memory is plentiful
    Vectorized<double> block(2);
    Scalar<double> scalar(2);
    const auto c = designs(1);
    bool constructionThrew = false, blockThrew = false, scalarThrew = false;
    {
        AddressSpaceLimit limit(8u << 20);
        if (!limit.active())
            GTEST_SKIP() << "address-space limit cannot be set here";
        try
        {
            Vectorized<double> tooBig(1u << 24);
        }
        catch (const std::bad_alloc&)
        {
            constructionThrew = true;
        }
        try
        {
            block = huge;
        }
        catch (const std::bad_alloc&)
        {
            blockThrew = true;
        }
        try
        {
            scalar = huge;
        }
        catch (const std::bad_alloc&)
        {
            scalarThrew = true;
        }
    }
    EXPECT_TRUE(constructionThrew);
    ASSERT_TRUE(blockThrew);
    ASSERT_TRUE(scalarThrew);
    // Each cascade is left either as it was or empty (which allocation ran out decides), never with
    // sizes that disagree with its arrays: it passes audio and takes sections up to its capacity.
    for (Biquad<double>* cascade :
         {static_cast<Biquad<double>*>(&block), static_cast<Biquad<double>*>(&scalar)})
    {
        const unsigned capacity = cascade->getMaxStages();
        EXPECT_TRUE(capacity == 0 || capacity == 2) << capacity;
        auto x = noise<double>(16, 12), y = x;
        cascade->process(y.data(), 16);
        cascade->clear();
        EXPECT_EQ(y, x);
        cascade->setCoefficients(1, c.data());
        EXPECT_EQ(cascade->getNumStages(), capacity == 0 ? 0u : 1u);
        cascade->process(y.data(), 16);
    }
    scalar = Scalar<double>(2);
    scalar.setCoefficients(1, c.data());
    EXPECT_EQ(scalar.getNumStages(), 1u);
}

} // namespace
