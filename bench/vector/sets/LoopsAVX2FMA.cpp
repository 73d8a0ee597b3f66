// The kernel set benchmark's plain loops compiled with the AVX2+FMA kernel set's flags (-mavx2 -mfma).
#include "bench/vector/sets/KernelCases.h"

#include <algorithm>
#include <cstddef>

namespace kernel_cases::avx2fma
{
#include "bench/vector/sets/KernelCases.inc"
} // namespace kernel_cases::avx2fma
