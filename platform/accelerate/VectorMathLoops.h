// Loop bodies shared by the SSE, AVX2 and AVX-512F paths of the transcendental array routines: whole
// vectors straight from the arrays, the last partial vector through a zero-padded local copy, so no
// lane reads or writes past n. Each path expands these with its vector type, width, load/store and function.
#pragma once

#include <cstring>

// out = FN(x), one input array.
#define QV_MATH_UNARY(ATTR, NAME, T, W, LOAD, STORE, FN)                                                     \
    ATTR void NAME(const T* x, T* out, unsigned n) noexcept                                                  \
    {                                                                                                        \
        unsigned i = 0;                                                                                      \
        for (; i + W <= n; i += W)                                                                           \
            STORE(out + i, FN(LOAD(x + i)));                                                                 \
        if (i < n)                                                                                           \
        {                                                                                                    \
            T bx[W] = {};                                                                                    \
            T bo[W];                                                                                         \
            std::memcpy(bx, x + i, (n - i) * sizeof(T));                                                     \
            STORE(bo, FN(LOAD(bx)));                                                                         \
            std::memcpy(out + i, bo, (n - i) * sizeof(T));                                                   \
        }                                                                                                    \
    }

// out = FN(a, b), two input arrays.
#define QV_MATH_BINARY(ATTR, NAME, T, W, LOAD, STORE, FN)                                                    \
    ATTR void NAME(const T* a, const T* b, T* out, unsigned n) noexcept                                      \
    {                                                                                                        \
        unsigned i = 0;                                                                                      \
        for (; i + W <= n; i += W)                                                                           \
            STORE(out + i, FN(LOAD(a + i), LOAD(b + i)));                                                    \
        if (i < n)                                                                                           \
        {                                                                                                    \
            T ba[W] = {};                                                                                    \
            T bb[W] = {};                                                                                    \
            T bo[W];                                                                                         \
            std::memcpy(ba, a + i, (n - i) * sizeof(T));                                                     \
            std::memcpy(bb, b + i, (n - i) * sizeof(T));                                                     \
            STORE(bo, FN(LOAD(ba), LOAD(bb)));                                                               \
            std::memcpy(out + i, bo, (n - i) * sizeof(T));                                                   \
        }                                                                                                    \
    }

// s = FN(x).x, c = FN(x).y: a function with two results (sine and cosine).
#define QV_MATH_PAIR(ATTR, NAME, T, W, LOAD, STORE, FN)                                                      \
    ATTR void NAME(const T* x, T* s, T* c, unsigned n) noexcept                                              \
    {                                                                                                        \
        unsigned i = 0;                                                                                      \
        for (; i + W <= n; i += W)                                                                           \
        {                                                                                                    \
            const auto r = FN(LOAD(x + i));                                                                  \
            STORE(s + i, r.x);                                                                               \
            STORE(c + i, r.y);                                                                               \
        }                                                                                                    \
        if (i < n)                                                                                           \
        {                                                                                                    \
            T bx[W] = {};                                                                                    \
            T bs[W];                                                                                         \
            T bc[W];                                                                                         \
            std::memcpy(bx, x + i, (n - i) * sizeof(T));                                                     \
            const auto r = FN(LOAD(bx));                                                                     \
            STORE(bs, r.x);                                                                                  \
            STORE(bc, r.y);                                                                                  \
            std::memcpy(s + i, bs, (n - i) * sizeof(T));                                                     \
            std::memcpy(c + i, bc, (n - i) * sizeof(T));                                                     \
        }                                                                                                    \
    }
