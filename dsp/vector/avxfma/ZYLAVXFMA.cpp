// Instantiates every kernel over the AVX+FMA layer. This file alone is compiled with -mavx -mfma.
#include "dsp/vector/avxfma/ZYLAVXFMA.h"

#include "dsp/vector/avxfma/AVXFMALayer.h"
#include "dsp/vector/kernels/KernelSet.h"

#include <new>

class ZYLAVXFMA final : public quandrel::simd::KernelSet<quandrel::simd::avxfma::Layer>
{
};

ZYLSIMD* quandrel::simd::createZYLAVXFMA()
{
    return new (std::nothrow) ZYLAVXFMA;
}
