// The processing rows: counts, sample rows, flags, and agreement with the description records.
#include "core/parameters/KivDSPParameter.h"
#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace
{
// Checks the tables of processing rows, first for order and range, then the product table cell by
// cell against the description records and the value law, and last the step sizes and flags of
// chosen rows. stepOf turns a step fraction into a number and hasDecadeSteps joins the two decade
// flags; the tests use both on the constant tables. Rows are looked up by position, so the check
// that each index equals its position underlies the others.
double stepOf(KivDSPParameterStep s)
{
    return double(s.numerator) / double(s.denominator);
}

// Either flag counts, since a row may carry just the second one, as row 25 of the ZYL0391 table
// does.
bool hasDecadeSteps(const KivDSPParameter& row)
{
    return row.decadeSteps[0] || row.decadeSteps[1];
}

// The tables differ in length, so the size is a template parameter and the loop covers whichever
// table is passed.
template <std::size_t N> void expectIndicesArePositions(const std::array<KivDSPParameter, N>& table)
{
    for (std::size_t i = 0; i < N; ++i)
    {
        EXPECT_EQ(table[i].index, i);
        EXPECT_EQ(table[i].divisor, -1.0f) << "row " << i;
        EXPECT_NE(table[i].shortId, nullptr) << "row " << i;
        // Together with the next check this keeps the default inside the range, ends included.
        EXPECT_LE(table[i].minValue, table[i].defaultValue) << "row " << i;
        EXPECT_LE(table[i].defaultValue, table[i].maxValue) << "row " << i;
    }
}

TEST(KivDSPParameter, TablesHaveTheirRowCountsAndOwnIndices)
{
    EXPECT_EQ(ZYL0717KivDSP_Parameters.size(), 57u);
    EXPECT_EQ(ZYL0391KivDSP_Parameters.size(), 27u);
    EXPECT_EQ(ZYL0585KivDSP_Parameters.size(), 2u);
    expectIndicesArePositions(ZYL0717KivDSP_Parameters);
    expectIndicesArePositions(ZYL0391KivDSP_Parameters);
    expectIndicesArePositions(ZYL0585KivDSP_Parameters);
}

// The record table and the processing rows are typed separately; every shared cell must agree.
TEST(KivDSPParameter, RowsAgreeWithTheDescriptionRecords)
{
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
    {
        SCOPED_TRACE("id " + std::to_string(id));
        const auto& row = ZYL0717KivDSP_Parameters[id];
        const auto& record = Ki_Parameters[id];
        EXPECT_EQ(record.index, id);
        EXPECT_EQ(row.minValue, record.minValue);
        EXPECT_EQ(row.maxValue, record.maxValue);
        EXPECT_EQ(row.defaultValue, record.defaultValue);
        // Guards the access to shortIds[0] on the next line, which would be invalid on an empty
        // list.
        ASSERT_FALSE(record.shortIds.empty());
        EXPECT_STREQ(row.shortId, record.shortIds[0]);

        // The host's step count is the number of values on the fine grid (before the decade and
        // below-ten refinements).
        const double fineValues =
            std::round((double(row.maxValue) - double(row.minValue)) / stepOf(row.fineStep)) + 1.0;
        // For id 11 this is 48 / 0.1 + 1 = 481. Rounding absorbs the error of dividing by a step
        // that has no exact binary form.
        EXPECT_EQ(double(record.stepCount), fineValues);

        // Flags that both sides carry for the same reason.
        EXPECT_EQ(row.fineBelowTen, record.oneDecimalBelowTen);
        // Decade steps, the frequency scale and the hertz unit go together: a row that has one of
        // them without the others fails here or on the next line.
        EXPECT_EQ(hasDecadeSteps(row), record.frequencyScale == 1);
        EXPECT_EQ(hasDecadeSteps(row), record.unitKind == KiUnitKind::hertz);

        // The value law spans exactly the row's range.
        EXPECT_NEAR(ZYL0717ParameterFloatValueToPercentage(id, row.minValue), 0.0f, 1e-6f);
        EXPECT_NEAR(ZYL0717ParameterFloatValueToPercentage(id, row.maxValue), 1.0f, 1e-6f);
        // The default has to lie on the grid already, or coercing it would move it.
        EXPECT_EQ(ZYL0717CoerceValue(id, row.defaultValue), row.defaultValue);

        // A discrete parameter moves in whole steps, one per choice.
        if (record.valueKind == KiValueKind::discrete)
        {
            EXPECT_EQ(stepOf(row.fineStep), 1.0);
            EXPECT_EQ(stepOf(row.standardStep), 1.0);
            EXPECT_EQ(stepOf(row.coarseStep), 1.0);
            EXPECT_EQ(row.minValue, 0.0f);
            // A discrete parameter may come without names; the count is checked only where there
            // are some.
            if (!record.valueStrings.empty())
            {
                // Choices start at 0, so a maximum of 31 needs 32 names.
                EXPECT_EQ(record.valueStrings.size(), std::size_t(row.maxValue) + 1);
            }
        }
    }
}

TEST(KivDSPParameter, FlagsSitOnTheirRowsOnly)
{
    // Collecting the ids in sets lets one comparison catch both a missing flag and a flag on a row
    // that should not have it.
    std::set<std::uint32_t> decade, belowTen, belowOne;
    for (const auto& row : ZYL0717KivDSP_Parameters)
    {
        if (hasDecadeSteps(row))
            decade.insert(row.index);
        if (row.fineBelowTen)
            belowTen.insert(row.index);
        if (row.fineBelowOne[0] || row.fineBelowOne[1])
        {
            belowOne.insert(row.index);
            // The below-one flags occur only together with decade steps.
            EXPECT_TRUE(hasDecadeSteps(row)) << "row " << row.index;
        }
    }
    EXPECT_EQ(decade, (std::set<std::uint32_t>{25, 28, 35, 38}));
    EXPECT_EQ(belowOne, (std::set<std::uint32_t>{25, 28, 35, 38}));
    EXPECT_EQ(belowTen, (std::set<std::uint32_t>{15, 45, 50, 54}));
    for (auto id : decade)
    {
        EXPECT_EQ(stepOf(ZYL0717KivDSP_Parameters[id].coarseStep), 1.0);
        EXPECT_TRUE(ZYL0717KivDSP_Parameters[id].decadeSteps[0]);
    }
}

// row is a position in whichever table the list is checked against. The steps are written as
// numerator and denominator, so {3, 2} is 1.5.
struct RowCase
{
    std::uint32_t row;
    const char* shortId;
    float min, max, def;
    KivDSPParameterStep fine, coarse, standard;
};

TEST(KivDSPParameter, StepPairsOfSampleRows)
{
    const RowCase product[] = {
        {11, "og", -24, 24, 0, {1, 10}, {3, 1}, {1, 2}},
        {24, "ftl", -18, 18, 0, {1, 10}, {3, 2}, {1, 2}},
        {33, "cal", -18, 18, -6, {1, 10}, {3, 2}, {1, 2}},
        {46, "twsa", -1, 1, 0, {1, 100}, {1, 10}, {1, 100}},
        {48, "twsp", 0, 360, 180, {1, 1}, {15, 1}, {1, 1}},
        {14, "op", 0, 3, 2, {1, 1}, {1, 1}, {1, 1}},
    };
    const RowCase wow[] = {
        {2, "wfs", 0.1f, 20, 0.55f, {1, 100}, {1, 1}, {1, 10}},
        {4, "tmp", 30, 300, 120, {1, 10}, {10, 1}, {1, 1}},
        {19, "ang", -96, 24, -6, {1, 10}, {3, 1}, {1, 2}},
        {22, "rsp", 0.1f, 10, 1, {1, 100}, {1, 1}, {1, 100}},
        {25, "wdly", 0, 500, 0, {1, 1}, {50, 1}, {1, 1}},
        {26, "rsd", 0, 9999, 0, {1, 1}, {1, 1}, {1, 1}},
    };
    // Numerator and denominator are compared separately, so 2/20 would not pass for 1/10 although
    // the quotient is equal.
    auto check = [](const KivDSPParameter& r, const RowCase& c)
    {
        SCOPED_TRACE(c.shortId);
        EXPECT_STREQ(r.shortId, c.shortId);
        EXPECT_EQ(r.minValue, c.min);
        EXPECT_EQ(r.maxValue, c.max);
        EXPECT_EQ(r.defaultValue, c.def);
        EXPECT_EQ(r.fineStep.numerator, c.fine.numerator);
        EXPECT_EQ(r.fineStep.denominator, c.fine.denominator);
        EXPECT_EQ(r.coarseStep.numerator, c.coarse.numerator);
        EXPECT_EQ(r.coarseStep.denominator, c.coarse.denominator);
        EXPECT_EQ(r.standardStep.numerator, c.standard.numerator);
        EXPECT_EQ(r.standardStep.denominator, c.standard.denominator);
    };
    for (const auto& c : product)
        check(ZYL0717KivDSP_Parameters[c.row], c);
    for (const auto& c : wow)
        check(ZYL0391KivDSP_Parameters[c.row], c);

    // Flags of the wow block: decade steps on "wfs", "rsp" (with below-one 2) and "wdly" (second
    // decade flag), below-ten on "a" and "fa".
    const auto& w = ZYL0391KivDSP_Parameters;
    EXPECT_TRUE(w[2].decadeSteps[0] && !w[2].fineBelowOne[0] && !w[2].fineBelowOne[1]);
    EXPECT_TRUE(w[22].decadeSteps[0] && w[22].fineBelowOne[1] && !w[22].fineBelowOne[0]);
    EXPECT_TRUE(!w[25].decadeSteps[0] && w[25].decadeSteps[1] && w[25].fineBelowOne[1]);
    EXPECT_TRUE(w[6].fineBelowTen && w[18].fineBelowTen);
    // Counts the rows that carry any flag. Rows 2, 6, 18, 22 and 25 are checked above, so a total
    // of 5 shows that no other row is flagged.
    int flagged = 0;
    for (const auto& r : w)
        flagged +=
            r.decadeSteps[0] || r.decadeSteps[1] || r.fineBelowTen || r.fineBelowOne[0] || r.fineBelowOne[1];
    EXPECT_EQ(flagged, 5);

    EXPECT_STREQ(ZYL0585KivDSP_Parameters[1].shortId, "p1");
    EXPECT_EQ(ZYL0585KivDSP_Parameters[1].maxValue, 100.0f);
    EXPECT_EQ(ZYL0585KivDSP_Parameters[1].coarseStep.numerator, 10);
}
} // namespace
