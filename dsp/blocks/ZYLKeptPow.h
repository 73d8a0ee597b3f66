// A power whose last arguments and result are kept: a stage that asks every block for the power of
// settings at rest gets the kept result instead of the library's pow again.
#pragma once

#include <cmath>
#include <cstring>

/** std::pow(base, exponent), computed again only when an argument's bits differ from the last call's.
    Bits, not values, are compared: -0 and +0 give different powers (pow(-0, -1) is -inf), and a NaN
    argument is kept like any other. */
class ZYLKeptPow
{
public:
    double operator() (double base, double exponent) noexcept
    {
        if (! mValid || ! sameBits (base, mBase) || ! sameBits (exponent, mExponent))
        {
            mBase = base;
            mExponent = exponent;
            mResult = std::pow (base, exponent);
            mValid = true;
        }
        return mResult;
    }

private:
    static bool sameBits (double a, double b) noexcept { return std::memcmp (&a, &b, sizeof (double)) == 0; }

    double mBase = 0.0;
    double mExponent = 0.0;
    double mResult = 1.0;
    bool mValid = false;
};
