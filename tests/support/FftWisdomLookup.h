// Whether FFTW wisdom, as the plan cache holds it, gives a set-up's transforms as measured plans.
#pragma once

#include <fftw3.h>

#include <string>

namespace quandrel::test
{

/** Whether the float wisdom text gives every transform of a float set-up of n points (complex, real
    forward and real inverse) as a measured plan, as a set-up looks it up. Leaves FFTW's float wisdom
    empty. */
inline bool measuredInWisdom(const std::string& text, int n)
{
    fftwf_forget_wisdom();
    if (fftwf_import_wisdom_from_string(text.c_str()) == 0)
        return false;
    float* real = fftwf_alloc_real(size_t(n));
    fftwf_complex* in = fftwf_alloc_complex(size_t(n));
    fftwf_complex* out = fftwf_alloc_complex(size_t(n));
    const unsigned known = FFTW_MEASURE | FFTW_WISDOM_ONLY;
    int found = 0;
    for (const fftwf_plan plan : {fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, known),
                                  fftwf_plan_dft_r2c_1d(n, real, in, known), fftwf_plan_dft_c2r_1d(n, in, real, known)})
        if (plan != nullptr)
        {
            ++found;
            fftwf_destroy_plan(plan);
        }
    fftwf_free(real);
    fftwf_free(in);
    fftwf_free(out);
    fftwf_forget_wisdom();
    return found == 3;
}

} // namespace quandrel::test
