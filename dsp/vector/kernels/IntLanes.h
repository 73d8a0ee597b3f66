// Int layers of 32-bit lanes: Int128 (4 ints per 128-bit vector, SSE4.1) for the sets without 256-bit
// integer arithmetic, Int256 (8 ints per 256-bit vector, AVX2) for the others; sums and products wrap
// modulo 2^32. A set's layer derives from Int128<Self> or Int256<Self> with itself as Self, so that
// every inline function belongs to that set alone (see ScalarLane). Included only by layer headers of
// sets compiled with -msse4.1 or more; Int256 is used only by sets compiled with -mavx2 or more.
#pragma once

#include <immintrin.h>

namespace quandrel::simd
{

template <class Self> struct Int128
{
    using T = int;
    using V = __m128i;
    static constexpr unsigned W = 4;
    static constexpr unsigned A = 16;

    template <bool Aligned> static V load(const T* p)
    {
        if constexpr (Aligned)
            return _mm_load_si128(reinterpret_cast<const V*>(p));
        else
            return _mm_loadu_si128(reinterpret_cast<const V*>(p));
    }
    template <bool Aligned> static void store(T* p, V v)
    {
        if constexpr (Aligned)
            _mm_store_si128(reinterpret_cast<V*>(p), v);
        else
            _mm_storeu_si128(reinterpret_cast<V*>(p), v);
    }
    static V splat(V, T s) { return _mm_set1_epi32(s); }
    static T splat(T, T s) { return s; }
    static V add(V a, V b) { return _mm_add_epi32(a, b); }
    static T add(T a, T b) { return T(unsigned(a) + unsigned(b)); }
    static V mul(V a, V b) { return _mm_mullo_epi32(a, b); }
    static T mul(T a, T b) { return T(unsigned(a) * unsigned(b)); }
};

template <class Self> struct Int256
{
    using T = int;
    using V = __m256i;
    static constexpr unsigned W = 8;
    static constexpr unsigned A = 32;

    template <bool Aligned> static V load(const T* p)
    {
        if constexpr (Aligned)
            return _mm256_load_si256(reinterpret_cast<const V*>(p));
        else
            return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
    }
    template <bool Aligned> static void store(T* p, V v)
    {
        if constexpr (Aligned)
            _mm256_store_si256(reinterpret_cast<V*>(p), v);
        else
            _mm256_storeu_si256(reinterpret_cast<V*>(p), v);
    }
    static V splat(V, T s) { return _mm256_set1_epi32(s); }
    static T splat(T, T s) { return s; }
    static V add(V a, V b) { return _mm256_add_epi32(a, b); }
    static T add(T a, T b) { return T(unsigned(a) + unsigned(b)); }
    static V mul(V a, V b) { return _mm256_mullo_epi32(a, b); }
    static T mul(T a, T b) { return T(unsigned(a) * unsigned(b)); }
};

} // namespace quandrel::simd
