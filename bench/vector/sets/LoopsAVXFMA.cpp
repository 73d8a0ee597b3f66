// The kernel set benchmark's plain loops compiled with the AVX+FMA kernel set's flags (-mavx -mfma).
#include "bench/vector/sets/KernelCases.h"

#include <algorithm>
#include <cstddef>

namespace kernel_cases::avxfma
{
#include "bench/vector/sets/KernelCases.inc"
} // namespace kernel_cases::avxfma
