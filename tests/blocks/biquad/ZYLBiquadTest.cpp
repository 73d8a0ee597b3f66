// Biquad cascades: plain and crossfading coefficient changes, the resetter's jump, and the multichannel
// holder, against a reference transposed direct form II loop.
#include "dsp/blocks/biquad/ZYLBiquad.h"

#include "core/support/AllocationCounter.h"
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
using Gen = ZYLBiquadCoefGen<double>;
constexpr double fs = 48000.0;
constexpr unsigned block = 256;

std::vector<double> sine(double hz, unsigned n, double phase = 0.0)
{
    std::vector<double> x(n);
    for (unsigned i = 0; i < n; ++i)
        x[i] = std::sin(2.0 * std::numbers::pi * hz * i / fs + phase);
    return x;
}

// Reference cascade from silence.
std::vector<double> referenceFilter(Gen::ZYLBiquadType type, double f, double g, double q, double order,
                                    const std::vector<double>& x)
{
    std::vector<Gen::BiquadCoefs> r(8);
    const unsigned n = Gen::getCoefsForSpecs(r, fs, f, g, q, order, type, false);
    std::vector<double> y = x;
    for (unsigned s = 0; s < n; ++s)
    {
        const double b0 = r[s].b0 / r[s].a0, b1 = r[s].b1 / r[s].a0, b2 = r[s].b2 / r[s].a0;
        const double a1 = r[s].a1 / r[s].a0, a2 = r[s].a2 / r[s].a0;
        double z1 = 0, z2 = 0;
        for (double& v : y)
        {
            const double in = v;
            const double out = b0 * in + z1;
            z1 = b1 * in + z2 - a1 * out;
            z2 = b2 * in - a2 * out;
            v = out;
        }
    }
    return y;
}

template <typename T> void run(ZYLBiquad<T>& f, std::vector<T>& x, size_t from, size_t to)
{
    for (size_t i = from; i < to; i += block)
        f.process(x.data() + i, unsigned(std::min<size_t>(block, to - i)));
}

double maxStep(const std::vector<double>& y, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
        m = std::max(m, std::abs(y[i] - y[i - 1]));
    return m;
}
} // namespace

TEST(ZYLBiquad, PlainCascadeMatchesTheReferenceAndRestartsFromSilenceOnAChange)
{
    ZYLBiquad<double> f(4, block, fs, false);
    f.addCoefsForSpecs(Gen::LowShelf, 200.0, 6.0, 0.7, 0.0, false);
    f.addCoefsForSpecs(Gen::ButterworthHighPass, 30.0, 0.0, 0.0, 3.0, false);
    EXPECT_EQ(f.getNumStages(), 3u);

    const auto x = sine(440.0, 4800);
    auto y = x;
    // Odd block lengths, including 1 and a prime, must agree with one long reference run.
    size_t pos = 0;
    for (unsigned len : {1u, 97u, 256u, 13u, 200u})
    {
        f.process(y.data() + pos, len);
        pos += len;
    }
    run(f, y, pos, 2400);
    auto expected = referenceFilter(Gen::LowShelf, 200.0, 6.0, 0.7, 0.0, x);
    expected = referenceFilter(Gen::ButterworthHighPass, 30.0, 0.0, 0.0, 3.0, expected);
    for (size_t i = 0; i < 2400; ++i)
        ASSERT_NEAR(y[i], expected[i], 1e-12) << i;

    // A new design takes over at the next block from zero state.
    f.clearCoefs();
    f.addCoefsForSpecs(Gen::Peak, 1000.0, -9.0, 2.0, 0.0, false);
    run(f, y, 2400, 4800);
    const std::vector<double> tail(x.begin() + 2400, x.end());
    const auto fresh = referenceFilter(Gen::Peak, 1000.0, -9.0, 2.0, 0.0, tail);
    for (size_t i = 0; i < tail.size(); ++i)
        ASSERT_NEAR(y[2400 + i], fresh[i], 1e-12) << i;
}

TEST(ZYLBiquad, SmoothedChangeCrossfadesWithoutAClickAndEndsOnTheNewDesign)
{
    const unsigned total = 48000;
    const auto x = sine(700.0, total);
    const size_t change = 9600;

    ZYLBiquad<double> smooth(2, block, fs, true);
    smooth.addCoefsForSpecs(Gen::LowPass, 2000.0, 0.0, 0.707, 0.0, false);
    auto y = x;
    run(smooth, y, 0, change);
    smooth.clearCoefs();
    smooth.addCoefsForSpecs(Gen::HighPass, 3000.0, 0.0, 4.0, 0.0, false);
    run(smooth, y, change, total);

    // A plain cascade makes the same change as a step.
    ZYLBiquad<double> plain(2, block, fs, false);
    plain.addCoefsForSpecs(Gen::LowPass, 2000.0, 0.0, 0.707, 0.0, false);
    auto z = x;
    run(plain, z, 0, change);
    plain.clearCoefs();
    plain.addCoefsForSpecs(Gen::HighPass, 3000.0, 0.0, 4.0, 0.0, false);
    run(plain, z, change, total);

    const double steady = std::max(maxStep(y, 4800, change), maxStep(y, total - 4800, total));
    EXPECT_LE(maxStep(y, change - 1, change + 9600), steady * 1.05);
    EXPECT_GT(maxStep(z, change - 1, change + 2), steady * 2.0) << "the plain cascade should step";

    // The fade lasts 0.15 s (7200 samples) plus the block in which it ends; after that the output is
    // exactly the new cascade started from silence at the change.
    const std::vector<double> tail(x.begin() + long(change), x.end());
    const auto fresh = referenceFilter(Gen::HighPass, 3000.0, 0.0, 4.0, 0.0, tail);
    for (size_t i = 7200 + 2 * block; i < tail.size(); ++i)
        ASSERT_NEAR(y[change + i], fresh[i], 1e-9) << i;
    EXPECT_GT(std::abs(y[change + 3600] - fresh[3600]), 1e-3) << "mid-fade output should still be mixed";
    EXPECT_FALSE(smooth.isFading());
}

TEST(ZYLBiquad, ASecondChangeDuringAFadeWaitsForTheFirstToEnd)
{
    ZYLBiquad<double> f(1, block, fs, true);
    std::vector<double> x(48000, 0.1);
    f.addCoefsForSpecs(Gen::Gain, 0.0, 0.0, 0.0, 0.0, false);
    run(f, x, 0, 2 * block);
    f.clearCoefs();
    f.addCoefsForSpecs(Gen::Gain, 0.0, -6.0, 0.0, 0.0, false);
    run(f, x, 2 * block, 4 * block);
    EXPECT_TRUE(f.isFading());
    f.clearCoefs();
    f.addCoefsForSpecs(Gen::Gain, 0.0, -20.0, 0.0, 0.0, false);
    // The first fade (0.15 s = 7200 samples) runs to its end towards -6 dB before the second starts.
    size_t i = 4 * block;
    for (; i < 2 * block + 7200; i += block)
        run(f, x, i, i + block);
    EXPECT_NEAR(x[i - 1], 0.1 * std::pow(10.0, -6.0 / 20.0), 1e-6);
    run(f, x, i, x.size());
    EXPECT_NEAR(x.back(), 0.1 * std::pow(10.0, -20.0 / 20.0), 1e-9);
}

TEST(ZYLBiquad, AfterAResetAPendingChangeLandsWithinOneBlock)
{
    ZYLResetter resetter;
    ZYLBiquad<float> f(1, block, fs, true, resetter);
    std::vector<float> x(8 * block, 1.0f);
    f.addCoefsForSpecs(Gen::Gain, 0.0, 0.0, 0.0, 0.0, false);
    run(f, x, 0, 2 * block);
    resetter.reset();
    f.clearCoefs();
    f.addCoefsForSpecs(Gen::Gain, 0.0, -6.0, 0.0, 0.0, false);
    run(f, x, 2 * block, 3 * block);
    for (size_t i = 2 * block; i < 3 * block; ++i)
        ASSERT_FLOAT_EQ(x[i], float(std::pow(10.0, -6.0 / 20.0))) << i;

    // A later change fades normally.
    f.clearCoefs();
    f.addCoefsForSpecs(Gen::Gain, 0.0, 0.0, 0.0, 0.0, false);
    run(f, x, 3 * block, 4 * block);
    EXPECT_TRUE(f.isFading());
    EXPECT_LT(x[4 * block - 1], 0.6f);
}

TEST(ZYLBiquad, MultichannelHolderCopiesChannelZerosDesignAndClearsEveryChannel)
{
    ZYLResetter resetter;
    ZYLBiquadM<double> m(3, 2, block, fs, false, resetter);
    m[0].addCoefsForSpecs(Gen::ButterworthLowPass, 500.0, 0.0, 0.0, 4.0, false);
    for (unsigned c = 1; c < 3; ++c)
        m[c].copyCoefsFrom(m[0]);
    const auto x = sine(300.0, 2048);
    const auto expected = referenceFilter(Gen::ButterworthLowPass, 500.0, 0.0, 0.0, 4.0, x);
    for (unsigned c = 0; c < 3; ++c)
    {
        auto y = x;
        run(m[c], y, 0, y.size());
        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_NEAR(y[i], expected[i], 1e-12) << "channel " << c << " sample " << i;
    }
    resetter.reset(); // clears the delays: the next run starts from silence again
    auto y = x;
    run(m[1], y, 0, y.size());
    EXPECT_NEAR(y[100], expected[100], 1e-12);
}

TEST(ZYLBiquad, PairOfChannelsFiltersAsTwoSingleCalls)
{
    // Plain cascades with their own designs and a change between blocks, and a smoothed pair that
    // runs one after the other while it fades and side by side once the fades have ended: bit for bit
    // what two process() calls give.
    for (bool smoothed : {false, true})
    {
        ZYLBiquad<double> a(4, block, fs, smoothed), b(4, block, fs, smoothed);
        ZYLBiquad<double> refA(4, block, fs, smoothed), refB(4, block, fs, smoothed);
        auto design = [](ZYLBiquad<double>& f, double hz, double order) {
            f.clearCoefs();
            f.addCoefsForSpecs(Gen::ButterworthLowPass, hz, 0.0, 0.707, order, false);
        };
        // Long enough for a 0.15 s fade to end before the second design and after it.
        const unsigned blocks = smoothed ? 2 * (7200 / block + 2) : 4;
        const auto x = sine(440.0, blocks * block), y = sine(3000.0, blocks * block, 1.0);
        std::vector<double> pa(x), pb(y), ra(x), rb(y);
        for (unsigned k = 0; k < blocks; ++k)
        {
            if (k == 0 || k == blocks / 2)
            {
                design(a, 1000.0 + 500.0 * k, 2.0);
                design(refA, 1000.0 + 500.0 * k, 2.0);
                design(b, 5000.0, k == 0 ? 4.0 : 2.0);
                design(refB, 5000.0, k == 0 ? 4.0 : 2.0);
            }
            a.processPair(b, pa.data() + k * block, pb.data() + k * block, block);
            refA.process(ra.data() + k * block, block);
            refB.process(rb.data() + k * block, block);
        }
        EXPECT_FALSE(a.isFading());
        for (size_t i = 0; i < x.size(); ++i)
        {
            ASSERT_EQ(pa[i], ra[i]) << "smoothed " << smoothed << " sample " << i;
            ASSERT_EQ(pb[i], rb[i]) << "smoothed " << smoothed << " sample " << i;
        }
    }
}

TEST(ZYLBiquad, ARestingPairKeepsItsRunOnlyWhileBothFiltersAndThePartnerStayTheSame)
{
    // A pair that rests runs the kernel it kept from its last resting block (cascades of one to four
    // sections). Each row does one thing between resting blocks that must end that run: a new design
    // of another section count for this cascade or its partner (landing at once, or after a fade), no
    // sections left on one side, a different partner, a reset. Block lengths of 1 to 256 samples;
    // every cascade bit for bit as process() alone gives.
    enum class Event
    {
        DesignThis,
        DesignPartner,
        EmptyThis,
        EmptyPartner,
        OtherPartner,
        Clear
    };
    const unsigned lengths[] = {64, 1, 63, 65, 256, 64};
    for (bool smoothed : {false, true})
        for (Event event : {Event::DesignThis, Event::DesignPartner, Event::EmptyThis, Event::EmptyPartner,
                            Event::OtherPartner, Event::Clear})
        {
            SCOPED_TRACE(testing::Message() << "smoothed " << smoothed << " event " << int(event));
            std::vector<std::unique_ptr<ZYLBiquad<double>>> pair, alone;
            for (auto* list : {&pair, &alone})
                for (int i = 0; i < 3; ++i)
                {
                    list->push_back(std::make_unique<ZYLBiquad<double>>(4, block, fs, smoothed));
                    list->back()->addCoefsForSpecs(Gen::ButterworthHighPass, 200.0 + 300.0 * i, 0.0, 0.0,
                                                   i == 1 ? 8.0 : 2.0, false);
                }
            const unsigned blocks = smoothed ? 7200 / 64 + 12 : 12;
            std::vector<std::vector<double>> x(3), y(3);
            for (int i = 0; i < 3; ++i)
                x[i] = y[i] = sine(300.0 + 700.0 * i, blocks * block, 0.3 * i);
            unsigned partner = 1;
            size_t at = 0;
            for (unsigned k = 0; k < blocks; ++k)
            {
                if (k == 4)
                    for (auto* list : {&pair, &alone})
                    {
                        auto& f =
                            *(*list)[event == Event::DesignPartner || event == Event::EmptyPartner ? 1 : 0];
                        if (event == Event::EmptyThis || event == Event::EmptyPartner)
                            f.clearCoefs();
                        else if (event == Event::DesignThis || event == Event::DesignPartner)
                        {
                            f.clearCoefs();
                            f.addCoefsForSpecs(Gen::ButterworthHighPass, 900.0, 0.0, 0.0,
                                               event == Event::DesignThis ? 6.0 : 4.0, false);
                        }
                        else if (event == Event::Clear)
                            for (auto& g : *list)
                                g->clear();
                    }
                if (k == 4 && event == Event::OtherPartner)
                    partner = 2;
                const unsigned n = lengths[k % std::size(lengths)];
                pair[0]->processPair(*pair[partner], x[0].data() + at, x[partner].data() + at, n);
                for (unsigned i : {0u, partner})
                    alone[i]->process(y[i].data() + at, n);
                at += n;
            }
            for (int i = 0; i < 3; ++i)
                for (size_t j = 0; j < at; ++j)
                    ASSERT_EQ(x[i][j], y[i][j]) << "cascade " << i << " sample " << j;
        }
}

TEST(ZYLBiquad, EightCascadesTogetherFilterAsEightSingleCalls)
{
    // Smoothed cascades of one to three sections; in each row some take a new design at block 2 and
    // fade into it while the others run on, so the filters that run come in groups of every size, and
    // before the change and after the fade all eight rest (with one section each in the last row).
    // With a kept pack, resting cascades skip their checks from their second resting block on: a
    // cascade told to jump to its next design while it rests drops the request in its next block, as
    // alone, so a design given a block later still fades in.
    struct Row
    {
        double orders[8];
        unsigned changing; // bit i: cascade i takes a new design
    };
    const Row rows[] = {{{2, 4, 2, 4, 2, 4, 2, 4}, 0x01},
                        {{2, 3, 2, 3, 2, 3, 2, 3}, 0x0f},
                        {{4, 4, 4, 4, 4, 4, 4, 4}, 0x55},
                        {{2, 2, 6, 6, 2, 2, 6, 6}, 0x83},
                        {{2, 1, 2, 1, 2, 1, 2, 1}, 0x80}};
    for (bool withPack : {false, true})
        for (const Row& row : rows)
        {
            SCOPED_TRACE(testing::Message() << "row " << (&row - rows) << " pack " << withPack);
            std::vector<std::unique_ptr<ZYLBiquad<double>>> together, alone;
            std::vector<std::vector<double>> x(8), y(8);
            const unsigned blocks = 7200 / block + 10;
            ZYLBiquad<double>::FourPairsKept pack;
            for (unsigned i = 0; i < 8; ++i)
            {
                for (auto* list : {&together, &alone})
                {
                    list->push_back(std::make_unique<ZYLBiquad<double>>(4, block, fs, true));
                    list->back()->addCoefsForSpecs(Gen::ButterworthHighPass, 100.0 + 50.0 * i, 0.0, 0.0,
                                                   row.orders[i], false);
                }
                x[i] = sine(200.0 + 300.0 * i, blocks * block, 0.1 * i);
                y[i] = x[i];
            }
            for (unsigned k = 0; k < blocks; ++k)
            {
                if (k == 2)
                    for (unsigned i = 0; i < 8; ++i)
                        if (row.changing & (1u << i))
                            for (auto* list : {&together, &alone})
                            {
                                (*list)[i]->clearCoefs();
                                (*list)[i]->addCoefsForSpecs(Gen::ButterworthHighPass, 40.0, 0.0, 0.0,
                                                             row.orders[i] > 2 ? 2.0 : 4.0, false);
                            }
                for (auto* list : {&together, &alone})
                    if (k == blocks - 3)
                        (*list)[6]->setToJumpToNext();
                    else if (k == blocks - 2)
                    {
                        (*list)[6]->clearCoefs();
                        (*list)[6]->addCoefsForSpecs(Gen::ButterworthHighPass, 70.0, 0.0, 0.0, row.orders[6],
                                                     false);
                    }
                ZYLBiquad<double>* q[8];
                double* signals[8];
                for (unsigned i = 0; i < 8; ++i)
                {
                    q[i] = together[i].get();
                    signals[i] = x[i].data() + k * block;
                    alone[i]->process(y[i].data() + k * block, block);
                }
                ZYLBiquad<double>::processFourPairs(q, signals, block, withPack ? &pack : nullptr);
            }
            EXPECT_TRUE(together[6]->isFading());
            for (unsigned i = 0; i < 8; ++i)
                for (size_t j = 0; j < x[i].size(); ++j)
                    ASSERT_EQ(x[i][j], y[i][j]) << "cascade " << i << " sample " << j;
        }
}

TEST(ZYLBiquad, EightCascadesGoBackToTheirKeptPackOnlyWhileItHoldsTheirFilters)
{
    // Eight plain cascades rest together with a kept pack; then one takes a new design and all eight
    // run in pairs until they rest again, and then together once more. The pack must be filled again
    // for the new design, and must not be taken up again while the eight cannot run together (a
    // cascade of three sections). Block lengths of 1 to 256; bit for bit as process() alone.
    const double newOrders[] = {4.0, 6.0};
    const unsigned lengths[] = {64, 1, 63, 65, 256};
    for (double newOrder : newOrders)
    {
        SCOPED_TRACE(testing::Message() << "new order " << newOrder);
        std::vector<std::unique_ptr<ZYLBiquad<double>>> together, alone;
        for (auto* list : {&together, &alone})
            for (unsigned i = 0; i < 8; ++i)
            {
                list->push_back(std::make_unique<ZYLBiquad<double>>(4, block, fs, false));
                list->back()->addCoefsForSpecs(Gen::ButterworthHighPass, 100.0 + 50.0 * i, 0.0, 0.0,
                                               i % 2 == 0 ? 2.0 : 4.0, false);
            }
        const unsigned blocks = 14;
        std::vector<std::vector<double>> x(8), y(8);
        for (unsigned i = 0; i < 8; ++i)
            x[i] = y[i] = sine(200.0 + 300.0 * i, blocks * block, 0.1 * i);
        ZYLBiquad<double>::FourPairsKept kept;
        size_t at = 0;
        for (unsigned k = 0; k < blocks; ++k)
        {
            if (k == 4)
                for (auto* list : {&together, &alone})
                {
                    (*list)[3]->clearCoefs();
                    (*list)[3]->addCoefsForSpecs(Gen::ButterworthHighPass, 900.0, 0.0, 0.0, newOrder, false);
                }
            const unsigned n = lengths[k % std::size(lengths)];
            ZYLBiquad<double>* q[8];
            double* signals[8];
            for (unsigned i = 0; i < 8; ++i)
            {
                q[i] = together[i].get();
                signals[i] = x[i].data() + at;
                alone[i]->process(y[i].data() + at, n);
            }
            if (k >= 4 && k < 7)
                for (unsigned i = 0; i < 8; i += 2)
                    q[i]->processPair(*q[i + 1], signals[i], signals[i + 1], n);
            else
                ZYLBiquad<double>::processFourPairs(q, signals, n, &kept);
            at += n;
        }
        for (unsigned i = 0; i < 8; ++i)
            for (size_t j = 0; j < at; ++j)
                ASSERT_EQ(x[i][j], y[i][j]) << "cascade " << i << " sample " << j;
    }
}

TEST(ZYLBiquad, ProcessingAndCoefficientChangesAllocateNothing)
{
    ASSERT_TRUE(quandrel::test::AllocationCounter::isActive());
    ZYLResetter resetter;
    ZYLBiquadM<double> m(2, 4, block, fs, true, resetter);
    std::vector<double> x(block, 0.5);
    quandrel::test::AllocationCounter allocations;
    for (int b = 0; b < 60; ++b) // two full fades, the hand-over copy included
    {
        if (b % 30 == 0)
        {
            m[0].clearCoefs();
            m[0].addCoefsForSpecs(Gen::ButterworthLowPass, 300.0 + b, 0.0, 0.0, 5.0, false);
            m[1].copyCoefsFrom(m[0]);
        }
        m[0].process(x.data(), block);
        m[1].process(x.data(), block);
    }
    resetter.reset();
    EXPECT_EQ(allocations.allocations(), 0u);
}
