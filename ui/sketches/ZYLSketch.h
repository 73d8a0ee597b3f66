// ZYLSketch: what a sketch set is made with: the window it draws in and the audio it shows.
#pragma once

#include "core/processor/KivAudioSettings.h"

#include <cstdint>

struct ZYLSketch
{
    /** The unscaled window (826 by 428) and whether sketches draw through the GPU. */
    struct VisualParams
    {
        std::int32_t width = 826;
        std::int32_t height = 428;
        bool useGPU = false;
    };

    /** The processor's audio settings. */
    using AudioParams = KivAudioSettings;

    /** The settings a set is made with before the processor reported its own: 64 frames at 44100 Hz,
        two inputs, two outputs, no latency. */
    static constexpr AudioParams defaultAudioParams() noexcept
    {
        return {64, 64, 44100.0, 44100.0, 2, 2, 0};
    }
};
