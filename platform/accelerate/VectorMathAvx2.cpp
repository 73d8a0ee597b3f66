// The AVX2+FMA path of the transcendental array routines: SLEEF's eight-float and four-double 1.0-ULP
// functions. Only the functions below are compiled for AVX2; the caller picks them after checking that
// the processor and OS run AVX2 with FMA.
#include "platform/accelerate/VectorMathLoops.h"
#include "platform/accelerate/VectorMathPaths.h"

#include <immintrin.h>

// SLEEF's AVX2 entry points (its header declares them only when the whole file is built for AVX),
// declared for their instruction set, as clang requires of functions that pass its vector types.
#define QV_AVX2 __attribute__((target("avx2,fma")))

extern "C"
{
    struct QvSleefF8Pair
    {
        __m256 x, y;
    };
    struct QvSleefD4Pair
    {
        __m256d x, y;
    };
    __m256 Sleef_expf8_u10avx2(__m256) QV_AVX2;
    __m256 Sleef_logf8_u10avx2(__m256) QV_AVX2;
    __m256 Sleef_sinf8_u10avx2(__m256) QV_AVX2;
    __m256 Sleef_cosf8_u10avx2(__m256) QV_AVX2;
    __m256 Sleef_atanf8_u10avx2(__m256) QV_AVX2;
    __m256 Sleef_atan2f8_u10avx2(__m256, __m256) QV_AVX2;
    __m256 Sleef_powf8_u10avx2(__m256, __m256) QV_AVX2;
    QvSleefF8Pair Sleef_sincosf8_u10avx2(__m256) QV_AVX2;
    __m256d Sleef_expd4_u10avx2(__m256d) QV_AVX2;
    __m256d Sleef_logd4_u10avx2(__m256d) QV_AVX2;
    __m256d Sleef_sind4_u10avx2(__m256d) QV_AVX2;
    __m256d Sleef_cosd4_u10avx2(__m256d) QV_AVX2;
    __m256d Sleef_atand4_u10avx2(__m256d) QV_AVX2;
    __m256d Sleef_atan2d4_u10avx2(__m256d, __m256d) QV_AVX2;
    __m256d Sleef_powd4_u10avx2(__m256d, __m256d) QV_AVX2;
    QvSleefD4Pair Sleef_sincosd4_u10avx2(__m256d) QV_AVX2;
}

namespace accel::avx2
{

QV_MATH_UNARY(QV_AVX2, exp, float, 8, _mm256_loadu_ps, _mm256_storeu_ps, Sleef_expf8_u10avx2)
QV_MATH_UNARY(QV_AVX2, log, float, 8, _mm256_loadu_ps, _mm256_storeu_ps, Sleef_logf8_u10avx2)
QV_MATH_UNARY(QV_AVX2, sin, float, 8, _mm256_loadu_ps, _mm256_storeu_ps, Sleef_sinf8_u10avx2)
QV_MATH_UNARY(QV_AVX2, cos, float, 8, _mm256_loadu_ps, _mm256_storeu_ps, Sleef_cosf8_u10avx2)
QV_MATH_UNARY(QV_AVX2, atan, float, 8, _mm256_loadu_ps, _mm256_storeu_ps, Sleef_atanf8_u10avx2)
QV_MATH_BINARY(QV_AVX2, atan2, float, 8, _mm256_loadu_ps, _mm256_storeu_ps, Sleef_atan2f8_u10avx2)
QV_MATH_BINARY(QV_AVX2, pow, float, 8, _mm256_loadu_ps, _mm256_storeu_ps, Sleef_powf8_u10avx2)
QV_MATH_PAIR(QV_AVX2, sincos, float, 8, _mm256_loadu_ps, _mm256_storeu_ps, Sleef_sincosf8_u10avx2)

QV_MATH_UNARY(QV_AVX2, exp, double, 4, _mm256_loadu_pd, _mm256_storeu_pd, Sleef_expd4_u10avx2)
QV_MATH_UNARY(QV_AVX2, log, double, 4, _mm256_loadu_pd, _mm256_storeu_pd, Sleef_logd4_u10avx2)
QV_MATH_UNARY(QV_AVX2, sin, double, 4, _mm256_loadu_pd, _mm256_storeu_pd, Sleef_sind4_u10avx2)
QV_MATH_UNARY(QV_AVX2, cos, double, 4, _mm256_loadu_pd, _mm256_storeu_pd, Sleef_cosd4_u10avx2)
QV_MATH_UNARY(QV_AVX2, atan, double, 4, _mm256_loadu_pd, _mm256_storeu_pd, Sleef_atand4_u10avx2)
QV_MATH_BINARY(QV_AVX2, atan2, double, 4, _mm256_loadu_pd, _mm256_storeu_pd, Sleef_atan2d4_u10avx2)
QV_MATH_BINARY(QV_AVX2, pow, double, 4, _mm256_loadu_pd, _mm256_storeu_pd, Sleef_powd4_u10avx2)
QV_MATH_PAIR(QV_AVX2, sincos, double, 4, _mm256_loadu_pd, _mm256_storeu_pd, Sleef_sincosd4_u10avx2)

} // namespace accel::avx2
