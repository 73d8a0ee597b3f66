// Complex multiply-accumulate of every runnable kernel set against plain scalar loops over 1024 values
// (one partition of a spectrum product): split arrays (zvMulAdd) and interleaved values.
#include "bench/vector/KernelBenchSupport.h"
#include "bench/vector/ScalarReferenceLoops.h"

#include <cmath>
#include <vector>

namespace
{
constexpr unsigned kN = 1024;

struct Spectra
{
    std::vector<float> a, b, c, ref; // split: real halves first; interleaved: pairs
    Spectra() : a(2 * kN), b(2 * kN), c(2 * kN, 0.0f), ref(2 * kN, 0.0f)
    {
        for (unsigned i = 0; i < 2 * kN; ++i)
            a[i] = float(std::sin(0.01 * i)), b[i] = float(std::cos(0.02 * i));
    }
    bool matches() const
    {
        for (unsigned i = 0; i < 2 * kN; ++i)
            if (!kernel_bench::close(c[i], ref[i], 1e-3f))
                return false;
        return true;
    }
};

const bool registered = []
{
    using kernel_bench::Case;
    // Both sides accumulate every call, so their results are compared after one call each.
    kernel_bench::registerPerSet(
        "zvMulAdd/split/float/1024",
        [](const ZYLSIMD& s)
        {
            auto d = std::make_shared<Spectra>();
            return Case{[&s, d]
                        {
                            s.zvMulAdd(d->a.data(), d->a.data() + kN, d->b.data(), d->b.data() + kN,
                                       d->c.data(), d->c.data() + kN, kN);
                        },
                        [d]
                        {
                            scalar_reference::zvMulAdd(d->a.data(), d->a.data() + kN, d->b.data(),
                                                       d->b.data() + kN, d->ref.data(), d->ref.data() + kN,
                                                       kN);
                        },
                        [d] { return d->matches(); }, kN};
        });
    kernel_bench::registerPerSet(
        "zvMulAdd/interleaved/float/1024",
        [](const ZYLSIMD& s)
        {
            auto d = std::make_shared<Spectra>();
            return Case{
                [&s, d]
                {
                    s.zvMulAdd(reinterpret_cast<const ZYLComplex<float>*>(d->a.data()),
                               reinterpret_cast<const ZYLComplex<float>*>(d->b.data()),
                               reinterpret_cast<ZYLComplex<float>*>(d->c.data()), kN);
                },
                [d] { scalar_reference::zvMulAddInterleaved(d->a.data(), d->b.data(), d->ref.data(), kN); },
                [d] { return d->matches(); }, kN};
        });
    return true;
}();
} // namespace
