// FFTW's plan calls taken over by the test program (FftwPlanRecorder.h).
#include "FftwPlanRecorder.h"

#include "FftwOwn.h"

#include <dlfcn.h>
#include <fftw3.h>

#include <mutex>

namespace recorder
{
namespace
{

// The plan functions that the RECORDED macro defines under FFTW's own names call FFTW first and
// pass the result to note, which returns it unchanged. On the way note appends a Lookup for calls
// that carry FFTW_WISDOM_ONLY, and takeLookups later empties that list for the tests. Calls can
// come from several threads, so both hold this mutex while they touch the list.
std::mutex mutex;
std::vector<Lookup> lookups;

template <typename Plan> Plan note(const void* returnAddress, const char* transform, int n, unsigned flags, Plan plan)
{
    // Without this flag FFTW may compute a new plan, so a non-null result would not show that
    // wisdom was found.
    if ((flags & FFTW_WISDOM_ONLY) == 0)
        return plan;
    Dl_info info{};
    // dladdr returns 0 when no loaded object matches the address; the name is checked too, because
    // std::string must not be built from a null pointer.
    const std::string caller = dladdr(returnAddress, &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "";
    const std::lock_guard<std::mutex> lock(mutex);
    lookups.push_back({caller, std::string(transform) + " " + std::to_string(n), plan != nullptr});
    return plan;
}

} // namespace

std::vector<Lookup> takeLookups()
{
    const std::lock_guard<std::mutex> lock(mutex);
    std::vector<Lookup> taken;
    // Swapping under the lock empties the shared list, so a look-up is handed out once.
    taken.swap(lookups);
    return taken;
}

} // namespace recorder

// The parameter list must name n and flags, which the body uses. The return address is read here,
// in the exported function, because inside note it could point back into this program.
#define RECORDED(name, Plan, transform, parameters, arguments)                                              \
    extern "C" __attribute__((visibility("default"))) Plan name parameters                                 \
    {                                                                                                        \
        static const auto own = fftw_own::next<Plan(*) parameters>(#name);                                \
        return recorder::note(__builtin_return_address(0), transform, n, flags, own arguments);              \
    }

RECORDED(fftw_plan_dft_1d, fftw_plan, "double complex", (int n, fftw_complex* in, fftw_complex* out, int sign, unsigned flags),
         (n, in, out, sign, flags))
RECORDED(fftw_plan_dft_r2c_1d, fftw_plan, "double real-forward", (int n, double* in, fftw_complex* out, unsigned flags),
         (n, in, out, flags))
RECORDED(fftw_plan_dft_c2r_1d, fftw_plan, "double real-inverse", (int n, fftw_complex* in, double* out, unsigned flags),
         (n, in, out, flags))
RECORDED(fftwf_plan_dft_1d, fftwf_plan, "float complex", (int n, fftwf_complex* in, fftwf_complex* out, int sign, unsigned flags),
         (n, in, out, sign, flags))
RECORDED(fftwf_plan_dft_r2c_1d, fftwf_plan, "float real-forward", (int n, float* in, fftwf_complex* out, unsigned flags),
         (n, in, out, flags))
RECORDED(fftwf_plan_dft_c2r_1d, fftwf_plan, "float real-inverse", (int n, fftwf_complex* in, float* out, unsigned flags),
         (n, in, out, flags))
