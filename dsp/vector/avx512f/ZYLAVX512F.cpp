// Instantiates every kernel of the AVX-512F set. The sources of this folder alone are compiled with
// -mavx512f -mfma.
#include "dsp/vector/avx512f/ZYLAVX512F.h"

// GCC 12's AVX-512 intrinsics start from a deliberately undefined register (`__Y = __Y`), which its
// flow analysis reports as (maybe) uninitialised wherever they are inlined; the values are all defined.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

#include "dsp/vector/avx512f/UpperSlots.h"

#include <new>

class ZYLAVX512F final : public quandrel::simd::avx512f::UpperSlots
{
};

ZYLSIMD* quandrel::simd::createZYLAVX512F()
{
    return new (std::nothrow) ZYLAVX512F;
}
