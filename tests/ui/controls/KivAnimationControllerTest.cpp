// Animation record: its defaults (a 150 ms run at 60 frames per second), and a painter holding a
// fixed number of them.
#include "ui/controls/KivAnimationController.h"

#include "ui/graphics/KivSkiaComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(KivAnimationControllerTest, DefaultsAreA150MsRunAt60FramesPerSecond)
{
    const KivAnimationController controller;
    EXPECT_FALSE(controller.running.load());
    // An idle record stands at the end of a run, where ease() gives the target itself.
    EXPECT_EQ(controller.progress.load(), 1.0f);
    EXPECT_EQ(controller.durationMs.load(), 150.0f);
    // 150 ms at 60 frames per second is 60 * 150 * 0.001 = 9 paints, so each adds 1/9 to the
    // progress.
    EXPECT_EQ(controller.step.load(), 1.0f / 9.0f);
    // The share of the distance still left after a full run. The decay below is its ninth root,
    // about 0.5738 a paint, and 0.5738 to the ninth is about 0.0067 again.
    EXPECT_EQ(controller.endFraction, std::exp(-5.0f));
    EXPECT_NEAR(controller.endFraction, 0.0067379, 1e-7);
    EXPECT_TRUE(controller.skipStart);
    EXPECT_TRUE(controller.animates);
    EXPECT_EQ(controller.framesPerSecond, 60.0f);
    EXPECT_EQ(controller.decay.load(), std::pow(std::exp(-5.0f), 1.0f / 9.0f));
    EXPECT_NEAR(controller.decay.load(), 0.5738, 1e-4);
    EXPECT_EQ(controller.repeats.load(), 0);
    EXPECT_EQ(controller.repeatCount, 0);
    EXPECT_FALSE(controller.restartPending.load() || controller.finishedPending.load());
}

namespace
{
struct SixAnimations : juce::KivSkiaComponent::PainterBase
{
    explicit SixAnimations(juce::KivSkiaComponent* component) : PainterBase(component, 6) {}
    void skPaint(gfx::Canvas*) override {}
};
} // namespace

TEST(KivAnimationControllerTest, APainterHoldsItsNumberOfDefaultRecords)
{
    // Declared first so that the framework is up before the component is built and goes down after
    // it is destroyed.
    juce::ScopedJuceInitialiser_GUI framework;
    juce::KivSkiaComponent component;
    const SixAnimations painter(&component);
    EXPECT_EQ(painter.numAnimations, 6u);
    ASSERT_EQ(painter.animations.size(), 6u);
    EXPECT_EQ(painter.animations[5].progress.load(), 1.0f);
    // The painter uses the component's own scaffold, so it is declared after the component and
    // destroyed before it.
    EXPECT_EQ(painter.scaffold, component.scaffold.get());
}

namespace
{
/** Counts the finished notices of a controller. */
struct FinishedCounter : KivSignals::Trackable
{
    void finished() { ++count; }
    int count = 0;
};

/** The paints a run takes from a start to the paint that ends it. */
int paintsUntilEnd(KivAnimationController& controller, int limit = 1000)
{
    // Counting from 1 includes the paint whose advance() returns true. The limit turns a run that
    // never ends into -1 instead of a hang.
    for (int paints = 1; paints <= limit; ++paints)
        if (controller.advance())
            return paints;
    return -1;
}
} // namespace

TEST(KivAnimationControllerTest, DurationSetsStepAndDecayInSinglePrecision)
{
    KivAnimationController controller;
    controller.setDuration(500.0f);
    // Written in float with this order of factors because EXPECT_EQ allows no rounding difference.
    // 60 * 500 * 0.001 gives 30 paints, a step of 1/30 and a decay of exp(-5/30), about 0.8465.
    EXPECT_EQ(controller.step.load(), 1.0f / (60.0f * 500.0f * 0.001f));
    EXPECT_NEAR(controller.step.load(), 1.0 / 30.0, 1e-7);
    EXPECT_EQ(controller.decay.load(), std::pow(std::exp(-5.0f), controller.step.load()));
    EXPECT_NEAR(controller.decay.load(), 0.8465, 1e-4);

    controller.setDuration(150.0f);
    EXPECT_EQ(controller.step.load(), 1.0f / 9.0f);
    EXPECT_NEAR(controller.decay.load(), 0.5738, 1e-4);
    // Going back to 150 ms must give the very bits of a fresh record, so the defaults and
    // setDuration() have to agree.
    EXPECT_EQ(controller.decay.load(), KivAnimationController().decay.load());
}

TEST(KivAnimationControllerTest, TheSameDurationAgainLeavesStepAndDecayAlone)
{
    KivAnimationController controller;
    // 125 differs from the default 150, so this call does compute: 7.5 paints, a step of about
    // 0.1333 and a decay of about 0.5134. The planted values differ from both.
    controller.setDuration(125.0f);
    // Planted values show whether the second call recomputes.
    controller.step = 0.25f;
    controller.decay = 0.5f;
    controller.setDuration(125.0f);
    EXPECT_EQ(controller.step.load(), 0.25f);
    EXPECT_EQ(controller.decay.load(), 0.5f);
}

TEST(KivAnimationControllerTest, ADurationOfNoLengthEndsTheRunAtTheNextPaint)
{
    // The plain formula 1 / (60 * d * 0.001) gives infinity for 0, minus infinity for -0, about
    // -0.4167 for -40 and NaN for NaN. Used raw, such a step could run backwards or never reach 1.
    for (const float duration : {0.0f, -0.0f, -40.0f, std::nanf("")})
    {
        SCOPED_TRACE(duration);
        KivAnimationController controller;
        // Cleared by hand in place of the owner's first update; otherwise start() would put the
        // progress straight to 1.
        controller.skipStart = false;
        controller.setDuration(duration);
        controller.start();
        // Takes up the start. Left uncollected, the restart flag would carry the run through its
        // first end and running would still be true below.
        controller.collectFinished();
        EXPECT_EQ(controller.ease(1.0f, 0.0f), 1.0f);
        // The end takes two calls here too: the first brings the progress to 1, the second finds
        // it there and ends the run.
        EXPECT_FALSE(controller.advance());
        EXPECT_EQ(controller.progress.load(), 1.0f);
        EXPECT_TRUE(controller.advance());
        EXPECT_FALSE(controller.running.load());
        EXPECT_EQ(controller.progress.load(), 1.0f);
    }
}

TEST(KivAnimationControllerTest, AStartBeforeTheFirstUpdateShowsNoMotion)
{
    KivAnimationController controller;
    controller.start();
    EXPECT_TRUE(controller.running.load());
    EXPECT_EQ(controller.progress.load(), 1.0f);
    EXPECT_EQ(controller.ease(1.0f, 0.0f), 1.0f);
    controller.collectFinished(); // the owner's first update
    EXPECT_FALSE(controller.skipStart);

    // From now on a start runs from 0; without animation it lands at the end again.
    controller.start();
    EXPECT_EQ(controller.progress.load(), 0.0f);
    controller.animates = false;
    // The previous start left the progress at 0, so a 1 here comes from this start() and not from
    // an earlier state.
    controller.start();
    EXPECT_EQ(controller.progress.load(), 1.0f);
}

TEST(KivAnimationControllerTest, ARunOf150MsTakesNinePaintsAndEndsAtTheNext)
{
    KivAnimationController controller;
    FinishedCounter counter;
    controller.finished.connectWithArgs(&FinishedCounter::finished, &counter);
    // Stands for the owner's first update. Without it the run would start at 1 and show no motion.
    controller.collectFinished();
    controller.start();
    controller.collectFinished();

    std::vector<float> seen;
    bool ended = false;
    while (!ended)
    {
        // Read before advance(), so the list holds what each paint would have drawn, the ending
        // one included.
        seen.push_back(controller.progress.load());
        ended = controller.advance();
        ASSERT_LT(seen.size(), 100u);
    }
    // 0, 1/9, ..., then 1 is reached (clamped) and the paint that finds it there ends the run.
    ASSERT_GE(seen.size(), 10u);
    EXPECT_EQ(seen.front(), 0.0f);
    EXPECT_EQ(seen.back(), 1.0f);
    // Zero and nine steps make ten values. Nine float additions of 1/9 may fall just short of 1,
    // and then one more, clamped paint is needed.
    EXPECT_LE(seen.size(), 11u);
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i], seen[i - 1]);
    EXPECT_FALSE(controller.running.load());
    // advance() only marks the end; the notice goes out from collectFinished(), on the owner's
    // side. The second collect below finds the mark used up.
    EXPECT_EQ(counter.count, 0);
    controller.collectFinished();
    EXPECT_EQ(counter.count, 1);
    controller.collectFinished();
    EXPECT_EQ(counter.count, 1);
}

TEST(KivAnimationControllerTest, EaseAfterNPaintsIsTargetPlusDecayToTheNTimesTheDistance)
{
    KivAnimationController controller;
    controller.setDuration(500.0f);
    controller.collectFinished();
    controller.start();
    controller.collectFinished();
    const float start = 0.25f, target = 1.0f;
    float value = start;
    // 25 stays short of the 30 paints in this run, since at the end ease() returns the target and
    // the formula no longer holds. The first paint gives 1 - 0.8465 * 0.75, about 0.365, the last
    // about 0.988.
    for (int n = 1; n <= 25; ++n)
    {
        value = controller.ease(target, value);
        controller.advance();
        const double expected = target + std::pow(double(controller.decay.load()), n) * (start - target);
        EXPECT_NEAR(value, expected, 2e-6) << "after " << n << " paints";
    }
    // Once the run is over the value is the target.
    while (controller.running.load())
        controller.advance();
    // Exact equality: the remainder of about 0.0067 * 0.75 = 0.005 that the decay alone would
    // leave must be gone.
    EXPECT_EQ(controller.ease(target, value), target);
}

TEST(KivAnimationControllerTest, OneRepeatPassesFromZeroToOneTwiceBeforeOneFinished)
{
    KivAnimationController controller;
    FinishedCounter counter;
    controller.finished.connectWithArgs(&FinishedCounter::finished, &counter);
    controller.collectFinished();
    // One repeat is one extra pass, so the run goes from 0 to 1 twice.
    controller.repeats = 1;
    controller.start();
    controller.collectFinished();
    int restarts = 0;
    float last = controller.progress.load();
    int paints = 0;
    // advance() must stay false at the end of the first pass, or the loop would stop before any
    // restart is counted.
    while (!controller.advance())
    {
        const float now = controller.progress.load();
        // Within a pass the progress does not fall, so a drop marks the jump back to the start.
        if (now < last)
            ++restarts;
        last = now;
        ASSERT_LT(++paints, 100);
    }
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(controller.repeatCount, 0);
    controller.collectFinished();
    EXPECT_EQ(counter.count, 1);
}

TEST(KivAnimationControllerTest, AStartAfterTheEndBeforeTheUpdateKeepsTheRunOnForOnePaint)
{
    KivAnimationController controller;
    FinishedCounter counter;
    controller.finished.connectWithArgs(&FinishedCounter::finished, &counter);
    controller.collectFinished();
    controller.start();
    controller.collectFinished();
    const int firstRun = paintsUntilEnd(controller);
    ASSERT_GT(firstRun, 0);

    // The render thread reached the end; a start comes before the owner's next update.
    controller.start();
    // No collectFinished() lies between the two runs, so the first run's notice and the new
    // start's restart flag are both still pending.
    const int secondRun = paintsUntilEnd(controller);
    EXPECT_EQ(secondRun, firstRun);
    // The restart flag kept it running through that end, for exactly one more paint of no motion.
    EXPECT_TRUE(controller.running.load());
    EXPECT_EQ(controller.progress.load(), 1.0f);
    // The progress is already 1, so this call ends the run at once, now without a restart flag to
    // hold it.
    EXPECT_TRUE(controller.advance());
    EXPECT_FALSE(controller.running.load());
    controller.collectFinished();
    // advance() reported an end three times with no update in between, yet one notice follows: the
    // pending mark is a flag, not a count.
    EXPECT_EQ(counter.count, 1);
}
