// The kernel set benchmark's plain loops compiled with the AVX-512F kernel set's flags (-mavx512f -mfma).
#include "bench/vector/sets/KernelCases.h"

#include <algorithm>
#include <cstddef>

namespace kernel_cases::avx512f
{
#include "bench/vector/sets/KernelCases.inc"
} // namespace kernel_cases::avx512f
