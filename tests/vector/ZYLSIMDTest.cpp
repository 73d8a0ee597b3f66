// The kernel interface over all five kernel sets: a conformance matrix with a row for each of the 140
// operations of ZYLSIMD, in slot order, and a column for each set, each column a test. Each cell checks the operation in
// that set against its scalar model, made from the per-set, per-kernel table (KernelModels.h), over the
// harness's lengths, placements, in-place forms, guards and special values. The rows come from the
// family test files (KernelSlots.h); this file adds the queries.
#include "tests/vector/KernelModels.h"
#include "tests/vector/KernelSlots.h"

#include <gtest/gtest-spi.h>

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

using namespace kernel_harness;
using namespace kernel_models;
using namespace kernel_slots;
using quandrel::simd::KernelSetId;

namespace
{
constexpr unsigned kOperations = 140; // the virtual destructor follows in slots 140 and 141

/** getAlignment, getIsAligned and getNumParallel report the set's own figures: the alignment, true for
    addresses on a multiple of it (and null), the lanes per vector whatever the pointer. */
void checkQueries(const SetUnderTest& param, unsigned slot)
{
    const ZYLSIMD& s = *param.set;
    const SetModel* model = setModelOf(param.id);
    ASSERT_NE(model, nullptr);
    alignas(64) static const double storage[64] = {};
    const auto* bytes = reinterpret_cast<const unsigned char*>(storage);
    switch (slot)
    {
    case 0:
        EXPECT_EQ(s.getAlignment(), model->alignment);
        break;
    case 1:
    case 2:
        for (std::size_t offset = 0; offset <= 128; offset += slot == 1 ? 4 : 8)
        {
            const bool aligned = offset % model->alignment == 0;
            const bool reported = slot == 1 ? s.getIsAligned(reinterpret_cast<const float*>(bytes + offset))
                                            : s.getIsAligned(reinterpret_cast<const double*>(bytes + offset));
            EXPECT_EQ(reported, aligned) << "offset " << offset;
        }
        EXPECT_TRUE(slot == 1 ? s.getIsAligned(static_cast<const float*>(nullptr))
                              : s.getIsAligned(static_cast<const double*>(nullptr)));
        break;
    case 3:
        EXPECT_EQ(s.getNumParallel(static_cast<const float*>(nullptr)), model->floatsPerVector);
        EXPECT_EQ(s.getNumParallel(reinterpret_cast<const float*>(bytes + 4)), model->floatsPerVector);
        break;
    case 4:
        EXPECT_EQ(s.getNumParallel(static_cast<const double*>(nullptr)), model->doublesPerVector);
        EXPECT_EQ(s.getNumParallel(reinterpret_cast<const double*>(bytes + 8)), model->doublesPerVector);
        break;
    }
}

const SlotRows rows{
    {0, "getAlignment", [](const SetUnderTest& p) { checkQueries(p, 0); }},
    {1, "getIsAligned float", [](const SetUnderTest& p) { checkQueries(p, 1); }},
    {2, "getIsAligned double", [](const SetUnderTest& p) { checkQueries(p, 2); }},
    {3, "getNumParallel float", [](const SetUnderTest& p) { checkQueries(p, 3); }},
    {4, "getNumParallel double", [](const SetUnderTest& p) { checkQueries(p, 4); }},
};

const std::vector<KernelSetId>& everySet()
{
    static const std::vector<KernelSetId> sets{KernelSetId::SSE41, KernelSetId::AVX, KernelSetId::AVXFMA,
                                               KernelSetId::AVX2FMA, KernelSetId::AVX512F};
    return sets;
}

enum class Cell
{
    Ok,
    Fail,
    NotRun
};

/** Runs one row on one set with the failures caught: the cell's outcome and its failure messages. */
Cell runCell(const SlotRow& row, const SetUnderTest& set, std::vector<std::string>& failures)
{
    testing::TestPartResultArray results;
    {
        testing::ScopedFakeTestPartResultReporter catcher(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        row.check(set);
    }
    for (int i = 0; i < results.size(); ++i)
        if (results.GetTestPartResult(i).failed())
            failures.push_back(results.GetTestPartResult(i).message());
    return failures.empty() ? Cell::Ok : Cell::Fail;
}


/** The rows by slot: null where a slot has no row. */
std::vector<const SlotRow*> rowsBySlot()
{
    std::vector<const SlotRow*> bySlot(kOperations, nullptr);
    for (const SlotRow& row : slotRows())
        if (row.slot < kOperations && bySlot[row.slot] == nullptr)
            bySlot[row.slot] = &row;
    return bySlot;
}

std::string setName(const testing::TestParamInfo<KernelSetId>& info)
{
    return quandrel::simd::kernelSetInfo(info.param).name;
}
} // namespace

// Every slot has exactly one row.
TEST(ZYLSIMD, EveryOperationHasExactlyOneRow)
{
    std::vector<const SlotRow*> bySlot(kOperations, nullptr);
    for (const SlotRow& row : slotRows())
    {
        ASSERT_LT(row.slot, kOperations) << row.name;
        EXPECT_EQ(bySlot[row.slot], nullptr) << "slot " << row.slot << " has two rows: " << row.name;
        bySlot[row.slot] = &row;
    }
    EXPECT_EQ(slotRows().size(), std::size_t(kOperations));
    EXPECT_EQ(std::count(bySlot.begin(), bySlot.end(), nullptr), 0);
}

// One column of the conformance matrix per set, each a test of its own so that the five run side by
// side: every row passes in the set when the processor runs it. The column is printed whatever the
// outcome; a set the processor cannot run is skipped.
class ZYLSIMDConformance : public testing::TestWithParam<KernelSetId>
{
};

TEST_P(ZYLSIMDConformance, EveryOperationAgreesWithItsModel)
{
    const KernelSetId id = GetParam();
    const char* name = quandrel::simd::kernelSetInfo(id).name;
    std::optional<SetUnderTest> set;
    for (const SetUnderTest& s : runnableSets())
        if (s.id == id)
            set = s;
    if (!set)
        GTEST_SKIP() << name << " does not run on this processor";

    std::ostringstream table;
    table << std::left << std::setw(5) << "slot" << std::setw(32) << "operation" << name << "\n";
    unsigned failedCells = 0;
    const std::vector<const SlotRow*> bySlot = rowsBySlot();
    for (unsigned slot = 0; slot < kOperations; ++slot)
    {
        const SlotRow* row = bySlot[slot];
        table << std::setw(5) << slot << std::setw(32) << (row != nullptr ? row->name : "MISSING");
        if (row == nullptr)
        {
            table << "\n";
            continue;
        }
        std::vector<std::string> failures;
        const Cell cell = runCell(*row, *set, failures);
        table << (cell == Cell::Ok ? "ok" : "FAIL") << "\n";
        if (cell == Cell::Fail)
        {
            ++failedCells;
            for (std::size_t f = 0; f < std::min<std::size_t>(failures.size(), 3); ++f)
                ADD_FAILURE() << "slot " << slot << " " << row->name << " in " << name << ": " << failures[f];
        }
    }
    std::cout << table.str() << failedCells << " failed cells\n";
    EXPECT_EQ(failedCells, 0u);
}

INSTANTIATE_TEST_SUITE_P(EverySet, ZYLSIMDConformance, testing::ValuesIn(everySet()), setName);
