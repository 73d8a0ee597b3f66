// The wow engine's fixed latency, for the stages that must line up with its output before the wow
// engine itself is built (the opto's gain handed back in the position "SAT").
#pragma once

/** Samples at the engine's own rate by which the wow engine delays everything it passes: its
    interpolated delay line reads 4 samples behind the write at the host rate (8-point polynomial),
    and 3 behind in the 2x engine (6-point polynomial), padded to 4, a multiple of the factor 2. */
inline constexpr unsigned int zylWowLatencySamples = 4;
