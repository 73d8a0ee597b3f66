// KivPageSlide: the page strip's eased slide.
#include "ui/editor/KivPageSlide.h"

void KivPageSlide::setTime(float milliseconds) noexcept
{
    timeMs.store(milliseconds);
    // At 60 ticks a second 150 ms gives 9 ticks, a step of 1/9 and a coefficient of e^(-5/9),
    // about 0.57. A new frameRate counts only from the next call here.
    progressStep.store(1.0f / (frameRate * milliseconds / 1000.0f));
    coefficient.store(std::pow(base.load(), progressStep.load()));
}

void KivPageSlide::setBase(float newBase) noexcept
{
    base.store(newBase);
    coefficient.store(std::pow(newBase, progressStep.load()));
}

void KivPageSlide::startChange() noexcept
{
    animating.store(true);
    restart.store(true);
    // Progress 1 makes stepPosition return the target at once, which is the jump.
    progress.store(nextChangeJumps || !animateChanges ? 1.0f : 0.0f);
}

void KivPageSlide::beginTick()
{
    if (emitPending.exchange(false))
        finished();
    nextChangeJumps = false;
    restart.store(false);
}

float KivPageSlide::stepPosition(float position, float target) const noexcept
{
    if (animating.load() && progress.load() != 1.0f)
        return target + coefficient.load() * (position - target);
    return target;
}

void KivPageSlide::advanceProgress() noexcept
{
    if (!animating.load())
        return;
    const float now = progress.load();
    if (now != 1.0f)
    {
        const float next = now + progressStep.load();
        // Held at exactly 1, because this method and stepPosition test for equality.
        progress.store(next >= 1.0f ? 1.0f : next);
    }
    else if (repeatsDone < repeatCount)
    {
        ++repeatsDone;
        progress.store(0.0f);
    }
    else
    {
        // A jump requested since beginTick left restart set, so the slide stays active for another
        // round.
        animating.store(restart.exchange(false));
        repeatsDone = 0;
        emitPending.store(true);
    }
}
