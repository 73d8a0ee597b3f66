// Scalar forms of the floating-point layer operations, shared by the layers of every x86 kernel set: the
// tails of a kernel run these on one element with the same results as one lane of the vector forms.
// Needs SSE4.1 (scalar rounding): included only by layer headers of sets compiled with it or more.
#pragma once

#include <cstdint>
#include <smmintrin.h>
#include <type_traits>

namespace quandrel::simd
{

/** The scalar (T) operations of a float or double layer. A layer derives from ScalarLane<T, Self>
    and brings each name in with `using` next to its vector form, so D::add(x, y) finds both. Self is
    the layer itself: it makes every instantiation, and so every inline function compiled with one
    set's instruction flags, belong to that set alone, never to be merged with another set's copy. */
template <class ElementT, class Self> struct ScalarLane
{
    static_assert(std::is_same_v<ElementT, float> || std::is_same_v<ElementT, double>);

    using T = ElementT;
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    static constexpr Bits kSignBit = Bits(1) << (8 * sizeof(T) - 1);

    static T splat(T, T s) { return s; }
    static T inRegister(T v) { return v; }

    static T add(T a, T b) { return a + b; }
    static T sub(T a, T b) { return a - b; }
    static T mul(T a, T b) { return a * b; }
    static T div(T a, T b) { return a / b; }
    // Unfused: the product is rounded before the sum (sets that fuse override these two).
    static T mulAdd(T a, T b, T c) { return a * b + c; }
    static T negMulAdd(T a, T b, T c) { return c - a * b; }
    /** The second operand unless the first is strictly smaller (larger), NaNs and equal values
        included, as the min and max instructions do per lane. */
    static T min(T a, T b) { return a < b ? a : b; }
    static T max(T a, T b) { return a > b ? a : b; }

    static T abs(T a) { return fromBits(toBits(a) & ~kSignBit); }
    static T neg(T a) { return fromBits(toBits(a) ^ kSignBit); }
    static T copySign(T mag, T sgn) { return fromBits((toBits(mag) & ~kSignBit) | (toBits(sgn) & kSignBit)); }

    static T floor(T a) { return round<_MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC>(a); }
    static T trunc(T a) { return round<_MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC>(a); }

    /** trunc(T(a) * b) as an int (out of range: INT32_MIN), as the vector conversion gives per lane. */
    static int mulIntTrunc(int a, T b)
    {
        if constexpr (sizeof(T) == 4)
            return _mm_cvtt_ss2si(_mm_set_ss(T(a) * b));
        else
            return _mm_cvttsd_si32(_mm_set_sd(T(a) * b));
    }

    static Bits toBits(T a) { return __builtin_bit_cast(Bits, a); }
    static T fromBits(Bits b) { return __builtin_bit_cast(T, b); }

  private:
    template <int Mode> static T round(T a)
    {
        if constexpr (sizeof(T) == 4)
            return _mm_cvtss_f32(_mm_round_ss(_mm_setzero_ps(), _mm_set_ss(a), Mode));
        else
            return _mm_cvtsd_f64(_mm_round_sd(_mm_setzero_pd(), _mm_set_sd(a), Mode));
    }
};

} // namespace quandrel::simd
