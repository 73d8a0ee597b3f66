// The read loops of the fractional delay line, in every set this processor runs: the 6-point reads give
// the values of a per-sample read through the polynomial functions bit for bit, the 8-point read (in
// Lagrange form) stays within 1e-15 of it and is identical across sets; random and slowly moving
// delays, positions held at both ends of the history, NaN and infinite delays, lengths that leave a tail.
#include "dsp/blocks/delay/ZYLFractionalRead.h"
#include "dsp/blocks/delay/ZYLInterpolator.h"
#include "dsp/blocks/delay/ZYLInterpolatorPolynomials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace
{
using Interp = ZYLInterpolator<double>;

std::vector<const ZYLFractionalRead*> runnableReads()
{
    std::vector<const ZYLFractionalRead*> sets{&ZYLFractionalRead::scalar()};
    for (const auto* set : {ZYLFractionalRead::avx2(), ZYLFractionalRead::avx512()})
        if (set != nullptr)
            sets.push_back(set);
    return sets;
}

// The read one output at a time through the polynomial's function pointer.
void referenceRead(ZYLInterpolatorOS<double>::Function f, int tapOffset, const double* src,
                   const double* delays, double base, double lowest, double highest, double* dst, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
    {
        double q = -delays[i] + base + double(i);
        if (!(q >= lowest))
            q = lowest;
        else if (q > highest)
            q = highest;
        const double whole = std::floor(q);
        dst[i] = f(q - whole, src + (std::int64_t(whole) - tapOffset));
    }
}
} // namespace

TEST(ZYLFractionalReadTest, EverySetMatchesThePerSampleRead)
{
    struct Row
    {
        const char* name;
        ZYLFractionalRead::Read ZYLFractionalRead::*read;
        ZYLInterpolatorOS<double>::Function f;
        int tapOffset, taps;
        double tolerance; // 0: bit for bit
    };
    const Row rows[] = {{"lagrange8", &ZYLFractionalRead::lagrange8, &Interp::spline_8p7o, 3, 8, 1e-15},
                        {"spline6", &ZYLFractionalRead::spline6, &Interp::spline_6p5o, 2, 6, 0.0},
                        {"twoTimes6", &ZYLFractionalRead::twoTimes6, &Interp::spline_6p5o_2x, 2, 6, 0.0}};
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const unsigned capacity = 700;
    std::vector<double> ring(2 * capacity);
    for (double& v : ring)
        v = u(rng);
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    const auto sets = runnableReads();

    for (const auto& row : rows)
        for (unsigned n : {1u, 3u, 4u, 5u, 17u, 256u})
            for (int kind = 0; kind < 3; ++kind)
            {
                // Slowly moving delays (consecutive taps), jumping ones, and ones past both ends.
                std::vector<double> delays(n);
                for (unsigned i = 0; i < n; ++i)
                    delays[i] = kind == 0   ? 40.0 + 30.0 * std::sin(0.01 * i) + 0.25
                                : kind == 1 ? 300.0 * (u(rng) + 1.0)
                                            : std::vector<double>{-1e9, 1e9, nan, inf, -inf, 3.5}[i % 6];
                const double base = 400.0 - 4.0;
                const double lowest = row.tapOffset, highest = capacity - row.taps + row.tapOffset;
                std::vector<double> want(n), first(n);
                referenceRead(row.f, row.tapOffset, ring.data(), delays.data(), base, lowest, highest,
                              want.data(), n);
                (sets[0]->*row.read)(ring.data(), delays.data(), base, lowest, highest, first.data(), n);
                for (const auto* set : sets)
                {
                    std::vector<double> got(n);
                    (set->*row.read)(ring.data(), delays.data(), base, lowest, highest, got.data(), n);
                    for (unsigned i = 0; i < n; ++i)
                    {
                        SCOPED_TRACE(testing::Message() << set->name << " " << row.name << " n " << n
                                                        << " kind " << kind << " i " << i);
                        ASSERT_EQ(got[i], first[i]);
                        if (row.tolerance == 0.0)
                            ASSERT_EQ(got[i], want[i]);
                        else
                            ASSERT_NEAR(got[i], want[i], row.tolerance);
                    }
                }
            }
}

TEST(ZYLFractionalReadTest, LagrangeFormReturnsTheTapAtFractionZero)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int trial = 0; trial < 50; ++trial)
    {
        double p[8];
        for (double& v : p)
            v = u(rng);
        EXPECT_EQ(zyl_interp::lagrange8Weights(0.0, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]), p[3]);
    }
}

TEST(ZYLFractionalReadTest, WholeReadOfTheTwoTimesPolynomialMatchesItAtFractionZero)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> src(300);
    for (double& v : src)
        v = u(rng);
    for (const auto* set : runnableReads())
        for (unsigned n : {1u, 7u, 8u, 255u})
        {
            std::vector<double> got(n);
            set->twoTimes6Whole(src.data() + 3, got.data(), n);
            for (unsigned i = 0; i < n; ++i)
                ASSERT_EQ(got[i], Interp::spline_6p5o_2x(0.0, src.data() + 3 + i)) << set->name << " n " << n;
        }
}
