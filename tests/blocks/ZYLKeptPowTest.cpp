// Tests of the kept power: every call gives the bits std::pow gives for its arguments, whether the
// kept result is reused or not.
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
