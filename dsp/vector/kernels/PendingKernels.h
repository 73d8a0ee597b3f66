// A stop for kernels that a kernel set under construction does not implement yet: it reports which one
// is missing and ends the program rather than return a made-up result. Every operation of the interface
// is implemented in KernelSet.h now; a new set that forwards only part of it can use this meanwhile.
#pragma once

namespace quandrel::simd
{
/** Prints which kernel is missing and aborts. */
[[noreturn]] void kernelNotBuilt(const char* name) noexcept;
} // namespace quandrel::simd
