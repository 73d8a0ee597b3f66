// Instantiates every kernel over the AVX layer. This file alone is compiled with -mavx.
#include "dsp/vector/avx/ZYLAVX.h"

#include "dsp/vector/avx/AVXLayer.h"
#include "dsp/vector/kernels/KernelSet.h"

#include <new>

class ZYLAVX final : public quandrel::simd::KernelSet<quandrel::simd::avx::Layer>
{
};

ZYLSIMD* quandrel::simd::createZYLAVX()
{
    return new (std::nothrow) ZYLAVX;
}
