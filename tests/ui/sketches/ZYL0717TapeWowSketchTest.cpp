// The tape wow scope: intake of the wow display values, the triggered sweep, the automatic scale, the
// lag, reset, the smooth curve's control points, the trace's gradient and the records it refuses.
#include "SketchTestSupport.h"

#include "dsp/blocks/meters/MeterData.h"
#include "dsp/engine/ZYL0717DSP.h"
#include "support/ExpectNoAllocation.h"
#include "ui/sketches/ZYL0717KivSketch.h"
#include "ui/sketches/ZYL0717TapeWowSketch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <typeinfo>

namespace
{
using Record = SharedMeterTypes::DataArray<float>;

// Feeds frames of four values each (240 values a second at 60 frames a second) from the generator.
template <typename F> void run(ZYL0717TapeWowSketch& s, int frames, std::uint64_t& t, F&& value)
{
    Record record(60);
    for (int f = 0; f < frames; ++f)
    {
        float v[4];
        for (float& x : v)
            x = value(t++);
        record.fill(v, 4);
        s.updatePhasor(record);
        s.prepareForDrawing(1.0f / 60.0f);
    }
}

float wow(std::uint64_t t)
{
    return 0.25f * float(std::sin(2.0 * M_PI * double(t) / 240.0));
}
} // namespace

TEST(ZYL0717TapeWowSketch, ASlowWowIsTriggeredAtFallingCrossingsAndScaledToHalfTheHeight)
{
    ZYL0717TapeWowSketch s;
    ASSERT_EQ(s.mPointCount, 181u);
    const float h = s.row->bounds.height;
    std::uint64_t t = 0;
    run(s, 1200, t, wow); // 20 s: the scale has settled
    EXPECT_NEAR(s.mScale, 0.5f, 1e-3f);
    // Run sweep by sweep: each full sweep starts at a falling crossing and spans 2.05 periods.
    int fullSweeps = 0;
    for (int f = 0; f < 600; ++f)
    {
        run(s, 1, t, wow);
        if (s.mDrawnPoints != s.mPointCount)
            continue;
        ++fullSweeps;
        EXPECT_NEAR(s.mPointValue.data[0], 0.0f, 0.01f) << "starts at a crossing";
        EXPECT_LT(s.mPointValue.data[1], s.mPointValue.data[0]) << "a falling one";
        // 492 values after the start: 2.05 periods, so sin(2 pi 0.05) below zero.
        EXPECT_NEAR(s.mPointValue.data[180], -0.25f * std::sin(2.0f * float(M_PI) * 0.05f), 0.01f);
        float top = 0.0f, bottom = h;
        for (std::uint32_t i = 0; i < s.mPointCount; ++i)
        {
            top = std::max(top, s.mPointY.data[i]);
            bottom = std::min(bottom, s.mPointY.data[i]);
        }
        EXPECT_NEAR(top, 0.75f * h, 0.5f) << "peaks half way from the centre to the edge";
        EXPECT_NEAR(bottom, 0.25f * h, 0.5f);
    }
    EXPECT_GT(fullSweeps, 0);
}

TEST(ZYL0717TapeWowSketch, ConstantRunsFreeZeroGetsATenthLagMeltsAndResetKeepsCounters)
{
    ZYL0717TapeWowSketch s;
    std::uint64_t t = 0;
    run(s, 400, t, [](std::uint64_t) { return 0.3f; });
    EXPECT_GT(s.mSweepAge, 1500) << "no crossing: no new sweep";
    EXPECT_EQ(s.mDrawnPoints, s.mPointCount);
    EXPECT_NEAR(s.mPointValue.data[90], 0.3f, 1e-6f);

    ZYL0717TapeWowSketch zero;
    run(zero, 1200, t, [](std::uint64_t) { return 0.0f; });
    EXPECT_EQ(zero.mAmplitude, 0.01f);
    const float h = zero.row->bounds.height;
    EXPECT_NEAR(zero.mPointY.data[0], h / 2.0f, 1e-4f);
    // A half range of 0.1: a value of 0.05 would sit a quarter of the height above the centre.
    EXPECT_NEAR(std::round(zero.mScale / (0.5f / h)) * (0.5f / h), 0.1f, 1e-6f);

    Record record(60);
    std::vector<float> values(24, 0.1f);
    record.fill(values.data(), 24);
    s.updatePhasor(record);
    EXPECT_EQ(s.mLag, 24);
    for (int f = 0; f < 6; ++f)
        s.prepareForDrawing(1.0f / 60.0f);
    EXPECT_EQ(s.mLag, 0);

    const auto age = s.mSweepAge;
    const auto since = s.mSinceCrossing;
    s.reset();
    EXPECT_EQ(s.mSweepAge, age);
    EXPECT_EQ(s.mSinceCrossing, since);
    EXPECT_EQ(s.mRing.getHead(ZYL0717TapeWowSketch::ringLength)[719], 0.0f);
    s.prepareForDrawing(1.0f / 60.0f);
    EXPECT_EQ(s.mPointValue.data[10], 0.0f) << "zeros until new values arrive";
}

TEST(ZYL0717TapeWowSketch, ASteadyStreamRestsTheTraceAndAWaveBeforeItIsSweptOutFirst)
{
    // Without wow the engine sends zeros, one or two a block: the trace comes to rest once its sweep
    // is whole, and from then on neither animates nor wants the steady values. After a wave the
    // values that follow it still move the trace until the wave has left the ring.
    ZYL0717TapeWowSketch s;
    Record record(60);
    const auto frameOf = [&](int f, auto&& value, std::uint64_t& t)
    {
        for (int r = 0; r < 2; ++r)
        {
            const unsigned n = (f + r) % 2 == 0 ? 1u : 2u;
            float v[2];
            for (unsigned i = 0; i < n; ++i)
                v[i] = value(t++);
            record.fill(v, n);
            s.updatePhasor(record);
        }
        s.prepareForDrawing(1.0f / 60.0f);
        // The layer as the texture pass draws it: when it is dirty after the preparation.
        if (s.dirty)
            sketchtest::drawLayer(s, 1.0f);
    };
    const auto zero = [](std::uint64_t) { return 0.0f; };
    std::uint64_t t = 0;
    EXPECT_TRUE(s.gathersValues()) << "the first sweep has not begun";
    int frames = 0;
    for (; s.gathersValues() && frames < 600; ++frames)
        frameOf(frames, zero, t);
    EXPECT_FALSE(s.gathersValues()) << "rests within 600 frames";
    EXPECT_EQ(s.mDrawnPoints, s.mPointCount);
    for (int f = 0; f < 120; ++f)
    {
        s.dirty = false;
        frameOf(f, zero, t);
        ASSERT_FALSE(s.dirty) << "frame " << f;
        ASSERT_FALSE(s.isAnimating());
        ASSERT_FALSE(s.gathersValues());
    }

    // A wave, then zeros again: every frame moves the trace until the ring holds zeros alone.
    for (int f = 0; f < 200; ++f)
        frameOf(f, wow, t);
    EXPECT_TRUE(s.gathersValues());
    frames = 0;
    int redraws = 0;
    for (; s.gathersValues() && frames < 600; ++frames)
    {
        s.dirty = false;
        frameOf(frames, zero, t);
        redraws += s.dirty ? 1 : 0;
    }
    EXPECT_FALSE(s.gathersValues());
    EXPECT_GE(frames, 230) << "720 values of three a frame sweep the wave out";
    EXPECT_GT(redraws, 100) << "the wave scrolled out of the sweep";
    EXPECT_NEAR(s.mPointY.data[40], s.row->bounds.height / 2.0f, 1e-4f);
}

TEST(ZYL0717TapeWowSketch, ControlPointsSolveTheSmoothingSystem)
{
    ZYL0717TapeWowSketch s;
    for (std::uint32_t i = 0; i < s.mPointCount; ++i)
        s.mPointY.data[i] = 100.0f + 60.0f * std::sin(0.11f * float(i)) + float(i % 7);
    s.buildCurve();
    const int n = int(s.mPointCount), m = n - 1;
    for (int axis = 0; axis < 2; ++axis)
    {
        const auto size = std::size_t(m);
        std::vector<double> p(size + 1), lower(size), mid(size), upper(size), r(size);
        for (int i = 0; i < n; ++i)
            p[std::size_t(i)] = axis == 0 ? s.mPointX.data[i] : 200.0 - double(s.mPointY.data[i]);
        for (int i = 0; i < m; ++i)
        {
            const auto k = std::size_t(i);
            lower[k] = i == m - 1 ? 2 : 1;
            mid[k] = i == 0 ? 2 : (i == m - 1 ? 7 : 4);
            upper[k] = 1;
            r[k] = i == 0 ? p[0] + 2 * p[1] : (i == m - 1 ? 8 * p[k] + p[k + 1] : 4 * p[k] + 2 * p[k + 1]);
        }
        for (std::size_t i = 1; i < std::size_t(m); ++i)
        {
            const double w = lower[i] / mid[i - 1];
            mid[i] -= w * upper[i - 1];
            r[i] -= w * r[i - 1];
        }
        std::vector<double> a(size);
        a[std::size_t(m - 1)] = r[std::size_t(m - 1)] / mid[std::size_t(m - 1)];
        for (int i = m - 2; i >= 0; --i)
            a[std::size_t(i)] =
                (r[std::size_t(i)] - upper[std::size_t(i)] * a[std::size_t(i + 1)]) / mid[std::size_t(i)];
        for (int i = 0; i < m; ++i)
        {
            const auto k = std::size_t(i);
            const double b = i < m - 1 ? 2 * p[k + 1] - a[k + 1] : (p[k + 1] + a[k]) / 2;
            const auto& ca = s.mControlA[k];
            const auto& cb = s.mControlB[k];
            ASSERT_NEAR(axis == 0 ? ca.x : ca.y, a[k], 0.001) << axis << " A " << i;
            ASSERT_NEAR(axis == 0 ? cb.x : cb.y, b, 0.001) << axis << " B " << i;
        }
    }
    EXPECT_EQ(s.mPath.countVerbs(), 1 + m);
}

TEST(ZYL0717TapeWowSketch, EqualGradientPositionsMakeAHardEdge)
{
    // The trace's gradient puts two stops at the sweep's head; the colour must jump there.
    auto surface = gfx::Surface::makeRaster(100, 4);
    const gfx::Color colours[] = {0xFF0000FFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    const float positions[] = {0.0f, 0.5f, 0.5f, 1.0f};
    gfx::Paint paint;
    paint.shader =
        gfx::Shader::makeLinearGradient({0, 0}, {100, 0}, colours, positions, 4, gfx::TileMode::clamp);
    surface->getCanvas()->drawRect({0, 0, 100, 4}, paint);
    const auto before = surface->pixelAt(48, 1);
    const auto after = surface->pixelAt(51, 1);
    EXPECT_GT((before >> 16) & 0xFF, 200u);
    EXPECT_LT((before >> 8) & 0xFF, 60u);
    EXPECT_GT((after >> 8) & 0xFF, 200u);
    EXPECT_LT((after >> 16) & 0xFF, 60u);
}

TEST(ZYL0717TapeWowSketch, RefusesOtherRecordsHidesWithMeteringOffAndAFrameAllocatesNothing)
{
    ZYL0717TapeWowSketch s;
    SharedMeterTypes::ZYLAudioBufferMeter<float> block(2, 64);
    EXPECT_THROW(s.updatePhasor(block), std::bad_cast);
    EXPECT_TRUE(s.shouldDraw(ZYLSketch::SkiaLayer));
    s.enabled = false;
    EXPECT_FALSE(s.shouldDraw(ZYLSketch::SkiaLayer));

    std::uint64_t t = 0;
    run(s, 10, t, wow);
    Record record(60);
    float v[4] = {0.1f, 0.0f, -0.1f, 0.0f};
    record.fill(v, 4);
    quandrel::test::expectNoAllocation("wow frame",
                                       [&]
                                       {
                                           s.updatePhasor(record);
                                           s.prepareForDrawing(1.0f / 60.0f);
                                       });
}

TEST(ZYL0717TapeWowSketch, PicturesForReview)
{
    ZYL0717TapeWowSketch s;
    std::uint64_t t = 0;
    run(s, 900, t, wow);
    run(s, 40, t, wow);
    for (const bool dark : {false, true})
        for (const float scale : {1.0f, 2.0f})
        {
            s.setDarkMode(dark);
            auto surface = sketchtest::drawLayer(s, scale, dark ? 0xFF333333u : 0xFFF2F2F2u);
            const auto name =
                std::string("wow") + (dark ? "-dark" : "-light") + "-x" + std::to_string(int(scale)) + ".png";
            EXPECT_TRUE(sketchtest::writePicture(*surface, name.c_str())) << name;
        }
}

TEST(ZYL0717TapeWowSketch, TheSetFeedsItTheEnginesWowValues)
{
    auto channel = std::make_shared<MeterMessaging>(unsigned(ZYL0717DSP::NumMeterIds));
    ZYL0717KivSketch set({826, 428, false}, ZYLSketch::defaultAudioParams(), channel);
    EXPECT_TRUE(channel->isEnabled(ZYL0717DSP::WowDisplayMeter, 0));
    // A record takes at most 60 values, the most the engine writes for one block.
    std::vector<float> values(80, -0.5f);
    values[0] = 0.5f;
    std::thread writer(
        [&] {
            channel->SourceMeterDSP<Record>(ZYL0717DSP::WowDisplayMeter, 0, values.data(),
                                            unsigned(values.size()));
        });
    writer.join();
    channel->DrainToSinks();
    EXPECT_EQ(set.tapeWow->mLag, 60);
    EXPECT_EQ(set.tapeWow->mAmplitude, 0.5f);
    EXPECT_EQ(set.tapeWow->mSinceCrossing, 59) << "the falling crossing after the first value";

    ZYL0717KivSketch quiet({826, 428, false}, ZYLSketch::defaultAudioParams(), nullptr);
    quiet.tapeWow->prepareForDrawing(1.0f / 60.0f);
    EXPECT_EQ(quiet.tapeWow->mDrawnPoints, 0u) << "without a channel the scope stays empty";
}
