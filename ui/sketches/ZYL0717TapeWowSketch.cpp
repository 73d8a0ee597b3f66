// ZYL0717TapeWowSketch: intake of the wow values, the sweep, and the smooth trace.
#include "ui/sketches/ZYL0717TapeWowSketch.h"

#include "core/tables/KiSketches.h"
#include "dsp/blocks/meters/MeterData.h"
#include "platform/canvas/Drawing2D.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>

ZYL0717TapeWowSketch::ZYL0717TapeWowSketch()
    : ZYLSketch(13), mPointCount(std::uint32_t(row->bounds.width) + 1), mPointX(mPointCount),
      mPointY(mPointCount), mPointValue(mPointCount), mPoints(mPointCount), mRing(ringLength),
      mControlA(mPointCount), mControlB(mPointCount), mWork(mPointCount), mShownY(mPointCount)
{
    for (std::uint32_t i = 0; i < mPointCount; ++i)
        mPointX.data[i] = row->bounds.width * float(i) / float(mPointCount - 1);
}

ZYL0717TapeWowSketch::~ZYL0717TapeWowSketch() = default;

void ZYL0717TapeWowSketch::updatePhasor(const MeterData& data)
{
    const auto& record = dynamic_cast<const SharedMeterTypes::DataArray<float>&>(data);
    const unsigned n = std::min(record.count(), ringLength);
    const float* values = record.data();
    mRing.write(values, n);
    mLag = std::int32_t(n);
    float p = mLastSample;
    for (unsigned i = 0; i < n; ++i)
    {
        const float x = values[i];
        if (SharedMeterTypes::showSame(x, mSteadyValue))
            mSteadyCount = std::min(mSteadyCount + 1, ringLength);
        else
        {
            mSteadyValue = x;
            mSteadyCount = 1;
        }
        if (p > 0.0f && x <= 0.0f)
            mSinceCrossing = std::fabs(x) >= p ? 1 : 0; // the crossing lies nearer the previous value
        else
            ++mSinceCrossing;
        p = x;
    }
    mLastSample = p;
    mSweepAge += std::int32_t(n);
    const float* newest = mRing.getHead(240);
    float peak = 0.0f;
    for (unsigned i = 0; i < 240; ++i)
        peak = std::max(peak, std::fabs(newest[i]));
    mAmplitude = peak <= 0.01f ? 0.01f : (peak >= 2.0f ? 2.0f : peak);
}

void ZYL0717TapeWowSketch::prepareForDrawing(float)
{
    const float s = std::sqrt(mAmplitude);
    mScale = s + (mScale - s) * 0.9893278f;
    // The geometric approach can come to rest an ulp away; it ends where nothing of it shows.
    if (std::abs(mScale - s) < settledScale)
        mScale = s;
    mLag = std::max(mLag - 4, 0);
    const std::int32_t k = std::min(std::max(mSweepAge - mLag + 1, 0), std::int32_t(ringLength));
    const float n = float(mPointCount);
    mDrawnPoints = std::min(std::uint32_t(std::round(float(k) / 240.0f / 2.05f * n)), mPointCount);
    const float* span = mRing.getHead(ringLength);
    for (std::uint32_t i = 0; i < mDrawnPoints; ++i)
    {
        float q =
            float(i) / (n - 1.0f) * float(sweepValues) + float(std::int32_t(ringLength) - k) - float(mLag);
        q = std::clamp(q, 0.0f, float(ringLength - 1));
        const auto j = std::uint32_t(q);
        const auto j1 = std::min(j + 1, ringLength - 1);
        const float t = q - float(j);
        mPointValue.data[i] = span[j] + (span[j1] - span[j]) * t;
    }
    if (mSweepAge > std::int32_t(sweepValues) - 1)
        mSweepAge = mSinceCrossing;
    const float h = row->bounds.height;
    const float u = scaleStep();
    const float r = std::round(mScale / u) * u;
    // (value + r) h / 2r, written so that a value of 0 lies on the centre line exactly whatever the
    // scale: a trace at rest on it stays put while the scale still settles.
    const float perValue = h / (2.0f * r);
    for (std::uint32_t i = 0; i < mPointCount; ++i)
        mPointY.data[i] = h / 2.0f + mPointValue.data[i] * perValue;
    // The trace is drawn from the heights and the count of swept points alone: the layer is redrawn
    // only when they differ from the ones it shows.
    const bool changed = !mShown || mShownPoints != mDrawnPoints ||
                         !std::equal(mPointY.data, mPointY.data + mPointCount, mShownY.data);
    if (changed)
        markDirty();
    mMoved = changed;
}

bool ZYL0717TapeWowSketch::atRest() const noexcept
{
    // The ring holds one value throughout, the sweep is whole (every later sweep is too: no crossing
    // can come from a steady value), the last preparation showed nothing new, and the scale moves
    // the trace no more: it has reached its step, or the trace lies on the centre line, where every
    // scale puts it.
    const float u = scaleStep();
    const bool scaleRests = SharedMeterTypes::showSame(mSteadyValue, 0.0f) ||
                            std::round(mScale / u) == std::round(std::sqrt(mAmplitude) / u);
    return mSteadyCount >= ringLength && mDrawnPoints == mPointCount && !mMoved && scaleRests;
}

bool ZYL0717TapeWowSketch::gathersValues() const
{
    return !atRest();
}

float ZYL0717TapeWowSketch::scaleStep() const noexcept
{
    return 0.5f / row->bounds.height;
}

bool ZYL0717TapeWowSketch::isAnimating() const
{
    // The scale shows only in steps of u: once it rounds like its target, so does every value on
    // its way there.
    const float u = scaleStep();
    return (mLag > 0 || std::round(mScale / u) != std::round(std::sqrt(mAmplitude) / u)) && !atRest();
}

void ZYL0717TapeWowSketch::reset()
{
    mRing.clear();
    // The ring is all zeros now, and the trace still shows what it held.
    mSteadyValue = 0.0f;
    mSteadyCount = ringLength;
    mMoved = true;
}

void ZYL0717TapeWowSketch::buildCurve()
{
    const std::uint32_t n = mPointCount;
    const float h = row->bounds.height;
    for (std::uint32_t i = 0; i < n; ++i)
        mPoints[i] = {mPointX.data[i], h - mPointY.data[i]};
    mPath.reset();
    if (n < 2)
        return;
    mPath.moveTo(mPoints[0].x, mPoints[0].y);
    if (n == 2)
    {
        mPath.lineTo(mPoints[1].x, mPoints[1].y);
        return;
    }
    // First control points A_0..A_(m-1) from the tridiagonal system (x and y alike): rows
    // (2, 1 | P0 + 2 P1), (1, 4, 1 | 4 Pi + 2 Pi+1), (2, 7 | 8 Pm-1 + Pm), by forward elimination
    // and back substitution.
    const std::uint32_t m = n - 1;
    auto& a = mControlA;
    const auto& p = mPoints;
    auto rhs = [&](std::uint32_t i) -> gfx::Point
    {
        if (i == 0)
            return {p[0].x + 2.0f * p[1].x, p[0].y + 2.0f * p[1].y};
        if (i == m - 1)
            return {8.0f * p[m - 1].x + p[m].x, 8.0f * p[m - 1].y + p[m].y};
        return {4.0f * p[i].x + 2.0f * p[i + 1].x, 4.0f * p[i].y + 2.0f * p[i + 1].y};
    };
    auto& c = mWork; // the upper diagonal after elimination
    float diag = 2.0f;
    c[0] = 1.0f / diag;
    a[0] = {rhs(0).x / diag, rhs(0).y / diag};
    for (std::uint32_t i = 1; i < m; ++i)
    {
        const float lower = i == m - 1 ? 2.0f : 1.0f;
        const float mid = i == m - 1 ? 7.0f : 4.0f;
        diag = mid - lower * c[i - 1];
        c[i] = 1.0f / diag; // the upper diagonal is 1 in every row that has one
        const auto r = rhs(i);
        a[i] = {(r.x - lower * a[i - 1].x) / diag, (r.y - lower * a[i - 1].y) / diag};
    }
    for (std::uint32_t i = m - 1; i-- > 0;)
        a[i] = {a[i].x - c[i] * a[i + 1].x, a[i].y - c[i] * a[i + 1].y};
    auto& b = mControlB;
    for (std::uint32_t i = 0; i + 1 < m; ++i)
        b[i] = {2.0f * p[i + 1].x - a[i + 1].x, 2.0f * p[i + 1].y - a[i + 1].y};
    b[m - 1] = {(p[m].x + a[m - 1].x) / 2.0f, (p[m].y + a[m - 1].y) / 2.0f};
    for (std::uint32_t i = 0; i < m; ++i)
        mPath.cubicTo(a[i].x, a[i].y, b[i].x, b[i].y, p[i + 1].x, p[i + 1].y);
}

void ZYL0717TapeWowSketch::updateSkiaBackground(gfx::Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    std::copy(mPointY.data, mPointY.data + mPointCount, mShownY.data);
    mShownPoints = mDrawnPoints;
    mShown = true;
    const float w = row->bounds.width;
    const float h = row->bounds.height;
    // The centre line, dashed 4 on and 2 off.
    gfx::Paint dash(darkMode ? 0x33FFFFFFu : 0x33000000u);
    dash.antiAlias = true;
    dash.style = gfx::Paint::Style::stroke;
    dash.strokeWidth = 1.0f;
    gfx::Path centre;
    for (float x = 0.0f; x < w; x += 6.0f)
    {
        centre.moveTo(x, h / 2.0f);
        centre.lineTo(std::min(x + 4.0f, w), h / 2.0f);
    }
    canvas->drawPath(centre, dash);

    const auto& rc = row->color;
    const juce::Colour c(juce::uint8(ZYLRGBColor::toByte(rc.red)), juce::uint8(ZYLRGBColor::toByte(rc.green)),
                         juce::uint8(ZYLRGBColor::toByte(rc.blue)), juce::uint8(255));
    const float n = float(mPointCount);
    const auto c2 = c.interpolatedWith(juce::Colours::white, 0.8f).withAlpha(juce::uint8(64));
    const auto c3 = c.interpolatedWith(c2, float(mDrawnPoints) / n);
    const float f = float(mDrawnPoints) / n - 0.5f / n;
    const gfx::Color colours[] = {c3.getARGB(), c.getARGB(), c2.getARGB(), c3.getARGB()};
    const float positions[] = {0.0f, f, f, 1.0f};
    buildCurve();
    gfx::Paint trace(0xFF000000u);
    trace.antiAlias = true;
    trace.style = gfx::Paint::Style::stroke;
    trace.strokeWidth = 2.0f;
    trace.shader =
        gfx::Shader::makeLinearGradient({0.0f, 0.0f}, {w, 0.0f}, colours, positions, 4, gfx::TileMode::clamp);
    canvas->drawPath(mPath, trace);
}
