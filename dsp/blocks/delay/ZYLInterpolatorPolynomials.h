// The interpolation polynomials, written once over a lane type: plain double for one output, or a vector
// of doubles with element-wise operators for several outputs per pass, which then round every step as
// the scalar form does. The 8-point polynomial also has a Lagrange form for the vectorised reads.
#pragma once

// Internal linkage on purpose: translation units built with other instruction-set flags include this
// header too, and each must keep its own copies instead of sharing one the linker picks.
namespace zyl_interp
{

/** 6 taps p0..p5 around the interval [p2, p3], fraction x: the osculating spline over 24. */
template <typename V>
[[gnu::always_inline]] static inline V spline6(V x, V p0, V p1, V p2, V p3, V p4, V p5) noexcept
{
    const V c1 = 2.0 * p0 - 16.0 * p1 + 16.0 * p3 - 2.0 * p4;
    const V c2 = -p0 + 16.0 * p1 - 30.0 * p2 + 16.0 * p3 - p4;
    const V c3 = -9.0 * p0 + 39.0 * p1 - 70.0 * p2 + 66.0 * p3 - 33.0 * p4 + 7.0 * p5;
    const V c4 = 13.0 * p0 - 64.0 * p1 + 126.0 * p2 - 124.0 * p3 + 61.0 * p4 - 12.0 * p5;
    const V c5 = -5.0 * p0 + 25.0 * p1 - 50.0 * p2 + 50.0 * p3 - 25.0 * p4 + 5.0 * p5;
    return p2 + x * (c1 + x * (c2 + x * (c3 + x * (c4 + x * c5)))) / 24.0;
}

/** 8 taps p0..p7 at positions -3..4, fraction x: the Lagrange polynomial of degree 7 over 5040. */
template <typename V>
[[gnu::always_inline]] static inline V lagrange8(V x, V p0, V p1, V p2, V p3, V p4, V p5, V p6, V p7) noexcept
{
    const V c1 = -48.0 * p0 + 504.0 * p1 - 3024.0 * p2 - 1260.0 * p3 + 5040.0 * p4 - 1512.0 * p5 +
                 336.0 * p6 - 36.0 * p7;
    const V c2 = 28.0 * p0 - 378.0 * p1 + 3780.0 * p2 - 6860.0 * p3 + 3780.0 * p4 - 378.0 * p5 + 28.0 * p6;
    const V c3 = 56.0 * p0 - 497.0 * p1 + 336.0 * p2 + 1715.0 * p3 - 3080.0 * p4 + 1869.0 * p5 - 448.0 * p6 +
                 49.0 * p7;
    const V c4 = -35.0 * p0 + 420.0 * p1 - 1365.0 * p2 + 1960.0 * p3 - 1365.0 * p4 + 420.0 * p5 - 35.0 * p6;
    const V c5 =
        -7.0 * p0 - 14.0 * p1 + 189.0 * p2 - 490.0 * p3 + 595.0 * p4 - 378.0 * p5 + 119.0 * p6 - 14.0 * p7;
    const V c6 = 7.0 * p0 - 42.0 * p1 + 105.0 * p2 - 140.0 * p3 + 105.0 * p4 - 42.0 * p5 + 7.0 * p6;
    const V c7 = -p0 + 7.0 * p1 - 21.0 * p2 + 35.0 * p3 - 35.0 * p4 + 21.0 * p5 - 7.0 * p6 + p7;
    return p3 + x * (c1 + x * (c2 + x * (c3 + x * (c4 + x * (c5 + x * (c6 + x * c7)))))) / 5040.0;
}

/** The same 8-point polynomial in Lagrange form: sum of p_j L_j(x), each weight the product of the
    distances (x - position) to the other seven taps (prefix and suffix products) over its fixed
    denominator. About half the operations of the power form, with shorter dependency chains; it rounds
    differently, within a few units in the last place of the taps' scale, and returns p3 at x = 0 as the
    power form does (the weight of p3 is then 144 x (1/144) = 1, every other weight 0). */
template <typename V>
[[gnu::always_inline]] static inline V lagrange8Weights(V x, V p0, V p1, V p2, V p3, V p4, V p5, V p6,
                                                        V p7) noexcept
{
    const V d0 = x + 3.0, d1 = x + 2.0, d2 = x + 1.0, d4 = x - 1.0, d5 = x - 2.0, d6 = x - 3.0, d7 = x - 4.0;
    const V a2 = d0 * d1, a3 = a2 * d2, a4 = a3 * x, a5 = a4 * d4, a6 = a5 * d5, a7 = a6 * d6;
    const V b5 = d6 * d7, b4 = d5 * b5, b3 = d4 * b4, b2 = x * b3, b1 = d2 * b2, b0 = d1 * b1;
    // 1 / prod over k != j of (j - k) = (-1)^(7 - j) / (j! (7 - j)!)
    const V s01 = b0 * (-1.0 / 5040.0) * p0 + d0 * b1 * (1.0 / 720.0) * p1;
    const V s23 = a2 * b2 * (-1.0 / 240.0) * p2 + a3 * b3 * (1.0 / 144.0) * p3;
    const V s45 = a4 * b4 * (-1.0 / 144.0) * p4 + a5 * b5 * (1.0 / 240.0) * p5;
    const V s67 = a6 * d7 * (-1.0 / 720.0) * p6 + a7 * (1.0 / 5040.0) * p7;
    return (s01 + s23) + (s45 + s67);
}

/** 6 taps p0..p5 for input oversampled by two, in the z-form around the interval's centre. */
template <typename V>
[[gnu::always_inline]] static inline V twoTimes6(V x, V p0, V p1, V p2, V p3, V p4, V p5) noexcept
{
    const V z = x - 0.5;
    const V even1 = p3 + p2, odd1 = p3 - p2;
    const V even2 = p4 + p1, odd2 = p4 - p1;
    const V even3 = p5 + p0, odd3 = p5 - p0;
    const V c0 = even1 * 0.40513396007145713 + even2 * 0.09251794438424393 + even3 * 0.0023480660357067;
    const V c1 = odd1 * 0.2834280633890669 + odd2 * 0.217032770240549 + odd3 * 0.01309294748731515;
    const V c2 = even1 * -0.19133768254035194 + even2 * 0.16187844487943592 + even3 * 0.02946017143111912;
    const V c3 = odd1 * -0.16471626190554542 + odd2 * -0.00154547203542499 + odd3 * 0.03399271444851909;
    const V c4 = even1 * 0.03845798729588149 + even2 * -0.05712936104242644 + even3 * 0.0186675092992107;
    const V c5 = odd1 * 0.04317950185225609 + odd2 * -0.01802814255926417 + odd3 * 0.00152170021558204;
    return ((((c5 * z + c4) * z + c3) * z + c2) * z + c1) * z + c0;
}

} // namespace zyl_interp
