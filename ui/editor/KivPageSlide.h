// KivPageSlide: the eased slide of the advanced pane's page strip, advanced once per timer tick: a
// change of page moves the shown position towards the new page, keeping a fixed share of the
// remaining distance each tick, and snaps onto the page after a fixed number of ticks.
#pragma once

#include "core/signals/KivSignals.h"

#include <atomic>
#include <cmath>
#include <cstdint>

class KivPageSlide
{
  public:
    /** 150 ms with a base of e^-5 (the animation record's defaults); the editor then sets its own. */
    KivPageSlide() { setTime(150.0f); }

    /** Changing the time T (ms) recomputes the step, 1 / (frame rate x T / 1000), and the
        coefficient, base to the power of the step. */
    void setTime(float milliseconds) noexcept;
    /** A new base (the part of the distance left after a whole slide); recomputes the coefficient. */
    void setBase(float newBase) noexcept;

    /** A page change: the slide starts again from the shown position (or jumps when next change
        jumps is set or changes are not animated). */
    void startChange() noexcept;
    /** Start of a tick: emits the finished signal when due, then clears next change jumps and
        restart. */
    void beginTick();
    /** The shown position after this tick's step towards target. */
    float stepPosition(float position, float target) const noexcept;
    /** End of a tick: advances the progress; one tick after it reached 1 the slide ends and the
        finished signal is due at the next tick. */
    void advanceProgress() noexcept;

    /** Emitted one tick after a slide ended. Message thread. */
    KivSignals::Signal<void()> finished;
    std::atomic<bool> animating{false};
    std::atomic<float> progress{1.0f};
    std::atomic<float> timeMs{150.0f};
    std::atomic<float> progressStep{0.0f};
    std::atomic<float> base{std::exp(-5.0f)};
    bool nextChangeJumps = true;
    bool animateChanges = true;
    float frameRate = 60.0f;
    std::atomic<float> coefficient{0.0f};
    std::int32_t repeatCount = 0;
    std::int32_t repeatsDone = 0;
    std::atomic<bool> restart{false};
    std::atomic<bool> emitPending{false};
};
