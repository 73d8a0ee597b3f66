// The tube ripple scope: the curves the composite computes from the ripple amount and filter, checked
// against a double-precision reference, when they are recomputed, and that it shows with metering off.
#include "SketchTestSupport.h"

#include "ui/sketches/ZYL0717KivSketch.h"
#include "ui/sketches/ZYL0717TubeRippleSketch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The ripple curve in double precision: the rectified wave smoothed by one or two one-pole stages at
// the cutoff, mixed by the amount, in canvas y.
std::vector<double> referenceRipple(double amount, bool second, double height, int n)
{
    // Amount 20 gives 2.62 + 48.54 = 51.154 and amount 100 gives 1636.9 + 242.7 = 1879.6, the
    // one-stage cutoffs expected in the cases below.
    double c = 1.6369138e-5 * std::pow(amount, 4) + 2.4267645 * amount;
    // The mix comes from this first cutoff, before the second-stage formula and the floor change
    // it; taken after the floor it would be 1 even at amount 0.
    const double mix = std::clamp(c / 0.75, 0.0, 1.0);
    // With two stages 1879.6 becomes sqrt(120 * 1879.6) = 474.9, and 51.154 becomes 78.349.
    if (second)
        c = std::sqrt(120.0 * c);
    c = std::max(c, 0.75);
    // The n points span 1/30 s, so 241 points make a rate of 7230 points per second.
    const double rate = n / (1.0 / 30.0);
    const double k = std::exp(-2.0 * M_PI * c / rate);
    // Both stages start settled at 1, so point 0 lies at level 1 whatever the cutoff.
    double y1 = 1.0, y2 = 1.0;
    std::vector<double> out(std::size_t(n), 0.0);
    for (int i = 0; i < n; ++i)
    {
        const double w = 2.4002702 * std::fabs(std::sin(4.0 * M_PI * i / (n - 1))) - 1.0561188;
        // The output is read before the stages advance, so point i shows the wave only up to point
        // i - 1.
        const double shown = second ? y2 : y1;
        out[std::size_t(i)] = height - 0.70721358 * height * (1.0 + (shown - 1.0) * mix);
        y1 = w + k * (y1 - w);
        // The second stage takes the value the first has just reached; the two updates must stay
        // in this order.
        y2 = y1 + k * (y2 - y1);
    }
    return out;
}
} // namespace

TEST(ZYL0717TubeRippleSketch, CurvesAgainstAReference)
{
    ZYL0717TubeRippleSketch s;
    ASSERT_EQ(s.mPointCount, 241u);
    const float h = s.row->bounds.height;
    ASSERT_EQ(h, 66.0f);

    const struct
    {
        float amount;
        float filter;
        float mix, cutoff;
    } cases[] = {
        {0, 0, 0, 0.75f},    {0, 1, 0, 0.75f},    {100, 0, 1, 1879.6f},
        {100, 1, 1, 474.9f}, {20, 0, 1, 51.154f}, {20, 1, 1, 78.349f},
    };
    for (const auto& c : cases)
    {
        // Cleared for each case, so that the check after the call shows that this call set it.
        s.dirty = false;
        s.setRipple(c.amount, c.filter);
        EXPECT_TRUE(s.dirty);
        // The clamp gives exactly 0 or 1 for these amounts, so no tolerance is needed.
        EXPECT_EQ(s.mRippleMix, c.mix) << c.amount;
        EXPECT_NEAR(s.mRippleCutoff, c.cutoff, 0.05f) << c.amount << " " << c.filter;
        EXPECT_EQ(s.mSecondStage, c.filter != 0);
        const auto ref = referenceRipple(c.amount, c.filter != 0, h, int(s.mPointCount));
        for (std::uint32_t i = 0; i < s.mPointCount; ++i)
            ASSERT_NEAR(s.mRippleY.data[i], ref[i], 0.01) << c.amount << " " << c.filter << " point " << i;
        // With mix 0 the filter drops out of the formula: 66 * (1 - 0.70721358) = 19.324.
        if (c.amount == 0)
        {
            for (std::uint32_t i = 0; i < s.mPointCount; ++i)
                ASSERT_NEAR(s.mRippleY.data[i], 19.32f, 0.005f) << "flat at 1";
        }
        // The rectified wave: its peaks (|sin| = 1) at the top edge side, its troughs at the bottom.
        EXPECT_NEAR(s.mWaveY.data[0], h - 0.70721358f * h * -1.0561188f, 1e-3f);
    }
}

TEST(ZYL0717TubeRippleSketch, RecomputedOnlyWhenAmountOrFilterChangeAndDrawnWithMeteringOff)
{
    ZYL0717KivSketch set({826, 428, false}, ZYLSketch::defaultAudioParams(), nullptr);
    auto& ripple = *set.tubeRipple;
    // Runs one frame and tells by the dirty flag whether the curves were recomputed. The change
    // flags are cleared afterwards, so each one set below lasts a single frame.
    auto frame = [&]
    {
        ripple.dirty = false;
        set.prepareForDrawing(1.0f / 60.0f);
        set.displayedChanged.fill(false);
        set.targetChanged.fill(false);
        return ripple.dirty;
    };
    EXPECT_FALSE(frame());
    set.displayedChanged[53] = true;
    set.targetChanged[55] = true;
    EXPECT_FALSE(frame()) << "neighbouring parameters";
    set.displayedRaw[54] = 100.0f;
    set.displayedChanged[54] = true;
    EXPECT_TRUE(frame());
    EXPECT_NEAR(ripple.mRippleCutoff, 1879.6f, 0.05f);
    // The amount is followed through the displayed values, the filter through the target values.
    // The amount stays 100 here, hence sqrt(120 * 1879.6) = 474.9.
    set.targetRaw[56] = 1.0f;
    set.targetChanged[56] = true;
    EXPECT_TRUE(frame());
    EXPECT_NEAR(ripple.mRippleCutoff, 474.9f, 0.05f);

    set.setEnablement(false);
    EXPECT_TRUE(ripple.shouldDraw(ZYLSketch::SkiaLayer));
    ripple.setRipple(0.0f, 0.0f); // flat at y = 19.32
    auto surface = sketchtest::drawLayer(ripple, 1.0f);
    EXPECT_EQ(sketchtest::alphaOf(surface->pixelAt(60, 19)), 255u) << "the ripple stroke is opaque";
    EXPECT_EQ(sketchtest::alphaOf(surface->pixelAt(15, 40)), 26u)
        << "under it the faint rectified wave, at its crest";
}

TEST(ZYL0717TubeRippleSketch, PicturesForReview)
{
    ZYL0717TubeRippleSketch s;
    s.setRipple(30.0f, 0.0f);
    for (const bool dark : {false, true})
        for (const float scale : {1.0f, 2.0f})
        {
            s.setDarkMode(dark);
            auto surface = sketchtest::drawLayer(s, scale, dark ? 0xFF333333u : 0xFFF2F2F2u);
            const auto name = std::string("ripple") + (dark ? "-dark" : "-light") + "-x" +
                              std::to_string(int(scale)) + ".png";
            EXPECT_TRUE(sketchtest::writePicture(*surface, name.c_str())) << name;
        }
}
