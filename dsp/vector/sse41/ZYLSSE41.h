// The SSE4.1 kernel set, the reference set: 16-byte vectors, no fused multiply-add.
#pragma once

class ZYLSIMD;

namespace quandrel::simd
{
/** A new ZYLSSE41 object. Call only on a processor with SSE4.1. */
ZYLSIMD* createZYLSSE41();
} // namespace quandrel::simd
