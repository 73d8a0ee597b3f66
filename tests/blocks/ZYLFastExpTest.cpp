// Tests of the Taylor-series exponential: its values, its agreement with the recursive definition
// (divide by e per unit step below zero) and its termination outside the served range.
#include "dsp/blocks/ZYLFastExp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The definition the fast form must reproduce bit for bit inside its range.
float recursiveExp (float x)
{
    if (! (x >= 0.0f))
        return recursiveExp (x + 1.0f) / 2.7182817f;
    float sum = 1.0f + x;
    if (std::abs (1.0f - sum) <= 1.1920929e-7f)
        return 1.0f;
    float t = x, f = 1.0f, k = 2.0f;
    for (;;)
    {
        f = f * k;
        k = k + 1.0f;
        t = t * x;
        float next = t / f + sum;
        if (std::abs (sum - next) <= 1.1920929e-7f)
            return sum;
        sum = next;
    }
}
} // namespace

TEST (ZYLFastExp, GivenValues)
{
    struct Case { float x; float expected; };
    const Case cases[] = {
        { 0.0f, 1.0f },
        { -5.0f, 0.006737947929650545f },
        { 1.0f, 2.7182819843292236f },
    };
    for (auto c : cases)
        EXPECT_EQ (precalc::ZYL_exp (c.x), c.expected) << "x = " << c.x;

    const float e10 = std::exp (10.0f);
    const float got = precalc::ZYL_exp (10.0f);
    EXPECT_LE (std::abs (got - e10), std::nextafter (e10, INFINITY) - e10);
}

TEST (ZYLFastExp, MatchesTheRecursiveDefinitionAcrossItsRange)
{
    for (float x = -120.0f; x <= 12.0f; x += 0.37f)
        EXPECT_EQ (precalc::ZYL_exp (x), recursiveExp (x)) << "x = " << x;
    for (float x : { -1e-8f, 1e-8f, 0.5f, -0.5f, 11.99f, -103.5f, -150.0f, -191.0f })
        EXPECT_EQ (precalc::ZYL_exp (x), recursiveExp (x)) << "x = " << x;
}

TEST (ZYLFastExp, TerminatesOutsideItsRange)
{
    EXPECT_TRUE (std::isnan (precalc::ZYL_exp (std::numeric_limits<float>::quiet_NaN())));
    for (float x : { -200.0f, -1e6f, -1e30f, -std::numeric_limits<float>::infinity(),
                     -std::numeric_limits<float>::max() })
        EXPECT_EQ (precalc::ZYL_exp (x), 0.0f) << "x = " << x;
    EXPECT_EQ (precalc::ZYL_exp (std::numeric_limits<float>::infinity()), INFINITY);
    EXPECT_EQ (precalc::ZYL_exp (1000.0f), INFINITY);
    const float at40 = precalc::ZYL_exp (40.0f);
    EXPECT_NEAR (at40 / std::exp (40.0f), 1.0f, 1e-5f);
}
