// Cost of one minimum-phase redesign of 4096 taps (magnitude curve to impulse response), on its own
// and as the FIR equaliser does it (curve clipping, Kaiser window, conversion to float), against a
// plain design over FFTW that a user would write: log, inverse DFT, cepstral folding, DFT, exp, and
// inverse DFT, with complex transforms of 4096 points. Counter x_vs_fftw = that time / ours.
#include "dsp/blocks/fir/ZYLFAMEQ.h"
#include "dsp/blocks/fir/ZYLFR2FIR.h"

#include "../BenchRatio.h"

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
constexpr unsigned taps = 4096;

double curveDb (unsigned k)
{
    return 8.0 / (1.0 + std::pow (200.0 / (double (k) + 1.0), 3.0)) - 3.0;
}

// Homomorphic minimum-phase design with FFTW complex transforms, written plainly.
class FftwMinimumPhase
{
public:
    FftwMinimumPhase()
    {
        mBuf = fftw_alloc_complex (taps);
        mForward = fftw_plan_dft_1d (int (taps), mBuf, mBuf, FFTW_FORWARD, FFTW_MEASURE);
        mInverse = fftw_plan_dft_1d (int (taps), mBuf, mBuf, FFTW_BACKWARD, FFTW_MEASURE);
    }
    ~FftwMinimumPhase()
    {
        fftw_destroy_plan (mForward);
        fftw_destroy_plan (mInverse);
        fftw_free (mBuf);
    }
    void design (const double* db, double* out)
    {
        const unsigned H = taps / 2;
        for (unsigned k = 0; k < H; ++k)
        {
            mBuf[k][0] = db[k] * 0.11512925464970228;
            mBuf[k][1] = 0.0;
        }
        mBuf[H][0] = mBuf[H - 1][0];
        mBuf[H][1] = 0.0;
        for (unsigned k = 1; k < H; ++k)
        {
            mBuf[taps - k][0] = mBuf[k][0];
            mBuf[taps - k][1] = 0.0;
        }
        fftw_execute (mInverse);
        for (unsigned n = 0; n < taps; ++n)
        {
            const double w = n == 0 ? 1.0 : (n < H ? 2.0 : 0.0);
            mBuf[n][0] *= w / taps;
            mBuf[n][1] = 0.0;
        }
        fftw_execute (mForward);
        for (unsigned k = 0; k < taps; ++k)
        {
            const auto v = std::exp (std::complex<double> (mBuf[k][0], mBuf[k][1]));
            mBuf[k][0] = v.real();
            mBuf[k][1] = v.imag();
        }
        fftw_execute (mInverse);
        for (unsigned n = 0; n < taps; ++n)
            out[n] = mBuf[n][0] / taps;
    }

private:
    fftw_complex* mBuf;
    fftw_plan mForward, mInverse;
};
} // namespace

static void BM_ZYLFR2FIR_MinimumPhase4096 (benchmark::State& state)
{
    ZYLFR2FIR<double> designer (nullptr, taps, false);
    std::vector<double> curve (taps / 2), out (taps), reference (taps);
    for (unsigned k = 0; k < taps / 2; ++k)
        curve[k] = curveDb (k);
    FftwMinimumPhase plain;
    auto ours = [&] {
        std::copy (curve.begin(), curve.end(), designer.mSpectrum.data);
        designer.calc (out.data(), true);
        benchmark::DoNotOptimize (out.data());
    };
    auto theirs = [&] {
        plain.design (curve.data(), reference.data());
        benchmark::DoNotOptimize (reference.data());
    };
    ours();
    theirs();
    for (unsigned n = 0; n < taps; ++n)
        if (std::abs (out[n] - reference[n]) > 1e-9)
        {
            state.SkipWithError ("designs disagree");
            return;
        }
    for (auto _ : state)
        ours();
    blocks_bench::reportRatio (state, "x_vs_fftw", ours, theirs);
    state.SetLabel ("4096 taps, minimum phase, dB input");
}
BENCHMARK (BM_ZYLFR2FIR_MinimumPhase4096);

static void BM_ZYLFAMEQ_Redesign4096 (benchmark::State& state)
{
    ZYLFAMEQ<float, double> eq;
    eq.init (512, 48000.0, 2, taps, false, 1.0);
    std::vector<double> a (taps / 2), b (taps / 2);
    for (unsigned k = 0; k < taps / 2; ++k)
    {
        a[k] = curveDb (k);
        b[k] = -a[k];
    }
    bool flip = false;
    auto redesign = [&] {
        // calcCurveWithKnownFreqs designs at once while no crossfade runs.
        eq.calcCurveWithKnownFreqs (flip ? a.data() : b.data(), taps / 2);
        flip = ! flip;
        benchmark::DoNotOptimize (eq.newCoefs().mCoefs.data[0]);
    };
    for (auto _ : state)
        redesign();
    const double ns = blocks_bench::nsPerCall (redesign, 200);
    state.counters["us_per_design"] = ns / 1e3;
    state.counters["pct_of_512_block_48k"] = 100.0 * ns / (1e9 * 512.0 / 48000.0);
    state.SetLabel ("4096 taps: curve, design, Kaiser window, float taps");
}
BENCHMARK (BM_ZYLFAMEQ_Redesign4096);
