// Tests of the kept power and exponential: every call gives the bits the library function gives for
// its arguments, whether the kept result is reused or not.
#include "dsp/blocks/ZYLKeptPow.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

TEST (ZYLKeptPow, EveryCallGivesTheLibraryPowerOfItsArguments)
{
    // A sequence in which a kept result compared by value would be wrong: signed zeros in either
    // argument, NaN repeated, and a return to earlier arguments after others.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Call { double base; double exponent; };
    const Call calls[] = {
        { 1.412537544622754, 0.25 }, { 1.412537544622754, 0.25 }, { 1.412537544622754, 0.5 },
        { 2.0, 0.5 },                { 0.0, -1.0 },               { -0.0, -1.0 },
        { -0.0, -1.0 },              { 0.0, -1.0 },               { -8.0, 1.0 / 3.0 },
        { 2.0, 0.0 },                { 2.0, -0.0 },               { nan, 1.0 },
        { nan, 1.0 },                { 1.0, nan },                { 2.0, 0.5 },
    };
    ZYLKeptPow kept;
    auto bits = [] (double v) { return std::bit_cast<std::uint64_t> (v); };
    for (const auto& c : calls)
    {
        SCOPED_TRACE (std::to_string (c.base) + " ^ " + std::to_string (c.exponent));
        EXPECT_EQ (bits (kept (c.base, c.exponent)), bits (std::pow (c.base, c.exponent)));
    }
}

TEST (ZYLKeptExp, EveryCallGivesTheLibraryExponentialOfItsArgument)
{
    // Repeats, a signed zero (exp(-0) is 1 either way, kept apart all the same), infinities, NaN
    // repeated, and a return to an earlier argument, in both precisions.
    const double args[] = { -0.0013, -0.0013, -0.0026, 0.0, -0.0, -0.0, 710.0,
                            -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::quiet_NaN(), -0.0013 };
    ZYLKeptExp<double> keptDouble;
    ZYLKeptExp<float> keptFloat;
    for (const double x : args)
    {
        SCOPED_TRACE (x);
        EXPECT_EQ (std::bit_cast<std::uint64_t> (keptDouble (x)), std::bit_cast<std::uint64_t> (std::exp (x)));
        const auto f = static_cast<float> (x);
        EXPECT_EQ (std::bit_cast<std::uint32_t> (keptFloat (f)), std::bit_cast<std::uint32_t> (std::exp (f)));
    }
}
