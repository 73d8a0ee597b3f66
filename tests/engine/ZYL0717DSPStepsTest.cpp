// The chain engine's one-pass steps against the separate passes they stand for: the output held
// within the host's limit as it is written, against the plain step followed by the vector library's
// clip under every kernel set.
#include "dsp/engine/ZYL0717DSPSteps.h"

#include "blocks/KernelSetLoop.h"
#include "dsp/vector/ZYLSIMDWrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

TEST(ZYL0717DSPSteps, HeldOutputIsThePlainOutputClipped)
{
    // Values around and far past the limit, both zeros, a NaN and infinities; run lengths around a
    // vector's width and a block's; a gain of 1, one that flips the sign, and one that overflows
    // single precision.
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> values{0.0,    -0.0, 1.0,   -1.0, 99.99999, 100.0,        100.00001, -100.0,
                                     -250.5, 1e30, -1e30, inf,  -inf,     std::nan(""), 1e-40,     3.5};
    const struct
    {
        double first, second;
    } gains[]{{1.0, 1.0}, {0.5, -3.0}, {1e30, 1e20}};
    auto bits = [](float v)
    {
        std::uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    blocks_test::forEachKernelSet(
        [&](const std::string&)
        {
            for (const auto& g : gains)
                for (unsigned int n : {1u, 7u, 16u, 63u, 64u, 65u})
                {
                    std::vector<double> x(n);
                    for (unsigned int i = 0; i < n; ++i)
                        x[i] = values[(i * 7 + n) % values.size()];
                    std::vector<float> plain(n), held(n);
                    ZYL0717DSPSteps::gainedIntoOutput(x.data(), g.first, g.second, plain.data(), n);
                    wrapper->vClip(plain.data(), -100.0f, 100.0f, plain.data(), n);
                    ZYL0717DSPSteps::gainedIntoOutputHeld(x.data(), g.first, g.second, -100.0f, 100.0f,
                                                          held.data(), n);
                    for (unsigned int i = 0; i < n; ++i)
                        ASSERT_EQ(bits(held[i]), bits(plain[i]))
                            << "gains " << g.first << " " << g.second << ", n " << n << ", sample " << i
                            << " of " << x[i];
                }
        });
}
