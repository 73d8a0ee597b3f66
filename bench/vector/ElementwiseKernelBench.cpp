// Element-wise float kernels of every kernel set this machine runs, at 64 to 8192 elements, against the
// same formula as a plain scalar loop and as a loop the compiler vectorises. Each row prints the
// kernel's time and two ratios: x_scalar (scalar loop time / kernel time) and x_autovec (vectorised
// loop time / kernel time). Inputs lie in [0.5, 2) with alternating signs; no denormals arise.
#include "bench/vector/ReferenceLoops.h"
#include "dsp/vector/KernelSetRegistry.h"
#include "dsp/vector/ZYLSIMD.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Element capacity of each array in Buffers. The sizes registered at the end of the file go up to
// 8192, so a larger size there needs a larger value here, or kernels would run past their array.
constexpr unsigned kMaxN = 8192;

/** 64-byte aligned arrays for every operand a kernel may take, cut from one block so that no two
    arrays start at the same offset within a 4 KiB page: otherwise loads of one array and stores to
    another would falsely alias in the processor's store buffer, and the measured speed would depend
    on where the allocator happened to put them. */
struct Buffers
{
    struct Free
    {
        // The block comes from std::aligned_alloc, so it has to go back through std::free; the
        // default deleter of unique_ptr would call delete on it.
        void operator()(void* p) const { std::free(p); }
    };
    // Distance in bytes between array starts: 32768 + 4096 + 320 = 37184, which is nine pages plus
    // 320 bytes. The arrays therefore start at page offsets 0, 320, 640 and so on up to 2240, all
    // different, and each is still a multiple of 64. A new term has to keep both properties.
    static constexpr std::size_t kStride = kMaxN * sizeof(float) + 4096 + 320; // 320: 5 cache lines
    // Room for exactly eight arrays, six of float and two of int. It has to stay declared above
    // the views below, because their initialisers call array(), which reads this pointer, and
    // members are initialised in declaration order.
    std::unique_ptr<unsigned char, Free> block{
        static_cast<unsigned char*>(std::aligned_alloc(4096, 8 * kStride))};
    template <typename T> T* array(int k)
    {
        // The stride counts bytes, so the offset is added to the unsigned char pointer before the
        // cast. Valid values of k are 0 to 7, and each view must use its own.
        return reinterpret_cast<T*>(block.get() + std::size_t(k) * kStride);
    }
    // A non-owning view that lets the table write x.a.get() and reset() write a[i]. Constness
    // covers only the pointer, so elements stay writable through a const view.
    struct Array
    {
        float* p;
        float* get() const { return p; }
        float& operator[](std::size_t i) const { return p[i]; }
    };
    struct IntArray
    {
        int* p;
        int* get() const { return p; }
        int& operator[](std::size_t i) const { return p[i]; }
    };
    Array a{array<float>(0)}, b{array<float>(1)}, c{array<float>(2)}, d{array<float>(3)},
        alt{array<float>(4)}, out{array<float>(5)};
    IntArray ia{array<int>(6)}, iout{array<int>(7)};
    // The vPoly(4) row passes this array with a count of 4, so its length and that count have to
    // change together.
    float coef[4] = {0.5f, -0.25f, 0.125f, 1.0f};

    // Fills every array with a fixed pattern, so two Buffers hold identical data after it. Strides
    // such as 37 modulo 97 vary the magnitudes without a random generator. For i = 1, a is -(0.5 +
    // 37/64) = -1.078125 and b is 0.5 + 11/60, about 0.683.
    void reset()
    {
        for (unsigned i = 0; i < kMaxN; ++i)
        {
            const float sign = (i & 1) ? -1.0f : 1.0f;
            a[i] = sign * (0.5f + float((i * 37) % 97) / 64.0f);
            // Stays positive and at least 0.5, which keeps the rows that divide by b or take its
            // reciprocal away from zero.
            b[i] = 0.5f + float((i * 11) % 89) / 60.0f;
            // Has the opposite sign to a at each index, so vCopySign has to flip every element and
            // vMax takes its result from a and c in turn.
            c[i] = -sign * (0.5f + float((i * 5) % 83) / 56.0f);
            d[i] = 0.5f + float((i * 13) % 79) / 53.0f;
            alt[i] = sign * 0.5f;
            out[i] = 0.0f;
            // Runs from -500 to 499 and then repeats, so the integer row sees negative, zero and
            // positive values.
            ia[i] = int(i % 1000) - 500;
            iout[i] = 0;
        }
    }
};

using KernelCall = void (*)(const ZYLSIMD&, Buffers&, unsigned);
using LoopCall = void (*)(Buffers&, unsigned);

// One benchmark row: the same operation in three forms, each given the same operands. The lambdas
// in the table capture nothing, which is what lets them convert to these plain function pointers.
struct Entry
{
    const char* name;
    KernelCall kernel;
    LoopCall scalar;
    LoopCall autovec;
    bool approximate; // float quotients: the kernel's estimate differs from IEEE in the last bits
};

// Expands to two lambdas separated by a comma, which fill the scalar and autovec fields in that
// order. The arguments are pasted into both bodies, so they have to refer to the lambda parameters
// by the names x and n.
#define REF(fn, ...)                                                                                         \
    [](Buffers& x, unsigned n) { scalar_loops::fn(__VA_ARGS__); },                                           \
        [](Buffers& x, unsigned n) { autovec_loops::fn(__VA_ARGS__); }

// A new row has to leave its result in out, iout, c or d, since sameAsScalarLoop compares only
// those. With approximate set to false, the kernel must round exactly as the scalar loop does,
// down to the last bit.
const Entry kEntries[] = {
    {"vAbs", [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vAbs(x.a.get(), x.out.get(), n); },
     REF(vAbs, x.a.get(), x.out.get(), n), false},
    {"vNeg", [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vNeg(x.a.get(), x.out.get(), n); },
     REF(vNeg, x.a.get(), x.out.get(), n), false},
    {"vCopySign",
     [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vCopySign(x.a.get(), x.c.get(), x.out.get(), n); },
     REF(vCopySign, x.a.get(), x.c.get(), x.out.get(), n), false},
    {"vAdd(a,b)", [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vAdd(x.alt.get(), x.out.get(), n); },
     REF(vAddInPlace, x.alt.get(), x.out.get(), n), false},
    {"vAdd", [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vAdd(x.a.get(), x.b.get(), x.out.get(), n); },
     REF(vAdd, x.a.get(), x.b.get(), x.out.get(), n), false},
    {"vSub", [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vSub(x.a.get(), x.b.get(), x.out.get(), n); },
     REF(vSub, x.a.get(), x.b.get(), x.out.get(), n), false},
    {"vMul(a,b)", [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vMul(x.alt.get(), x.d.get(), n); },
     REF(vMulInPlace, x.alt.get(), x.d.get(), n), false},
    {"vMul", [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vMul(x.a.get(), x.b.get(), x.out.get(), n); },
     REF(vMul, x.a.get(), x.b.get(), x.out.get(), n), false},
    {"vMul(int,float)",
     [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vMul(x.ia.get(), x.a.get(), x.iout.get(), n); },
     REF(vMulInt, x.ia.get(), x.a.get(), x.iout.get(), n), false},
    {"vDiv", [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vDiv(x.a.get(), x.b.get(), x.out.get(), n); },
     REF(vDiv, x.a.get(), x.b.get(), x.out.get(), n), true},
    {"svDiv", [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.svDiv(1.5f, x.b.get(), x.out.get(), n); },
     REF(svDiv, 1.5f, x.b.get(), x.out.get(), n), true},
    {"vsDiv", [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vsDiv(x.a.get(), 1.7f, x.out.get(), n); },
     REF(vsDiv, x.a.get(), 1.7f, x.out.get(), n), true},
    {"vRec", [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vRec(x.b.get(), x.out.get(), n); },
     REF(vRec, x.b.get(), x.out.get(), n), true},
    {"vsAdd", [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vsAdd(x.a.get(), 0.25f, x.out.get(), n); },
     REF(vsAdd, x.a.get(), 0.25f, x.out.get(), n), false},
    {"vsMul", [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vsMul(x.a.get(), 0.75f, x.out.get(), n); },
     REF(vsMul, x.a.get(), 0.75f, x.out.get(), n), false},
    {"vAddMul",
     [](const ZYLSIMD& s, Buffers& x, unsigned n)
     { s.vAddMul(x.a.get(), x.b.get(), x.c.get(), x.out.get(), n); },
     REF(vAddMul, x.a.get(), x.b.get(), x.c.get(), x.out.get(), n), false},
    {"vMulAdd",
     [](const ZYLSIMD& s, Buffers& x, unsigned n)
     { s.vMulAdd(x.a.get(), x.b.get(), x.c.get(), x.out.get(), n); },
     REF(vMulAdd, x.a.get(), x.b.get(), x.c.get(), x.out.get(), n), false},
    {"vMulSub",
     [](const ZYLSIMD& s, Buffers& x, unsigned n)
     { s.vMulSub(x.a.get(), x.b.get(), x.c.get(), x.out.get(), n); },
     REF(vMulSub, x.a.get(), x.b.get(), x.c.get(), x.out.get(), n), false},
    {"vSubMul",
     [](const ZYLSIMD& s, Buffers& x, unsigned n)
     { s.vSubMul(x.a.get(), x.b.get(), x.c.get(), x.out.get(), n); },
     REF(vSubMul, x.a.get(), x.b.get(), x.c.get(), x.out.get(), n), false},
    {"vSubsMul",
     [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vSubsMul(x.a.get(), x.b.get(), 0.3f, x.out.get(), n); },
     REF(vSubsMul, x.a.get(), x.b.get(), 0.3f, x.out.get(), n), false},
    {"vMulMul",
     [](const ZYLSIMD& s, Buffers& x, unsigned n)
     { s.vMulMul(x.a.get(), x.b.get(), x.c.get(), x.out.get(), n); },
     REF(vMulMul, x.a.get(), x.b.get(), x.c.get(), x.out.get(), n), false},
    {"vMulMulAdd",
     [](const ZYLSIMD& s, Buffers& x, unsigned n)
     { s.vMulMulAdd(x.a.get(), x.b.get(), x.c.get(), x.d.get(), x.out.get(), n); },
     REF(vMulMulAdd, x.a.get(), x.b.get(), x.c.get(), x.d.get(), x.out.get(), n), false},
    {"vMulMulSub",
     [](const ZYLSIMD& s, Buffers& x, unsigned n)
     { s.vMulMulSub(x.a.get(), x.b.get(), x.c.get(), x.d.get(), x.out.get(), n); },
     REF(vMulMulSub, x.a.get(), x.b.get(), x.c.get(), x.d.get(), x.out.get(), n), false},
    {"vsMulAdd",
     [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vsMulAdd(x.a.get(), 0.3f, x.b.get(), x.out.get(), n); },
     REF(vsMulAdd, x.a.get(), 0.3f, x.b.get(), x.out.get(), n), false},
    {"vsMulsAdd",
     [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vsMulsAdd(x.a.get(), 0.3f, 0.6f, x.out.get(), n); },
     REF(vsMulsAdd, x.a.get(), 0.3f, 0.6f, x.out.get(), n), false},
    {"vsMulsMulAdd",
     [](const ZYLSIMD& s, Buffers& x, unsigned n)
     { s.vsMulsMulAdd(x.a.get(), 0.3f, x.b.get(), 0.6f, x.out.get(), n); },
     REF(vsMulsMulAdd, x.a.get(), 0.3f, x.b.get(), 0.6f, x.out.get(), n), false},
    {"vSq", [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vSq(x.a.get(), x.out.get(), n); },
     REF(vSq, x.a.get(), x.out.get(), n), false},
    {"vSwap", [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vSwap(x.c.get(), x.out.get(), n); },
     REF(vSwap, x.c.get(), x.out.get(), n), false},
    {"vCrossfade",
     [](const ZYLSIMD& s, Buffers& x, unsigned n)
     { s.vCrossfade(x.a.get(), x.b.get(), x.d.get(), x.out.get(), n); },
     REF(vCrossfade, x.a.get(), x.b.get(), x.d.get(), x.out.get(), n), false},
    {"vClip",
     [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vClip(x.a.get(), -1.0f, 1.0f, x.out.get(), n); },
     REF(vClip, x.a.get(), -1.0f, 1.0f, x.out.get(), n), false},
    {"vFill", [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vFill(x.out.get(), 0.5f, n); },
     REF(vFill, x.out.get(), 0.5f, n), false},
    {"vFloor", [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vFloor(x.a.get(), x.out.get(), n); },
     REF(vFloor, x.a.get(), x.out.get(), n), false},
    {"vFrac", [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vFrac(x.a.get(), x.out.get(), n); },
     REF(vFrac, x.a.get(), x.out.get(), n), false},
    {"vMax", [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vMax(x.a.get(), x.c.get(), x.out.get(), n); },
     REF(vMax, x.a.get(), x.c.get(), x.out.get(), n), false},
    {"vMaxMag",
     [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vMaxMag(x.a.get(), x.c.get(), x.out.get(), n); },
     REF(vMaxMag, x.a.get(), x.c.get(), x.out.get(), n), false},
    {"vPoly(4)",
     [](const ZYLSIMD& s, Buffers& x, unsigned n) { s.vPoly(x.a.get(), x.coef, 4, x.out.get(), n); },
     REF(vPoly4, x.a.get(), x.coef, x.out.get(), n), false},
};
#undef REF

/** Checks the kernel against the scalar loop on the benchmark's inputs before any time is trusted. */
bool sameAsScalarLoop(const ZYLSIMD& set, const Entry& e, unsigned n)
{
    // Kernel and loop each get their own freshly reset arrays and run once, so an operation that
    // overwrites an operand cannot feed its result to the other side.
    Buffers k, s;
    k.reset();
    s.reset();
    e.kernel(set, k, n);
    e.scalar(s, n);
    // Approximate rows may differ by one millionth of the scalar result, for example 2e-6 at 2.0,
    // and a NaN on either side fails. The other rows compare bits, so 0.0 and -0.0 count as
    // different while identical NaNs match.
    const auto close = [&](float x, float y)
    { return e.approximate ? std::fabs(x - y) <= 1e-6f * std::fabs(y) : std::memcmp(&x, &y, sizeof x) == 0; };
    // Arrays a row does not write still match because both sides were reset alike, so one loop
    // serves every row.
    for (unsigned i = 0; i < n; ++i)
        if (!close(k.out[i], s.out[i]) || !close(k.d[i], s.d[i]) || !close(k.c[i], s.c[i]) ||
            k.iout[i] != s.iout[i])
            return false;
    return true;
}

/** Best time per call in nanoseconds of the kernel and the two loops. Their batches alternate, so
    all three meet the same load from other processes on this machine. */
struct Times
{
    // Starting values far above any real time, so the first batch replaces them through std::min.
    double kernel = 1e30, scalar = 1e30, autovec = 1e30;
};

Times measure(const ZYLSIMD& set, const Entry& e, Buffers& x, unsigned n)
{
    // Aims at about 100000 elements per batch whatever the size: 1562 calls at n = 64, 12 at n =
    // 8192. The inner max prevents a division by zero for n = 0.
    const unsigned reps = std::max(8u, 100000u / std::max(n, 1u));
    // Times reps calls as one interval, so the clock's resolution and cost are spread over all of
    // them, and returns the average in nanoseconds per call.
    const auto batch = [&](auto&& call)
    {
        const auto t0 = std::chrono::steady_clock::now();
        for (unsigned r = 0; r < reps; ++r)
        {
            call();
            // Makes the compiler assume that memory is read and written here, so it cannot drop a
            // loop's stores as unused or merge repeated calls.
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / reps;
    };
    Times t;
    // Interference from the system only adds time, so the minimum of 25 batches is a steadier
    // estimate than their mean.
    for (int b = 0; b < 25; ++b)
    {
        t.kernel = std::min(t.kernel, batch([&] { e.kernel(set, x, n); }));
        t.scalar = std::min(t.scalar, batch([&] { e.scalar(x, n); }));
        t.autovec = std::min(t.autovec, batch([&] { e.autovec(x, n); }));
    }
    return t;
}

// The library may call this several times while it looks for a suitable iteration count, and each
// call repeats the check and the ratio measurement. Both stay outside the timed loop and do not
// count towards the printed time.
void runEntry(benchmark::State& state, quandrel::simd::KernelSetId id, const Entry& e)
{
    const std::unique_ptr<ZYLSIMD> set(quandrel::simd::kernelSetInfo(id).create());
    const auto n = static_cast<unsigned>(state.range(0));
    if (!sameAsScalarLoop(*set, e, n))
    {
        state.SkipWithError("kernel result differs from the scalar loop");
        // Without this return, the ratios would still be measured and reported for a kernel that
        // failed the check.
        return;
    }
    Buffers x;
    x.reset();
    for (auto _ : state)
    {
        e.kernel(*set, x, n);
        benchmark::ClobberMemory();
    }
    // Both ratios use the best times from this separate measurement, not the time the library
    // prints for the row, so the two need not agree exactly.
    const Times t = measure(*set, e, x, n);
    // Above 1 the kernel is faster: 400 ns for the loop and 100 ns for the kernel give 4.
    state.counters["x_scalar"] = t.scalar / t.kernel;
    state.counters["x_autovec"] = t.autovec / t.kernel;
    // Counts elements rather than calls, so throughput can be compared between sizes: 1000
    // iterations at n = 64 are 64000 items.
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

// Its initialiser registers every row before main starts, so the kernel set registry has to be
// usable during static initialisation. Each benchmark runs later and keeps a reference to its
// Entry, which works because kEntries lives as long as the program; id is a loop variable and is
// captured by value.
const int registered = []
{
    // Registers one benchmark per kernel set and row, at sizes 64, 256, 1024, 4096 and 8192.
    // RangeMultiplier has to come before Range, which uses the multiplier in force when it is
    // called.
    for (auto id : quandrel::simd::runnableKernelSets())
        for (const auto& e : kEntries)
            benchmark::RegisterBenchmark(
                (std::string("Elementwise/") + quandrel::simd::kernelSetInfo(id).name + "/" + e.name).c_str(),
                [id, &e](benchmark::State& st) { runEntry(st, id, e); })
                ->RangeMultiplier(4)
                ->Range(64, 4096)
                ->Arg(8192);
    return 0;
}();
} // namespace
