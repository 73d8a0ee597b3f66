// Plain scalar loops for the exported vector function benchmarks: what a caller would write instead.
// They are compiled without the vectoriser (ExportedScalarLoops.cpp).
#pragma once

namespace exported_scalar
{
void div(const float* a, const float* b, float* out, unsigned n);
void sqrt(const float* a, float* out, unsigned n);
void invSqrt(const float* a, float* out, unsigned n);
void abs(const float* a, float* out, unsigned n);
void add(const float* a, const float* b, float* out, unsigned n);
void crossfade(const float* a, const float* b, float s, float* out, unsigned n);
void mulOneMinus(const float* a, const float* b, float* out, unsigned n);
void toIntRounded(const float* a, int* out, unsigned n);
void fromInt(const int* a, float* out, unsigned n);
float sum(const float* a, unsigned n);
float rms(const float* a, unsigned n);
void runningMax(const float* a, float* out, unsigned n);
void slideWinSum(const float* a, float* out, unsigned n, unsigned window);
} // namespace exported_scalar
