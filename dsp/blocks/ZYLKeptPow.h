// A power and an exponential whose last arguments and result are kept: a stage that asks every block
// for the power or exponential of settings at rest gets the kept result instead of the library's
// function again.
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

/** std::exp(x) for float or double x, computed again only when x's bits differ from the last call's
    (as ZYLKeptPow compares them). */
template <typename T> class ZYLKeptExp
{
public:
    T operator() (T x) noexcept
    {
        if (! mValid || std::memcmp (&x, &mArgument, sizeof (T)) != 0)
        {
            mArgument = x;
            mResult = std::exp (x);
            mValid = true;
        }
        return mResult;
    }

private:
    T mArgument = T (0);
    T mResult = T (1);
    bool mValid = false;
};
