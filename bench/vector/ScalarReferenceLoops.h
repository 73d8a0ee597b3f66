// Plain scalar loops that the reduction, table, resampling and complex kernel benchmarks measure the
// kernels against. They are compiled without the compiler's vectoriser (ScalarReferenceLoops.cpp), so
// they stand for the straightforward loop a caller would otherwise write.
#pragma once

namespace scalar_reference
{
float sumSq(const float* a, unsigned n);
float dotProduct(const float* a, const float* b, unsigned n);
double dotProduct(const double* a, const double* b, unsigned n);
void vTabi(const double* x, double scale, double offset, const double* table, unsigned len, double* out,
           unsigned n);
void vTabiExtrp(const float* x, float scale, float offset, const float* table, unsigned len, float* out,
                unsigned n);
void vDownsample(const float* x, int factor, const float* h, unsigned taps, float* out, unsigned n);
void zvMulAdd(const float* ar, const float* ai, const float* br, const float* bi, float* cr, float* ci,
              unsigned n);
void zvMulAddInterleaved(const float* a, const float* b, float* c, unsigned n);
} // namespace scalar_reference
