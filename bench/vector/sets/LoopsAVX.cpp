// The kernel set benchmark's plain loops compiled with the AVX kernel set's flags (-mavx).
#include "bench/vector/sets/KernelCases.h"

#include <algorithm>
#include <cstddef>

namespace kernel_cases::avx
{
#include "bench/vector/sets/KernelCases.inc"
} // namespace kernel_cases::avx
