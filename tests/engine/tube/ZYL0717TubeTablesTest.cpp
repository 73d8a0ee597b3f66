// Tests of the tube stage's generated tables: the compiled tables are the generator's doubles bit for
// bit; counts, trailing zeros, known values read through the stages' index laws, and shape.
#include "dsp/engine/tube/ZYL0717TubeTables.h"

#include "tools/tablegen/TableSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using T = ZYL0717TubeTables;
using C = ZYL0717TubeCompTables;
using Trem = ZYL0717TremTubeTables;

// The kind decides how many entries count as data, how large a step between neighbours may be and
// which shape checks run. A table under the wrong kind is held to rules that don't fit it.
enum class Kind
{
    Primary,
    Secondary,
    Response,
    GainCurve,
    Transfer
};

// Holds plain pointers to the compiled tables and owns nothing. The count is written by hand, so
// it must match the array: the loops below trust it as their bound.
struct Entry
{
    const char* name;
    const double* data;
    unsigned count;
    Kind kind;
};

// The order must be that of the generator's set, because the first test pairs both lists by index
// and compares names as well as values.
const std::vector<Entry> allTables {
    { "ZYL0717TubeTables::tube_5151_lo_sat", T::tube_5151_lo_sat, 8192, Kind::Primary },
    { "ZYL0717TubeTables::tube_5151_hi_sat", T::tube_5151_hi_sat, 8192, Kind::Primary },
    { "ZYL0717TubeTables::tube_6L6_sat", T::tube_6L6_sat, 8192, Kind::Primary },
    { "ZYL0717TubeTables::tube_EL34_sat_hi", T::tube_EL34_sat_hi, 8192, Kind::Primary },
    { "ZYL0717TubeTables::tube_EL34_sat_lo", T::tube_EL34_sat_lo, 8192, Kind::Primary },
    { "ZYL0717TubeTables::tube_5151_lo_sat_b", T::tube_5151_lo_sat_b, 8192, Kind::Secondary },
    { "ZYL0717TubeTables::tube_5151_hi_sat_b", T::tube_5151_hi_sat_b, 8192, Kind::Secondary },
    { "ZYL0717TubeTables::tube_6L6_sat_b", T::tube_6L6_sat_b, 8192, Kind::Secondary },
    { "ZYL0717TubeTables::tube_EL34_sat_b", T::tube_EL34_sat_b, 8192, Kind::Secondary },
    { "ZYL0717TubeTables::tube_5151_lo_fr", T::tube_5151_lo_fr, 8192, Kind::Response },
    { "ZYL0717TubeTables::tube_5151_hi_fr", T::tube_5151_hi_fr, 8192, Kind::Response },
    { "ZYL0717TubeTables::tube_6L6_fr", T::tube_6L6_fr, 8192, Kind::Response },
    { "ZYL0717TubeTables::tube_EL34_fr", T::tube_EL34_fr, 8192, Kind::Response },
    { "ZYL0717TubeCompTables::tube_5751_lo_pre", C::tube_5751_lo_pre, 56, Kind::GainCurve },
    { "ZYL0717TubeCompTables::tube_5751_lo_post", C::tube_5751_lo_post, 56, Kind::GainCurve },
    { "ZYL0717TubeCompTables::tube_5751_lo_pow", C::tube_5751_lo_pow, 56, Kind::GainCurve },
    { "ZYL0717TubeCompTables::tube_5751_hi_pre", C::tube_5751_hi_pre, 56, Kind::GainCurve },
    { "ZYL0717TubeCompTables::tube_5751_hi_post", C::tube_5751_hi_post, 56, Kind::GainCurve },
    { "ZYL0717TubeCompTables::tube_5751_hi_pow", C::tube_5751_hi_pow, 56, Kind::GainCurve },
    { "ZYL0717TubeCompTables::tube_6L6_pre", C::tube_6L6_pre, 56, Kind::GainCurve },
    { "ZYL0717TubeCompTables::tube_6L6_post", C::tube_6L6_post, 56, Kind::GainCurve },
    { "ZYL0717TubeCompTables::tube_6L6_pow", C::tube_6L6_pow, 56, Kind::GainCurve },
    { "ZYL0717TremTubeTables::tubeTable", Trem::tubeTable, 4752, Kind::Transfer },
};

// Linear interpolation at a position inside the table.
double readAt (const double* table, double position)
{
    // The cast truncates, so the position must not be negative. At 3071.25 the result lies a
    // quarter of the way from entry 3071 to entry 3072.
    const auto k = static_cast<unsigned> (position);
    const double f = position - k;
    // A whole position returns its entry without reading the next one. That matters at 4751, the
    // last entry of the transfer table, where k + 1 would lie past the end.
    return f == 0.0 ? table[k] : table[k] + f * (table[k + 1] - table[k]);
}

// Maps the input range -4 to 4 onto positions 0 to 8190, with input 0 at 4095. Entry 8191 lies
// beyond that range.
double residualPosition (double x) { return 1023.75 * x + 4095.0; }
} // namespace

TEST (ZYL0717TubeTablesTest, CompiledTablesAreTheGeneratorsDoublesBitForBit)
{
    const auto set = quandrel::tablegen::tubeTables();
    // A failed size check must end the test here, since the loop below indexes the generated
    // tables by the position in the local list.
    ASSERT_EQ (set.tables.size(), allTables.size());
    EXPECT_EQ (set.header, "dsp/engine/tube/ZYL0717TubeTables.h");
    for (std::size_t i = 0; i < allTables.size(); ++i)
    {
        const auto& expected = allTables[i];
        const auto& fresh = set.tables[i];
        SCOPED_TRACE (expected.name);
        ASSERT_EQ (fresh.name, expected.name);
        // Equal sizes are a precondition of the memcmp below, which would otherwise read past the
        // end of the shorter table.
        ASSERT_EQ (fresh.values.size(), expected.count);
        // Comparing bytes is stricter than ==: it also tells -0.0 from 0.0.
        EXPECT_EQ (std::memcmp (fresh.values.data(), expected.data, expected.count * sizeof (double)), 0);
    }
}

TEST (ZYL0717TubeTablesTest, CountsAndTrailingZeros)
{
    // std::size takes the extent from the array type itself, so these checks are independent of
    // the counts written by hand in the list.
    EXPECT_EQ (std::size (T::tube_6L6_sat), 8192u);
    EXPECT_EQ (std::size (T::tube_EL34_fr), 8192u);
    EXPECT_EQ (std::size (C::tube_6L6_pow), 56u);
    EXPECT_EQ (std::size (Trem::tubeTable), 4752u);
    for (const auto& t : allTables)
    {
        SCOPED_TRACE (t.name);
        if (t.kind == Kind::Primary || t.kind == Kind::Secondary)
        {
            // Entry 4095 is input 0, where a residual has to vanish so that silence stays silent.
            EXPECT_EQ (t.data[4095], 0.0);
            EXPECT_EQ (t.data[8191], 0.0);
        }
        if (t.kind == Kind::GainCurve)
        {
            // The last of the 56 entries is padding; the curve itself ends at entry 54.
            EXPECT_EQ (t.data[55], 0.0);
        }
        for (unsigned i = 0; i < t.count; ++i)
            ASSERT_TRUE (std::isfinite (t.data[i])) << i;
    }
}

TEST (ZYL0717TubeTablesTest, KnownValuesReadThroughTheIndexLaws)
{
    struct Row
    {
        const char* name;
        const double* table;
        std::vector<double> positions, expected;
        double tolerance; // half a unit of the last digit given
    };
    const std::vector<double> atX { residualPosition (-4), residualPosition (-1), residualPosition (0),
                                    residualPosition (1), residualPosition (4) };
    // These positions are exact in binary, so == is allowed. They pin the index law before the
    // rows below rely on it.
    ASSERT_EQ (atX[1], 3071.25);
    ASSERT_EQ (atX[3], 5118.75);
    ASSERT_EQ (atX[4], 8190.0);
    // The first entry, one inside the curve and the last one before the trailing zero. Whole
    // positions are read without interpolation.
    const std::vector<double> entries { 0, 26, 54 };
    // The transfer table ends at entry 4751, which is an input of about 0.64, so it is read at 0.5
    // but not at 1. tube_EL34_sat_b takes two rows because its values are given to different
    // numbers of digits.
    const std::vector<Row> rows {
        { "tube_6L6_sat", T::tube_6L6_sat, atX, { 1.911, 0.373, 0, -0.546, -2.857 }, 5e-4 },
        { "tube_EL34_sat_hi", T::tube_EL34_sat_hi, atX, { 2.131, 0.435, 0, -0.432, -1.856 }, 5e-4 },
        { "tube_5151_lo_sat", T::tube_5151_lo_sat, atX, { 0.0175, 0.0037, 0, -0.0081, -0.1127 }, 5e-5 },
        { "tube_EL34_sat_b", T::tube_EL34_sat_b, { atX[0], atX[4] }, { -1.05, -1.05 }, 5e-3 },
        { "tube_EL34_sat_b", T::tube_EL34_sat_b, { atX[1], atX[2], atX[3] }, { -0.150, 0, -0.150 }, 5e-4 },
        { "tube_6L6_pre", C::tube_6L6_pre, entries, { 7.119, -5.146, 3.274 }, 5e-4 },
        { "tube_6L6_post", C::tube_6L6_post, entries, { -5.105, 0.617, -3.581 }, 5e-4 },
        { "tube_6L6_pow", C::tube_6L6_pow, entries, { 22.452, 1.09, 1.951 }, 5e-4 },
        { "tube_5751_lo_pre", C::tube_5751_lo_pre, entries, { 25.98, 8.676, -3.097 }, 5e-4 },
        { "tube_5751_hi_post", C::tube_5751_hi_post, entries, { -31.336, 0.727, -0.581 }, 5e-4 },
        { "tubeTable", Trem::tubeTable, { 0, 4751 }, { -0.588, 0.315 }, 5e-4 },
        { "tubeTable", Trem::tubeTable, { residualPosition (0) }, { -4.8e-4 }, 5e-6 },
        { "tubeTable", Trem::tubeTable, { residualPosition (0.5), residualPosition (-1) }, { 0.300, -0.438 }, 5e-4 },
    };
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.positions.size(); ++i)
            EXPECT_NEAR (readAt (row.table, row.positions[i]), row.expected[i], row.tolerance)
                << row.name << " at " << row.positions[i];
}

TEST (ZYL0717TubeTablesTest, ShapesAreSmoothCompressiveEvenAndMonotone)
{
    for (const auto& t : allTables)
    {
        SCOPED_TRACE (t.name);
        // The closing zero is left out where it would break the step bound: tube_6L6_sat stands at
        // about -2.857 in entry 8190 and drops to 0 in the next.
        const unsigned used = t.kind == Kind::GainCurve ? 55 : t.kind == Kind::Transfer ? 4752 : t.count - 1;
        // Neighbour steps: a residual moves less than 0.002 per 1/1023.75 of input (its slope stays
        // below 2); a gain curve less than 2.5 dB per dB of envelope; a response less than 2 dB per
        // entry near DC, where the log-frequency grid is coarse, and less than 0.05 dB above 100 Hz.
        const double bound = t.kind == Kind::GainCurve ? 2.5 : t.kind == Kind::Response ? 2.0 : 0.002;
        for (unsigned i = 0; i + 1 < used; ++i)
            ASSERT_LT (std::abs (t.data[i + 1] - t.data[i]), bound) << i;

        switch (t.kind)
        {
            case Kind::Primary:
                // The product is negative or zero when the residual opposes the input: positive
                // below entry 4095, negative above it. Added to the signal, such a residual
                // reduces it, which is the compression.
                for (unsigned i = 0; i < 8191; ++i)
                    ASSERT_LE (t.data[i] * (i - 4095.0), 0.0) << i;
                break;
            case Kind::Secondary:
            {
                // Pairs entries at equal distance from the centre, up to 0 with 8190. Equality is
                // exact, so both halves must hold the very same doubles.
                for (unsigned k = 1; k <= 4095; ++k)
                    ASSERT_EQ (t.data[4095 - k], t.data[4095 + k]) << k;
                // One sign throughout: the 5751 hi secondary rises, the others fall.
                const double sign = t.data[0] > 0.0 ? 1.0 : -1.0;
                // The first entry sets the sign for the whole table; zeros pass with either sign.
                for (unsigned i = 0; i < 8191; ++i)
                    ASSERT_GE (sign * t.data[i], 0.0) << i;
                break;
            }
            case Kind::Response:
                // The general bound of 2 dB would let a jump in the audible range through, so the
                // finer grid above the lowest entries gets a much tighter one.
                for (unsigned i = 18; i + 1 < 8192; ++i) // from 100 Hz up
                    ASSERT_LT (std::abs (t.data[i + 1] - t.data[i]), 0.05) << i;
                for (unsigned i = 4; i <= 3413; ++i) // 20 Hz .. 20 kHz
                    ASSERT_LT (std::abs (t.data[i]), 3.0) << i;
                break;
            case Kind::Transfer:
                // Equal neighbours are allowed, so the curve may flatten out but must not turn
                // back.
                for (unsigned i = 0; i + 1 < 4752; ++i)
                    ASSERT_LE (t.data[i], t.data[i + 1]) << i;
                break;
            // Gain curves may rise and fall, as tube_6L6_pre does from 7.119 to -5.146 and up to
            // 3.274, so the step bound above is their one shape check.
            case Kind::GainCurve: break;
        }
    }
}
