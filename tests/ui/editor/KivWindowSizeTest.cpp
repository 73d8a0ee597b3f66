// The window size rule: pixel sizes, effective scales and stored percents for the host scales,
// window sizes and bounds requests a user meets.
#include "ui/editor/KivWindowSize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct SizeCase
{
    float hostScale;
    float percent;
    bool open;
    int width;
    int height;
};

const SizeCase sizeCases[] = {
    {1.0f, 80.0f, false, 372, 341},   {1.0f, 80.0f, true, 660, 341},    {1.0f, 100.0f, false, 466, 428},
    {1.0f, 100.0f, true, 826, 428},   {1.0f, 120.0f, false, 559, 513},  {1.0f, 120.0f, true, 991, 513},
    {1.0f, 140.0f, false, 652, 598},  {1.0f, 140.0f, true, 1156, 598},  {1.0f, 200.0f, false, 932, 856},
    {1.0f, 200.0f, true, 1652, 856},  {2.0f, 100.0f, false, 932, 856},  {2.0f, 100.0f, true, 1652, 856},
    {0.1f, 100.0f, false, 100, 91},   {1.0f, 67.0f, false, 312, 286},
    // Past 400 % the window stays at 400 %.
    {1.0f, 100000.0f, false, 1864, 1712},
};
} // namespace

TEST(KivWindowSizeTest, SizeRuleGivesTheTabledWindows)
{
    for (const auto& c : sizeCases)
    {
        const auto size = KivWindowSize::forScale(c.hostScale, c.percent * 0.01f, c.open, false);
        EXPECT_EQ(size.width, c.width) << "host " << c.hostScale << " at " << c.percent << " % open " << c.open;
        EXPECT_EQ(size.height, c.height) << "host " << c.hostScale << " at " << c.percent << " % open " << c.open;
    }
}

TEST(KivWindowSizeTest, EffectiveScaleIsWidthOverBaseOverHostScale)
{
    EXPECT_FLOAT_EQ(KivWindowSize::forScale(2.0f, 1.0f, false, false).effectiveScale, 1.0f);
    EXPECT_NEAR(KivWindowSize::forScale(0.1f, 1.0f, false, false).effectiveScale, 2.146f, 0.001f);
    // The AAX minimum.
    EXPECT_EQ(KivWindowSize::forScale(0.1f, 1.0f, false, true).width, 453);
}

TEST(KivWindowSizeTest, PercentsRoundHalvesAwayAndStayWithinTheLimit)
{
    EXPECT_EQ(KivWindowSize::wholePercent(119.5f), 120);
    EXPECT_EQ(KivWindowSize::wholePercent(119.49f), 119);
    EXPECT_EQ(KivWindowSize::wholePercent(1e9f), 400);
    EXPECT_EQ(KivWindowSize::forScale(1.0f, 1.2f, false, false).width, 559);
}

TEST(KivWindowSizeTest, BoundsRequestsKeepTheAspectAndSnapToEightyPercent)
{
    struct Request
    {
        int width;
        float scale;
        int windowWidth;
        int windowHeight;
    };
    const Request requests[] = {{300, 0.80f, 372, 341}, {489, 1.05f, 489, 449}, {600, 1.29f, 601, 551}};
    for (const auto& r : requests)
    {
        const float scale = KivWindowSize::scaleForRequestedWidth(r.width, 1.0f, false);
        EXPECT_FLOAT_EQ(scale, r.scale) << r.width;
        EXPECT_EQ(int(std::round(scale * 100.0f)), int(std::round(r.scale * 100.0f)));
        const auto size = KivWindowSize::forScale(1.0f, scale, false, false);
        EXPECT_EQ(size.width, r.windowWidth) << r.width;
        EXPECT_EQ(size.height, r.windowHeight) << r.width;
    }
}

TEST(KivWindowSizeTest, UnusableHostScalesAreRecognised)
{
    for (const float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()})
        EXPECT_FALSE(KivWindowSize::isUsableHostScale(bad)) << bad;
    EXPECT_TRUE(KivWindowSize::isUsableHostScale(0.1f));
}

TEST(KivWindowSizeTest, HugeHostScalesStayWithinTheLargestTexture)
{
    const auto size = KivWindowSize::forScale(1e30f, 1.0f, true, false);
    EXPECT_EQ(size.width, KivWindowSize::largestWidth);
    EXPECT_GT(size.height, 0);
}

TEST(KivWindowSizeTest, AWindowPastTheScreenBecomesTheLargestOfItsShapeThatFits)
{
    struct Fit
    {
        float hostScale;
        float percent;
        bool open;
        int screenWidth, screenHeight;
        int width, height;
    };
    const Fit fits[] = {
        // Host scale 2 at 200 % on a 1920 x 1200 screen: the height decides (1308 would be 1201
        // high), then the width.
        {2.0f, 200.0f, false, 1920, 1200, 1307, 1200},
        {2.0f, 200.0f, true, 1920, 1200, 1920, 994},
        // A window that fits stays as it is, to the last pixel.
        {2.0f, 140.0f, false, 1920, 1200, 1304, 1197},
        {1.0f, 200.0f, true, 1652, 856, 1652, 856},
        // A screen narrower than the smallest window still gets the smallest window.
        {1.0f, 100.0f, false, 50, 40, 100, 91},
    };
    for (const auto& f : fits)
    {
        const auto wanted = KivWindowSize::forScale(f.hostScale, f.percent * 0.01f, f.open, false);
        const auto size = KivWindowSize::fitWithin(wanted, f.screenWidth, f.screenHeight, f.hostScale, f.open, false);
        EXPECT_EQ(size.width, f.width) << f.screenWidth << " x " << f.screenHeight << " at " << f.percent;
        EXPECT_EQ(size.height, f.height) << f.screenWidth << " x " << f.screenHeight << " at " << f.percent;
        EXPECT_FLOAT_EQ(size.effectiveScale,
                        float(size.width) / float(KivWindowSize::baseWidth(f.open)) / f.hostScale);
    }
}

TEST(KivWindowSizeTest, SizeStepsFollowTheTableOfSteps)
{
    const struct
    {
        int percent, enlarged, shrunk;
    } steps[] = {{67, 87, 67}, {80, 100, 80}, {87, 107, 67}, {100, 120, 80}, {139, 159, 119},
                 {140, 200, 120}, {141, 201, 81}, {190, 250, 130}, {200, 200, 140}, {260, 260, 200}};
    for (const auto& s : steps)
    {
        EXPECT_EQ(KivWindowSize::sizeStep(s.percent, true), s.enlarged) << s.percent;
        EXPECT_EQ(KivWindowSize::sizeStep(s.percent, false), s.shrunk) << s.percent;
    }
}

TEST(KivWindowSizeTest, AFrameAtTheSizeBeforeTheLastIsStaleAndEveryFrameDrawsAtTheLastScales)
{
    // The pane open at 200 %: host scale 1, then 2 on a 1920 x 1200 screen.
    const KivWindowSize::Applied before{1652, 856, 1.0f, 2.0f};
    const KivWindowSize::Applied last{1920, 994, 2.0f, 1920.0f / 826.0f / 2.0f};
    KivWindowSize::AppliedSizes sizes;
    sizes.apply(before);
    sizes.apply(before);
    sizes.apply(last);
    const struct
    {
        int width, height;
        double displayScale;
        bool stale;
    } frames[] = {
        {1920, 994, 1.0, false}, {1652, 856, 1.0, true},
        // A size neither applied (a host's own layout) is drawn at the last scales.
        {1000, 500, 1.0, false}, {1652, 994, 1.0, false},
        // At a display scale the framework's pixels hold the window's units.
        {2880, 1491, 1.5, false}, {2478, 1284, 1.5, true}, {2478, 1285, 1.5, false},
    };
    for (const auto& f : frames)
    {
        const auto frame = sizes.forFrame(f.width, f.height, f.displayScale);
        EXPECT_EQ(frame.stale, f.stale) << f.width << " x " << f.height << " at " << f.displayScale;
        EXPECT_EQ(frame.size, last) << f.width << " x " << f.height;
    }

    // The same size applied again keeps the one before it; going back makes the other one stale.
    sizes.apply(last);
    EXPECT_TRUE(sizes.forFrame(1652, 856, 1.0).stale);
    sizes.apply(before);
    EXPECT_TRUE(sizes.forFrame(1920, 994, 1.0).stale);
    EXPECT_FALSE(sizes.forFrame(1652, 856, 1.0).stale);
}
