// Runs a multichannel biquad filter over the channels of a block, two channels side by side where the
// cascades allow it (the result is the same as filtering each channel alone).
#pragma once

#include "dsp/blocks/biquad/ZYLBiquad.h"

#include <algorithm>

/** Filters n frames of channels[0 .. count - 1] in place, channel c through filter[c]. */
inline void zylFilterChannels (ZYLBiquadM<double>& filter, double* const* channels, unsigned int count,
                               unsigned int n) noexcept
{
    count = std::min (count, filter.getNumChannels());
    unsigned int c = 0;
    for (; c + 1 < count; c += 2)
        filter[c].processPair (filter[c + 1], channels[c], channels[c + 1], n);
    if (c < count)
        filter[c].process (channels[c], n);
}
