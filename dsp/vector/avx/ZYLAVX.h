// The AVX kernel set: 32-byte vectors for floats and doubles, no fused multiply-add.
#pragma once

class ZYLSIMD;

namespace quandrel::simd
{
/** A new ZYLAVX object. Call only on a processor whose operating system has enabled AVX. */
ZYLSIMD* createZYLAVX();
} // namespace quandrel::simd
