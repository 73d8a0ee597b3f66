// Sum of squares and dot products of every runnable kernel set against plain scalar loops, 1024
// elements (the length of a converter's filter window and of a meter block).
#include "bench/vector/KernelBenchSupport.h"
#include "bench/vector/ScalarReferenceLoops.h"

#include <cmath>
#include <vector>

namespace
{
// Builds three reduction benchmarks, one for the sum of squares and two for dot products, and
// registers them while static initialisation evaluates the lambda. Each case allocates its inputs
// and a two-slot result array, held by shared pointers so they live as long as the copied
// callbacks. The kernel writes slot 0, the scalar loop slot 1, and verify compares the two, so
// both must have run first.
constexpr unsigned kN = 1024;

// The seed sets the step of the sine: element i is sin(0.01 * (i * seed + 1)), so seeds 3 and 7
// give two different signals.
template <typename T> std::shared_ptr<std::vector<T>> signal(unsigned seed)
{
    auto v = std::make_shared<std::vector<T>>(kN);
    for (unsigned i = 0; i < kN; ++i)
        (*v)[i] = T(std::sin(0.01 * double(i * seed + 1)));
    return v;
}

const bool registered = []
{
    using kernel_bench::Case;
    kernel_bench::registerPerSet("sumSq/float/1024",
                                 [](const ZYLSIMD& s)
                                 {
                                     auto a = signal<float>(3);
                                     // The tolerance is relative above 1: with a sum near 512,
                                     // 1e-4 allows a difference of about 0.05.
                                     auto r = std::make_shared<float[]>(2);
                                     return Case{[&s, a, r] { s.sumSq(a->data(), &r[0], kN); },
                                                 [a, r] { r[1] = scalar_reference::sumSq(a->data(), kN); },
                                                 [r] { return kernel_bench::close(r[0], r[1], 1e-4f); }, kN};
                                 });
    kernel_bench::registerPerSet(
        "dotProduct/float/1024",
        [](const ZYLSIMD& s)
        {
            auto a = signal<float>(3), b = signal<float>(7);
            auto r = std::make_shared<float[]>(2);
            return Case{[&s, a, b, r] { s.dotProduct(a->data(), b->data(), &r[0], kN); },
                        [a, b, r] { r[1] = scalar_reference::dotProduct(a->data(), b->data(), kN); },
                        [r] { return kernel_bench::close(r[0], r[1], 1e-4f); }, kN};
        });
    kernel_bench::registerPerSet(
        "dotProduct/double/1024",
        [](const ZYLSIMD& s)
        {
            auto a = signal<double>(3), b = signal<double>(7);
            auto r = std::make_shared<double[]>(2);
            // The kernel set is held by reference; registerPerSet keeps it alive until the case is
            // destroyed.
            return Case{[&s, a, b, r] { s.dotProduct(a->data(), b->data(), &r[0], kN); },
                        [a, b, r] { r[1] = scalar_reference::dotProduct(a->data(), b->data(), kN); },
                        [r] { return kernel_bench::close(r[0], r[1], 1e-12); }, kN};
        });
    return true;
}();
} // namespace
