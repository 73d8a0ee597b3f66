// Every kernel of every kernel set this machine runs, float, double and int, at 64 to 8192 elements
// (the filters at 16, 64 and 128 taps over 1024 outputs, factor 2), against the sets below it and
// against plain loops. Before timing, each case's outputs are checked against the plain loop's. A row's
// time is the set's kernel in nanoseconds per call; its ratios are other times over it (above 1: the set
// is faster): x_sse41 and x_avx against those sets' kernels, x_prev against the set just below it,
// x_autovec against the plain loop compiled with the set's own instruction flags, x_scalar against the
// plain loop without vectorisation. All times of a row are measured in alternating batches, the ratios
// as medians of batch ratios, so they meet the same load from other processes; a row shows the median
// of five such runs, and the CPU column counts all of that measuring. Each set's target is the set below
// it (x_prev of 1 or more) from 256 elements and for the filters; a row below it says so in its label.
#include "bench/vector/sets/KernelCases.h"
#include "dsp/vector/KernelSetRegistry.h"
#include "dsp/vector/ZYLSIMD.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace kernel_cases;
using quandrel::simd::KernelSetId;

struct CaseInfo
{
    Case id;
    const char* name;
};

const CaseInfo kCases[] = {
#define QUANDREL_CASE_INFO(id, name) {Case::id, name},
    QUANDREL_KERNEL_CASES(QUANDREL_CASE_INFO)
#undef QUANDREL_CASE_INFO
};

/** Calls the kernel of a case on the operands its plain loop takes (KernelCases.inc). */
template <typename T> void callKernel(const ZYLSIMD& s, Case c, Operands<T>& x, unsigned n)
{
    using C = ZYLComplex<T>;
    switch (c)
    {
    case Case::vAbs:
        return s.vAbs(x.a, x.out, n);
    case Case::vNeg:
        return s.vNeg(x.a, x.out, n);
    case Case::vCopySign:
        return s.vCopySign(x.a, x.c, x.out, n);
    case Case::vAddInPlace:
        return s.vAdd(x.a, x.out, n);
    case Case::vAdd:
        return s.vAdd(x.a, x.b, x.out, n);
    case Case::vSub:
        return s.vSub(x.a, x.b, x.out, n);
    case Case::vMulInPlace:
        return s.vMul(x.unit, x.out2, n);
    case Case::vMul:
        return s.vMul(x.a, x.b, x.out, n);
    case Case::vMulInt:
        return s.vMul(x.ints, x.a, x.intOut, n);
    case Case::vDiv:
        return s.vDiv(x.a, x.b, x.out, n);
    case Case::svDiv:
        return s.svDiv(T(1.5), x.b, x.out, n);
    case Case::vsDiv:
        return s.vsDiv(x.a, T(1.7), x.out, n);
    case Case::vRec:
        return s.vRec(x.b, x.out, n);
    case Case::vsAdd:
        return s.vsAdd(x.a, T(0.25), x.out, n);
    case Case::vsMul:
        return s.vsMul(x.a, T(0.75), x.out, n);
    case Case::vAddMul:
        return s.vAddMul(x.a, x.b, x.c, x.out, n);
    case Case::vMulAdd:
        return s.vMulAdd(x.a, x.b, x.c, x.out, n);
    case Case::vMulSub:
        return s.vMulSub(x.a, x.b, x.c, x.out, n);
    case Case::vSubMul:
        return s.vSubMul(x.a, x.b, x.c, x.out, n);
    case Case::vSubsMul:
        return s.vSubsMul(x.a, x.b, T(0.3), x.out, n);
    case Case::vMulMul:
        return s.vMulMul(x.a, x.b, x.c, x.out, n);
    case Case::vMulMulAdd:
        return s.vMulMulAdd(x.a, x.b, x.c, x.d, x.out, n);
    case Case::vMulMulSub:
        return s.vMulMulSub(x.a, x.b, x.c, x.d, x.out, n);
    case Case::vsMulAdd:
        return s.vsMulAdd(x.a, T(0.3), x.b, x.out, n);
    case Case::vsMulsAdd:
        return s.vsMulsAdd(x.a, T(0.3), T(0.6), x.out, n);
    case Case::vsMulsMulAdd:
        return s.vsMulsMulAdd(x.a, T(0.3), x.b, T(0.6), x.out, n);
    case Case::vSqInPlace:
        return s.vSq(x.out3, n);
    case Case::vSq:
        return s.vSq(x.a, x.out, n);
    case Case::vSwap:
        return s.vSwap(x.out3, x.out4, n);
    case Case::vCrossfade:
        return s.vCrossfade(x.a, x.b, x.weights, x.out, n);
    case Case::vClip:
        return s.vClip(x.a, T(-1), T(1), x.out, n);
    case Case::vClr:
        return s.vClr(x.out, n);
    case Case::vFill:
        return s.vFill(x.out, T(0.5), n);
    case Case::vFloor:
        return s.vFloor(x.a, x.out, n);
    case Case::vFrac:
        return s.vFrac(x.a, x.out, n);
    case Case::vMax:
        return s.vMax(x.a, x.c, x.out, n);
    case Case::vMaxMag:
        return s.vMaxMag(x.a, x.c, x.out, n);
    case Case::vPoly3:
        return s.vPoly(x.a, x.coef, 3, x.out, n);
    case Case::vPoly4:
        return s.vPoly(x.a, x.coef, 4, x.out, n);
    case Case::vPoly9:
        return s.vPoly(x.a, x.coef, 9, x.out, n);
    case Case::vSignSplit:
        return s.vSignSplit(x.a, x.out, x.out2, n, true);
    case Case::vThreshold:
        return s.vThreshold(x.a, T(0.25), x.out, n);
    case Case::vThreshSignedConst:
        return s.vThreshSignedConst(x.a, T(0.25), T(0.5), x.out, n);
    case Case::vTri:
        return s.vTri(x.a, T(0.5), T(1.5), x.out, n);
    case Case::vTriNorm:
        return s.vTriNorm(x.a, x.out, n);
    case Case::vTabi:
        return s.vTabi(x.a, T(2100), T(2048), x.table, kTableLength, x.out, n);
    case Case::vTabiExtrp:
        return s.vTabiExtrp(x.a, T(2100), T(2048), x.table, kTableLength, x.out, n);
    case Case::vInterpQuad:
        return s.vInterpQuad(x.table, x.positions, x.out, n);
    case Case::vSortIndex:
        return s.vSortIndex(x.a, x.intOut, n, true);
    case Case::vComplexToReal:
        return s.vComplexToReal(reinterpret_cast<const C*>(x.a), x.out, x.out2, n);
    case Case::zvAdd:
        return s.zvAdd(x.a, x.b, x.c, x.d, x.out, x.out2, n);
    case Case::zvMulInterleaved:
        return s.zvMul(reinterpret_cast<const C*>(x.a), reinterpret_cast<const C*>(x.b),
                       reinterpret_cast<C*>(x.out), n);
    case Case::zvMulSplit:
    {
        const ZYLSplitComplex<T> p{x.a, x.b}, q{x.c, x.d}, r{x.out, x.out2};
        return s.zvMul(&p, &q, &r, n);
    }
    case Case::zvMulSplitInPlace:
    {
        ZYLSplitComplex<T> p{x.out3, x.out4};
        const ZYLSplitComplex<T> q{x.unit, x.zero};
        return s.zvMul(&p, &q, n);
    }
    case Case::zvMulAddInterleaved:
        return s.zvMulAdd(reinterpret_cast<const C*>(x.a), reinterpret_cast<const C*>(x.b),
                          reinterpret_cast<C*>(x.out), n);
    case Case::zvMulAddSplit:
        return s.zvMulAdd(x.a, x.b, x.c, x.d, x.out, x.out2, n);
    case Case::zvMulAdd2:
        return s.zvMulAdd2(x.a, x.b, x.c, x.d, x.e, x.f, x.out, x.out2, x.out3, x.out4, n);
    case Case::mean:
        return s.mean(x.a, x.out, n);
    case Case::meanSq:
        return s.meanSq(x.a, x.out, n);
    case Case::sumSq:
        return s.sumSq(x.a, x.out, n);
    case Case::dotProduct:
        return s.dotProduct(x.a, x.b, x.out, n);
    case Case::dotProduct2:
        return s.dotProduct2(x.a, x.b, x.c, x.out, x.out + 1, n);
    case Case::vsAddInt:
        return s.vsAdd(x.ints, 7, x.intOut, n);
    case Case::vsMulInt:
        return s.vsMul(x.ints, 7, x.intOut, n);
    case Case::vDownsample:
        return s.vDownsample(x.a, kFactor, x.b, n, x.out, kFilterOutputs);
    case Case::vDownsample2:
        return s.vDownsample2(x.a, x.c, kFactor, x.b, n, x.out, x.out2, kFilterOutputs);
    case Case::vConv:
        return s.vConv(x.a, 1, x.b, 1, x.out, 1, kFilterOutputs, n);
    }
}

template <typename T> using Loop = void (*)(Case, Operands<T>&, unsigned);

/** The plain loop compiled with the set's instruction flags. */
template <typename T> Loop<T> autovecLoop(KernelSetId id)
{
    switch (id)
    {
    case KernelSetId::SSE41:
        return &sse41::run;
    case KernelSetId::AVX:
        return &avx::run;
    case KernelSetId::AVXFMA:
        return &avxfma::run;
    case KernelSetId::AVX2FMA:
        return &avx2fma::run;
    case KernelSetId::AVX512F:
        return &avx512f::run;
    }
    return &scalar::run;
}

/** One object of every runnable set, made once. */
const ZYLSIMD* setObject(KernelSetId id)
{
    static std::map<KernelSetId, std::unique_ptr<ZYLSIMD>> sets;
    auto& s = sets[id];
    if (!s)
        s.reset(quandrel::simd::kernelSetInfo(id).create());
    return s.get();
}

/** The runnable set just below id, if any. */
std::optional<KernelSetId> setBelow(KernelSetId id)
{
    std::optional<KernelSetId> below;
    for (auto s : quandrel::simd::runnableKernelSets())
        if (s != id && int(s) < int(id))
            below = s;
    return below;
}

/** Times of the functions, measured in alternating batches of about 20 microseconds: the best time per
    call in nanoseconds of the first, and for every function its ratio to the first as the median over
    the rounds of the two batches' ratio (a round's batches run back to back, so load from other
    processes that comes and goes affects both alike). */
struct Times
{
    double first = 0;
    std::vector<double> ratio;
};

Times measureTimes(const std::vector<std::function<void()>>& fns)
{
    using Clock = std::chrono::steady_clock;
    const auto once = [](const std::function<void()>& f, unsigned reps)
    {
        const auto t0 = Clock::now();
        for (unsigned r = 0; r < reps; ++r)
        {
            f();
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / reps;
    };
    std::vector<unsigned> reps;
    for (const auto& f : fns)
    {
        f(); // warm the caches and the code
        reps.push_back(unsigned(std::clamp(20000.0 / std::max(once(f, 1), 1.0), 1.0, 10000.0)));
    }
    constexpr int kRounds = 31;
    Times t;
    t.first = 1e30;
    std::vector<std::vector<double>> ratios(fns.size());
    for (int round = 0; round < kRounds; ++round)
    {
        // Each round starts with another function, so no function always runs first.
        std::vector<double> time(fns.size());
        for (std::size_t j = 0; j < fns.size(); ++j)
        {
            const std::size_t k = (j + std::size_t(round)) % fns.size();
            time[k] = once(fns[k], reps[k]);
        }
        t.first = std::min(t.first, time[0]);
        for (std::size_t k = 0; k < fns.size(); ++k)
            ratios[k].push_back(time[k] / time[0]);
    }
    for (auto& r : ratios)
    {
        std::nth_element(r.begin(), r.begin() + kRounds / 2, r.end());
        t.ratio.push_back(r[kRounds / 2]);
    }
    return t;
}

/** The median of five runs of measureTimes: of the first function's time and of every ratio. */
Times medianOfFiveRuns(const std::vector<std::function<void()>>& fns)
{
    constexpr int kRuns = 5;
    std::vector<Times> runs;
    for (int r = 0; r < kRuns; ++r)
        runs.push_back(measureTimes(fns));
    const auto median = [](std::vector<double> v)
    {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    Times t;
    std::vector<double> firsts;
    for (const Times& run : runs)
        firsts.push_back(run.first);
    t.first = median(firsts);
    for (std::size_t k = 0; k < fns.size(); ++k)
    {
        std::vector<double> ratios;
        for (const Times& run : runs)
            ratios.push_back(run.ratio[k]);
        t.ratio.push_back(median(ratios));
    }
    return t;
}

/** Empty when the set's kernel gives the plain loop's results on fresh operands: every output within a
    relative 1e-3 (float) or 1e-9 (double) of the loop's, ints equal, sorted indices by their keys; else
    the first difference. Fused steps, estimates and summation orders make the last bits differ. */
template <typename T> std::string verify(const ZYLSIMD& set, Case c, unsigned n)
{
    auto kernel = std::make_unique<Operands<T>>(), loop = std::make_unique<Operands<T>>();
    callKernel<T>(set, c, *kernel, n);
    scalar::run(c, *loop, n);
    const double tolerance = sizeof(T) == 4 ? 1e-3 : 1e-9;
    const std::pair<T*, T*> outputs[] = {{kernel->out, loop->out},
                                         {kernel->out2, loop->out2},
                                         {kernel->out3, loop->out3},
                                         {kernel->out4, loop->out4}};
    for (std::size_t k = 0; k < std::size(outputs); ++k)
        for (std::size_t i = 0; i < Operands<T>::kElements; ++i)
        {
            const double got = outputs[k].first[i], expected = outputs[k].second[i];
            if (!(std::fabs(got - expected) <= tolerance * (1 + std::fabs(expected))) &&
                !(std::isnan(got) && std::isnan(expected)))
                return "output " + std::to_string(k + 1) + " at " + std::to_string(i) + ": " +
                       std::to_string(got) + " against the plain loop's " + std::to_string(expected);
        }
    for (std::size_t i = 0; i < Operands<T>::kElements; ++i)
    {
        // Ties may come in any order: compare the keys of the sorted indices.
        const bool sorted = c == Case::vSortIndex && i < n;
        const auto value = [&](const Operands<T>& x)
        { return sorted ? double(x.a[x.intOut[i]]) : double(x.intOut[i]); };
        if (value(*kernel) != value(*loop))
            return "int output at " + std::to_string(i);
    }
    return {};
}

template <typename T> void runCase(benchmark::State& state, KernelSetId id, Case c, unsigned n, bool targeted)
{
    if (const std::string wrong = verify<T>(*setObject(id), c, n); !wrong.empty())
    {
        state.SkipWithError(("results differ from the plain loop's: " + wrong).c_str());
        return;
    }
    auto x = std::make_unique<Operands<T>>();
    const auto kernelOf = [&](KernelSetId s) -> std::function<void()>
    {
        const ZYLSIMD* set = setObject(s);
        return [set, c, n, &x] { callKernel<T>(*set, c, *x, n); };
    };
    std::vector<std::function<void()>> fns{kernelOf(id), [c, n, &x] { scalar::run(c, *x, n); },
                                           [c, n, &x, loop = autovecLoop<T>(id)] { loop(c, *x, n); }};
    std::map<std::string, std::size_t> against; // counter name -> index into fns
    const auto add = [&](const char* counter, KernelSetId s)
    {
        against[counter] = fns.size();
        fns.push_back(kernelOf(s));
    };
    const auto runs = quandrel::simd::runnableKernelSets();
    const auto runsHere = [&](KernelSetId s) { return std::find(runs.begin(), runs.end(), s) != runs.end(); };
    if (runsHere(KernelSetId::SSE41))
        add("x_sse41", KernelSetId::SSE41);
    if (runsHere(KernelSetId::AVX))
        add("x_avx", KernelSetId::AVX);
    const auto below = setBelow(id);
    if (below)
        add("x_prev", *below);

    const Times t = medianOfFiveRuns(fns);
    for (auto _ : state)
        state.SetIterationTime(t.first * 1e-9);
    state.counters["x_scalar"] = t.ratio[1];
    state.counters["x_autovec"] = t.ratio[2];
    // Every row has every column (a set without one shows nan), so the table keeps one header.
    for (const char* name : {"x_sse41", "x_avx", "x_prev"})
        state.counters[name] = against.count(name) ? t.ratio[against[name]] : std::nan("");
    if (targeted && below && t.ratio[against["x_prev"]] < 1.0)
        state.SetLabel(std::string("BELOW TARGET: slower than ") +
                       quandrel::simd::kernelSetInfo(*below).name);
}

const int registered = []
{
    const auto sets = quandrel::simd::runnableKernelSets();
    for (const auto& info : kCases)
    {
        const bool filter = isFilter(info.id);
        // 64 elements are shown without a target.
        const std::vector<unsigned> sizes =
            filter ? std::vector<unsigned>{16, 64, 128} : std::vector<unsigned>{64, 256, 1024, 4096, 8192};
        const std::vector<const char*> types =
            onInts(info.id) ? std::vector<const char*>{"int"} : std::vector<const char*>{"float", "double"};
        for (const char* type : types)
            for (unsigned n : sizes)
                for (auto id : sets)
                {
                    const std::string name = std::string("Sets/") + info.name + "/" + type + "/" +
                                             quandrel::simd::kernelSetInfo(id).name + "/" +
                                             (filter ? "P" : "") + std::to_string(n);
                    const bool isDouble = std::string(type) == "double";
                    const bool targeted = filter || n >= 256;
                    benchmark::RegisterBenchmark(
                        name.c_str(),
                        [id, c = info.id, n, isDouble, targeted](benchmark::State& st)
                        {
                            if (isDouble)
                                runCase<double>(st, id, c, n, targeted);
                            else
                                runCase<float>(st, id, c, n, targeted);
                        })
                        ->Iterations(1)
                        ->UseManualTime();
                }
    }
    return 0;
}();
} // namespace
