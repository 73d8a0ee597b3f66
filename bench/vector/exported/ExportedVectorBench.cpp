// Exported vector functions on 1024 floats (a typical block) against the plain scalar loop a caller
// would write instead (counter x_scalar = scalar time / function time), and for the position search
// against std::max_element (x_std). Each result is checked against the loop before it is timed.
#include "bench/blocks/BenchRatio.h"
#include "bench/vector/exported/ExportedScalarLoops.h"
#include "dsp/vector/vZYL.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Drives a table of cases, each pairing an exported function with its scalar loop and a check, and
// registers one benchmark per entry during static initialisation. Each run creates its own Data,
// calls both versions once, compares out with ref (or intOut with intRef), and then times the
// function and reports the ratio. The position search is registered separately, because it returns
// a value and an index and is measured against the standard library.
constexpr unsigned kN = 1024;
// Also the number of extra samples at the end of Data::a, which the sliding sum reads.
constexpr unsigned kWindow = 32;

// Inputs and results for one run; the exported function writes out or intOut, the scalar loop ref
// or intRef, so neither overwrites the other's result.
struct Data
{
    std::vector<float> a, b, out, ref;
    std::vector<int> ints, intOut, intRef;
    // The last window starts at 1023 and reads up to 1023 + 31 = 1054, inside the 1056 samples of
    // a.
    Data() : a(kN + kWindow), b(kN), out(kN), ref(kN), ints(kN), intOut(kN), intRef(kN)
    {
        // Values stay between 0.5 and 2.5, so the square root and its reciprocal are well defined
        // and the sum is positive.
        for (unsigned i = 0; i < kN + kWindow; ++i)
            a[i] = 1.5f + std::sin(0.01f * float(i));
        for (unsigned i = 0; i < kN; ++i)
        {
            // Ranges from 0.25 to 1.25, which keeps the divisor away from zero.
            b[i] = 0.75f + 0.5f * std::cos(0.013f * float(i));
            // The unsigned product wraps modulo 2^32, and the shift leaves 24 bits, so the values
            // spread over -2^23 to 2^23 - 1, all exact in a float. For i = 1 this gives 10368889 -
            // 8388608 = 1980281.
            ints[i] = int(i * 2654435761u >> 8) - (1 << 23);
        }
    }
};

// Compares the first kN elements, relative to y above 1 and absolute below.
bool closeArrays(const std::vector<float>& x, const std::vector<float>& y, float tolerance)
{
    // The negated comparison makes a NaN in either array count as a mismatch.
    for (unsigned i = 0; i < kN; ++i)
        if (!(std::fabs(x[i] - y[i]) <= tolerance * std::max(1.0f, std::fabs(y[i]))))
            return false;
    return true;
}

// The callbacks take Data as an argument instead of capturing it, so one entry can serve many runs
// with fresh data.
struct Case
{
    const char* name;
    std::function<void(Data&)> ours;
    std::function<void(Data&)> scalar;
    std::function<bool(Data&)> verify;
};

bool sameOut(Data& d)
{
    return closeArrays(d.out, d.ref, 1e-5f);
}

const std::vector<Case>& cases()
{
    // A function-local static is built on the first call and then stays in place, which the
    // registered lambdas rely on when they keep references to its entries. The conversion to int
    // must match exactly. sum and rms write just element 0, so their checks look at that element
    // alone and scale the tolerance by the reference, which works because it is positive. The
    // sliding sum gets 1e-4 instead of the 1e-5 of sameOut.
    static const std::vector<Case> list{
        {"vZYL_vAdd/float/1024", [](Data& d) { vZYL_vAdd(d.a.data(), d.b.data(), d.out.data(), kN); },
         [](Data& d) { exported_scalar::add(d.a.data(), d.b.data(), d.ref.data(), kN); }, sameOut},
        {"vZYL_vDiv/float/1024", [](Data& d) { vZYL_vDiv(d.a.data(), d.b.data(), d.out.data(), kN); },
         [](Data& d) { exported_scalar::div(d.a.data(), d.b.data(), d.ref.data(), kN); }, sameOut},
        {"vZYL_vSqrt/float/1024", [](Data& d) { vZYL_vSqrt(d.a.data(), d.out.data(), kN); },
         [](Data& d) { exported_scalar::sqrt(d.a.data(), d.ref.data(), kN); }, sameOut},
        {"vZYL_vInvSqrt/float/1024", [](Data& d) { vZYL_vInvSqrt(d.a.data(), d.out.data(), kN); },
         [](Data& d) { exported_scalar::invSqrt(d.a.data(), d.ref.data(), kN); }, sameOut},
        {"vZYL_vAbs/float/1024", [](Data& d) { vZYL_vAbs(d.b.data(), d.out.data(), kN); },
         [](Data& d) { exported_scalar::abs(d.b.data(), d.ref.data(), kN); }, sameOut},
        {"vZYL_vsCrossfade/float/1024",
         [](Data& d) { vZYL_vsCrossfade(d.a.data(), d.b.data(), 0.3f, d.out.data(), kN); },
         [](Data& d) { exported_scalar::crossfade(d.a.data(), d.b.data(), 0.3f, d.ref.data(), kN); },
         sameOut},
        {"vZYL_vMulOneMinus/float/1024",
         [](Data& d) { vZYL_vMulOneMinus(d.a.data(), d.b.data(), d.out.data(), kN); },
         [](Data& d) { exported_scalar::mulOneMinus(d.a.data(), d.b.data(), d.ref.data(), kN); }, sameOut},
        {"vZYL_vCopy/float-to-int-rounded/1024",
         [](Data& d) { vZYL_vCopy(d.b.data(), d.intOut.data(), kN, vZYL_Round_Nearest); },
         [](Data& d) { exported_scalar::toIntRounded(d.b.data(), d.intRef.data(), kN); },
         [](Data& d) { return d.intOut == d.intRef; }},
        {"vZYL_vCopy/int-to-float/1024", [](Data& d) { vZYL_vCopy(d.ints.data(), d.out.data(), kN); },
         [](Data& d) { exported_scalar::fromInt(d.ints.data(), d.ref.data(), kN); }, sameOut},
        {"vZYL_sum/float/1024", [](Data& d) { vZYL_sum(d.a.data(), &d.out[0], kN); },
         [](Data& d) { d.ref[0] = exported_scalar::sum(d.a.data(), kN); },
         [](Data& d) { return std::fabs(d.out[0] - d.ref[0]) <= 1e-3f * d.ref[0]; }},
        {"vZYL_rms/float/1024", [](Data& d) { vZYL_rms(d.a.data(), &d.out[0], kN); },
         [](Data& d) { d.ref[0] = exported_scalar::rms(d.a.data(), kN); },
         [](Data& d) { return std::fabs(d.out[0] - d.ref[0]) <= 1e-4f * d.ref[0]; }},
        {"vZYL_vRunningMax/float/1024",
         [](Data& d) { vZYL_vRunningMax(d.a.data(), d.out.data(), kN, false); },
         [](Data& d) { exported_scalar::runningMax(d.a.data(), d.ref.data(), kN); }, sameOut},
        {"vZYL_vSlideWinSum/float/1024/window32",
         [](Data& d) { vZYL_vSlideWinSum(d.a.data(), d.out.data(), kN, kWindow); },
         [](Data& d) { exported_scalar::slideWinSum(d.a.data(), d.ref.data(), kN, kWindow); },
         [](Data& d) { return closeArrays(d.out, d.ref, 1e-4f); }},
    };
    return list;
}

const bool registered = []
{
    for (const Case& c : cases())
        benchmark::RegisterBenchmark(c.name,
                                     [&c](benchmark::State& state)
                                     {
                                         auto d = std::make_shared<Data>();
                                         // Both calls must come before verify, which compares what
                                         // they left in d.
                                         c.ours(*d);
                                         c.scalar(*d);
                                         if (!c.verify(*d))
                                         {
                                             state.SkipWithError("result differs from the scalar loop");
                                             return;
                                         }
                                         for (auto _ : state)
                                         {
                                             c.ours(*d);
                                             benchmark::ClobberMemory();
                                         }
                                         state.SetItemsProcessed(int64_t(state.iterations()) * kN);
                                         blocks_bench::reportRatio(
                                             state, "x_scalar", [&] { c.ours(*d); }, [&] { c.scalar(*d); });
                                     });

    benchmark::RegisterBenchmark("vZYL_maxIndex/float/1024",
                                 [](benchmark::State& state)
                                 {
                                     Data d;
                                     float value = 0;
                                     int index = -1;
                                     vZYL_maxIndex(d.a.data(), &value, &index, vZYL_Index_First, kN);
                                     // The search stops at kN and leaves out the extra window
                                     // samples, so both searches cover the same range. max_element
                                     // returns the first of equal maxima, in line with
                                     // vZYL_Index_First. The peak is at index 157, where 0.01 *
                                     // 157 = 1.57 lies closest to pi / 2.
                                     const auto it = std::max_element(d.a.begin(), d.a.begin() + kN);
                                     // Exact comparison is right here, since the maximum is one of
                                     // the inputs and not a computed value.
                                     if (index != int(it - d.a.begin()) || value != *it)
                                     {
                                         state.SkipWithError("position differs from std::max_element");
                                         return;
                                     }
                                     for (auto _ : state)
                                     {
                                         vZYL_maxIndex(d.a.data(), &value, &index, vZYL_Index_First, kN);
                                         // The index is a local result, so without this the
                                         // compiler could drop work whose outcome is unused.
                                         benchmark::DoNotOptimize(index);
                                     }
                                     state.SetItemsProcessed(int64_t(state.iterations()) * kN);
                                     blocks_bench::reportRatio(
                                         state, "x_std",
                                         [&]
                                         {
                                             vZYL_maxIndex(d.a.data(), &value, &index, vZYL_Index_First, kN);
                                             benchmark::DoNotOptimize(index);
                                         },
                                         [&]
                                         {
                                             // Searches the same kN samples as the function above,
                                             // so the two times are per equal work.
                                             auto m = std::max_element(d.a.begin(), d.a.begin() + kN);
                                             benchmark::DoNotOptimize(m);
                                         });
                                 });
    return true;
}();
} // namespace
