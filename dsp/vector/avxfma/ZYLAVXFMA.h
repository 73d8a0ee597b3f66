// The AVX+FMA kernel set: 32-byte vectors for floats and doubles with fused multiply-add, 16-byte int vectors.
#pragma once

class ZYLSIMD;

namespace quandrel::simd
{
/** A new ZYLAVXFMA object. Call only on a processor with AVX and FMA enabled by its operating system. */
ZYLSIMD* createZYLAVXFMA();
} // namespace quandrel::simd
