// A record of the plans every library in the process asks FFTW for: the test program defines FFTW's
// one-dimensional plan calls, exported, so that they take the calls of the plug-in modules too (as the
// planner probe takes FFTW's internal ones), note each look-up of a known measured plan and whether
// FFTW found one, and pass the call on to FFTW's own.
#pragma once

#include <string>
#include <vector>

namespace recorder
{

/** One look-up of a measured plan (FFTW_WISDOM_ONLY): which transform, and whether FFTW knew it. */
struct Lookup
{
    /** The loaded object that asked (its path). */
    std::string caller;
    /** "float complex 512", "double real-inverse 16384", ... */
    std::string transform;
    bool found;
};

/** The look-ups made since the last call, in order. */
std::vector<Lookup> takeLookups();

} // namespace recorder
