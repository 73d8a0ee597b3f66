// The conformance rows of the kernel interface: one per operation of ZYLSIMD, by slot, each a check of
// that operation in one kernel set against its scalar model (KernelModels.h). The family test files
// register the rows of their kernels; the conformance matrix (ZYLSIMDTest.cpp) runs every row on every
// set and checks that each slot has exactly one row.
#pragma once

#include "tests/vector/KernelHarness.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kernel_slots
{

/** The operation in `slot` (0 to 139) of ZYLSIMD, its name as the matrix shows it, and its check. The
    check reports through the test framework's assertions. */
struct SlotRow
{
    unsigned slot;
    std::string name;
    std::function<void(const kernel_harness::SetUnderTest&)> check;
};

/** Every registered row, in registration order. */
inline std::vector<SlotRow>& slotRows()
{
    static std::vector<SlotRow> rows;
    return rows;
}

/** Registers rows at load: a family test file holds one object of it. */
struct SlotRows
{
    SlotRows(std::initializer_list<SlotRow> rows)
    {
        for (const auto& r : rows)
            slotRows().push_back(r);
    }
};

/** A family's check of several kernels run for one of them: want(name) is true for the kernel asked for. */
class Only
{
  public:
    explicit Only(std::string_view kernel) : kernel(kernel) {}
    bool operator()(std::string_view name) const { return name == kernel; }

  private:
    std::string_view kernel;
};

} // namespace kernel_slots
