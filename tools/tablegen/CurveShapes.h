// Smooth curve shapes from which the measured-looking model tables are synthesised: a monotone cubic
// through anchor points, a compressive residual made of two saturating sides, and an even residual.
// Plain double arithmetic and the C library only, so the same build always writes the same bits.
#pragma once

#include <vector>

namespace quandrel::tablegen
{

/** A piecewise cubic through anchor points (x ascending) whose slopes follow Fritsch and Carlson:
    on every interval it stays between the two anchor values, so it never overshoots, and it turns
    only at anchors. Outside the anchors it holds the first or last value. */
class MonotoneCubic
{
public:
    /** At least two anchors; x strictly ascending. Throws std::invalid_argument otherwise. */
    MonotoneCubic (std::vector<double> x, std::vector<double> y);

    double operator() (double x) const noexcept;

    /** The derivative at x: the cubic's slope between the anchors, 0 outside them. */
    double slope (double x) const noexcept;

private:
    std::vector<double> mX, mY, mSlope;
};

/** The magnitude of one side of a compressive residual, k s (t - tanh(t^p)^(1/p)) with t = u / s for
    u >= 0: of order u^(2p + 1) near 0, with a knee near s (sharper for larger p), then growing with
    slope k. Its slope stays within [0, k], so with k < 1 the transfer curve u - magnitude(u) keeps
    rising: unity slope near 0, settling at 1 - k. */
struct SaturatingSide
{
    double k = 0.0, s = 1.0, p = 1.0;

    double operator() (double u) const noexcept;

    /** The side through magnitudes m1 at u1 and m2 at u2 (0 < u1 < u2, both positive) with the
        softest knee (p = 1, 1.25, 1.5, ... up to 8) whose far slope k stays at or below maxSlope.
        Throws std::invalid_argument when m2 / m1 is not above u2 / u1 or no knee meets the slope. */
    static SaturatingSide through (double u1, double m1, double u2, double m2, double maxSlope = 0.9);
};

/** A residual r(x) with r(0) = 0 and r(x) x <= 0: negative above 0 along one saturating side and
    positive below along the other, so odd-leaning with the asymmetry the two sides give. */
struct CompressiveResidual
{
    SaturatingSide below, above;

    double operator() (double x) const noexcept;

    /** Through r(-u1) = rMinus1, r(u1) = rPlus1, r(-u2) = rMinus2, r(u2) = rPlus2 (the rMinus
        values positive, the rPlus values negative). */
    static CompressiveResidual through (double u1, double rMinus1, double rPlus1, double u2, double rMinus2,
                                        double rPlus2);
};

/** An even residual e(x) = b (sqrt(1 + (x / s)^2) - 1): quadratic near 0, linear far out, the same
    bits at x and -x. */
struct EvenResidual
{
    double b = 0.0, s = 1.0;

    double operator() (double x) const noexcept;

    /** Through e(u1) = v1 and e(u2) = v2 (0 < u1 < u2, same sign); possible when
        u2 / u1 < v2 / v1 < (u2 / u1)^2, throws std::invalid_argument otherwise. */
    static EvenResidual through (double u1, double v1, double u2, double v2);
};

/** A rising exponential c0 + a (e^(b x) - 1) held between a floor and a ceiling by smooth limits:
    softmax(softmin(core, ceiling; topKnee), floor; bottomKnee), with softmin(u, c; k) =
    -k ln(e^(-u/k) + e^(-c/k)) and softmax likewise. Smooth everywhere, so a signal around a point
    inside the convex part sees one curvature: its even harmonics lead until it reaches a knee. */
struct SoftLimitedExponential
{
    double c0 = 0.0, a = 1.0, b = 1.0, ceiling = 1.0, floor = -1.0, topKnee = 0.1, bottomKnee = 0.1;

    double operator() (double x) const noexcept;
};

} // namespace quandrel::tablegen
