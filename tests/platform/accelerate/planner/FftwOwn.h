// FFTW's own definition of a function that the test program defines as well, to take its calls from
// every library in the process and pass them on.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace fftw_own
{

/** The next definition of `name` after the program's own: FFTW's. Ends the program when there is none. */
template <typename Function> Function next(const char* name)
{
    auto* own = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    if (own == nullptr)
    {
        std::fprintf(stderr, "FFTW's %s is not found\n", name);
        std::abort();
    }
    return own;
}

} // namespace fftw_own
