// The kernel set benchmark's plain loops compiled without vectorisation.
#pragma GCC optimize("no-tree-vectorize", "no-tree-slp-vectorize")

#include "bench/vector/sets/KernelCases.h"

#include <algorithm>
#include <cstddef>

namespace kernel_cases::scalar
{
#include "bench/vector/sets/KernelCases.inc"
} // namespace kernel_cases::scalar
