// The AVX2+FMA kernel set: 32-byte vectors for floats, doubles and ints, with fused multiply-add.
#pragma once

class ZYLSIMD;

namespace quandrel::simd
{
/** A new ZYLAVX2FMA object. Call only on a processor with AVX2 and FMA enabled by its operating system. */
ZYLSIMD* createZYLAVX2FMA();
} // namespace quandrel::simd
