// KivAnimationController: the timing record of one painter animation, shared without a lock between
// the message thread (which starts runs) and the render thread (which advances them once per paint).
// So far only its fields and their defaults; the operations come with the controls.
#pragma once

#include "core/signals/KivSignals.h"

#include <atomic>
#include <cmath>
#include <cstdint>

/** Default-constructed with a 150 ms run at 60 frames per second: a step of 1/9 per painted frame and
    an exponential ease that leaves e^-5 of a distance after one run. Not copyable (its finished
    signal owns its connections); a painter holds a fixed number of them in a vector. */
struct KivAnimationController
{
    /** Progress added per painted frame for a run of durationMs at framesPerSecond. */
    static float stepFor(float framesPerSecond, float durationMs) noexcept
    {
        return 1.0f / (framesPerSecond * durationMs * 0.001f);
    }

    KivAnimationController() = default;
    KivAnimationController(const KivAnimationController&) = delete;
    KivAnimationController& operator=(const KivAnimationController&) = delete;

    /** Emitted on the message thread after a run has ended. */
    KivSignals::Signal<void()> finished;
    std::atomic<bool> running{false};
    /** Position in the current run, 0 to 1; 1 is the end. */
    std::atomic<float> progress{1.0f};
    std::atomic<float> durationMs{150.0f};
    std::atomic<float> step{stepFor(60.0f, 150.0f)};
    /** Share of a distance left after one run of the ease: e^-5 in single precision. */
    float endFraction = std::exp(-5.0f);
    /** While set, a start jumps straight to the end of the run (cleared by the owner's update). */
    bool skipStart = true;
    /** While clear, every start jumps straight to the end of the run. */
    bool animates = true;
    float framesPerSecond = 60.0f;
    /** Factor per painted frame on the distance from an eased value to its target: endFraction^step. */
    std::atomic<float> decay{std::pow(endFraction, stepFor(60.0f, 150.0f))};
    std::atomic<std::int32_t> repeats{0};
    std::int32_t repeatCount = 0;
    std::atomic<bool> restartPending{false};
    std::atomic<bool> finishedPending{false};
};
