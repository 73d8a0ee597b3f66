// Single-precision exponential by its Taylor series, summed until a term no longer changes the sum;
// negative arguments are brought to [0, 1) by dividing by e once per unit step.
#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

namespace precalc
{
/** exp(x) by its Taylor series in the precision of T (only float is used).

    Meant for finite arguments up to about 12, where the series settles before its powers overflow.
    Outside that range it still terminates: NaN gives NaN, arguments far below the smallest
    representable result give 0, and a series that overflows gives the library exponential (+inf
    beyond the type's range).
*/
template <typename T>
T ZYL_exp (T x)
{
    static_assert (std::is_floating_point_v<T>);
    const T epsilon = T (1.1920929e-7);
    const T e = T (2.7182817);

    if (x != x)
        return x;

    // Below this every division by e has long underflowed to 0, so the answer is 0 without taking
    // one step per unit of the argument (which never ends once x + 1 == x).
    const T lowest = -T (std::numeric_limits<T>::max_exponent) * T (1.5);
    if (x < lowest)
        return T (0);

    // Each unit step down divides the result by e once; counting the steps and dividing afterwards
    // gives the same roundings as dividing on the way back up.
    int steps = 0;
    while (! (x >= T (0)))
    {
        x = x + T (1);
        ++steps;
    }

    T sum = T (1) + x;
    T result = T (1);
    if (! (std::abs (T (1) - sum) <= epsilon))
    {
        T numerator = x;
        T factorial = T (1);
        T k = T (2);
        for (;;)
        {
            factorial = factorial * k;
            k = k + T (1);
            numerator = numerator * x;
            const T next = numerator / factorial + sum;
            if (! std::isfinite (next))
                return std::exp (x);
            if (std::abs (sum - next) <= epsilon)
                break;
            sum = next;
        }
        result = sum;
    }

    for (int i = 0; i < steps; ++i)
        result = result / e;
    return result;
}
} // namespace precalc
