// Animation record: its defaults (a 150 ms run at 60 frames per second), and a painter holding a
// fixed number of them.
#include "ui/controls/KivAnimationController.h"

#include "ui/graphics/KivSkiaComponent.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(KivAnimationControllerTest, DefaultsAreA150MsRunAt60FramesPerSecond)
{
    const KivAnimationController controller;
    EXPECT_FALSE(controller.running.load());
    EXPECT_EQ(controller.progress.load(), 1.0f);
    EXPECT_EQ(controller.durationMs.load(), 150.0f);
    EXPECT_EQ(controller.step.load(), 1.0f / 9.0f);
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
    juce::ScopedJuceInitialiser_GUI framework;
    juce::KivSkiaComponent component;
    const SixAnimations painter(&component);
    EXPECT_EQ(painter.numAnimations, 6u);
    ASSERT_EQ(painter.animations.size(), 6u);
    EXPECT_EQ(painter.animations[5].progress.load(), 1.0f);
    EXPECT_EQ(painter.scaffold, component.scaffold.get());
}
