// Stops the program when a kernel that no set implements yet is called.
#include "dsp/vector/kernels/PendingKernels.h"

#include <cstdio>
#include <cstdlib>

void quandrel::simd::kernelNotBuilt(const char* name) noexcept
{
    std::fprintf(stderr, "vZYL: kernel %s is not built\n", name);
    std::abort();
}
