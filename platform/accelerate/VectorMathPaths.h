// The paths of the transcendental array routines (see VectorMath.h), named so that each can be tested
// on its own: accel::sse (four floats or two doubles per step, any x86-64 processor), accel::avx2
// (eight floats or four doubles; only where the processor and OS run AVX2 with FMA) and accel::avx512
// (sixteen floats or eight doubles; only where they run AVX-512F).
#pragma once

#define QV_DECLARE_PATH(T)                                                                                   \
    void exp(const T* x, T* out, unsigned n) noexcept;                                                       \
    void log(const T* x, T* out, unsigned n) noexcept;                                                       \
    void sin(const T* x, T* out, unsigned n) noexcept;                                                       \
    void cos(const T* x, T* out, unsigned n) noexcept;                                                       \
    void atan(const T* x, T* out, unsigned n) noexcept;                                                      \
    void atan2(const T* y, const T* x, T* out, unsigned n) noexcept;                                         \
    void pow(const T* a, const T* b, T* out, unsigned n) noexcept;                                           \
    void sincos(const T* x, T* s, T* c, unsigned n) noexcept;

namespace accel::sse
{
QV_DECLARE_PATH(float)
QV_DECLARE_PATH(double)
} // namespace accel::sse

namespace accel::avx2
{
QV_DECLARE_PATH(float)
QV_DECLARE_PATH(double)
} // namespace accel::avx2

namespace accel::avx512
{
QV_DECLARE_PATH(float)
QV_DECLARE_PATH(double)
} // namespace accel::avx512

#undef QV_DECLARE_PATH
