// Benchmarks time the chain and the transforms on measured FFT plans, as every engine built after the
// plug-in has measured its plans (and kept them in the cache) runs, whatever the cache holds here.
// With QUANDREL_BENCH_PLUGIN_PLANNING set, set-ups plan as the plug-in does (estimated until the
// cache holds measured plans), for the build-time figures of tools/bench-startup.sh.
#include "platform/accelerate/FftPlanningRule.h"

#include <cstdlib>

namespace
{
const bool plansMeasuredAtOnce = []
{
    const bool atOnce = std::getenv("QUANDREL_BENCH_PLUGIN_PLANNING") == nullptr;
    accel::setFftPlansMeasuredAtOnce(atOnce);
    return atOnce;
}();
} // namespace
