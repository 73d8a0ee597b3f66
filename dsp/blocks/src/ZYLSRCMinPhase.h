// Minimum-phase version of a linear-phase kernel with the same magnitude response (real cepstrum,
// folded onto positive quefrencies), for the converter's minimum-phase filter type.
#pragma once

#include <vector>

/** Replaces h by the first h.size() samples of the minimum-phase filter whose magnitude response is
    that of h (clipped to -300 .. +300 dB), computed at 8 times the next power of two of h's length.
    Set-up time only: it allocates and runs in O(N^2). */
void zylMinimumPhase(std::vector<double>& h);
