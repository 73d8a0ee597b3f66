// Tests of the tape stage's one-pass steps: each gives bit for bit what the sequence of whole-block
// kernels it replaces gives, in every kernel set this machine runs, for block lengths around the
// sets' vector widths and for gains at 1 (where the kernel sequence skips the multiplication).
#include "dsp/engine/tape/ZYL0717TapeSteps.h"

#include "dsp/vector/KernelSetRegistry.h"
#include "dsp/vector/ZYLSIMD.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
using quandrel::simd::kernelSetInfo;
using quandrel::simd::runnableKernelSets;
namespace Steps = ZYL0717TapeSteps;

constexpr unsigned int lengths[] { 1, 3, 63, 64, 65, 512 };

struct Gains
{
    double a, b;
};
// Resting gains as the stage holds them: at 1 (skipped by the kernel sequence) and away from it.
constexpr Gains gainRows[] { { 1.0, 1.0 }, { 0.7071067811865476, 1.6788040181225605 }, { 1.0, 0.3 },
                             { 2.5, 1.0 } };

std::vector<double> signal (unsigned int n, unsigned int seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> d (-2.0, 2.0);
    std::vector<double> x (n);
    for (double& v : x)
        v = d (rng);
    // Signed zeros and a tiny value, where an addition of the wrong order or a skipped product shows.
    x[0] = -0.0;
    if (n > 2)
        x[2] = 1e-300;
    return x;
}

bool sameBits (const std::vector<double>& a, const std::vector<double>& b)
{
    return std::memcmp (a.data(), b.data(), a.size() * sizeof (double)) == 0;
}

template <typename Check> void forEverySetLengthAndGain (Check&& check)
{
    for (const auto id : runnableKernelSets())
    {
        const std::unique_ptr<ZYLSIMD> k (kernelSetInfo (id).create());
        ASSERT_NE (k, nullptr);
        for (const unsigned int n : lengths)
            for (const Gains& g : gainRows)
            {
                SCOPED_TRACE (::testing::Message() << kernelSetInfo (id).name << " n=" << n << " gains " << g.a << ", "
                                                   << g.b);
                check (*k, n, g);
            }
    }
}
} // namespace

TEST(ZYL0717TapeStepsTest, ResidualIntoLimiterIsTheOffsetGainSumAndRaisedMagnitudeKernels)
{
    forEverySetLengthAndGain(
        [](const ZYLSIMD& k, unsigned int n, const Gains& g)
        {
            auto residual = signal(n, 1);
            const auto dry = signal(n, 2);
            // A NaN residual: its level leaves as the limiter's first step would make it, 0.
            residual[n - 1] = std::numeric_limits<double>::quiet_NaN();
            const double dc = -0.0123;
            std::vector<double> wet (n), level (n), kernelWet (n), kernelLevel (n);
            Steps::residualIntoLimiter (residual.data(), dc, g.a, dry.data(), wet.data(), level.data(), n);

            k.vsAdd (residual.data(), -dc, kernelWet.data(), n);
            if (g.a != 1.0)
                k.vsMul (kernelWet.data(), g.a, kernelWet.data(), n);
            k.vAdd (dry.data(), kernelWet.data(), n);
            k.vAbs (kernelWet.data(), kernelLevel.data(), n);
            k.vThreshold(kernelLevel.data(), 0.0, kernelLevel.data(), n);
            EXPECT_TRUE (sameBits (wet, kernelWet));
            EXPECT_TRUE (sameBits (level, kernelLevel));
        });
}

TEST (ZYL0717TapeStepsTest, LimitedBranchIsTheGainDifferenceAndAmountKernels)
{
    forEverySetLengthAndGain (
        [] (const ZYLSIMD& k, unsigned int n, const Gains& g)
        {
            const auto dry = signal (n, 3);
            auto limit = signal (n, 4);
            for (double& v : limit)
                v = std::abs (v) * 0.5;
            auto wet = signal (n, 5), kernelWet = wet;
            Steps::limitedBranch (limit.data(), dry.data(), g.b, wet.data(), n);

            k.vMul (limit.data(), kernelWet.data(), n);
            k.vSub (kernelWet.data(), dry.data(), kernelWet.data(), n);
            if (g.b != 1.0)
                k.vsMul (kernelWet.data(), g.b, kernelWet.data(), n);
            EXPECT_TRUE (sameBits (wet, kernelWet));
        });
}

TEST (ZYL0717TapeStepsTest, BranchIntoOutputIsTheSumGainsAndSingleCopyKernels)
{
    forEverySetLengthAndGain (
        [] (const ZYLSIMD& k, unsigned int n, const Gains& g)
        {
            const auto wet = signal (n, 6);
            auto dry = signal (n, 7), kernelDry = dry;
            std::vector<float> side (n), kernelSide (n);
            Steps::branchIntoOutput (wet.data(), g.a, g.b, dry.data(), side.data(), n);

            k.vAdd (wet.data(), kernelDry.data(), n);
            if (g.a != 1.0)
                k.vsMul (kernelDry.data(), g.a, kernelDry.data(), n);
            if (g.b != 1.0)
                k.vsMul (kernelDry.data(), g.b, kernelDry.data(), n);
            for (unsigned int i = 0; i < n; ++i)
                kernelSide[i] = static_cast<float> (wet[i]);
            EXPECT_TRUE (sameBits (dry, kernelDry));
            EXPECT_EQ (std::memcmp (side.data(), kernelSide.data(), n * sizeof (float)), 0);
        });
}
