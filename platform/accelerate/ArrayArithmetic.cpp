// Element-wise arithmetic in plain loops the compiler vectorises; the square roots use the SSE2
// square-root instructions (correctly rounded, no errno path), which every x86-64 processor has.
#include "platform/accelerate/ArrayArithmetic.h"

#include <emmintrin.h>

#include <cmath>

namespace accel
{
namespace
{

// The same finish works on full blocks and on the tail because it takes and returns a whole
// register. In the tail only lane 0 is stored, so whatever finish makes of the zeroed upper lanes
// is dropped.
template <class F> void sqrtLoop(const float* a, float* out, unsigned long n, F finish) noexcept
{
    unsigned long i = 0;
    // With n = 10, blocks start at 0 and 4 and the scalar loop takes 8 and 9. Loads and stores are
    // the unaligned forms, so the arrays need no 16-byte alignment.
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(out + i, finish(_mm_sqrt_ps(_mm_loadu_ps(a + i))));
    for (; i < n; ++i)
        _mm_store_ss(out + i, finish(_mm_sqrt_ss(_mm_load_ss(a + i))));
}

template <class F> void sqrtLoop(const double* a, double* out, unsigned long n, F finish) noexcept
{
    unsigned long i = 0;
    for (; i + 2 <= n; i += 2)
        _mm_storeu_pd(out + i, finish(_mm_sqrt_pd(_mm_loadu_pd(a + i))));
    for (; i < n; ++i)
    {
        // The two-operand form takes the root from its second argument and copies the upper lane
        // from its first, hence x twice.
        const __m128d x = _mm_load_sd(a + i);
        _mm_store_sd(out + i, finish(_mm_sqrt_sd(x, x)));
    }
}

} // namespace

template <typename T>
void addStrided(const T* a, long sa, const T* b, long sb, T* out, long so, unsigned long n) noexcept
{
    // Gives the same values as the loop below; contiguous access is split off so that it can be
    // vectorised.
    if (sa == 1 && sb == 1 && so == 1)
    {
        for (unsigned long i = 0; i < n; ++i)
            out[i] = a[i] + b[i];
        return;
    }
    // The index is made signed before the multiplication so that a negative stride gives a
    // negative offset: sa = -2 at i = 3 reads a[-6].
    for (unsigned long i = 0; i < n; ++i)
        out[long(i) * so] = a[long(i) * sa] + b[long(i) * sb];
}

void addInt(const int* a, const int* b, int* out, unsigned long n) noexcept
{
    // Signed overflow is undefined in C++, so the sum is formed in unsigned and converted back:
    // INT_MAX + 1 gives INT_MIN.
    for (unsigned long i = 0; i < n; ++i)
        out[i] = int(unsigned(a[i]) + unsigned(b[i]));
}

// A divisor of 2 and a dividend of 6 give 3; swapping the two pointers still compiles and silently
// yields the inverse quotient.
template <typename T> void divide(const T* divisor, const T* dividend, T* out, unsigned long n) noexcept
{
    for (unsigned long i = 0; i < n; ++i)
        out[i] = dividend[i] / divisor[i];
}

// Divides each element instead of multiplying by 1 / s, which would round twice and could change
// the last bit.
template <typename T> void divideByScalar(const T* a, T s, T* out, unsigned long n) noexcept
{
    for (unsigned long i = 0; i < n; ++i)
        out[i] = a[i] / s;
}

// Negation flips the sign bit, so +0 becomes -0; writing 0 - a[i] would lose that.
template <typename T> void negate(const T* a, T* out, unsigned long n) noexcept
{
    for (unsigned long i = 0; i < n; ++i)
        out[i] = -a[i];
}

template <typename T> void absolute(const T* a, T* out, unsigned long n) noexcept
{
    for (unsigned long i = 0; i < n; ++i)
        out[i] = std::fabs(a[i]);
}

template <typename T> void distance(const T* a, const T* b, T* out, unsigned long n) noexcept
{
    // out holds the sums of squares until the roots replace them: 3 and 4 store 25, then 5. In
    // float, an input of 1e20 already overflows to infinity here.
    for (unsigned long i = 0; i < n; ++i)
        out[i] = a[i] * a[i] + b[i] * b[i];
    // Working in place is fine because sqrtLoop loads each block before storing to the same
    // positions.
    squareRoot(out, out, n);
}

template <typename T> void addThenScale(const T* a, const T* b, T s, T* out, unsigned long n) noexcept
{
    for (unsigned long i = 0; i < n; ++i)
        out[i] = (a[i] + b[i]) * s;
}

template <typename T> void scaleThenAdd(const T* a, T s, T t, T* out, unsigned long n) noexcept
{
    for (unsigned long i = 0; i < n; ++i)
        out[i] = a[i] * s + t;
}

template <typename T> void mulThenSub(const T* a, const T* b, const T* c, T* out, unsigned long n) noexcept
{
    for (unsigned long i = 0; i < n; ++i)
        out[i] = a[i] * b[i] - c[i];
}

// s is not clamped, so values outside 0 to 1 extrapolate: a = 2, b = 10 gives 4 at s = 0.25 and 14
// at s = 1.5.
template <typename T> void interpolate(const T* a, const T* b, T s, T* out, unsigned long n) noexcept
{
    for (unsigned long i = 0; i < n; ++i)
        out[i] = a[i] + s * (b[i] - a[i]);
}

template <typename T> void squareRoot(const T* a, T* out, unsigned long n) noexcept
{
    // The lambda is generic because the pointer type selects the sqrtLoop overload, and with it
    // the register type passed in.
    sqrtLoop(a, out, n, [](auto v) { return v; });
}

template <typename T> void reciprocalSquareRoot(const T* a, T* out, unsigned long n) noexcept
{
    // The branch must be resolved at compile time, since each lambda accepts only one register
    // type. An input of 16 gives 0.25, and +0 gives infinity.
    if constexpr (sizeof(T) == 4)
        sqrtLoop(a, out, n, [](__m128 v) { return _mm_div_ps(_mm_set1_ps(1.0f), v); });
    else
        sqrtLoop(a, out, n, [](__m128d v) { return _mm_div_pd(_mm_set1_pd(1.0), v); });
}

template <typename T> void copySign(const T* mag, const T* sign, T* out, unsigned long n) noexcept
{
    for (unsigned long i = 0; i < n; ++i)
        out[i] = std::copysign(mag[i], sign[i]);
}

// The template bodies are visible only in this source file, so other files can link only against
// the instantiations listed here. A new template function needs its own line.
#define QUANDREL_ACCEL_ARITH(T)                                                                              \
    template void addStrided<T>(const T*, long, const T*, long, T*, long, unsigned long) noexcept;           \
    template void divide<T>(const T*, const T*, T*, unsigned long) noexcept;                                 \
    template void divideByScalar<T>(const T*, T, T*, unsigned long) noexcept;                                \
    template void negate<T>(const T*, T*, unsigned long) noexcept;                                           \
    template void absolute<T>(const T*, T*, unsigned long) noexcept;                                         \
    template void distance<T>(const T*, const T*, T*, unsigned long) noexcept;                               \
    template void addThenScale<T>(const T*, const T*, T, T*, unsigned long) noexcept;                        \
    template void scaleThenAdd<T>(const T*, T, T, T*, unsigned long) noexcept;                               \
    template void mulThenSub<T>(const T*, const T*, const T*, T*, unsigned long) noexcept;                   \
    template void interpolate<T>(const T*, const T*, T, T*, unsigned long) noexcept;                         \
    template void squareRoot<T>(const T*, T*, unsigned long) noexcept;                                       \
    template void reciprocalSquareRoot<T>(const T*, T*, unsigned long) noexcept;                             \
    template void copySign<T>(const T*, const T*, T*, unsigned long) noexcept;
QUANDREL_ACCEL_ARITH(float)
QUANDREL_ACCEL_ARITH(double)
#undef QUANDREL_ACCEL_ARITH

} // namespace accel
