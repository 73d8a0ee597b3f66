// Helpers for the tests of the exported clipping, transcendental, table and complex functions: the
// element types under test, errors in units in the last place against a wider reference, and inputs.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace shaping_test
{

using ElementTypes = testing::Types<float, double>;

/** The wider type a reference is computed in: double for float, long double for double. */
template <typename T> using Wide = std::conditional_t<std::is_same_v<T, float>, double, long double>;

/** |actual - exact| in units of the spacing of T at exact (the subnormal spacing below the normal
    range). Two NaNs give 0, and so does an infinity where exact rounds to it in T (overflow); any other
    NaN or infinity gives infinity. */
template <typename T> double ulpError(T actual, Wide<T> exact)
{
    if (std::isnan(actual) || std::isnan(exact))
        return std::isnan(actual) && std::isnan(exact) ? 0.0 : INFINITY;
    if (std::isinf(actual) || std::isinf(exact))
        return actual == T(exact) ? 0.0 : INFINITY;
    using L = std::numeric_limits<T>;
    const Wide<T> a = std::fabs(exact);
    int e = 0;
    std::frexp(a, &e); // a = m 2^e, m in [0.5, 1)
    const Wide<T> spacing =
        a < Wide<T>(L::min()) ? Wide<T>(L::denorm_min()) : std::ldexp(Wide<T>(1), e - L::digits);
    return double(std::fabs(Wide<T>(actual) - exact) / spacing);
}

/** n values uniform in [lo, hi]. */
template <typename T> std::vector<T> uniform(unsigned n, double lo, double hi, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(lo, hi);
    std::vector<T> v(n);
    for (auto& x : v)
        x = T(d(rng));
    return v;
}

/** n positive values spread evenly over the exponents from 2^lo to 2^hi. */
template <typename T> std::vector<T> logUniform(unsigned n, double lo, double hi, unsigned seed)
{
    auto e = uniform<double>(n, lo, hi, seed);
    std::vector<T> v(n);
    for (unsigned i = 0; i < n; ++i)
        v[i] = T(std::exp2(e[i]));
    return v;
}

/** Relative tolerance for composed results: a few roundings of T. */
template <typename T> constexpr T relTol()
{
    return T(8) * std::numeric_limits<T>::epsilon();
}

} // namespace shaping_test
