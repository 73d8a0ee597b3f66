// Tests of the tape stage's generated tables: the compiled tables are the generator's doubles bit for
// bit; counts and zeros; the known values read through the stage's index laws; the shape of the
// responses between and beyond the known frequencies; the residuals' compressive, rising transfer.
#include "dsp/engine/tape/ZYL0717TapeTables.h"

#include "tools/tablegen/TableSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using T = ZYL0717TapeTables;

struct Entry
{
    const char* name;
    const double* data;
    unsigned count;
};

// The order matters: the comparison with the generator walks this list and then the residuals, and
// matches names and values index by index.
const std::vector<Entry> responses {
    { "ZYL0717TapeTables::rv_15ips_fr", T::rv_15ips_fr, 8192 },
    { "ZYL0717TapeTables::rv_75ips_fr", T::rv_75ips_fr, 8192 },
    { "ZYL0717TapeTables::p424_high_l_fr", T::p424_high_l_fr, 8192 },
    { "ZYL0717TapeTables::p424_norm_l_fr", T::p424_norm_l_fr, 8192 },
    { "ZYL0717TapeTables::p424_high_fe_fr", T::p424_high_fe_fr, 8192 },
    { "ZYL0717TapeTables::p424_norm_fe_fr", T::p424_norm_fe_fr, 8192 },
    { "ZYL0717TapeTables::dktoy_fr", T::dktoy_fr, 8192 },
};
// The first 4097 entries cover x = -2 to +2 in steps of 1/1024. The last of the 4098 is a zero
// that residualAt() never reads.
const std::vector<Entry> residuals {
    { "ZYL0717TapeTables::rv_15ips_sat", T::rv_15ips_sat, 4098 },
    { "ZYL0717TapeTables::rv_75ips_sat", T::rv_75ips_sat, 4098 },
    { "ZYL0717TapeTables::p424_high_l_sat", T::p424_high_l_sat, 4098 },
    { "ZYL0717TapeTables::p424_norm_l_sat", T::p424_norm_l_sat, 4098 },
};

// The stage's response read: index f x 0.17066666666666666, linear, clamped to the table.
double responseAt (const double* table, double hz)
{
    // One entry spans 5.859375 Hz. 1000 Hz gives p = 170.667, so the result lies two thirds of the
    // way from entry 170 to entry 171.
    const double p = std::clamp (hz * 0.17066666666666666, 0.0, 8191.0);
    const auto k = static_cast<unsigned> (p);
    return k == 8191 ? table[8191] : table[k] + (table[k + 1] - table[k]) * (p - k);
}

// The stage's residual read: index 1024 x + 2048 over the first 4097 entries, extrapolated beyond.
double residualAt (const double* table, double x)
{
    const double p = 1024.0 * x + 2048.0;
    if (p < 0.0)
        return table[0] + p * (table[1] - table[0]);
    // The end slope comes from entries 4095 and 4096, not from the zero in entry 4097. For x = 3,
    // p is 5120, so the line runs on for 1024 steps.
    if (p > 4096.0)
        return table[4096] + (p - 4096.0) * (table[4096] - table[4095]);
    // p = 4096 (x = +2) still belongs to the last interval: with k held at 4095 the weight is 1
    // and the result is entry 4096.
    const auto k = std::min (static_cast<unsigned> (p), 4095u);
    return table[k] + (table[k + 1] - table[k]) * (p - k);
}

const double tellingHz[5] { 20.0, 100.0, 1000.0, 10000.0, 20000.0 };

struct Telling
{
    const double* table;
    const char* name;
    double db[5];
};

const Telling tellingRows[] {
    { T::rv_15ips_fr, "rv_15ips_fr", { -1.33, 0.92, -0.10, -1.94, -5.27 } },
    { T::p424_norm_l_fr, "p424_norm_l_fr", { -6.26, 0.68, 0.71, -3.64, -41.99 } },
    { T::p424_high_fe_fr, "p424_high_fe_fr", { -6.98, 1.45, 2.40, -2.65, -12.74 } },
    { T::dktoy_fr, "dktoy_fr", { -6.44, -5.08, -4.89, -32.96, -48.19 } },
};
} // namespace

TEST (ZYL0717TapeTablesTest, CompiledTablesAreTheGeneratorsDoublesBitForBit)
{
    const auto set = quandrel::tablegen::tapeTables();
    EXPECT_EQ (set.header, "dsp/engine/tape/ZYL0717TapeTables.h");
    std::vector<Entry> all = responses;
    all.insert (all.end(), residuals.begin(), residuals.end());
    ASSERT_EQ (set.tables.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        SCOPED_TRACE (all[i].name);
        ASSERT_EQ (set.tables[i].name, all[i].name);
        ASSERT_EQ (set.tables[i].values.size(), all[i].count);
        // Comparing bytes tells -0.0 from 0.0, which == does not, but it would also accept the
        // same NaN on both sides, so finiteness is checked separately.
        EXPECT_EQ (std::memcmp (set.tables[i].values.data(), all[i].data, all[i].count * sizeof (double)), 0);
        for (unsigned k = 0; k < all[i].count; ++k)
            ASSERT_TRUE (std::isfinite (all[i].data[k])) << k;
    }
    // Entry holds only a pointer and a count written by hand; std::size reads the array's real
    // length, here for one table of each kind.
    EXPECT_EQ (std::size (T::rv_15ips_fr), 8192u);
    EXPECT_EQ (std::size (T::p424_norm_l_sat), 4098u);
    for (const auto& r : residuals)
    {
        EXPECT_EQ (r.data[2048], 0.0) << r.name;
        EXPECT_EQ (r.data[4097], 0.0) << r.name;
    }
}

TEST (ZYL0717TapeTablesTest, KnownValuesReadThroughTheStagesLaws)
{
    // The tolerances in this test are half a unit of the last decimal written: 0.005 for the
    // responses, 0.00005 for the residuals.
    for (const auto& row : tellingRows)
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR (responseAt (row.table, tellingHz[k]), row.db[k], 0.005) << row.name << " " << tellingHz[k];

    struct ResidualRow
    {
        const double* table;
        const char* name;
        double values[5]; // at x = -2, -1, 0, +1, +2
    };
    const ResidualRow rows[] {
        { T::rv_15ips_sat, "rv_15ips_sat", { 0.7919, 0.1146, 0, -0.1185, -0.7825 } },
        { T::rv_75ips_sat, "rv_75ips_sat", { 0.9629, 0.1848, 0, -0.1500, -0.9082 } },
        { T::p424_high_l_sat, "p424_high_l_sat", { 0.8020, 0.1076, 0, -0.1152, -0.8340 } },
        { T::p424_norm_l_sat, "p424_norm_l_sat", { 0.8744, 0.1596, 0, -0.1521, -0.8655 } },
    };
    for (const auto& row : rows)
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR (residualAt (row.table, k - 2.0), row.values[k], 0.00005) << row.name << " x " << k - 2;
}

TEST (ZYL0717TapeTablesTest, ResponsesStayBetweenTheirKnownValuesAndNeverRiseAbove20kHz)
{
    // Between two known frequencies every entry lies within the two known values.
    for (const auto& row : tellingRows)
        for (int k = 0; k + 1 < 5; ++k)
        {
            const double lo = std::min (row.db[k], row.db[k + 1]), hi = std::max (row.db[k], row.db[k + 1]);
            // Rounding inwards leaves out entries that lie just outside the interval. At 0.170667
            // entries per hertz, 20 to 100 Hz spans 3.41 to 17.07, which selects entries 4 to 17.
            const auto first = static_cast<unsigned> (std::ceil (tellingHz[k] * T::responseEntriesPerHz));
            const auto last = static_cast<unsigned> (std::floor (tellingHz[k + 1] * T::responseEntriesPerHz));
            for (unsigned i = first; i <= last; ++i)
                ASSERT_TRUE (row.table[i] >= lo - 1e-12 && row.table[i] <= hi + 1e-12) << row.name << " entry " << i;
        }

    const unsigned above20k = static_cast<unsigned> (std::ceil (20000.0 * T::responseEntriesPerHz));
    for (const auto& r : responses)
    {
        SCOPED_TRACE (r.name);
        // 20 kHz falls between two entries, so the first entry above it is compared with the
        // interpolated value; the loop then covers the rest, where equal neighbours are allowed.
        EXPECT_LE (r.data[above20k], responseAt (r.data, 20000.0));
        for (unsigned i = above20k; i + 1 < 8192; ++i)
            ASSERT_LE (r.data[i + 1], r.data[i]) << i;
        // Smooth: above 100 Hz neighbouring entries (5.86 Hz apart) differ by less than 0.1 dB.
        for (unsigned i = 18; i + 1 < 8192; ++i)
            ASSERT_LT (std::abs (r.data[i + 1] - r.data[i]), 0.1) << i;
    }
}

TEST (ZYL0717TapeTablesTest, HalfSpeedIsAnOctaveLowerAndSiblingFormulationsStayWithin3dB)
{
    // Entry i must hold the full-speed value at twice the frequency: entry 1000 equals entry 2000
    // of the other table. From i = 4096 on, the doubled index passes the end and entry 8191 is
    // repeated.
    for (unsigned i = 0; i < 8192; ++i)
        ASSERT_EQ (T::rv_75ips_fr[i], T::rv_15ips_fr[std::min (2 * i, 8191u)]) << i;

    const struct
    {
        const double *table, *sibling;
        const char* name;
    } pairs[] { { T::p424_high_l_fr, T::p424_high_fe_fr, "p424_high_l_fr" },
                { T::p424_norm_fe_fr, T::p424_norm_l_fr, "p424_norm_fe_fr" } };
    // The factor of 1.01 spaces the frequencies evenly on a logarithmic scale, about 695 of them,
    // so the bass is tested as densely as the treble.
    for (const auto& p : pairs)
        for (double hz = 20.0; hz <= 20000.0; hz *= 1.01)
            ASSERT_LE (std::abs (responseAt (p.table, hz) - responseAt (p.sibling, hz)), 3.0) << p.name << " " << hz;
}

TEST (ZYL0717TapeTablesTest, ResidualsAreCompressiveMainlyOddAndKeepTheTransferRising)
{
    for (const auto& r : residuals)
    {
        SCOPED_TRACE (r.name);
        const double* t = r.data;
        // The residual must oppose the input: at or above 0 for entries below 2048 (x < 0), at or
        // below 0 for those above.
        for (unsigned i = 0; i < 4097; ++i)
            ASSERT_LE (t[i] * (i - 2048.0), 0.0) << i;
        // x + r(x) rises from entry to entry and along both extrapolated ends (end slope above -1).
        for (unsigned i = 0; i + 1 < 4097; ++i)
            ASSERT_GT (1.0 / 1024.0 + t[i + 1] - t[i], 0.0) << i;
        // Entries are 1/1024 apart in x, so the factor of 1024 turns their difference into a
        // slope. Extrapolation keeps that slope without end; at -1 or less, x + r(x) would no
        // longer rise beyond the table.
        EXPECT_GT ((t[1] - t[0]) * 1024.0, -1.0);
        EXPECT_GT ((t[4096] - t[4095]) * 1024.0, -1.0);
        EXPECT_LT (-3.0 + residualAt (t, -3.0), -2.5 + residualAt (t, -2.5));
        EXPECT_LT (2.5 + residualAt (t, 2.5), 3.0 + residualAt (t, 3.0));
        // Of the order of x^3 near 0, and the odd part above the even part.
        for (unsigned k = 1; k <= 256; ++k)
        {
            // x runs up to 0.25. The bound tightens quickly towards 0: at k = 1 the residual must
            // stay below about 9.3e-10.
            const double x = k / 1024.0;
            ASSERT_LT (std::abs (t[2048 + k]) / (x * x * x), 1.0) << k;
            ASSERT_LT (std::abs (t[2048 - k]) / (x * x * x), 1.0) << k;
        }
        for (unsigned k = 1; k <= 2048; ++k)
        {
            // Splits the residual into half the difference and half the sum of its values at +x
            // and -x. For rv_15ips_sat at x = 1, -0.1185 and 0.1146 give an odd part of -0.11655
            // and an even part of -0.00195.
            const double odd = 0.5 * (t[2048 + k] - t[2048 - k]), even = 0.5 * (t[2048 + k] + t[2048 - k]);
            ASSERT_GT (std::abs (odd), std::abs (even)) << k;
        }
    }
}
