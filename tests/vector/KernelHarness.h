// Test harness for array kernels: runs a kernel of one kernel set against a scalar model of its
// formula over every length around the block boundaries, aligned, misaligned and mixed arrays, in
// place and out of place, with special values mixed into the inputs and guard values after every
// output. Results must match bit for bit (any NaN matches any NaN).
#pragma once

#include "dsp/vector/KernelSetRegistry.h"
#include "dsp/vector/ZYLSIMD.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace kernel_harness
{

/** One kernel set under test, created directly (not through the holder). */
struct SetUnderTest
{
    quandrel::simd::KernelSetId id;
    std::string name;
    std::shared_ptr<const ZYLSIMD> set;
};

/** Test names and failure messages show the set by its name. */
inline void PrintTo(const SetUnderTest& s, std::ostream* os)
{
    *os << s.name;
}

/** Every built set this machine can run. */
inline std::vector<SetUnderTest> runnableSets()
{
    std::vector<SetUnderTest> sets;
    for (auto id : quandrel::simd::runnableKernelSets())
    {
        const auto& info = quandrel::simd::kernelSetInfo(id);
        sets.push_back({id, info.name, std::shared_ptr<const ZYLSIMD>(info.create())});
    }
    return sets;
}

/** Names the parameterised test after the set ("ZYLSSE41"). */
struct SetName
{
    std::string operator()(const testing::TestParamInfo<SetUnderTest>& info) const { return info.param.name; }
};

template <typename T> bool sameResult(T expected, T actual)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        if (std::isnan(expected) || std::isnan(actual))
            return std::isnan(expected) && std::isnan(actual);
        return std::memcmp(&expected, &actual, sizeof(T)) == 0;
    }
    else
        return expected == actual;
}

template <typename T> std::string show(T v)
{
    std::ostringstream s;
    if constexpr (std::is_floating_point_v<T>)
    {
        using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
        Bits b;
        std::memcpy(&b, &v, sizeof(T));
        s.precision(std::numeric_limits<T>::max_digits10);
        s << v << " (0x" << std::hex << b << ")";
    }
    else
        s << v;
    return s.str();
}

/** Values every kernel meets somewhere in blocks and tails. */
template <typename T> std::vector<T> specialValues()
{
    using L = std::numeric_limits<T>;
    if constexpr (std::is_floating_point_v<T>)
        return {T(0),
                -T(0),
                L::infinity(),
                -L::infinity(),
                L::quiet_NaN(),
                -L::quiet_NaN(),
                L::denorm_min(),
                -L::denorm_min(),
                L::min() / T(3),
                L::min(),
                L::max(),
                -L::max(),
                T(1),
                T(-1),
                T(0.5),
                T(-2.5),
                T(3)};
    else
        return {0, 1, -1, L::max(), L::min(), L::max() - 1, L::min() + 1, 65536, -65536};
}

/** Deterministic input generator: mostly ordinary values of moderate magnitude, some of any
    magnitude, and the special values at scattered positions. */
template <typename T> class ValueSource
{
  public:
    explicit ValueSource(unsigned seed) : rng(seed) {}

    T next(unsigned position)
    {
        const auto& specials = specialValues<T>();
        if (position % 5 == 2 || pick(rng) < 0.1)
            return specials[std::uniform_int_distribution<std::size_t>(0, specials.size() - 1)(rng)];
        if constexpr (std::is_floating_point_v<T>)
        {
            const bool wide = pick(rng) < 0.15;
            const int e = wide ? std::uniform_int_distribution<int>(L::min_exponent - L::digits,
                                                                    L::max_exponent - 1)(rng)
                               : std::uniform_int_distribution<int>(-12, 12)(rng);
            const T m = T(std::uniform_real_distribution<double>(0.5, 1.0)(rng));
            const T v = std::ldexp(m, e);
            return pick(rng) < 0.5 ? -v : v;
        }
        else
            return T(std::uniform_int_distribution<long long>(L::min(), L::max())(rng));
    }

  private:
    using L = std::numeric_limits<T>;
    std::mt19937 rng;
    std::uniform_real_distribution<double> pick{0.0, 1.0};
};

/** n values in (-1, 1) from the seed, every seventh scaled by 1000 so that sums depend on their order. */
template <typename T> void fillSignal(T* p, std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> v(-1.0, 1.0);
    for (std::size_t i = 0; i < n; ++i)
        p[i] = T(v(rng) * (i % 7 == 3 ? 1000.0 : 1.0));
}

/** Counts tried for every kernel: every count up to several blocks of the widest sets (0 to 70), then
    longer ones around powers of two. */
inline const std::vector<unsigned>& testLengths()
{
    static const std::vector<unsigned> lengths = []
    {
        std::vector<unsigned> v;
        for (unsigned n = 0; n <= 70; ++n)
            v.push_back(n);
        for (unsigned n : {95u, 96u, 97u, 127u, 128u, 129u, 255u, 256u, 257u, 511u, 512u, 513u, 1023u, 1024u,
                           1025u, 1031u})
            v.push_back(n);
        return v;
    }();
    return lengths;
}

/** How arrays are placed: all on 64 bytes, all on 32 bytes but not 64 (the aligned path of the 256-bit
    kernels, the unaligned one of the 512-bit kernels), all one element off, or only the first or only
    the last array off (one unaligned array must send the whole call down the unaligned path). */
enum class Placement
{
    Aligned,
    Aligned32,
    Misaligned,
    FirstMisaligned,
    LastMisaligned
};

/** Every placement, in the order the checks try them. */
inline constexpr Placement kPlacements[] = {Placement::Aligned, Placement::Aligned32, Placement::Misaligned,
                                            Placement::FirstMisaligned, Placement::LastMisaligned};

inline const char* placementName(Placement p)
{
    switch (p)
    {
    case Placement::Aligned:
        return "aligned";
    case Placement::Aligned32:
        return "32-byte aligned";
    case Placement::Misaligned:
        return "misaligned";
    case Placement::FirstMisaligned:
        return "first misaligned";
    case Placement::LastMisaligned:
        return "last misaligned";
    }
    return "";
}

/** Bytes past a 64-byte boundary at which an array of T starts for a placement, as the first (or only)
    array or as the last one. */
template <typename T> std::size_t placementOffset(Placement p, bool first, bool last)
{
    switch (p)
    {
    case Placement::Aligned:
        return 0;
    case Placement::Aligned32:
        return 32;
    case Placement::Misaligned:
        return sizeof(T);
    case Placement::FirstMisaligned:
        return first ? sizeof(T) : 0;
    case Placement::LastMisaligned:
        return last ? sizeof(T) : 0;
    }
    return 0;
}

/** Where an array starts: this many bytes past a 64-byte boundary. */
struct AtOffset
{
    std::size_t bytes;
};

/** Storage for one array: placed at an offset from a 64-byte boundary (one element when misaligned),
    followed by guard elements that a correct kernel never writes. */
template <typename T> class GuardedArray
{
  public:
    static constexpr unsigned kGuards = 80;

    GuardedArray(unsigned n, bool misaligned) : GuardedArray(n, AtOffset{misaligned ? sizeof(T) : 0}) {}
    GuardedArray(unsigned n, AtOffset offset) : count(n)
    {
        const std::size_t bytes = (std::size_t(n) + kGuards + 16) * sizeof(T) + 64;
        void* p = nullptr;
        if (posix_memalign(&p, 64, bytes) != 0)
            throw std::bad_alloc();
        block.reset(static_cast<unsigned char*>(p));
        first = reinterpret_cast<T*>(block.get() + offset.bytes);
        for (unsigned g = 0; g < kGuards; ++g)
            std::memcpy(first + n + g, &guardPattern, sizeof(T));
    }

    T* data() { return first; }

    /** Index of the first overwritten guard, or -1. */
    int brokenGuard() const
    {
        for (unsigned g = 0; g < kGuards; ++g)
            if (std::memcmp(first + count + g, &guardPattern, sizeof(T)) != 0)
                return int(g);
        return -1;
    }

  private:
    struct Free
    {
        void operator()(unsigned char* p) const { std::free(p); }
    };
    static constexpr std::uint64_t guardPattern = 0x7ff5a5a5a5a5a5a5ull; // an unlikely bit pattern
    unsigned count;
    std::unique_ptr<unsigned char, Free> block;
    T* first;
};

struct Options
{
    /** Inputs that an output may alias (checked with out[aliasedOutput] = that input). */
    std::vector<unsigned> inPlaceInputs;
    unsigned aliasedOutput = 0;
};

/** Runs `run` (the kernel under test) against `model` for every length, placement and in-place
    variant. run(std::array<const T*, NIn>, std::array<T*, NOut>, n); model(std::array<T, NIn> inputs,
    std::array<T, NOut>& outputs (prior contents in, results out), index i, count n), or the same with
    a last argument that is true when the output is one of the inputs. */
template <typename T, std::size_t NIn, std::size_t NOut, class Run, class Model>
void checkKernel(const std::string& kernel, Run run, Model model, const Options& options = {})
{
    std::vector<int> variants{-1};
    for (unsigned k : options.inPlaceInputs)
        variants.push_back(int(k));

    for (unsigned n : testLengths())
        for (Placement placement : kPlacements)
            for (int alias : variants)
            {
                std::vector<GuardedArray<T>> ins, outs;
                for (std::size_t k = 0; k < NIn; ++k)
                    ins.emplace_back(n, AtOffset{placementOffset<T>(placement, k == 0, false)});
                for (std::size_t k = 0; k < NOut; ++k)
                    outs.emplace_back(
                        n, AtOffset{placementOffset<T>(placement, NIn == 0 && k == 0, k + 1 == NOut)});
                ValueSource<T> values(n * 131u + unsigned(placement) * 7u + unsigned(alias + 1));
                for (auto& a : ins)
                    for (unsigned i = 0; i < n; ++i)
                        a.data()[i] = values.next(i);
                for (auto& a : outs)
                    for (unsigned i = 0; i < n; ++i)
                        a.data()[i] = values.next(i + 1);

                std::array<const T*, NIn> inPtr{};
                std::array<T*, NOut> outPtr{};
                for (std::size_t k = 0; k < NIn; ++k)
                    inPtr[k] = ins[k].data();
                for (std::size_t k = 0; k < NOut; ++k)
                    outPtr[k] = outs[k].data();
                if (alias >= 0)
                    outPtr[options.aliasedOutput] = ins[std::size_t(alias)].data();

                // Expected values from the model, from the contents before the call.
                std::vector<std::array<T, NOut>> expected(n);
                for (unsigned i = 0; i < n; ++i)
                {
                    std::array<T, NIn> x{};
                    for (std::size_t k = 0; k < NIn; ++k)
                        x[k] = inPtr[k][i];
                    for (std::size_t k = 0; k < NOut; ++k)
                        expected[i][k] = outPtr[k][i];
                    if constexpr (std::is_invocable_v<Model, std::array<T, NIn>, std::array<T, NOut>&,
                                                      unsigned, unsigned, bool>)
                        model(x, expected[i], i, n, alias >= 0);
                    else
                        model(x, expected[i], i, n);
                }
                std::vector<std::vector<T>> inputsBefore;
                for (std::size_t k = 0; k < NIn; ++k)
                    inputsBefore.emplace_back(inPtr[k], inPtr[k] + n);

                run(inPtr, outPtr, n);

                const std::string where = kernel + " n=" + std::to_string(n) + " " +
                                          placementName(placement) +
                                          (alias >= 0 ? " in place on input " + std::to_string(alias) : "");
                for (unsigned i = 0; i < n; ++i)
                    for (std::size_t k = 0; k < NOut; ++k)
                        if (!sameResult(expected[i][k], outPtr[k][i]))
                        {
                            std::string in;
                            for (std::size_t j = 0; j < NIn; ++j)
                                in += " in" + std::to_string(j) + "=" + show(inputsBefore[j][i]);
                            ADD_FAILURE() << where << ": output " << k << " at " << i << in << " expected "
                                          << show(expected[i][k]) << " got " << show(outPtr[k][i]);
                            return;
                        }
                for (std::size_t k = 0; k < NOut; ++k)
                {
                    const int g = alias >= 0 && k == options.aliasedOutput
                                      ? ins[std::size_t(alias)].brokenGuard()
                                      : outs[k].brokenGuard();
                    if (g >= 0)
                    {
                        ADD_FAILURE() << where << ": output " << k << " written " << g << " elements past n";
                        return;
                    }
                }
                for (std::size_t k = 0; k < NIn; ++k)
                    if (int(k) != alias)
                        for (unsigned i = 0; i < n; ++i)
                            if (std::memcmp(&inputsBefore[k][i], &inPtr[k][i], sizeof(T)) != 0)
                            {
                                ADD_FAILURE() << where << ": input " << k << " changed at " << i;
                                return;
                            }
            }
}

} // namespace kernel_harness
