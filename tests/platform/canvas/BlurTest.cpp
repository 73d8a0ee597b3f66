// The mask blur against a direct 2D convolution in double precision, on masks that take each of its
// shortcuts (repeated rows, constant runs) and on masks that take none, with equal and unequal
// deviations and content touching the mask's edges.
#include "platform/canvas/Blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
// The 2D convolution of a separable Gaussian with different deviations along x and y (either 0).
std::vector<double> gaussianXY(const std::vector<double>& in, int w, int h, double sx, double sy)
{
    // One pass convolves along a single axis. A Gaussian is separable, so a pass along x followed
    // by one along y gives the 2D result. A deviation of 0 returns the input, which also avoids
    // dividing by zero in the exponent.
    auto pass = [&](const std::vector<double>& src, double sigma, bool alongX)
    {
        if (sigma <= 0.0)
            return src;
        // Four deviations to each side: sigma 2.5 gives a reach of 10 and 21 weights.
        const int reach = int(std::ceil(4.0 * sigma));
        std::vector<double> k;
        double sum = 0.0;
        for (int i = -reach; i <= reach; ++i)
        {
            k.push_back(std::exp(-i * i / (2.0 * sigma * sigma)));
            sum += k.back();
        }
        std::vector<double> out(src.size(), 0.0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int i = -reach; i <= reach; ++i)
                {
                    const int xx = alongX ? x + i : x, yy = alongX ? y : y + i;
                    // Samples outside the mask count as zero, and the weights are still divided by
                    // the full sum, so content that touches an edge fades towards it.
                    if (xx >= 0 && xx < w && yy >= 0 && yy < h)
                        out[std::size_t(y * w + x)] +=
                            k[std::size_t(i + reach)] / sum * src[std::size_t(yy * w + xx)];
                }
        return out;
    };
    return pass(pass(in, sx, true), sy, false);
}
} // namespace

// The same mask goes to blurMask as bytes and to gaussianXY as doubles, and the largest difference
// over the pixels is held to 1.5 byte steps.
TEST(BlurTest, MatchesADirectConvolutionOnFlatAndBusyMasks)
{
    struct Case
    {
        const char* name;
        int w, h;
        float sx, sy;
        std::function<int(int, int)> mask;
    };
    const Case cases[] = {
        {"a pane (repeated rows, constant runs)", 60, 50, 1.6547f, 1.6547f,
         [](int x, int y) { return x >= 6 && x < 52 && y >= 5 && y < 44 ? 255 : 0; }},
        {"the pane at scale 2", 60, 50, 3.3094f, 3.3094f,
         [](int x, int y) { return x >= 12 && x < 48 && y >= 10 && y < 40 ? 255 : 0; }},
        {"stripes (every row and run changes)", 40, 30, 0.7887f, 0.7887f,
         [](int x, int y) { return ((x / 3 + y / 2) % 5) * 60; }},
        {"content touching every edge", 24, 20, 1.0774f, 1.0774f,
         [](int x, int y) { return (x + 2 * y) % 7 < 3 ? 200 : 255; }},
        {"along x only", 30, 12, 2.5f, 0.0f,
         [](int x, int y) { return x > 10 && x < 20 && y > 3 ? 255 : 0; }},
        {"along y only", 12, 30, 0.0f, 2.5f,
         [](int x, int y) { return y > 10 && y < 20 && x > 3 ? 128 : 0; }},
        {"unequal deviations", 36, 36, 3.0f, 1.0f,
         [](int x, int y) { return (x - 18) * (x - 18) + (y - 18) * (y - 18) < 100 ? 255 : 0; }},
    };
    for (const Case& c : cases)
    {
        std::vector<std::uint8_t> mask(std::size_t(c.w * c.h));
        std::vector<double> plane(mask.size());
        // The value is narrowed to a byte before it reaches the double plane, so both sides start
        // from equal numbers. The stripes peak at 4 * 60 = 240 and still fit.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                plane[std::size_t(y * c.w + x)] = mask[std::size_t(y * c.w + x)] = std::uint8_t(c.mask(x, y));
        // A row stride wider than the row: the bytes past each row are left alone.
        const int stride = c.w + 3;
        std::vector<std::uint8_t> strided(std::size_t(stride * c.h), 0xAB);
        for (int y = 0; y < c.h; ++y)
            std::copy(mask.begin() + y * c.w, mask.begin() + (y + 1) * c.w, strided.begin() + y * stride);
        // blurMask works in place, which is why the reference reads from plane and not from this
        // buffer.
        gfx::blurMask(strided.data(), c.w, c.h, stride, c.sx, c.sy);
        const auto expected = gaussianXY(plane, c.w, c.h, c.sx, c.sy);
        double worst = 0.0;
        for (int y = 0; y < c.h; ++y)
        {
            for (int x = 0; x < c.w; ++x)
                worst = std::max(worst, std::fabs(strided[std::size_t(y * stride + x)] -
                                                  expected[std::size_t(y * c.w + x)]));
            // The three padding bytes of a row must keep their fill value; a blur that took the
            // stride for the width would change them.
            for (int x = c.w; x < stride; ++x)
                EXPECT_EQ(strided[std::size_t(y * stride + x)], 0xAB) << c.name;
        }
        EXPECT_LE(worst, 1.5) << c.name; // 3 sigma truncation and byte rounding
    }
}

TEST(BlurTest, DeviationsAreCutToTheCap)
{
    // A deviation of zero or NaN gives no reach at all, so neither spreads the mask.
    EXPECT_EQ(gfx::blurReach(0.0f), 0);
    EXPECT_EQ(gfx::blurReach(NAN), 0);
    // Three deviations rounded up: 3 * 1.0774 = 3.23, which becomes 4.
    EXPECT_EQ(gfx::blurReach(1.0774f), 4);
    EXPECT_EQ(gfx::blurReach(gfx::maxBlurSigma), 96);
    // A huge deviation gets the same reach as the cap itself.
    EXPECT_EQ(gfx::blurReach(1e30f), 96);
}
