// Homomorphic minimum phase: log magnitude, real cepstrum, fold, exponential, back to time. Plain
// DFTs over a twiddle table: this runs once per set-up on a few thousand points.
#include "dsp/blocks/src/ZYLSRCMinPhase.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
using Complex = std::complex<double>;

// out[k] = sum_n in[n] e^(sign 2 pi j k n / N)
void dft(const std::vector<Complex>& in, std::vector<Complex>& out, const std::vector<Complex>& twiddle,
         bool inverse)
{
    const size_t N = in.size();
    for (size_t k = 0; k < N; ++k)
    {
        Complex sum = 0.0;
        size_t index = 0;
        for (size_t n = 0; n < N; ++n)
        {
            const Complex w = twiddle[index];
            sum += in[n] * (inverse ? std::conj(w) : w);
            index += k;
            if (index >= N)
                index -= N;
        }
        out[k] = inverse ? sum / double(N) : sum;
    }
}
} // namespace

void zylMinimumPhase(std::vector<double>& h)
{
    const size_t K = h.size();
    if (K < 2)
        return;
    size_t pow2 = 1;
    while (pow2 < K)
        pow2 <<= 1;
    const size_t N = 8 * pow2;
    std::vector<Complex> twiddle(N);
    for (size_t n = 0; n < N; ++n)
        twiddle[n] = std::polar(1.0, -2.0 * 3.141592653589793 * double(n) / double(N));

    std::vector<Complex> a(N, 0.0), b(N);
    std::copy(h.begin(), h.end(), a.begin());
    dft(a, b, twiddle, false);
    for (size_t k = 0; k < N; ++k)
        a[k] = std::log(std::clamp(std::abs(b[k]), 1.0000000000000013e-15, 999999999999998.9));
    dft(a, b, twiddle, true); // real cepstrum
    for (size_t n = 0; n < N; ++n)
    {
        const double c = b[n].real();
        a[n] = (n == 0 || n == N / 2) ? c : (n < N / 2 ? 2.0 * c : 0.0);
    }
    dft(a, b, twiddle, false);
    for (size_t k = 0; k < N; ++k)
        a[k] = std::exp(b[k]);
    dft(a, b, twiddle, true);
    for (size_t i = 0; i < K; ++i)
        h[i] = b[i].real();
}
