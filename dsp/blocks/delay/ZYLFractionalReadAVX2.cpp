// The read loops of the fractional delay line for AVX2, four outputs per pass. This file alone is built
// with -mavx2.
#include "dsp/blocks/delay/ZYLFractionalReadLoops.h"

#include <immintrin.h>

namespace
{
struct Avx2Lanes
{
    using V = __m256d;
    static constexpr unsigned int width = 4;
    static V set1(double v) { return _mm256_set1_pd(v); }
    static V offsets() { return _mm256_setr_pd(0.0, 1.0, 2.0, 3.0); }
    static V loadu(const double* p) { return _mm256_loadu_pd(p); }
    static void storeu(double* p, V v) { _mm256_storeu_pd(p, v); }
    static V min(V a, V b) { return _mm256_min_pd(a, b); }
    static V max(V a, V b) { return _mm256_max_pd(a, b); }
    static V floor(V a) { return _mm256_floor_pd(a); }
    /** Whole positions less the tap offset, as 32-bit indices (the ring is far shorter than 2^31). */
    static __m128i firstTaps(V whole, int tapOffset)
    {
        return _mm_sub_epi32(_mm256_cvttpd_epi32(whole), _mm_set1_epi32(tapOffset));
    }
    static bool consecutive(__m128i first)
    {
        const __m128i expected = _mm_add_epi32(_mm_shuffle_epi32(first, 0), _mm_setr_epi32(0, 1, 2, 3));
        return _mm_movemask_epi8(_mm_cmpeq_epi32(first, expected)) == 0xFFFF;
    }
    static int lane0(__m128i first) { return _mm_cvtsi128_si32(first); }
    static V gather(const double* base, __m128i index)
    {
        // The masked form with a zeroed source: the plain one starts from an undefined register.
        const V all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), base, index, all, 8);
    }
};
} // namespace

const ZYLFractionalRead& zylFractionalReadAVX2() noexcept
{
    return ReadLoops<Avx2Lanes>::set("avx2");
}
