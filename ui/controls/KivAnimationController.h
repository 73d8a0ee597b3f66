// KivAnimationController: the timing record of one painter animation, shared without a lock between
// the message thread (which starts runs and collects their ends) and the render thread (which
// advances them once per paint and eases values by them).
#pragma once

#include "core/signals/KivSignals.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

/** Default-constructed with a 150 ms run at 60 frames per second: a step of 1/9 per painted frame and
    an exponential ease that leaves e^-5 of a distance after one run. Not copyable (its finished
    signal owns its connections); a painter holds a fixed number of them in a vector.

    A run: the owner calls start (message thread); each paint reads progress, then calls advance
    (render thread); the owner's next update calls collectFinished, which emits finished once the
    run has ended. */
struct KivAnimationController
{
    /** Progress added per painted frame for a run of durationMs at framesPerSecond. A run of no
        length (0, below 0 or NaN) steps straight to its end. */
    static float stepFor(float framesPerSecond, float durationMs) noexcept
    {
        if (!(durationMs > 0.0f))
            return 1.0f;
        return std::min(1.0f / (framesPerSecond * durationMs * 0.001f), 1.0f);
    }

    KivAnimationController() = default;
    KivAnimationController(const KivAnimationController&) = delete;
    KivAnimationController& operator=(const KivAnimationController&) = delete;

    /** Sets the length of one run in milliseconds; step and decay follow when the value changed (or
        is not a number). A duration of 0, below 0 or NaN makes a run end at the next paint, and an
        eased value land on its target at once. Message thread. */
    void setDuration(float newDurationMs) noexcept
    {
        const float previous = durationMs.exchange(newDurationMs);
        if (previous == newDurationMs && !std::isnan(newDurationMs))
            return;
        const float newStep = stepFor(framesPerSecond, newDurationMs);
        step = newStep;
        decay = newDurationMs > 0.0f ? std::pow(endFraction, newStep) : 0.0f;
    }

    /** Starts (or restarts) a run: from 0, or at its end while skipStart is set or animates is
        clear. Message thread. */
    void start() noexcept
    {
        running = true;
        restartPending = true;
        progress = (skipStart || !animates) ? 1.0f : 0.0f;
    }

    /** Once per paint, after drawing (render thread): moves progress on by step; at the first paint
        that finds it at 1, repeats or ends the run. A start made since the owner's last update keeps
        the run on for one more paint. Returns whether this paint ended a run. */
    bool advance() noexcept
    {
        if (!running.load())
            return false;
        const float now = progress.load();
        if (now != 1.0f)
        {
            progress = std::min(now + step.load(), 1.0f);
            return false;
        }
        if (repeatCount < repeats.load())
        {
            ++repeatCount;
            progress = 0.0f;
            return false;
        }
        running = restartPending.exchange(false);
        repeatCount = 0;
        finishedPending = true;
        return true;
    }

    /** From the owner's update (message thread): emits finished when a run has ended since the last
        call, then clears skipStart and restartPending. */
    void collectFinished()
    {
        if (finishedPending.exchange(false))
            finished();
        skipStart = false;
        restartPending = false;
    }

    /** The eased value for this paint (render thread): while a run is under way, target plus decay
        times the distance of previous from it; otherwise the target. The caller keeps the result as
        the next previous. */
    float ease(float target, float previous) const noexcept
    {
        if (running.load() && progress.load() != 1.0f)
            return target + decay.load() * (previous - target);
        return target;
    }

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
    /** Extra runs done so far; render thread only. */
    std::int32_t repeatCount = 0;
    std::atomic<bool> restartPending{false};
    std::atomic<bool> finishedPending{false};
};
