// The transcendental and rounding array routines: the SSE path over SLEEF's four-float and two-double
// functions, the choice between it and the AVX2 path (made once, from the processor's and the OS's
// support), and the plain loops for rounding, sign copying, distances and ramps.
#include "platform/accelerate/VectorMath.h"

#include "dsp/vector/KernelSetRegistry.h"
#include "platform/accelerate/VectorMathLoops.h"
#include "platform/accelerate/VectorMathPaths.h"

#include <cmath>
#include <emmintrin.h>
#include <sleef.h>

namespace accel
{
namespace sse
{
// The empty first argument leaves these functions without a target attribute, so they are built
// with the file's own flags. The width must match what the load and store move, four floats or two
// doubles: a larger one would leave elements unwritten, a smaller one would run past the end. With
// n = 10 floats, two full vectors cover elements 0 to 7 and the padded copy handles the last two.
QV_MATH_UNARY(, exp, float, 4, _mm_loadu_ps, _mm_storeu_ps, Sleef_expf4_u10)
QV_MATH_UNARY(, log, float, 4, _mm_loadu_ps, _mm_storeu_ps, Sleef_logf4_u10)
QV_MATH_UNARY(, sin, float, 4, _mm_loadu_ps, _mm_storeu_ps, Sleef_sinf4_u10)
QV_MATH_UNARY(, cos, float, 4, _mm_loadu_ps, _mm_storeu_ps, Sleef_cosf4_u10)
QV_MATH_UNARY(, atan, float, 4, _mm_loadu_ps, _mm_storeu_ps, Sleef_atanf4_u10)
QV_MATH_BINARY(, atan2, float, 4, _mm_loadu_ps, _mm_storeu_ps, Sleef_atan2f4_u10)
QV_MATH_BINARY(, pow, float, 4, _mm_loadu_ps, _mm_storeu_ps, Sleef_powf4_u10)
QV_MATH_PAIR(, sincos, float, 4, _mm_loadu_ps, _mm_storeu_ps, Sleef_sincosf4_u10)

QV_MATH_UNARY(, exp, double, 2, _mm_loadu_pd, _mm_storeu_pd, Sleef_expd2_u10)
QV_MATH_UNARY(, log, double, 2, _mm_loadu_pd, _mm_storeu_pd, Sleef_logd2_u10)
QV_MATH_UNARY(, sin, double, 2, _mm_loadu_pd, _mm_storeu_pd, Sleef_sind2_u10)
QV_MATH_UNARY(, cos, double, 2, _mm_loadu_pd, _mm_storeu_pd, Sleef_cosd2_u10)
QV_MATH_UNARY(, atan, double, 2, _mm_loadu_pd, _mm_storeu_pd, Sleef_atand2_u10)
QV_MATH_BINARY(, atan2, double, 2, _mm_loadu_pd, _mm_storeu_pd, Sleef_atan2d2_u10)
QV_MATH_BINARY(, pow, double, 2, _mm_loadu_pd, _mm_storeu_pd, Sleef_powd2_u10)
QV_MATH_PAIR(, sincos, double, 2, _mm_loadu_pd, _mm_storeu_pd, Sleef_sincosd2_u10)
} // namespace sse

namespace
{
// Values are compared only for equality, so their order carries no meaning. A new path needs a
// branch in path(), vectorMathPath() and QV_ON_PATH; the last two treat an unlisted value as SSE.
enum class Path
{
    sse,
    avx2,
    avx512
};

// The widest path this processor and OS run, found once.
Path path() noexcept
{
    // A function-local static is initialised once even when several threads make the first call
    // together, so they all get the same answer.
    static const Path p = []
    {
        using quandrel::simd::KernelSetId;
        // The widest set is tested first, because a processor that runs both would otherwise stop
        // at AVX2 and never reach this path.
        if (quandrel::simd::kernelSetRunsHere(KernelSetId::AVX512F))
            return Path::avx512;
        if (quandrel::simd::kernelSetRunsHere(KernelSetId::AVX2FMA))
            return Path::avx2;
        // Needs no test, since SSE2 belongs to the x86-64 baseline.
        return Path::sse;
    }();
    return p;
}

/** out = x rounded to nearest, ties to even, by adding and removing 2^(digits - 1) to its magnitude:
    exact for every magnitude below that (larger values are whole already) in the default rounding
    mode, which the library keeps. */
template <typename T> void roundNearest(const T* x, T* out, unsigned n) noexcept
{
    // 2^23 for float and 2^52 for double. From there on neighbouring values are 1 apart, so a sum
    // that reaches this size has no room for a fraction.
    constexpr T big = sizeof(T) == 4 ? T(8388608.0) : T(4503599627370496.0);
    for (unsigned i = 0; i < n; ++i)
    {
        const T v = x[i];
        const T a = std::fabs(v);
        // For 2.5f the sum 8388610.5 lies halfway and goes to the even 8388610, giving 2; 3.5f
        // gives 4. NaN and infinity fail the comparison and pass through. The brackets matter:
        // compiler options that allow reassociation would cancel the two steps and lose the
        // rounding.
        const T r = a < big ? (a + big) - big : a;
        // Restores the sign taken off above, so -2.5 gives -2 and -0.3 gives -0.0.
        out[i] = std::copysign(r, v);
    }
}
} // namespace

// Returns a string literal, so the caller frees nothing. It reads the same stored choice as the
// dispatch below.
const char* vectorMathPath() noexcept
{
    return path() == Path::avx512 ? "avx512" : path() == Path::avx2 ? "avx2" : "sse";
}

// ARGS arrives with its own brackets and so forms the call's argument list. The path is looked up
// per array call, not per element.
#define QV_ON_PATH(FN, ARGS)                                                                                 \
    path() == Path::avx512 ? avx512::FN ARGS : path() == Path::avx2 ? avx2::FN ARGS : sse::FN ARGS

#define QV_DISPATCH_UNARY(NAME, FN, T)                                                                       \
    void NAME(const T* x, T* out, unsigned n) noexcept                                                       \
    {                                                                                                        \
        QV_ON_PATH(FN, (x, out, n));                                                                         \
    }
// Operands pass through in order: y then x for vvatan2, base then exponent for vvpow.
#define QV_DISPATCH_BINARY(NAME, FN, T)                                                                      \
    void NAME(const T* a, const T* b, T* out, unsigned n) noexcept                                           \
    {                                                                                                        \
        QV_ON_PATH(FN, (a, b, out, n));                                                                      \
    }
// vvnint and vramp skip the path choice and run the same loop everywhere. In vramp, start 1 and
// step 0.5 give 2.5 at i = 3; for float, T(i) is exact only up to 2^24, beyond which some indices
// round.
#define QV_DISPATCH_ALL(T)                                                                                   \
    QV_DISPATCH_UNARY(vvexp, exp, T)                                                                         \
    QV_DISPATCH_UNARY(vvlog, log, T)                                                                         \
    QV_DISPATCH_UNARY(vvsin, sin, T)                                                                         \
    QV_DISPATCH_UNARY(vvcos, cos, T)                                                                         \
    QV_DISPATCH_UNARY(vvatan, atan, T)                                                                       \
    QV_DISPATCH_BINARY(vvatan2, atan2, T)                                                                    \
    QV_DISPATCH_BINARY(vvpow, pow, T)                                                                        \
    void vvsincos(const T* x, T* s, T* c, unsigned n) noexcept                                               \
    {                                                                                                        \
        QV_ON_PATH(sincos, (x, s, c, n));                                                                    \
    }                                                                                                        \
    void vvnint(const T* x, T* out, unsigned n) noexcept                                                     \
    {                                                                                                        \
        roundNearest(x, out, n);                                                                             \
    }                                                                                                        \
    void vramp(T start, T step, T* out, unsigned n) noexcept                                                 \
    {                                                                                                        \
        for (unsigned i = 0; i < n; ++i)                                                                     \
            out[i] = start + T(i) * step;                                                                    \
    }

QV_DISPATCH_ALL(float)
QV_DISPATCH_ALL(double)

} // namespace accel
