// ZYLLevelIndicator: windowing, reduction, snapping, glide and the marker's triangle.
#include "ui/sketches/ZYLLevelIndicator.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/KivDSPParameter.h"
#include "core/parameters/ParameterLaws.h"
#include "core/parameters/ZYLChecked.h"
#include "core/tables/KiSketches.h"
#include "dsp/blocks/meters/MeterData.h"
#include "platform/canvas/Drawing2D.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace
{
gfx::Color toColor(const ZYLLevelIndicator::Colour& c, float opacity)
{
    const auto byte = [](float v) { return unsigned(std::lround(v > 0.0f ? std::min(v, 1.0f) * 255.0f : 0.0f)); };
    return gfx::colorARGB(byte(c[3] * opacity), byte(c[0]), byte(c[1]), byte(c[2]));
}
} // namespace

ZYLLevelIndicator::ZYLLevelIndicator(std::int32_t id, const ZYLSketch::AudioParams& audio)
    : ZYLSketch(id), mAudioParams(audio)
{
    mHistory.reserve(historyLength + 1);
    reset();
}

ZYLLevelIndicator::~ZYLLevelIndicator() = default;

std::uint32_t ZYLLevelIndicator::parameter() const
{
    ZYLChecked<std::uint32_t> id;
    if (row->hasParameter)
        id = std::uint32_t(row->parameterId);
    return id.get();
}

float ZYLLevelIndicator::positionOf(float value) const
{
    const float p = ZYL0717ParameterFloatValueToPercentage(parameter(), value);
    return p > 0.0f ? std::min(p, 1.0f) : 0.0f; // NaN gives 0
}

void ZYLLevelIndicator::restartWindow() noexcept
{
    mWindowValue = mWindowMode == Minimum ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();
    mWindowSeconds = 0.0;
}

float ZYLLevelIndicator::snapToStep(const KivDSPParameter& r, float v) noexcept
{
    float n = float(r.fineStep.numerator);
    float d = float(r.fineStep.denominator);
    if (r.decadeSteps[0] || r.decadeSteps[1])
    {
        // Zero and negative values have no decade: the factor stays 1.
        const float decade = v > 0.0f ? std::floor(std::log10(v)) - 2.0f : 0.0f;
        n *= std::round(std::pow(10.0f, std::max(decade, 0.0f)));
    }
    else if (r.fineBelowTen && std::abs(v) < 10.0f)
        d *= 10.0f;
    return n * std::round(v * d / n) / d;
}

void ZYLLevelIndicator::setValueForTimeElapsed(float value, float seconds)
{
    mLastValue = value;
    if (std::isinf(value))
    {
        mValid = 0.0f;
        return;
    }
    mValid = 1.0f;
    // A window's first value is taken as it is. The same as the reductions below from a window
    // restarted for the current mode, it also holds when the mode was changed after the restart
    // (a minimum window left at the lowest float would otherwise stay there).
    if (mWindowSeconds == 0.0)
        mWindowValue = value;
    mWindowSeconds += double(seconds);
    const double t = mWindowSeconds;
    switch (mWindowMode)
    {
    case Peak:
        mWindowValue = std::max(mWindowValue, value);
        break;
    case Minimum:
        mWindowValue = std::min(mWindowValue, value);
        break;
    default:
        // Time-weighted mean: the window's first value enters with its whole weight.
        mWindowValue = value + (mWindowValue - value) * float(1.0 - double(seconds) / t);
        break;
    }
    if (t < windowSeconds)
        return;

    mHistory.push_back(mWindowValue);
    restartWindow();
    if (mHistory.size() > historyLength)
        mHistory.erase(mHistory.begin(), mHistory.end() - std::ptrdiff_t(historyLength));

    float v = 0.0f;
    if (mWindowMode == Peak)
        v = *std::max_element(mHistory.begin(), mHistory.end());
    else if (mWindowMode == Minimum)
        v = *std::min_element(mHistory.begin(), mHistory.end());
    else
        v = std::accumulate(mHistory.begin(), mHistory.end(), 0.0f) / float(mHistory.size());

    const auto id = parameter();
    mValue = snapToStep(ZYL0717KivDSP_Parameters.at(id), v);
    mTargetPosition = positionOf(mValue);
    if (mArrives)
        mPosition = mTargetPosition;
    mArrives = false;
}

void ZYLLevelIndicator::processMeterData(const MeterData& data)
{
    const auto& record = dynamic_cast<const SharedMeterTypes::DataArray<float>&>(data);
    if (record.count() < 2)
        return;
    const float* values = record.data();
    const double rate = mAudioParams.engineSampleRate > 0.0 ? mAudioParams.engineSampleRate : 44100.0;
    // A frame count that is not a number or negative stands for no time.
    const float frames = values[1] > 0.0f ? values[1] : 0.0f;
    setValueForTimeElapsed(values[0], float(double(unsigned(std::min(frames, 4.0e9f))) / rate));
}

void ZYLLevelIndicator::prepareForDrawing(float dt)
{
    const float glided =
        mTargetPosition + (mPosition - mTargetPosition) * std::exp(-1000.0f * dt / mGlideMs);
    // The glide and the fade end where what is left is far below a pixel or a colour step, instead
    // of creeping on (and asking for frames) for seconds. A slow glide (the calibration marker's
    // 3 s) also ends where its step has become too small to move a float: from there it would
    // stand still an ulp short of its target for good.
    const bool settled = std::abs(glided - mTargetPosition) < settledPosition || glided == mPosition;
    mPosition = settled ? mTargetPosition : glided;
    float o = mOpacityTarget;
    if (mDrawn)
        o = o + std::exp(-4.0f * dt) * (mOpacity - o);
    if (std::abs(o - mOpacityTarget) < settledOpacity)
        o = mOpacityTarget;
    mOpacity = o * mValid;
    // The marker is drawn from these two alone: the layer is redrawn only when they differ from the
    // ones it shows.
    if (!(mPosition == mDrawnPosition) || !(mOpacity == mDrawnOpacity))
        markDirty();
}

void ZYLLevelIndicator::prepareWhileHidden()
{
    mPosition = mTargetPosition;
    if (mDrawn)
        mOpacity = mOpacityTarget * mValid;
}

bool ZYLLevelIndicator::isAnimating() const
{
    return mPosition != mTargetPosition || mOpacity != mOpacityTarget * mValid;
}

bool ZYLLevelIndicator::gathersValues() const noexcept
{
    // An infinite value hides the marker and a NaN reduces to nothing: more of either changes nothing.
    const float v = mLastValue;
    if (!std::isfinite(v))
        return false;
    if (mArrives || (mWindowSeconds > 0.0 && !(mWindowValue == v)))
        return true;
    return std::any_of(mHistory.begin(), mHistory.end(), [v](float h) { return !(h == v); });
}

std::array<float, 4> ZYLLevelIndicator::sliderArea() const
{
    const auto& record = Ki_Parameters.at(parameter());
    const auto& r = row->bounds;
    return {record.bounds.x - r.x + record.activeArea.x, record.bounds.y - r.y + record.activeArea.y,
            record.activeArea.width, record.activeArea.height};
}

void ZYLLevelIndicator::updateSkiaBackground(gfx::Canvas* canvas)
{
    mDrawn = true;
    mDrawnPosition = mPosition;
    mDrawnOpacity = mOpacity;
    if (mOpacity < 0.001f)
        return;
    const auto [x0, y0, w, h] = sliderArea();
    const float p = mPosition;
    const float s = mMarkerSize;
    const float k = 0.70710677f * s;
    gfx::Path triangle;
    if (mVertical)
    {
        const float y = y0 + h * (1.0f - p);
        if (mMarkerSide == 0)
        {
            const float x = x0 + w;
            triangle.moveTo(x, y - k).lineTo(x - s, y).lineTo(x, y + k);
        }
        else
            triangle.moveTo(0.0f, y - k).lineTo(s, y).lineTo(0.0f, y + k);
    }
    else
    {
        const float x = x0 + w * p;
        if (mMarkerSide == 3)
            triangle.moveTo(x - k, 0.0f).lineTo(x, s).lineTo(x + k, 0.0f);
        else
        {
            const float y = y0 + h;
            triangle.moveTo(x - k, y).lineTo(x, y - s).lineTo(x + k, y);
        }
    }
    triangle.close();
    gfx::Paint paint(toColor(mMarkerColor, mOpacity));
    paint.antiAlias = true;
    canvas->drawPath(triangle, paint);
}

void ZYLLevelIndicator::reset()
{
    restartWindow();
    mValue = mRestValue;
    mTargetPosition = mPosition = positionOf(mRestValue);
    mOpacityTarget = 1.0f;
    mOpacity = 0.0f;
    mArrives = true;
}

bool ZYLLevelIndicator::shouldDraw(Layer)
{
    return enabled;
}
