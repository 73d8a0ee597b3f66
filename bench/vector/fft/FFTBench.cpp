// FFT wrappers against FFTW called directly (planned with FFTW_MEASURE and no planning time limit on
// aligned arrays, the way a user would call it), for real and complex transforms of 256 to 16384 points
// in float and double. Each side plans from no wisdom, as in a fresh process: Google Benchmark builds
// every case several times and would otherwise hand one side's wisdom to the other. Each benchmark
// times both sides in alternating batches and prints the median per-call ours_ns, fftw_ns and
// ratio = ours / fftw (1.0 is parity; lower is better); the complex forward one also FFTW on split
// arrays (fftw_split_ns, ratio_split).
#include "dsp/vector/fft/FFTTransforms.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace
{

template <typename T> struct Direct;

template <> struct Direct<float>
{
    using Plan = fftwf_plan;
    using Complex = fftwf_complex;
    static float* alloc(size_t n) { return fftwf_alloc_real(n); }
    static void release(float* p) { fftwf_free(p); }
    static Plan r2c(int n, float* in, float* out)
    {
        fftwf_forget_wisdom();
        fftwf_set_timelimit(FFTW_NO_TIMELIMIT);
        return fftwf_plan_dft_r2c_1d(n, in, reinterpret_cast<Complex*>(out), FFTW_MEASURE);
    }
    static Plan c2r(int n, float* in, float* out)
    {
        fftwf_forget_wisdom();
        fftwf_set_timelimit(FFTW_NO_TIMELIMIT);
        return fftwf_plan_dft_c2r_1d(n, reinterpret_cast<Complex*>(in), out, FFTW_MEASURE);
    }
    static Plan c2c(int n, float* in, float* out, int sign)
    {
        fftwf_forget_wisdom();
        fftwf_set_timelimit(FFTW_NO_TIMELIMIT);
        return fftwf_plan_dft_1d(n, reinterpret_cast<Complex*>(in), reinterpret_cast<Complex*>(out), sign,
                                 FFTW_MEASURE);
    }
    static Plan split(int n, float* ri, float* ii, float* ro, float* io)
    {
        fftwf_forget_wisdom();
        fftwf_set_timelimit(FFTW_NO_TIMELIMIT);
        fftwf_iodim dim{n, 1, 1};
        return fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, ri, ii, ro, io, FFTW_MEASURE);
    }
    static void forget() { fftwf_forget_wisdom(); }
    static void run(Plan p) { fftwf_execute(p); }
    static void destroy(Plan p) { fftwf_destroy_plan(p); }
};

template <> struct Direct<double>
{
    using Plan = fftw_plan;
    using Complex = fftw_complex;
    static double* alloc(size_t n) { return fftw_alloc_real(n); }
    static void release(double* p) { fftw_free(p); }
    static Plan r2c(int n, double* in, double* out)
    {
        fftw_forget_wisdom();
        fftw_set_timelimit(FFTW_NO_TIMELIMIT);
        return fftw_plan_dft_r2c_1d(n, in, reinterpret_cast<Complex*>(out), FFTW_MEASURE);
    }
    static Plan c2r(int n, double* in, double* out)
    {
        fftw_forget_wisdom();
        fftw_set_timelimit(FFTW_NO_TIMELIMIT);
        return fftw_plan_dft_c2r_1d(n, reinterpret_cast<Complex*>(in), out, FFTW_MEASURE);
    }
    static Plan c2c(int n, double* in, double* out, int sign)
    {
        fftw_forget_wisdom();
        fftw_set_timelimit(FFTW_NO_TIMELIMIT);
        return fftw_plan_dft_1d(n, reinterpret_cast<Complex*>(in), reinterpret_cast<Complex*>(out), sign,
                                FFTW_MEASURE);
    }
    static Plan split(int n, double* ri, double* ii, double* ro, double* io)
    {
        fftw_forget_wisdom();
        fftw_set_timelimit(FFTW_NO_TIMELIMIT);
        fftw_iodim dim{n, 1, 1};
        return fftw_plan_guru_split_dft(1, &dim, 0, nullptr, ri, ii, ro, io, FFTW_MEASURE);
    }
    static void forget() { fftw_forget_wisdom(); }
    static void run(Plan p) { fftw_execute(p); }
    static void destroy(Plan p) { fftw_destroy_plan(p); }
};

template <typename T> struct Buffer
{
    T* p;
    explicit Buffer(size_t n) : p(Direct<T>::alloc(n)) { std::memset(p, 0, n * sizeof(T)); }
    ~Buffer() { Direct<T>::release(p); }
};

template <typename T> void fillSignal(T* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        p[i] = T(std::sin(0.37 * double(i)) + 0.25 * std::cos(1.3 * double(i)));
}

// Times `ours`, `theirs` and, when given, `theirsSplit` in alternating batches so all see the same
// machine state. Each side reports the median of its batch times: on a loaded machine a batch that
// loses the processor half-way would otherwise weigh on one side only.
template <typename Ours, typename Theirs, typename Split = std::nullptr_t>
void compare(benchmark::State& state, Ours ours, Theirs theirs, Split theirsSplit = nullptr)
{
    using Clock = std::chrono::steady_clock;
    constexpr int batch = 32;
    constexpr bool withSplit = !std::is_same_v<Split, std::nullptr_t>;
    std::vector<double> oursNs, theirsNs, splitNs;
    for (auto _ : state)
    {
        auto t0 = Clock::now();
        for (int i = 0; i < batch; ++i)
            ours();
        auto t1 = Clock::now();
        for (int i = 0; i < batch; ++i)
            theirs();
        auto t2 = Clock::now();
        if constexpr (withSplit)
            for (int i = 0; i < batch; ++i)
                theirsSplit();
        auto t3 = Clock::now();
        oursNs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / batch);
        theirsNs.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / batch);
        splitNs.push_back(std::chrono::duration<double, std::nano>(t3 - t2).count() / batch);
    }
    const auto median = [](std::vector<double>& v)
    {
        if (v.empty())
            return 0.0;
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double oursMedian = median(oursNs), theirsMedian = median(theirsNs);
    state.counters["ours_ns"] = oursMedian;
    state.counters["fftw_ns"] = theirsMedian;
    state.counters["ratio"] = oursMedian / theirsMedian;
    if constexpr (withSplit)
    {
        const double splitMedian = median(splitNs);
        state.counters["fftw_split_ns"] = splitMedian;
        state.counters["ratio_split"] = oursMedian / splitMedian;
    }
}

// Forward real: Fwd_RtoC::execute (N samples to N/2 packed split bins, the DFT sums) against r2c.
template <typename T> void BM_RealForward(benchmark::State& state)
{
    const int n = int(state.range(0));
    Direct<T>::forget();
    vZYL_FFT::Fwd_RtoC<T> fwd{unsigned(n)};
    Buffer<T> in{size_t(n)}, re{size_t(n) / 2}, im{size_t(n) / 2}, direct{size_t(n) + 2};
    auto plan = Direct<T>::r2c(n, in.p, direct.p);
    fillSignal(in.p, size_t(n));
    fwd.execute(in.p, re.p, im.p);
    Direct<T>::run(plan);
    // Check before timing: the same DC and first bin (ours is the DFT, FFTW's too).
    if (std::abs(re.p[0] - direct.p[0]) > 1e-2 * n || std::abs(re.p[1] - direct.p[2]) > 1e-2 * n)
        throw std::logic_error("real forward results differ");
    compare(
        state,
        [&]
        {
            fwd.execute(in.p, re.p, im.p);
            benchmark::DoNotOptimize(re.p[0]);
        },
        [&]
        {
            Direct<T>::run(plan);
            benchmark::DoNotOptimize(direct.p[0]);
        });
    Direct<T>::destroy(plan);
    state.SetLabel("Fwd_RtoC::execute vs fftw r2c");
}

// Inverse real: Inv_CtoR::execute (packed bins to N samples, scaled 1/N) against c2r, which destroys
// its input, so its input is refreshed from a copy each call, as a caller keeping the spectrum must.
template <typename T> void BM_RealInverse(benchmark::State& state)
{
    const int n = int(state.range(0));
    Direct<T>::forget();
    vZYL_FFT::Inv_CtoR<T> inv{unsigned(n)};
    Buffer<T> re{size_t(n) / 2}, im{size_t(n) / 2}, out{size_t(n)}, spectrum{size_t(n) + 2},
        work{size_t(n) + 2}, directOut{size_t(n)};
    auto plan = Direct<T>::c2r(n, work.p, directOut.p);
    fillSignal(re.p, size_t(n) / 2);
    fillSignal(im.p, size_t(n) / 2);
    fillSignal(spectrum.p, size_t(n) + 2);
    compare(
        state,
        [&]
        {
            inv.execute(re.p, im.p, out.p);
            benchmark::DoNotOptimize(out.p[0]);
        },
        [&]
        {
            std::memcpy(work.p, spectrum.p, (size_t(n) + 2) * sizeof(T));
            Direct<T>::run(plan);
            benchmark::DoNotOptimize(directOut.p[0]);
        });
    Direct<T>::destroy(plan);
    state.SetLabel("Inv_CtoR::execute vs fftw c2r");
}

// Complex forward: Fwd_CtoC::execute on split arrays against an interleaved out-of-place c2c.
template <typename T> void BM_ComplexForward(benchmark::State& state)
{
    const int n = int(state.range(0));
    Direct<T>::forget();
    vZYL_FFT::Fwd_CtoC<T> fwd{unsigned(n)};
    Buffer<T> inRe{size_t(n)}, inIm{size_t(n)}, outRe{size_t(n)}, outIm{size_t(n)}, in{2 * size_t(n)},
        out{2 * size_t(n)};
    Buffer<T> splitRe{size_t(n)}, splitIm{size_t(n)};
    auto plan = Direct<T>::c2c(n, in.p, out.p, FFTW_FORWARD);
    // FFTW on split arrays, planned on these very arrays (its rules for split arrays tie a plan to the
    // distance between their real and imaginary parts).
    auto splitPlan = Direct<T>::split(n, inRe.p, inIm.p, splitRe.p, splitIm.p);
    fillSignal(inRe.p, size_t(n));
    fillSignal(inIm.p, size_t(n));
    for (int i = 0; i < n; ++i)
    {
        in.p[2 * i] = inRe.p[i];
        in.p[2 * i + 1] = inIm.p[i];
    }
    fwd.execute(inRe.p, inIm.p, outRe.p, outIm.p);
    Direct<T>::run(plan);
    if (std::abs(outRe.p[3] - out.p[6]) > 1e-2 * n || std::abs(outIm.p[3] - out.p[7]) > 1e-2 * n)
        throw std::logic_error("complex forward results differ");
    compare(
        state,
        [&]
        {
            fwd.execute(inRe.p, inIm.p, outRe.p, outIm.p);
            benchmark::DoNotOptimize(outRe.p[0]);
        },
        [&]
        {
            Direct<T>::run(plan);
            benchmark::DoNotOptimize(out.p[0]);
        },
        [&]
        {
            Direct<T>::run(splitPlan);
            benchmark::DoNotOptimize(splitRe.p[0]);
        });
    Direct<T>::destroy(plan);
    Direct<T>::destroy(splitPlan);
    state.SetLabel("Fwd_CtoC::execute (split) vs fftw c2c (interleaved; split)");
}

// Complex inverse with its 1/N: Inv_CtoC::execute against c2c backward (unscaled).
template <typename T> void BM_ComplexInverse(benchmark::State& state)
{
    const int n = int(state.range(0));
    Direct<T>::forget();
    vZYL_FFT::Inv_CtoC<T> inv{unsigned(n)};
    Buffer<T> inRe{size_t(n)}, inIm{size_t(n)}, outRe{size_t(n)}, outIm{size_t(n)}, in{2 * size_t(n)},
        out{2 * size_t(n)};
    auto plan = Direct<T>::c2c(n, in.p, out.p, FFTW_BACKWARD);
    fillSignal(inRe.p, size_t(n));
    fillSignal(inIm.p, size_t(n));
    fillSignal(in.p, 2 * size_t(n));
    compare(
        state,
        [&]
        {
            inv.execute(inRe.p, inIm.p, outRe.p, outIm.p);
            benchmark::DoNotOptimize(outRe.p[0]);
        },
        [&]
        {
            Direct<T>::run(plan);
            benchmark::DoNotOptimize(out.p[0]);
        });
    Direct<T>::destroy(plan);
    state.SetLabel("Inv_CtoC::execute (split, 1/N) vs fftw c2c backward (interleaved)");
}

#define FFT_BENCH(fn)                                                                                        \
    BENCHMARK_TEMPLATE(fn, float)->RangeMultiplier(4)->Range(256, 16384);                                    \
    BENCHMARK_TEMPLATE(fn, double)->RangeMultiplier(4)->Range(256, 16384);

FFT_BENCH(BM_RealForward)
FFT_BENCH(BM_RealInverse)
FFT_BENCH(BM_ComplexForward)
FFT_BENCH(BM_ComplexInverse)

} // namespace
