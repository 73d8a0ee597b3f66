// Tests of the table generator's curve shapes: the monotone cubic never overshoots its anchors, the
// residual fits meet their points with the promised shape, and impossible requests are refused.
#include "tools/tablegen/CurveShapes.h"
#include "tools/tablegen/TableSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace quandrel::tablegen;

TEST (CurveShapesTest, MonotoneCubicPassesItsAnchorsAndStaysBetweenThem)
{
    const std::vector<double> x { -3.0, -1.0, 0.0, 0.5, 2.0, 6.0 };
    const std::vector<double> y { 4.0, 4.5, -2.0, -1.9, 3.0, 3.0 };
    const MonotoneCubic curve (x, y);
    for (std::size_t k = 0; k < x.size(); ++k)
        EXPECT_DOUBLE_EQ (curve (x[k]), y[k]);
    for (std::size_t k = 0; k + 1 < x.size(); ++k)
    {
        const double lo = std::min (y[k], y[k + 1]), hi = std::max (y[k], y[k + 1]);
        double previous = y[k];
        for (int i = 1; i <= 200; ++i)
        {
            const double v = curve (x[k] + (x[k + 1] - x[k]) * i / 200.0);
            ASSERT_GE (v, lo - 1e-12) << k << " " << i;
            ASSERT_LE (v, hi + 1e-12) << k << " " << i;
            ASSERT_GE ((v - previous) * (y[k + 1] - y[k]), -1e-12) << "turns inside interval " << k;
            previous = v;
        }
    }
    EXPECT_EQ (curve (-10.0), 4.0);
    EXPECT_EQ (curve (100.0), 3.0);
    EXPECT_THROW (MonotoneCubic ({ 0.0 }, { 1.0 }), std::invalid_argument);
    EXPECT_THROW (MonotoneCubic ({ 0.0, 0.0 }, { 1.0, 2.0 }), std::invalid_argument);
}

TEST (CurveShapesTest, MonotoneCubicSlopeIsItsDerivative)
{
    const MonotoneCubic curve ({ -3.0, -1.0, 0.0, 0.5, 2.0 }, { 4.0, 4.5, -2.0, -1.9, 3.0 });
    for (double x : { -2.9, -1.5, -1.0, -0.3, 0.25, 0.5, 1.7 })
    {
        const double h = 1e-6;
        EXPECT_NEAR (curve.slope (x), (curve (x + h) - curve (x - h)) / (2.0 * h), 1e-5) << x;
    }
    EXPECT_EQ (curve.slope (-1.0), 0.0); // a turning point
    EXPECT_EQ (curve.slope (-5.0), 0.0);
    EXPECT_EQ (curve.slope (5.0), 0.0);
}

TEST (CurveShapesTest, PinnedResponseReadsItsAnchorsExactlyBetweenEntries)
{
    // Entries 10 Hz apart; the anchors at 25 and 47 Hz fall between entries.
    const std::vector<double> hz { 5.0, 25.0, 47.0, 90.0 }, db { -12.0, -2.0, 1.0, -6.0 };
    const auto table = pinnedLogFrequencyTable (16, 10.0, hz, db, { 25.0, 47.0 });
    const auto read = [&] (double f) {
        const double p = f / 10.0;
        const auto k = static_cast<unsigned> (p);
        return table[k] + (table[k + 1] - table[k]) * (p - k);
    };
    EXPECT_NEAR (read (25.0), -2.0, 1e-12);
    EXPECT_NEAR (read (47.0), 1.0, 1e-12);
    EXPECT_EQ (table[4], 1.0); // 47 Hz is a turning point: both neighbours sit on it
    EXPECT_EQ (table[5], 1.0);
    const auto plain = logFrequencyTable (16, 10.0, hz, db);
    for (unsigned i : { 0u, 1u, 6u, 15u })
        EXPECT_EQ (table[i], plain[i]) << i;
    EXPECT_THROW (pinnedLogFrequencyTable (16, 10.0, hz, db, { 30.0 }), std::invalid_argument);
}

TEST (CurveShapesTest, ResidualFitsMeetTheirPointsWithTheirShape)
{
    // Points at 1 and 2 as well as at 1 and 4: the fits serve tables with other ranges.
    const auto r = CompressiveResidual::through (1.0, 0.1146, -0.1185, 2.0, 0.7919, -0.7825);
    EXPECT_NEAR (r (-1.0), 0.1146, 1e-12);
    EXPECT_NEAR (r (1.0), -0.1185, 1e-12);
    EXPECT_NEAR (r (-2.0), 0.7919, 1e-12);
    EXPECT_NEAR (r (2.0), -0.7825, 1e-12);
    EXPECT_EQ (r (0.0), 0.0);
    double previous = -3.0 + r (-3.0);
    for (int i = -2999; i <= 3000; ++i)
    {
        const double x = i / 1000.0;
        ASSERT_LE (r (x) * x, 0.0) << x;
        ASSERT_GT (x + r (x), previous) << "transfer curve must keep rising at " << x;
        previous = x + r (x);
        if (x != 0.0 && std::abs (x) < 0.05)
        {
            ASSERT_LT (std::abs (r (x) / (x * x * x)), 50.0) << x;
        }
    }

    const auto e = EvenResidual::through (1.0, -0.15, 4.0, -1.05);
    EXPECT_NEAR (e (1.0), -0.15, 1e-12);
    EXPECT_NEAR (e (-4.0), -1.05, 1e-12);
    EXPECT_EQ (e (0.37), e (-0.37));
}

TEST (CurveShapesTest, SoftLimitedExponentialRisesBetweenItsLimits)
{
    // The core runs from -1 (far below) upwards; the limits hold it between -0.6 and 0.3.
    const SoftLimitedExponential f { 0.0, 1.0, 1.0, 0.3, -0.6, 0.03, 0.05 };
    EXPECT_NEAR (f (0.0), 0.0, 1e-5);    // far from both limits: the core itself
    EXPECT_NEAR (f (20.0), 0.3, 1e-8);   // the ceiling
    EXPECT_NEAR (f (-20.0), -0.6, 1e-4); // the floor
    double previous = f (-3.0);
    for (int i = 1; i <= 350; ++i)
    {
        const double x = -3.0 + 0.01 * i, y = f (x);
        EXPECT_GT (y, previous) << x;
        EXPECT_LT (y, 0.3) << x;
        EXPECT_GT (y, -0.6) << x;
        previous = y;
    }
}

TEST (CurveShapesTest, PointsNoCurveOfTheShapeCanMeetAreRefused)
{
    // A saturating side grows faster than linearly and, from its knee on, with a slope of at most 0.9
    // (between 1 and 4 these points ask for 1.17); the even shape grows between linearly and
    // quadratically.
    EXPECT_THROW (SaturatingSide::through (1.0, 0.1, 4.0, 0.3), std::invalid_argument);
    EXPECT_THROW (SaturatingSide::through (1.0, 0.5, 4.0, 4.0), std::invalid_argument);
    EXPECT_THROW (EvenResidual::through (1.0, -0.1, 4.0, -1.7), std::invalid_argument);
    EXPECT_THROW (EvenResidual::through (1.0, -0.1, 4.0, 0.5), std::invalid_argument);
    EXPECT_EQ (findTableSet ("no such set"), nullptr);
    ASSERT_NE (findTableSet ("tube"), nullptr);
}
