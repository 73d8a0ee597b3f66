// The audio settings the processor announces to the editor: block sizes, rates, channel counts and
// latency of the engine in use.
#pragma once

#include <cstdint>

/** Passed by value to the editor's threads. In normal mode the engine's values equal the host's; an
    engine at a raised rate reports its own block size and rate beside the host's. */
struct KivAudioSettings
{
    std::uint32_t engineBlockSize = 0;
    std::uint32_t hostBlockSize = 0;
    double engineSampleRate = 0.0;
    double hostSampleRate = 0.0;
    std::uint32_t numInputs = 0;
    std::uint32_t numOutputs = 0;
    std::uint32_t latencySamples = 0;

    bool operator==(const KivAudioSettings&) const = default;
};
