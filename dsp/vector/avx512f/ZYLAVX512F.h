// The AVX-512F kernel set: 512-bit or 256-bit vectors chosen per kernel, fused multiply-adds, 64-byte
// alignment.
#pragma once

class ZYLSIMD;

namespace quandrel::simd
{
/** A new ZYLAVX512F object. Call only on a processor with AVX-512F and FMA whose operating system has
    enabled the AVX-512 register state. */
ZYLSIMD* createZYLAVX512F();
} // namespace quandrel::simd
