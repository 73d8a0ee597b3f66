// Table lookups of every runnable kernel set against plain scalar loops over 512 inputs: the double
// vTabi over an 8192-entry transfer curve (index 1023.75x + 4095) and the float vTabiExtrp over a
// 4097-entry curve (index 1024x + 2048) with inputs beyond both ends.
#include "bench/vector/KernelBenchSupport.h"
#include "bench/vector/ScalarReferenceLoops.h"

#include <cmath>
#include <vector>

namespace
{
// Builds a tanh curve and a sine-shaped input sweep, looks the sweep up with the kernel and with
// the scalar loop, and compares the two output arrays. Each case owns one Lookup through a shared
// pointer. The length given to its constructor must equal the length passed to both lookups, and
// scale and offset must agree between them.
constexpr unsigned kN = 512;

template <typename T> struct Lookup
{
    std::vector<T> table, x, out, reference;
    Lookup(unsigned len, double span) : table(len), x(kN), out(kN), reference(kN)
    {
        // The curve runs from tanh(-4) at entry 0 to nearly tanh(4) at the last entry.
        for (unsigned i = 0; i < len; ++i)
            table[i] = T(std::tanh((double(i) - len / 2.0) / (len / 8.0)));
        for (unsigned i = 0; i < kN; ++i)
            x[i] = T(span * std::sin(0.05 * double(i)));
    }
    bool matches(T tolerance) const
    {
        for (unsigned i = 0; i < kN; ++i)
            if (!kernel_bench::close(out[i], reference[i], tolerance))
                return false;
        return true;
    }
};

const bool registered = []
{
    using kernel_bench::Case;
    kernel_bench::registerPerSet(
        "vTabi/double/512",
        [](const ZYLSIMD& s)
        {
            // A span of 4.5 takes the index from about -512 to 8702, past 0 and 8191, so both
            // clamped ends are exercised along with the interpolation.
            auto d = std::make_shared<Lookup<double>>(8192, 4.5);
            return Case{[&s, d]
                        { s.vTabi(d->x.data(), 1023.75, 4095.0, d->table.data(), 8192, d->out.data(), kN); },
                        [d] {
                            scalar_reference::vTabi(d->x.data(), 1023.75, 4095.0, d->table.data(), 8192,
                                                    d->reference.data(), kN);
                        },
                        [d] { return d->matches(1e-12); }, kN};
        });
    kernel_bench::registerPerSet(
        "vTabiExtrp/float/512",
        [](const ZYLSIMD& s)
        {
            // A span of 2.5 gives indices from about -512 to 4608 against a last entry of 4096, so
            // both extrapolation branches run.
            auto d = std::make_shared<Lookup<float>>(4097, 2.5);
            return Case{
                [&s, d]
                { s.vTabiExtrp(d->x.data(), 1024.0f, 2048.0f, d->table.data(), 4097, d->out.data(), kN); },
                [d]
                {
                    scalar_reference::vTabiExtrp(d->x.data(), 1024.0f, 2048.0f, d->table.data(), 4097,
                                                 d->reference.data(), kN);
                },
                [d] { return d->matches(1e-5f); }, kN};
        });
    return true;
}();
} // namespace
