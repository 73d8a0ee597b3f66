// Kernels of the interface that no kernel set implements yet: reductions, table lookup, resampling and
// convolution, sign/threshold/triangle/sort and complex kernels. Each reports that it is missing and
// stops the program rather than return a made-up result. Implement a family as a template over the
// element layer in its own header beside this one and forward to it from KernelSet.h.
#pragma once

namespace quandrel::simd
{
/** Prints which kernel is missing and aborts. */
[[noreturn]] void kernelNotBuilt(const char* name) noexcept;
} // namespace quandrel::simd
