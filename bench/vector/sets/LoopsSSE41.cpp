// The kernel set benchmark's plain loops compiled with the SSE4.1 kernel set's flags (-msse4.1).
#include "bench/vector/sets/KernelCases.h"

#include <algorithm>
#include <cstddef>

namespace kernel_cases::sse41
{
#include "bench/vector/sets/KernelCases.inc"
} // namespace kernel_cases::sse41
