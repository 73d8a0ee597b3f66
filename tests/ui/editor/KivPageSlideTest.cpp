// The advanced page slide as the editor sets it up: 30 ticks of 1/30, keeping 0.001^(1/30) of the
// distance each tick, the finished signal one tick after the end.
#include "ui/editor/KivAudioProcessorEditor.h"

#include <gtest/gtest.h>

namespace
{
struct Counter : KivSignals::Trackable
{
    void count() { ++calls; }
    int calls = 0;
};

using Slide = KivAnimationController;

/** Sets the slide up the way the editor's constructor does. */
void editorSetUp(Slide& slide)
{
    juce::KivAudioProcessorEditor::setUpPageSlide(slide);
}

/** One tick's share of the slide, in the editor's order: collect, ease, advance. */
float tick(Slide& slide, float position, float target)
{
    slide.collectFinished();
    const float next = slide.ease(target, position);
    slide.advance();
    return next;
}
} // namespace

TEST(KivPageSlideTest, TheEditorsTimingGivesThirtyTicksAndTheSpecifiedCoefficient)
{
    Slide slide;
    EXPECT_NEAR(slide.step.load(), 1.0f / 9.0f, 1e-7f);
    editorSetUp(slide);
    EXPECT_FLOAT_EQ(slide.step.load(), 1.0f / 30.0f);
    EXPECT_NEAR(slide.decay.load(), 0.7943f, 1e-4f);
}

TEST(KivPageSlideTest, ASlideToPageOneEasesOutAndLandsAtTheThirtyFirstTick)
{
    Slide slide;
    editorSetUp(slide);
    Counter finished;
    slide.finished.connectWithArgs(&Counter::count, &finished);
    float position = tick(slide, 0.0f, 0.0f); // the first tick clears the one-shot jump
    slide.start();
    const float expected[] = {0.2057f, 0.3690f, 0.4988f};
    for (int i = 0; i < 31; ++i)
    {
        position = tick(slide, position, 1.0f);
        if (i < 3)
        {
            EXPECT_NEAR(position, expected[i], 1e-4f) << "tick " << i + 1;
        }
        if (i == 29)
        {
            EXPECT_NEAR(position, 0.9990f, 1e-4f);
        }
    }
    EXPECT_EQ(position, 1.0f);
    EXPECT_EQ(finished.calls, 0);
    EXPECT_FALSE(slide.running.load());
    tick(slide, position, 1.0f);
    EXPECT_EQ(finished.calls, 1);
}

TEST(KivPageSlideTest, AChangeMidSlideStartsAgainFromTheShownPosition)
{
    Slide slide;
    editorSetUp(slide);
    float position = tick(slide, 0.0f, 0.0f);
    slide.start();
    for (int i = 0; i < 5; ++i)
        position = tick(slide, position, 1.0f);
    const float shown = position;
    slide.start();
    EXPECT_EQ(slide.progress.load(), 0.0f);
    position = tick(slide, position, 2.0f);
    EXPECT_NEAR(position, 2.0f + slide.decay.load() * (shown - 2.0f), 1e-6f);
}

TEST(KivPageSlideTest, TheFirstChangeJumps)
{
    Slide slide;
    editorSetUp(slide);
    slide.start();
    EXPECT_EQ(slide.progress.load(), 1.0f);
    EXPECT_EQ(tick(slide, 0.0f, 2.0f), 2.0f);
}
