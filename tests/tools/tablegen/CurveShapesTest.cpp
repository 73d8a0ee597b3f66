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
