// Variable-slope Butterworth: order bookkeeping at integer crossings, pass-through at order 0, order
// above 4 acting as 4, and a glide through all orders without steps in the output.
#include "dsp/blocks/biquad/ZYLVSButterworth.h"

#include "core/support/AllocationCounter.h"
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr unsigned block = 256;

double maxStep(const std::vector<double>& y, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
        m = std::max(m, std::abs(y[i] - y[i - 1]));
    return m;
}
} // namespace

TEST(ZYLVSButterworth, OrdersAndWeightsAtAndAroundIntegerCrossings)
{
    ZYLResetter resetter;
    ZYLVSButterworth<double> f(1, block, fs, resetter);
    struct Row
    {
        double order;
        unsigned a, b;
        double weightA;
    };
    const Row rows[] = {{0.0, 0, 1, 1.0}, {0.25, 0, 1, 0.75}, {1.0, 2, 1, 0.0}, {1.9, 2, 1, 0.9},
                        {2.0, 2, 3, 1.0}, {3.5, 4, 3, 0.5},   {4.0, 4, 3, 1.0}, {5.0, 4, 3, 1.0}};
    for (const Row& r : rows)
    {
        f.setFromSpecs(500.0, r.order);
        EXPECT_EQ(f.getOrderA(), r.a) << r.order;
        EXPECT_EQ(f.getOrderB(), r.b) << r.order;
        EXPECT_NEAR(f.getWeightDestination(), r.weightA, 1e-12) << r.order;
    }
}

TEST(ZYLVSButterworth, OrderZeroPassesTheSignalUnchanged)
{
    ZYLResetter resetter;
    ZYLVSButterworth<double> f(2, block, fs, resetter);
    f.setFromSpecs(5000.0, 0.0);
    for (unsigned b = 0; b < 8; ++b)
        for (unsigned ch = 0; ch < 2; ++ch)
        {
            std::vector<double> x(block);
            for (unsigned i = 0; i < block; ++i)
                x[i] = std::sin(0.01 * (b * block + i)) + 0.1 * ch;
            const auto original = x;
            f.process(x.data(), ch, block);
            for (unsigned i = 0; i < block; ++i)
                ASSERT_NEAR(x[i], original[i], 1e-12) << b << " " << ch << " " << i;
        }
}

TEST(ZYLVSButterworth, OrderAboveFourActsAsFour)
{
    ZYLResetter resetter;
    ZYLVSButterworth<double> four(1, block, fs, resetter), five(1, block, fs, resetter);
    four.setFromSpecs(800.0, 4.0);
    five.setFromSpecs(800.0, 5.0);
    std::vector<double> x(4 * block), y;
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(0.05 * double(i));
    y = x;
    for (size_t i = 0; i < x.size(); i += block)
    {
        four.process(x.data() + i, 0, block);
        five.process(y.data() + i, 0, block);
    }
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(x[i], y[i]) << i;
}

TEST(ZYLVSButterworth, GlidingThroughEveryOrderNeverSteps)
{
    // A sine at the corner, where neighbouring orders differ most in gain and phase, while the order
    // moves from 0 to 4 and back in small steps every block.
    ZYLResetter resetter;
    ZYLVSButterworth<double> f(1, block, fs, resetter);
    const double corner = 1000.0;
    std::vector<double> y;
    double order = 0.0, step = 0.02;
    f.setFromSpecs(corner, order);
    for (unsigned b = 0; b < 2000; ++b)
    {
        std::vector<double> x(block);
        for (unsigned i = 0; i < block; ++i)
            x[i] = std::sin(2.0 * std::numbers::pi * corner * double(b * block + i) / fs);
        f.process(x.data(), 0, block);
        y.insert(y.end(), x.begin(), x.end());
        order += step;
        if (order > 4.0 || order < 0.0)
        {
            step = -step;
            order += 2 * step;
        }
        f.setFromSpecs(corner, order);
    }
    // The sine's own steepest step at its unfiltered amplitude bounds every step of the output.
    const double sineStep = 2.0 * std::sin(std::numbers::pi * corner / fs);
    EXPECT_LE(maxStep(y, 1, y.size()), sineStep * 1.02);
}

TEST(ZYLVSButterworth, TwoFiltersTogetherGiveWhatEachGivesAlone)
{
    // Orders per stretch of blocks for the two filters: resting on integer and fractional orders,
    // gliding, crossing an integer (a new design fades in) and counts that differ between them. The
    // pair runs channel by channel and both channels at once (all their cascades gathered).
    struct Step
    {
        unsigned blocks;
        double orderX, orderY;
    };
    const Step steps[] = {{10, 2.0, 2.0}, {10, 2.5, 3.0}, {30, 3.5, 3.5}, {40, 1.2, 4.0}, {10, 0.0, 1.0},
                          {20, 4.0, 4.0}, {20, 3.0, 3.0}, {20, 1.0, 2.0}};
    ZYLResetter resetter;
    ZYLVSButterworth<double> x(2, block, fs, resetter), y(2, block, fs, resetter);
    ZYLVSButterworth<double> xBoth(2, block, fs, resetter), yBoth(2, block, fs, resetter);
    ZYLVSButterworth<double> xAlone(2, block, fs, resetter), yAlone(2, block, fs, resetter);
    unsigned b = 0;
    for (const Step& step : steps)
    {
        for (auto* f : {&x, &xBoth, &xAlone})
            f->setFromSpecs(300.0, step.orderX);
        for (auto* f : {&y, &yBoth, &yAlone})
            f->setFromSpecs(150.0, step.orderY);
        for (unsigned k = 0; k < step.blocks; ++k, ++b)
        {
            std::vector<double> u[2], v[2], uBoth[2], vBoth[2];
            for (unsigned ch = 0; ch < 2; ++ch)
            {
                u[ch].resize(block);
                v[ch].resize(block);
                for (unsigned i = 0; i < block; ++i)
                {
                    u[ch][i] = std::sin(0.003 * (b * block + i) * (ch + 1)) + 0.2;
                    v[ch][i] = std::cos(0.02 * (b * block + i)) - 0.1 * ch;
                }
                uBoth[ch] = u[ch];
                vBoth[ch] = v[ch];
            }
            double* us[2] = {uBoth[0].data(), uBoth[1].data()};
            double* vs[2] = {vBoth[0].data(), vBoth[1].data()};
            xBoth.processWith(yBoth, us, vs, 2, block);
            for (unsigned ch = 0; ch < 2; ++ch)
            {
                auto uAlone = u[ch], vAlone = v[ch];
                x.processWith(y, u[ch].data(), v[ch].data(), ch, block);
                xAlone.process(uAlone.data(), ch, block);
                yAlone.process(vAlone.data(), ch, block);
                for (unsigned i = 0; i < block; ++i)
                {
                    ASSERT_EQ(u[ch][i], uAlone[i]) << "block " << b << " channel " << ch << " sample " << i;
                    ASSERT_EQ(v[ch][i], vAlone[i]) << "block " << b << " channel " << ch << " sample " << i;
                    ASSERT_EQ(uBoth[ch][i], uAlone[i]) << "both, block " << b << " channel " << ch << " sample " << i;
                    ASSERT_EQ(vBoth[ch][i], vAlone[i]) << "both, block " << b << " channel " << ch << " sample " << i;
                }
            }
        }
    }
}

TEST(ZYLVSButterworth, RestingTwoChannelBlocksGiveWhatEachFilterGivesAlone)
{
    // Blocks of two channels that rest go straight to the kept coefficients; a new order, the same
    // one set again, a reset, a new order of the partner alone (the last step), or the pair called the
    // other way round must bring the full block back where it matters. Each stretch lasts long enough
    // for the fades and the weights to settle.
    struct Step
    {
        double orderX, orderY;
        bool reset;
    };
    // Eight cascades rest together where the two filters' A cascades have one section count and
    // their B cascades one (2, 2.5 and 4 below; not 1.2 beside 4, nor order 0).
    const Step steps[] = {{2.0, 2.0, false}, {2.5, 2.5, false}, {2.5, 2.5, true}, {0.0, 1.0, false},
                          {4.0, 4.0, false}, {1.2, 4.0, false}, {2.5, 2.0, false}, {2.5, 2.5, false}};
    struct Row
    {
        unsigned n;
        bool swapped; // every other block the pair is called the other way round
    };
    const Row rows[] = {{1, false}, {63, false}, {64, false}, {65, false}, {512, false}, {64, true}};
    constexpr unsigned stretch = 19200; // frames, 0.4 s
    for (const Row& row : rows)
    {
        ZYLResetter resetter;
        ZYLVSButterworth<double> x(2, 512, fs, resetter), y(2, 512, fs, resetter);
        ZYLVSButterworth<double> xAlone(2, 512, fs, resetter), yAlone(2, 512, fs, resetter);
        unsigned rested = 0, b = 0;
        for (const Step& step : steps)
        {
            if (step.reset)
                resetter.reset();
            for (unsigned frames = 0; frames < stretch; frames += row.n, ++b)
            {
                for (auto* f : {&x, &xAlone})
                    f->setFromSpecs(300.0, step.orderX);
                if (frames == 0)
                    for (auto* f : {&y, &yAlone})
                        f->setFromSpecs(150.0, step.orderY);
                std::vector<double> u[2], v[2];
                for (unsigned ch = 0; ch < 2; ++ch)
                    for (unsigned i = 0; i < row.n; ++i)
                    {
                        u[ch].push_back(std::sin(0.003 * (frames + i) * (ch + 1)) + 0.2);
                        v[ch].push_back(std::cos(0.02 * (frames + i)) - 0.1 * ch);
                    }
                auto uAlone = u, vAlone = v;
                double* us[2] = {u[0].data(), u[1].data()};
                double* vs[2] = {v[0].data(), v[1].data()};
                if (row.swapped && b % 2 == 1)
                {
                    rested += y.restsWith(x, row.n);
                    y.processWith(x, vs, us, 2, row.n);
                }
                else
                {
                    rested += x.restsWith(y, row.n);
                    x.processWith(y, us, vs, 2, row.n);
                }
                for (unsigned ch = 0; ch < 2; ++ch)
                {
                    xAlone.process(uAlone[ch].data(), ch, row.n);
                    yAlone.process(vAlone[ch].data(), ch, row.n);
                    for (unsigned i = 0; i < row.n; ++i)
                    {
                        ASSERT_EQ(u[ch][i], uAlone[ch][i])
                            << row.n << " frames, block " << b << ", channel " << ch;
                        ASSERT_EQ(v[ch][i], vAlone[ch][i])
                            << row.n << " frames, block " << b << ", channel " << ch;
                    }
                }
            }
            // A new order reaches both filters however they were resting when it came.
            for (const auto* f : {&x, &y})
            {
                EXPECT_EQ(f->getWeight(), f->getWeightDestination()) << row.n << " frames";
                EXPECT_EQ(f->getWeight(), (f == &x ? xAlone : yAlone).getWeight()) << row.n << " frames";
            }
        }
        // x's order is set again in every block, which changes nothing: y's is set once a stretch.
        if (row.swapped)
            EXPECT_EQ(rested, 0u) << "the rest is kept for one way round only";
        else
        {
            // Each stretch opens with a fade and a weight glide, and two cannot rest.
            EXPECT_GT(rested, b / 4) << row.n << " frames";
            EXPECT_TRUE(x.restsWith(y, row.n)) << row.n << " frames";
        }
    }
}

TEST(ZYLVSButterworth, SettingTheSameDesignAgainStartsNoFade)
{
    // The tape stage sets its roll-off whenever its amount moves; above 100 % the corner and order
    // stay, and below it only the weight moves: unchanged cascades must keep running untouched.
    ZYLResetter resetter;
    ZYLVSButterworth<double> again(1, block, fs, resetter), once(1, block, fs, resetter);
    again.setFromSpecs(40.0, 2.5);
    once.setFromSpecs(40.0, 2.5);
    std::vector<double> x(block), y(block);
    for (unsigned b = 0; b < 40; ++b)
    {
        for (unsigned i = 0; i < block; ++i)
            x[i] = y[i] = std::sin(0.003 * double(b * block + i)) + 0.2 * std::sin(0.9 * double(i));
        again.process(x.data(), 0, block);
        once.process(y.data(), 0, block);
        for (unsigned i = 0; i < block; ++i)
            ASSERT_EQ(x[i], y[i]) << b << " " << i;
        if (b >= 4)
            again.setFromSpecs(40.0, 2.5);
    }
}

TEST(ZYLVSButterworth, AResetClearsTheDelays)
{
    ZYLResetter resetter;
    ZYLVSButterworth<double> f(1, block, fs, resetter);
    f.setFromSpecs(2000.0, 2.0);
    std::vector<double> x(block, 1.0);
    f.process(x.data(), 0, block);
    resetter.reset();
    std::vector<double> silence(block, 0.0);
    f.process(silence.data(), 0, block);
    for (double v : silence)
        ASSERT_EQ(v, 0.0);
}

TEST(ZYLVSButterworth, SettingAndProcessingAllocateNothing)
{
    ASSERT_TRUE(quandrel::test::AllocationCounter::isActive());
    ZYLResetter resetter;
    ZYLVSButterworth<double> f(2, block, fs, resetter);
    std::vector<double> x(block, 0.25);
    quandrel::test::AllocationCounter allocations;
    for (unsigned b = 0; b < 100; ++b)
    {
        f.setFromSpecs(100.0 + b, 0.04 * b);
        f.process(x.data(), 0, block);
        f.process(x.data(), 1, block);
    }
    EXPECT_EQ(allocations.allocations(), 0u);
}
