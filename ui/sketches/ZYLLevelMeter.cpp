// ZYLLevelMeter: intake, ballistics, colour and the bar's geometry.
#include "ui/sketches/ZYLLevelMeter.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/KivDSPParameter.h"
#include "core/parameters/ParameterLaws.h"
#include "core/tables/KiSketches.h"
#include "dsp/blocks/meters/ZYLAudioBufferMeter.h"
#include "dsp/vector/vZYL.h"
#include "platform/canvas/Drawing2D.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

namespace
{
constexpr float dbPerNeper = 8.685889f;

struct HSL
{
    float h;
    float s;
    float l;
};

HSL toHSL(const ZYLLevelMeter::Colour& c)
{
    const float r = c[0], g = c[1], b = c[2];
    const float mx = std::max({r, g, b});
    const float mn = std::min({r, g, b});
    const float l = (mx + mn) / 2.0f;
    const float d = mx - mn;
    if (d == 0.0f)
        return {0.0f, 0.0f, l};
    // The divisor cannot be 0 here: for channels within 0..1 only black and white have l at 0 or
    // 1, and both left above with d at 0.
    const float s = d / (1.0f - std::abs(2.0f * l - 1.0f));
    float h;
    if (mx == r)
        h = 60.0f * std::fmod((g - b) / d, 6.0f);
    else if (mx == g)
        h = 60.0f * ((b - r) / d + 2.0f);
    else
        h = 60.0f * ((r - g) / d + 4.0f);
    // std::fmod keeps the sign of its dividend, so a red with more blue than green comes out
    // negative: {1, 0, 0.5} gives -30 and is lifted to 330.
    if (h < 0.0f)
        h += 360.0f;
    return {h, s, l};
}

std::array<float, 3> toRGB(const HSL& c)
{
    const float chroma = (1.0f - std::abs(2.0f * c.l - 1.0f)) * c.s;
    const float hp = c.h / 60.0f;
    const float x = chroma * (1.0f - std::abs(std::fmod(hp, 2.0f) - 1.0f));
    float r = 0, g = 0, b = 0;
    if (hp < 1.0f)
        r = chroma, g = x;
    else if (hp < 2.0f)
        r = x, g = chroma;
    else if (hp < 3.0f)
        g = chroma, b = x;
    else if (hp < 4.0f)
        g = x, b = chroma;
    else if (hp < 5.0f)
        r = x, b = chroma;
    else
        r = chroma, b = x;
    const float m = c.l - chroma / 2.0f;
    return {r + m, g + m, b + m};
}

float clamp01(float v)
{
    return v > 0.0f ? std::min(v, 1.0f) : 0.0f; // NaN gives 0
}

gfx::Color toColor(const ZYLLevelMeter::Colour& c)
{
    const auto byte = [](float v) { return unsigned(std::lround(clamp01(v) * 255.0f)); };
    return gfx::colorARGB(byte(c[3]), byte(c[0]), byte(c[1]), byte(c[2]));
}
} // namespace

ZYLLevelMeter::ZYLLevelMeter(std::int32_t id, ColorPreset) : ZYLSketch(id)
{
    // A row without a parameter keeps the header's range of 0 to 1. The id is checked before it
    // indexes the table; one past the end collapses the range to 0.
    if (row->hasParameter)
    {
        const auto parameter = std::uint32_t(row->parameterId);
        if (parameter < ZYL0717ParameterCount)
        {
            mRangeMin = ZYL0717KivDSP_Parameters[parameter].minValue;
            mRangeMax = ZYL0717KivDSP_Parameters[parameter].maxValue;
        }
        else
            mRangeMin = mRangeMax = 0.0f;
    }
    // mInverted still has its default of 0 here, so rest is the low end. A meter inverted after
    // construction takes its own rest, mRangeMax, only through reset().
    mTarget = mCurrent = mRangeMin;
    // In the order of the Colours enum, which colourFor relies on: low, high and over for light
    // mode, then the same three for dark.
    mColors = {Colour{0, 0, 0, 0.5f}, Colour{0, 0, 0, 0.5f}, Colour{1, 0, 0, 0.5f},
               Colour{1, 1, 1, 0.5f}, Colour{1, 1, 1, 0.5f}, Colour{1, 0.5f, 0.5f, 0.6f}};
}

ZYLLevelMeter::~ZYLLevelMeter() = default;

unsigned ZYLLevelMeter::processMeterData(const MeterData& data)
{
    const auto& record = dynamic_cast<const SharedMeterTypes::ZYLAudioBufferMeter<float>&>(data);
    const unsigned frames = record.getNumFrames();
    float peak = 0.0f;
    for (unsigned c = 0; c < record.getNumChannels(); ++c)
    {
        const float* samples = record.getChannel(c);
        float channelPeak = 0.0f;
        vZYL_maxMag(samples, &channelPeak, frames);
        // One NaN would stay in the ballistics for good: a block that holds one leaves the target.
        float sum = 0.0f;
        // The sum is tested beside the peak because NaN carries through addition, while a maximum
        // found by comparisons can pass over it.
        vZYL_sum(samples, &sum, frames);
        if (std::isnan(channelPeak) || std::isnan(sum))
            return frames;
        peak = std::max(peak, channelPeak);
    }
    // A silent block, or one without channels, becomes minus infinity instead of reaching the
    // logarithm, and the clamp below then puts the target at mRangeMin.
    const float db = peak > 0.0f ? std::log(peak) * dbPerNeper : -std::numeric_limits<float>::infinity();
    mTarget = std::min(std::max(db, mRangeMin), mRangeMax);
    return frames;
}

void ZYLLevelMeter::prepareForDrawing(float dt)
{
    const float t = mTarget;
    const float c = mCurrent;
    // An inverted bar fills as its value falls, so the attack time applies there to a falling
    // reading: going from 0 to -6 uses mAttackMs.
    const bool towardFuller = mInverted != 0 ? c > t : t > c;
    const float tau = towardFuller ? mAttackMs : mReleaseMs;
    // The remaining distance shrinks exponentially with elapsed time, so two short frames land
    // where one long one would. After 16 ms a 10 ms attack has about 20% of the way left, a 250 ms
    // release about 94%.
    mCurrent = t + (c - t) * std::exp(-1000.0f * dt / tau);
    // The approaches end where what is left is far below a pixel or a colour step, instead of
    // creeping on (and asking for frames) for seconds.
    if (std::abs(mCurrent - t) < settledDb)
        mCurrent = t;
    if (mShowOver)
    {
        // The over indicator follows the target, not the smoothed value, so a short peak lights it
        // even if the bar never gets there. It rises with a time constant of 10 ms and fades with
        // one of 1 s.
        mOverLevel = t >= 0.0f ? 1.0f + (mOverLevel - 1.0f) * std::exp(-100.0f * dt) : mOverLevel * std::exp(-dt);
        const float rest = overRest();
        if (std::abs(mOverLevel - rest) < settledOver)
            mOverLevel = rest;
    }
    // mMapping takes precedence over the parameter's own law; with neither, the value itself is
    // taken as the position and clamped to 0..1.
    float position = mCurrent;
    if (mMapping)
        position = mMapping(mCurrent);
    else if (row->hasParameter)
        position = ZYL0717ParameterFloatValueToPercentage(std::uint32_t(row->parameterId), mCurrent);
    mPosition = clamp01(position);
    // The bar is drawn from these two alone: the layer is redrawn only when they differ from the
    // ones it shows.
    if (!(mPosition == mDrawnPosition) || !(mOverLevel == mDrawnOver))
        markDirty();
}

bool ZYLLevelMeter::isAnimating() const
{
    // Exact comparison works because prepareForDrawing sets both values onto their ends once they
    // are close enough.
    return mCurrent != mTarget || (mShowOver && mOverLevel != overRest());
}

float ZYLLevelMeter::silence() const noexcept
{
    if (mInverted != 0 || !(mRangeMin < mRangeMax) || !(mRangeMin < 0.0f))
        return SharedMeterTypes::meterSilence;
    // A hundredth of a decibel under the low end, so that rounding cannot lift a block there above it.
    return std::max(std::exp((mRangeMin - 0.01f) / dbPerNeper), SharedMeterTypes::meterSilence);
}

void ZYLLevelMeter::reset()
{
    // mOverLevel and mPosition are left alone; the next prepareForDrawing moves the one,
    // recomputes the other and marks the layer if needed.
    mTarget = mCurrent = mInverted != 0 ? mRangeMax : mRangeMin;
}

bool ZYLLevelMeter::shouldDraw(Layer layer)
{
    return ZYLSketch::shouldDraw(layer);
}

ZYLLevelMeter::Colour ZYLLevelMeter::blendHSL(const Colour& a, const Colour& b, float t)
{
    HSL ha = toHSL(a);
    HSL hb = toHSL(b);
    // A grey has no hue of its own and toHSL reports 0, which is red. Without borrowing the other
    // hue, blue (240) halfway to white would pass through magenta (300).
    if (ha.s == 0.0f)
        ha.h = hb.h;
    else if (hb.s == 0.0f)
        hb.h = ha.h;
    float h;
    if (std::abs(ha.h - hb.h) <= 180.0f)
        h = ha.h + (hb.h - ha.h) * t;
    else
    {
        // Lifting the smaller hue by a full turn makes the blend cross 0: 350 and 10 become 350
        // and 370, whose middle, 360, wraps to 0.
        if (ha.h < hb.h)
            ha.h += 360.0f;
        else
            hb.h += 360.0f;
        h = std::fmod(ha.h + (hb.h - ha.h) * t, 360.0f);
    }
    const HSL mixed{h, ha.s + (hb.s - ha.s) * t, ha.l + (hb.l - ha.l) * t};
    const auto rgb = toRGB(mixed);
    return {rgb[0], rgb[1], rgb[2], a[3] + (b[3] - a[3]) * t};
}

// The over colour is blended in last, so at o = 1 it replaces the fullness colour whatever p is.
ZYLLevelMeter::Colour ZYLLevelMeter::colourFor(float p, float o) const
{
    const std::size_t first = darkMode ? DarkLow : LightLow;
    const auto between = blendHSL(mColors[first], mColors[first + 1], p);
    return blendHSL(between, mColors[first + 2], o);
}

void ZYLLevelMeter::updateSkiaBackground(gfx::Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    // Recorded before the early returns below, so that an empty bar also counts as shown and does
    // not keep marking the layer dirty.
    mDrawnPosition = mPosition;
    mDrawnOver = mOverLevel;
    const float p = mInverted != 0 ? 1.0f - mPosition : mPosition;
    gfx::Paint paint(toColor(colourFor(p, mOverLevel)));
    paint.antiAlias = mRounded != 0;

    const auto& R = row->bounds;
    // Parameter bounds share the row's coordinates while the canvas starts at the row's corner,
    // hence the subtraction of R below. Without a parameter the bar's area is the whole sketch.
    KiRect B = R;
    KiRect I{0.0f, 0.0f, R.width, R.height};
    if (row->hasParameter && std::uint32_t(row->parameterId) < Ki_Parameters.size())
    {
        const auto& parameter = Ki_Parameters[std::size_t(row->parameterId)];
        B = parameter.bounds;
        I = parameter.activeArea;
    }
    const float left = B.x - R.x + I.x;
    const float top = B.y - R.y + I.y;
    const float vertical = mOrientation == 0;
    const float A = vertical ? I.height : I.width;
    const float t = mThickness;

    if (mRounded == 0)
    {
        const float L = std::min(A * p, A);
        if (!(L > 0.0f))
            return;
        gfx::Rect bar;
        if (vertical)
        {
            const float x = left + (I.width - t) / 2.0f;
            // The bar grows from the bottom edge, or hangs from the top when inverted.
            bar = mInverted != 0 ? gfx::Rect::makeXYWH(x, top, t, L) : gfx::Rect::makeXYWH(x, top + A - L, t, L);
        }
        else
        {
            const float y = top + (I.height - t) / 2.0f;
            bar = mInverted != 0 ? gfx::Rect::makeXYWH(left + A - L, y, L, t) : gfx::Rect::makeXYWH(left, y, L, t);
        }
        canvas->drawRect(bar, paint);
        return;
    }

    // The stadium, built for a bar anchored at the left and mirrored for one anchored at the right.
    const float r = t / 2.0f;
    const float cy = top + I.height / 2.0f;
    // The filled length includes both end caps, which reach r beyond the area on either side. With
    // A = 100 and t = 8 it runs to 108; at p = 0.5 it is 54, a cap of 4 and a body of 50.
    const float e = (A + t) * p;
    if (!(e > 0.0f))
        return;
    const bool mirror = mInverted != 0;
    const auto X = [&](float x) { return mirror ? 2.0f * left + A - x : x; };
    // About one segment per unit of thickness. mThickness must be above 0: points - 1 and r are
    // both divisors below.
    const int points = int(std::ceil(t)) + 1;
    constexpr float pi = 3.14159265f;

    // The meter's own path, emptied in place every frame: it keeps its store.
    auto& path = mStadium;
    path.reset();
    {
        // The left cap is the part of a circle left of a vertical chord. With r = 4 and depth 2
        // the cosine is -0.5, so the arc runs from 120 to 240 degrees; at full depth it is a half
        // circle.
        const float depth = std::min(e, r);
        const float chordX = left - r + depth;
        const float cosine = std::max(-1.0f, std::min(1.0f, (depth - r) / r));
        const float start = std::acos(cosine);
        const float end = 2.0f * pi - start;
        path.moveTo(X(chordX), cy);
        for (int i = 0; i < points; ++i)
        {
            const float angle = start + (end - start) * float(i) / float(points - 1);
            path.lineTo(X(left + r * std::cos(angle)), cy - r * std::sin(angle));
        }
        path.close();
    }
    const float body = std::min(e - r, A);
    if (body > 0.0f)
    {
        // Mirroring swaps the two ends, so they are sorted again for the rectangle.
        const float x0 = X(left);
        const float x1 = X(left + body);
        path.addRect(gfx::Rect::makeLTRB(std::min(x0, x1), cy - r, std::max(x0, x1), cy + r));
    }
    if (e > A + r)
    {
        // The right cap starts only once the body is full, and its arc is cut flat at depth: with
        // A = 100, r = 4 and e = 106 it ends 2 past the area.
        const float depth = std::min(e - A - r, r);
        const float cx = left + A;
        path.moveTo(X(cx), cy);
        for (int i = 0; i < points; ++i)
        {
            const float angle = -pi / 2.0f + pi * float(i) / float(points - 1);
            path.lineTo(X(cx + std::min(r * std::cos(angle), depth)), cy + r * std::sin(angle));
        }
        path.close();
    }
    canvas->drawPath(path, paint);
}
