// Decimating FIR kernels of every runnable kernel set against a plain scalar loop: factor 2, 64 taps,
// 256 outputs per channel, one channel (vDownsample) and two (vDownsample2, against the loop run twice).
#include "bench/vector/KernelBenchSupport.h"
#include "bench/vector/ScalarReferenceLoops.h"

#include <cmath>
#include <vector>

namespace
{
// Sets up one shared Decimation object per case, holding two input channels, the filter and
// separate output arrays for kernel and reference. The callbacks capture it by shared pointer: the
// kernel fills the out arrays, the scalar loop the ref arrays, and matches compares them. Both
// benchmarks are registered during static initialisation.
constexpr unsigned kN = 256, kTaps = 64;
constexpr int kFactor = 2;

struct Decimation
{
    // x0 must stay declared before x1, because the constructor sizes x1 from x0.size() and members
    // are initialised in declaration order.
    std::vector<float> x0, x1, h, out0, out1, ref0, ref1;
    // The input holds just what the last output reads: output 255 starts at 2 * 255 = 510 and
    // covers 64 samples up to index 573, so 574 are needed.
    Decimation()
        : x0(kFactor * (kN - 1) + kTaps), x1(x0.size()), h(kTaps), out0(kN), out1(kN), ref0(kN), ref1(kN)
    {
        for (std::size_t i = 0; i < x0.size(); ++i)
            x0[i] = float(std::sin(0.03 * double(i))), x1[i] = float(std::cos(0.07 * double(i)));
        // A Hann window sampled at half steps, symmetric and divided by the tap count; its taps
        // add up to 0.5.
        for (unsigned k = 0; k < kTaps; ++k)
            h[k] = float(0.5 - 0.5 * std::cos(6.283185307179586 * (k + 0.5) / kTaps)) / kTaps;
    }
    // With both false the second channel is skipped, since the one-channel case never writes out1
    // or ref1.
    bool matches(bool both) const
    {
        for (unsigned j = 0; j < kN; ++j)
            if (!kernel_bench::close(out0[j], ref0[j], 1e-5f) ||
                (both && !kernel_bench::close(out1[j], ref1[j], 1e-5f)))
                return false;
        return true;
    }
};

const bool registered = []
{
    using kernel_bench::Case;
    kernel_bench::registerPerSet(
        "vDownsample/float/D2/64taps/256",
        [](const ZYLSIMD& s)
        {
            auto d = std::make_shared<Decimation>();
            return Case{[&s, d]
                        { s.vDownsample(d->x0.data(), kFactor, d->h.data(), kTaps, d->out0.data(), kN); },
                        [d] {
                            scalar_reference::vDownsample(d->x0.data(), kFactor, d->h.data(), kTaps,
                                                          d->ref0.data(), kN);
                        },
                        [d] { return d->matches(false); }, kN};
        });
    kernel_bench::registerPerSet("vDownsample2/float/D2/64taps/256",
                                 [](const ZYLSIMD& s)
                                 {
                                     auto d = std::make_shared<Decimation>();
                                     // Items per call is 2 * 256 = 512, as one call yields both
                                     // channels.
                                     return Case{
                                         [&s, d]
                                         {
                                             s.vDownsample2(d->x0.data(), d->x1.data(), kFactor, d->h.data(),
                                                            kTaps, d->out0.data(), d->out1.data(), kN);
                                         },
                                         [d]
                                         {
                                             scalar_reference::vDownsample(d->x0.data(), kFactor, d->h.data(),
                                                                           kTaps, d->ref0.data(), kN);
                                             scalar_reference::vDownsample(d->x1.data(), kFactor, d->h.data(),
                                                                           kTaps, d->ref1.data(), kN);
                                         },
                                         [d] { return d->matches(true); }, 2 * kN};
                                 });
    return true;
}();
} // namespace
