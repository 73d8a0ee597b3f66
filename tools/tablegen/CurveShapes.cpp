// The curve shapes of the table generator. Fits solve one shape parameter by bisection in its
// logarithm, so every run takes the same steps and gives the same bits.
#include "tools/tablegen/CurveShapes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace quandrel::tablegen
{
namespace
{
// q - tanh q without the cancellation near 0 (series to q^7 below 0.01, where the next term is
// below 1e-16 of the sum).
double minusTanh (double q) noexcept
{
    if (q < 0.01)
    {
        const double q2 = q * q;
        return q * q2 * (1.0 / 3.0 - q2 * (2.0 / 15.0 - q2 * (17.0 / 315.0)));
    }
    return q - std::tanh (q);
}

// t - tanh(t^p)^(1/p) = t (1 - (tanh q / q)^(1/p)) with q = t^p, formed from q - tanh q so that it
// keeps its precision near 0.
double saturatingMagnitude (double t, double p) noexcept
{
    if (! (t > 0.0))
        return 0.0;
    const double q = p == 1.0 ? t : std::pow (t, p);
    const double shortfall = minusTanh (q) / q; // 1 - tanh q / q
    return t * -std::expm1 (std::log1p (-shortfall) / p);
}

// sqrt(1 + t^2) - 1 in the form that keeps its precision for small t.
double evenMagnitude (double t) noexcept
{
    const double t2 = t * t;
    return t2 / (std::sqrt (1.0 + t2) + 1.0);
}

// The scale s for which shape(u2 / s) / shape(u1 / s) equals ratio, or NaN when the shape cannot
// meet it: the quotient runs monotonically between its limits for s -> 0 and s -> infinity.
template <typename Shape>
double solveScale (Shape shape, double u1, double u2, double ratio)
{
    const auto quotient = [&] (double s) { return shape (u2 / s) / shape (u1 / s); };
    double lo = std::log (u1 * 1e-6), hi = std::log (u2 * 1e6);
    const double qLo = quotient (std::exp (lo)), qHi = quotient (std::exp (hi));
    if (! (ratio > std::min (qLo, qHi) && ratio < std::max (qLo, qHi)))
        return std::numeric_limits<double>::quiet_NaN();
    const bool rising = qHi > qLo;
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        if ((quotient (std::exp (mid)) < ratio) == rising)
            lo = mid;
        else
            hi = mid;
    }
    return std::exp (0.5 * (lo + hi));
}

void checkPoints (double u1, double v1, double u2, double v2)
{
    if (! (u1 > 0.0 && u2 > u1) || ! (v1 / v2 > 0.0))
        throw std::invalid_argument ("tablegen: points must lie at 0 < u1 < u2 with values of one sign");
}
} // namespace

MonotoneCubic::MonotoneCubic (std::vector<double> x, std::vector<double> y)
    : mX (std::move (x)), mY (std::move (y))
{
    const std::size_t n = mX.size();
    if (n < 2 || mY.size() != n)
        throw std::invalid_argument ("tablegen: a monotone cubic needs two anchors or more");
    std::vector<double> h (n - 1), d (n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k)
    {
        h[k] = mX[k + 1] - mX[k];
        if (! (h[k] > 0.0))
            throw std::invalid_argument ("tablegen: anchors must be strictly ascending");
        d[k] = (mY[k + 1] - mY[k]) / h[k];
    }

    mSlope.assign (n, 0.0);
    if (n == 2)
    {
        mSlope[0] = mSlope[1] = d[0];
        return;
    }
    // Inner anchors: a weighted harmonic mean of the neighbouring secants, 0 where they differ in sign
    // (the anchor is then a turning point).
    for (std::size_t k = 1; k + 1 < n; ++k)
    {
        if (d[k - 1] * d[k] <= 0.0)
            continue;
        const double w1 = 2.0 * h[k] + h[k - 1], w2 = h[k] + 2.0 * h[k - 1];
        mSlope[k] = (w1 + w2) / (w1 / d[k - 1] + w2 / d[k]);
    }
    // Ends: the three-point slope, held to the secant's sign and to three times its size.
    const auto endSlope = [] (double h0, double h1, double d0, double d1) {
        double m = ((2.0 * h0 + h1) * d0 - h0 * d1) / (h0 + h1);
        if (m * d0 <= 0.0)
            m = 0.0;
        else if (d0 * d1 < 0.0 && std::abs (m) > std::abs (3.0 * d0))
            m = 3.0 * d0;
        return m;
    };
    mSlope[0] = endSlope (h[0], h[1], d[0], d[1]);
    mSlope[n - 1] = endSlope (h[n - 2], h[n - 3], d[n - 2], d[n - 3]);
}

double MonotoneCubic::operator() (double x) const noexcept
{
    if (! (x > mX.front()))
        return mY.front();
    if (x >= mX.back())
        return mY.back();
    const std::size_t k = static_cast<std::size_t> (std::upper_bound (mX.begin(), mX.end(), x) - mX.begin()) - 1;
    const double h = mX[k + 1] - mX[k];
    const double t = (x - mX[k]) / h;
    const double t2 = t * t, t3 = t2 * t;
    const double h00 = 2.0 * t3 - 3.0 * t2 + 1.0, h10 = t3 - 2.0 * t2 + t;
    const double h01 = -2.0 * t3 + 3.0 * t2, h11 = t3 - t2;
    return h00 * mY[k] + h10 * h * mSlope[k] + h01 * mY[k + 1] + h11 * h * mSlope[k + 1];
}

double MonotoneCubic::slope (double x) const noexcept
{
    if (! (x > mX.front()) || x >= mX.back())
        return x == mX.front() ? mSlope.front() : 0.0;
    const std::size_t k = static_cast<std::size_t> (std::upper_bound (mX.begin(), mX.end(), x) - mX.begin()) - 1;
    const double h = mX[k + 1] - mX[k];
    const double t = (x - mX[k]) / h;
    const double t2 = t * t;
    // Derivatives of the Hermite basis with respect to t, divided by h for the slope in x.
    const double d00 = 6.0 * t2 - 6.0 * t, d10 = 3.0 * t2 - 4.0 * t + 1.0;
    const double d01 = -6.0 * t2 + 6.0 * t, d11 = 3.0 * t2 - 2.0 * t;
    return (d00 * mY[k] + d01 * mY[k + 1]) / h + d10 * mSlope[k] + d11 * mSlope[k + 1];
}

double SaturatingSide::operator() (double u) const noexcept
{
    return k * s * saturatingMagnitude (u / s, p);
}

SaturatingSide SaturatingSide::through (double u1, double m1, double u2, double m2, double maxSlope)
{
    checkPoints (u1, m1, u2, m2);
    if (! (m1 > 0.0))
        throw std::invalid_argument ("tablegen: side magnitudes must be positive");
    for (int step = 0; step <= 28; ++step)
    {
        SaturatingSide side;
        side.p = 1.0 + 0.25 * step;
        const auto shape = [p = side.p] (double t) { return saturatingMagnitude (t, p); };
        side.s = solveScale (shape, u1, u2, m2 / m1);
        side.k = m1 / (side.s * shape (u1 / side.s));
        if (side.k <= maxSlope) // false for a NaN scale too
            return side;
    }
    throw std::invalid_argument ("tablegen: no side of this shape meets the points within the far slope");
}

double CompressiveResidual::operator() (double x) const noexcept
{
    if (x > 0.0)
        return -above (x);
    if (x < 0.0)
        return below (-x);
    return 0.0;
}

CompressiveResidual CompressiveResidual::through (double u1, double rMinus1, double rPlus1, double u2,
                                                  double rMinus2, double rPlus2)
{
    return { SaturatingSide::through (u1, rMinus1, u2, rMinus2), SaturatingSide::through (u1, -rPlus1, u2, -rPlus2) };
}

double EvenResidual::operator() (double x) const noexcept
{
    return b * evenMagnitude (std::abs (x) / s);
}

EvenResidual EvenResidual::through (double u1, double v1, double u2, double v2)
{
    checkPoints (u1, v1, u2, v2);
    EvenResidual e;
    e.s = solveScale (evenMagnitude, u1, u2, v2 / v1);
    if (std::isnan (e.s))
        throw std::invalid_argument ("tablegen: no even curve meets the two points");
    e.b = v1 / evenMagnitude (u1 / e.s);
    return e;
}

double SoftLimitedExponential::operator() (double x) const noexcept
{
    // ln(e^p + e^q) without overflow.
    const auto logAddExp = [] (double p, double q) {
        const double m = std::max (p, q);
        return m + std::log1p (std::exp (-std::abs (p - q)));
    };
    const double core = c0 + a * std::expm1 (b * x);
    const double limited = -topKnee * logAddExp (-core / topKnee, -ceiling / topKnee);
    return bottomKnee * logAddExp (limited / bottomKnee, floor / bottomKnee);
}

} // namespace quandrel::tablegen
