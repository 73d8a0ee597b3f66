// Instantiates every kernel over the SSE4.1 layer. This file alone is compiled with -msse4.1.
#include "dsp/vector/sse41/ZYLSSE41.h"

#include "dsp/vector/kernels/KernelSet.h"
#include "dsp/vector/sse41/SSE41Layer.h"

#include <new>

class ZYLSSE41 final : public quandrel::simd::KernelSet<quandrel::simd::sse41::Layer>
{
};

ZYLSIMD* quandrel::simd::createZYLSSE41()
{
    return new (std::nothrow) ZYLSSE41;
}
