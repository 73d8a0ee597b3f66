// The read loops of the fractional delay line for AVX-512F, eight outputs per pass. This file alone is
// built with -mavx512f.
#include "dsp/blocks/delay/ZYLFractionalReadLoops.h"

// GCC 12's AVX-512 headers start the masked forms behind min, max, rounding and conversion from an
// undefined register, which -Wmaybe-uninitialized reports once they are inlined.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

namespace
{
struct Avx512Lanes
{
    using V = __m512d;
    static constexpr unsigned int width = 8;
    static V set1(double v) { return _mm512_set1_pd(v); }
    static V offsets() { return _mm512_setr_pd(0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0); }
    static V loadu(const double* p) { return _mm512_loadu_pd(p); }
    static void storeu(double* p, V v) { _mm512_storeu_pd(p, v); }
    static V min(V a, V b) { return _mm512_min_pd(a, b); }
    static V max(V a, V b) { return _mm512_max_pd(a, b); }
    static V floor(V a) { return _mm512_roundscale_pd(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    /** Whole positions less the tap offset, as 32-bit indices (the ring is far shorter than 2^31). */
    static __m256i firstTaps(V whole, int tapOffset)
    {
        return _mm256_sub_epi32(_mm512_cvttpd_epi32(whole), _mm256_set1_epi32(tapOffset));
    }
    static bool consecutive(__m256i first)
    {
        const __m256i expected =
            _mm256_add_epi32(_mm256_set1_epi32(lane0(first)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        return _mm256_movemask_epi8(_mm256_cmpeq_epi32(first, expected)) == -1;
    }
    static int lane0(__m256i first) { return _mm256_cvtsi256_si32(first); }
    static V gather(const double* base, __m256i index)
    {
        return _mm512_mask_i32gather_pd(_mm512_setzero_pd(), __mmask8(0xFF), index, base, 8);
    }
};
} // namespace

const ZYLFractionalRead& zylFractionalReadAVX512() noexcept
{
    return ReadLoops<Avx512Lanes>::set("avx512f");
}
