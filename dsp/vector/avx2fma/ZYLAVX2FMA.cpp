// Instantiates every kernel over the AVX2+FMA layer. This file alone is compiled with -mavx2 -mfma.
#include "dsp/vector/avx2fma/ZYLAVX2FMA.h"

#include "dsp/vector/avx2fma/AVX2FMALayer.h"
#include "dsp/vector/kernels/KernelSet.h"

#include <new>

class ZYLAVX2FMA final : public quandrel::simd::KernelSet<quandrel::simd::avx2fma::Layer>
{
};

ZYLSIMD* quandrel::simd::createZYLAVX2FMA()
{
    return new (std::nothrow) ZYLAVX2FMA;
}
