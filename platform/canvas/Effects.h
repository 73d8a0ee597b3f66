// Effects a paint can carry: a blur of the shape's coverage (mask filter) and a drop shadow of a
// layer's content (image filter). Immutable once made and shared by reference.
#pragma once

#include "platform/canvas/Color.h"

#include <cmath>
#include <memory>
#include <vector>

namespace gfx
{

enum class BlurStyle
{
    normal // the blurred coverage, inside and outside the shape
};

/** Blurs the coverage of whatever the paint draws before it is filled with the paint's colour. */
class MaskFilter
{
  public:
    /** sigma in the units of the drawing (mapped by the canvas transform when respectTransform is
        set, else in device pixels); null for a sigma that is not above 0 or not finite. */
    static std::shared_ptr<const MaskFilter> makeBlur(BlurStyle style, float sigma,
                                                      bool respectTransform = true)
    {
        if (!(sigma > 0.0f) || !std::isfinite(sigma))
            return nullptr;
        return std::shared_ptr<const MaskFilter>(new MaskFilter(style, sigma, respectTransform));
    }

    BlurStyle style() const noexcept { return mStyle; }
    float sigma() const noexcept { return mSigma; }
    bool respectsTransform() const noexcept { return mRespectTransform; }

  private:
    MaskFilter(BlurStyle style, float sigma, bool respectTransform)
        : mStyle(style), mSigma(sigma), mRespectTransform(respectTransform)
    {
    }

    BlurStyle mStyle;
    float mSigma;
    bool mRespectTransform;
};

/** Applied to a layer's content when the layer is restored: the content's alpha blurred by
    (sigmaX, sigmaY), tinted with the colour, moved by (dx, dy) and drawn under the content. Offsets
    and deviations are in the units of the drawing at the time the layer was opened. */
class ImageFilter
{
  public:
    /** Null when a value is not finite or a deviation is negative. */
    static std::shared_ptr<const ImageFilter> makeDropShadow(float dx, float dy, float sigmaX, float sigmaY,
                                                             Color color)
    {
        if (!std::isfinite(dx) || !std::isfinite(dy) || !(sigmaX >= 0.0f) || !(sigmaY >= 0.0f) ||
            !std::isfinite(sigmaX) || !std::isfinite(sigmaY))
            return nullptr;
        return std::shared_ptr<const ImageFilter>(new ImageFilter(dx, dy, sigmaX, sigmaY, color));
    }

    float dx() const noexcept { return mDx; }
    float dy() const noexcept { return mDy; }
    float sigmaX() const noexcept { return mSigmaX; }
    float sigmaY() const noexcept { return mSigmaY; }
    Color color() const noexcept { return mColor; }

  private:
    ImageFilter(float dx, float dy, float sigmaX, float sigmaY, Color color)
        : mDx(dx), mDy(dy), mSigmaX(sigmaX), mSigmaY(sigmaY), mColor(color)
    {
    }

    float mDx, mDy, mSigmaX, mSigmaY;
    Color mColor;
};

/** Turns a stroke into dashes: on and off lengths taken in turn along each contour, starting phase
    units into the pattern. Lengths are in the units of the drawing. */
class PathEffect
{
  public:
    /** count lengths (on, off, on, off, ...): null unless count is even and at least 2, every length
        is finite and not negative, their sum is above 0, and phase is finite. The phase is kept
        modulo the pattern's length in 0..length, so a negative phase moves the dashes forward. */
    static std::shared_ptr<const PathEffect> makeDash(const float* intervals, int count, float phase)
    {
        if (intervals == nullptr || count < 2 || count % 2 != 0 || !std::isfinite(phase))
            return nullptr;
        double total = 0.0;
        for (int i = 0; i < count; ++i)
        {
            if (!(intervals[i] >= 0.0f) || !std::isfinite(intervals[i]))
                return nullptr;
            total += intervals[i];
        }
        if (!(total > 0.0))
            return nullptr;
        double start = std::fmod(double(phase), total);
        if (start < 0.0)
            start += total;
        return std::shared_ptr<const PathEffect>(
            new PathEffect(std::vector<float>(intervals, intervals + count), start, total));
    }

    const std::vector<float>& intervals() const noexcept { return mIntervals; }
    /** The phase in 0..patternLength. */
    double phase() const noexcept { return mPhase; }
    double patternLength() const noexcept { return mLength; }

  private:
    PathEffect(std::vector<float> intervals, double phase, double length)
        : mIntervals(std::move(intervals)), mPhase(phase), mLength(length)
    {
    }

    std::vector<float> mIntervals;
    double mPhase;
    double mLength;
};

} // namespace gfx
