// Tests of the emphasis pair: the tilt glide and when its curves are designed, the mirrored
// de-emphasis curve, the first block's designs, the two halves cancelling, and the bypass of a flat
// setting.
#include "FilterWrapperFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>
#include <set>
#include <vector>

using namespace filter_test;

namespace
{
std::vector<double> curveOf(const Tilt& t)
{
    return {t.curveDb().data, t.curveDb().data + t.mNumPoints};
}

// The pre-emphasis curve and its mirror as the pair designs them for an emphasis tilt x (dB).
struct Designed
{
    Designed(double x) : pre(512, 2, 48000.0, 4096, 0.1f), de(512, 2, 48000.0, 4096, 0.1f)
    {
        const double offset = pre.setTilt(2.0 * x);
        de.setTiltWithOffset(-2.0 * x, -offset);
    }
    Tilt pre, de;
};

void expectCurvesOf(const Engine& e, double x, const char* what)
{
    Designed d(x);
    const auto& em = e.wrapper.mEmphasis;
    for (unsigned i = 0; i < d.pre.mNumPoints; ++i)
    {
        ASSERT_EQ(em.mPreTilt->curveDb().data[i], d.pre.curveDb().data[i]) << what << ", point " << i;
        ASSERT_EQ(em.mDeTilt->curveDb().data[i], d.de.curveDb().data[i]) << what << ", point " << i;
    }
}

// Magnitude in dB at hz of a response h at 48 kHz.
double magnitudeDb(const std::vector<double>& h, double hz)
{
    const double w = 2.0 * 3.141592653589793 * hz / 48000.0;
    double re = 0.0, im = 0.0;
    for (size_t k = 0; k < h.size(); ++k)
    {
        re += h[k] * std::cos(w * double(k));
        im -= h[k] * std::sin(w * double(k));
    }
    return 10.0 * std::log10(re * re + im * im);
}
} // namespace

TEST(ZYL0717FilterEmphasisTest, TiltGlidesAndIsRedesignedAtMostEveryInterval)
{
    // 512-frame blocks at 48 kHz, the countdown 4800: a design in the block of the change, then
    // every 11 blocks while the ramp moves, and one at the destination in the first block whose
    // countdown has run out after the ramp arrived (the 6 dB ramp arrives in block 12, one block
    // after its second design), then none.
    struct Row
    {
        float toDb;
        std::set<int> designs;
        int arrival;
    };
    const Row rows[] = {{18, {0, 11, 22, 33, 44}, 37}, {-18, {0, 11, 22, 33, 44}, 37}, {6, {0, 11, 22}, 12}};
    for (const auto& row : rows)
    {
        Engine e;
        for (int b = 0; b < 12; ++b) // the first block's designs and their countdown
            e.run();
        const auto& em = e.wrapper.mEmphasis;
        e.set(Id::EmphasisTilt, row.toDb);
        std::set<int> designs;
        auto previous = curveOf(*em.mPreTilt);
        int arrival = -1;
        for (int b = 0; b < 60; ++b)
        {
            e.run();
            if (arrival < 0 && em.mTiltRamp.mOutput == double(row.toDb))
                arrival = b;
            auto now = curveOf(*em.mPreTilt);
            if (now != previous)
                designs.insert(b);
            previous = now;
        }
        EXPECT_EQ(designs, row.designs) << row.toDb << " dB";
        EXPECT_EQ(arrival, row.arrival) << row.toDb << " dB";
        // The curves in force are those of the destination, wherever the glide fell against the
        // block edges.
        expectCurvesOf(e, double(row.toDb), "curves in force");
    }

    // 18 dB take 400 ms: 19200 samples at 48 kHz.
    Engine e(48000.0, 64, 1);
    e.run();
    e.set(Id::EmphasisTilt, 18);
    int samples = 0;
    do
    {
        e.run();
        samples += 64;
    } while (e.wrapper.mEmphasis.mTiltRamp.mOutput != 18.0 && samples < 48000);
    EXPECT_EQ(samples, 19200);
}

TEST(ZYL0717FilterEmphasisTest, FirstBlockAndASingleChangeAtRestDesignAtOnce)
{
    Engine e;
    e.set(Id::EmphasisTilt, 7.5f);
    e.run();
    expectCurvesOf(e, 7.5, "first block");

    for (int b = 0; b < 20; ++b)
        e.run();
    e.set(Id::EmphasisTilt, -3);
    e.run();
    EXPECT_TRUE(e.wrapper.mEmphasis.mTiltRamp.isEasing());
    expectCurvesOf(e, e.wrapper.mEmphasis.mTiltRamp.mOutput, "block of a change at rest");

    // The mirror is exact in dB, the level offset included.
    const auto& em = e.wrapper.mEmphasis;
    double offsetShare = 0.0;
    for (unsigned i = 0; i < em.mPreTilt->mNumPoints; ++i)
    {
        ASSERT_NEAR(em.mDeTilt->curveDb().data[i], -em.mPreTilt->curveDb().data[i], 1e-9) << "point " << i;
        offsetShare = std::max(offsetShare, std::abs(em.mPreTilt->curveDb().data[i]));
    }
    EXPECT_GT(offsetShare, 0.1);
}

TEST(ZYL0717FilterEmphasisTest, TheTwoHalvesInSeriesAreFlat)
{
    // Impulse response of pre and de back to back, once everything rests; deviation from 0 dB over
    // 50 Hz .. 15 kHz. The first rows must stay within 1 dB; the extremes are printed.
    struct Row
    {
        float tilt, resoLow, resoHigh, slopeLow, slopeHigh, trim;
        bool checked;
    };
    const Row rows[] = {
        {12, 12, 12, 50, 50, 0, true},      {-12, -12, -12, -50, -50, 0, true},
        {12, -12, 12, -50, 50, 6, true},    {-12, 12, -12, 50, -50, -6, true},
        {12, 12, -12, 50, -50, 0, true},    {-12, -12, 12, -50, 50, 0, true},
        {18, 24, 24, 100, 100, 0, false},   {-18, -24, -24, -100, -100, 0, false},
        {18, -24, 24, -100, 100, 0, false}, {-18, 24, -24, 100, -100, 0, false},
    };
    for (const auto& row : rows)
    {
        Engine e(48000.0, 512, 1);
        e.set(Id::EmphasisTilt, row.tilt);
        e.set(Id::EmphasisResonanceLow, row.resoLow);
        e.set(Id::EmphasisResonanceHigh, row.resoHigh);
        e.set(Id::EmphasisSlopeLow, row.slopeLow);
        e.set(Id::EmphasisSlopeHigh, row.slopeHigh);
        e.set(Id::EmphasisTrim, row.trim);
        auto& w = e.wrapper;
        auto response = [&](bool both)
        {
            auto halves = [&]
            {
                w.intake(e.params);
                w.processEmphasisPre(&e.buffer, 512);
                if (both)
                    w.processEmphasisPost(&e.buffer, 512);
                e.clearFlags();
            };
            for (int b = 0; b < 100; ++b) // a second of silence: every ramp and crossfade rests
            {
                e.fill(0.0);
                halves();
            }
            EXPECT_FALSE(w.mEmphasis.mTiltRamp.isEasing());
            std::vector<double> h;
            for (int b = 0; b < 64; ++b)
            {
                e.fill(0.0);
                e.buffer.mChannels[0][0] = b == 0 ? 1.0 : 0.0;
                halves();
                h.insert(h.end(), e.buffer.mChannels[0], e.buffer.mChannels[0] + 512);
            }
            return h;
        };
        // The first half alone is far from flat: the second half has something to undo.
        const auto pre = response(false);
        double preWorst = 0.0;
        for (double hz = 50.0; hz <= 15000.0; hz *= 1.25)
            preWorst = std::max(preWorst, std::abs(magnitudeDb(pre, hz)));
        EXPECT_GT(preWorst, 6.0);
        const auto h = response(true);
        double worst = 0.0;
        for (double hz = 50.0; hz <= 15000.0; hz *= 1.05)
            worst = std::max(worst, std::abs(magnitudeDb(h, hz)));
        std::cout << "emphasis tilt " << row.tilt << " dB, resonance " << row.resoLow << "/" << row.resoHigh
                  << " dB, slope " << row.slopeLow << "/" << row.slopeHigh << " %: largest deviation "
                  << worst << " dB\n";
        if (row.checked)
        {
            EXPECT_LT(worst, 1.0) << "tilt " << row.tilt << " reso " << row.resoLow << "/" << row.resoHigh
                                  << " slope " << row.slopeLow << "/" << row.slopeHigh;
        }
    }
}

TEST(ZYL0717FilterEmphasisTest, FlatSettingBypassesBothBandsAndLeavesTheSignalUntouched)
{
    // Emphasis switched off, the master mix at 0, or every emphasis value at 0.
    struct Row
    {
        Id::Id id;
        float value;
    };
    const Row rows[] = {{Id::EmphasisOnOff, 0}, {Id::MasterMix, 0}, {Id::Drive, 0}};
    for (const auto& row : rows)
    {
        Engine e;
        if (row.id != Id::Drive)
        {
            e.set(Id::EmphasisResonanceLow, 12);
            e.set(Id::EmphasisSlopeHigh, -60);
            e.set(Id::EmphasisTilt, 9);
            e.set(Id::EmphasisTrim, 5);
        }
        e.set(row.id, row.value);
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        auto& w = e.wrapper;
        for (int b = 0; b < 8; ++b)
        {
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < 512; ++i)
                    e.buffer.mChannels[c][i] = u(rng);
            ZYLAudioBuffer<double> in(e.buffer);
            w.intake(e.params);
            w.processEmphasisPre(&e.buffer, 512);
            w.processEmphasisPost(&e.buffer, 512);
            e.clearFlags();
            if (b < 2)
                continue;
            EXPECT_TRUE(w.mEmphasis.mLow.mBypassed && w.mEmphasis.mHigh.mBypassed) << "block " << b;
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < 512; ++i)
                    ASSERT_EQ(e.buffer.mChannels[c][i], in.mChannels[c][i])
                        << "parameter " << row.id << ", block " << b << ", sample " << i;
        }
    }
}

TEST(ZYL0717FilterEmphasisTest, EmphasisTrimScalesTheStagesInputAndIsTakenOutAgainWhileItGlides)
{
    Engine e(48000.0, 256, 2);
    auto& w = e.wrapper;
    e.run();
    for (int b = 0; b < 12; ++b)
    {
        e.set(Id::EmphasisTrim, b % 2 == 0 ? 12.0f : -9.0f); // a new destination every block
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < 256; ++i)
                e.buffer.mChannels[c][i] = std::sin(0.01 * (b * 256 + i) + c) + 0.1;
        ZYLAudioBuffer<double> in(e.buffer);
        w.intake(e.params);
        w.processEmphasisPre(&e.buffer, 256);
        ASSERT_TRUE(w.mEmphasisTrim.isEasing());
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < 256; ++i)
                ASSERT_DOUBLE_EQ(e.buffer.mChannels[c][i], in.mChannels[c][i] * w.mEmphasisTrim.mBuffer.data[i])
                    << "block " << b << " sample " << i;
        w.processEmphasisPost(&e.buffer, 256);
        e.clearFlags();
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < 256; ++i)
                ASSERT_NEAR(e.buffer.mChannels[c][i], in.mChannels[c][i], 1e-14) << "block " << b << " sample " << i;
    }
}
