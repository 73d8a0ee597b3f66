// The AVX2+FMA path of the transcendental array routines (see VectorMath.h); call only where the
// processor and OS run AVX2 with FMA.
#pragma once

namespace accel::avx2
{
#define QV_DECLARE_PATH(T)                                                                                 \
    void exp(const T* x, T* out, unsigned n) noexcept;                                                   \
    void log(const T* x, T* out, unsigned n) noexcept;                                                   \
    void sin(const T* x, T* out, unsigned n) noexcept;                                                   \
    void cos(const T* x, T* out, unsigned n) noexcept;                                                   \
    void atan(const T* x, T* out, unsigned n) noexcept;                                                  \
    void atan2(const T* y, const T* x, T* out, unsigned n) noexcept;                                     \
    void pow(const T* a, const T* b, T* out, unsigned n) noexcept;                                       \
    void sincos(const T* x, T* s, T* c, unsigned n) noexcept;
QV_DECLARE_PATH(float)
QV_DECLARE_PATH(double)
#undef QV_DECLARE_PATH
} // namespace accel::avx2
