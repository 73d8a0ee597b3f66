// KivWindowSize: the window size rule.
#include "ui/editor/KivWindowSize.h"

#include <algorithm>
#include <cmath>

namespace KivWindowSize
{

bool isUsableHostScale(float hostScale) noexcept
{
    return std::isfinite(hostScale) && hostScale > 0.0f;
}

namespace
{
// Height follows the whole-pixel width in single precision and is floored: with base 466, width
// 699 gives 642 and width 100 gives 91.
int heightFor(int width, int base) noexcept
{
    return int(std::floor(float(width) / float(base) * float(baseHeight)));
}

// Height and effective scale are computed from the final whole width, after the cap and the
// minimum, so the three fields agree. widthPixels must not be NaN, which the cap would let through
// to the integer conversion; callers turn it into 0 first.
Result fromWidth(double widthPixels, float hostScale, bool advancedPaneOpen, bool aax) noexcept
{
    const int base = baseWidth(advancedPaneOpen);
    // In double and bounded, so that no scale can overflow the integer or ask for images beyond
    // the largest texture.
    int width = int(std::min(std::floor(widthPixels), double(largestWidth)));
    if (aax ? width < smallestWidthAAX + 1 : width < smallestWidth + 1)
        width = aax ? smallestWidthAAX : smallestWidth;
    Result result;
    result.width = width;
    result.effectiveScale = float(width) / float(base) / hostScale;
    result.height = heightFor(width, base);
    return result;
}
} // namespace

Result forScale(float hostScale, float u, bool advancedPaneOpen, bool aax) noexcept
{
    float s = hostScale * std::min(u, float(largestPercent) * 0.01f);
    // The negated test also catches NaN, which becomes 0 and so ends as the smallest window.
    if (!(s >= 0.0f))
        s = 0.0f;
    return fromWidth(double(s) * baseWidth(advancedPaneOpen), hostScale, advancedPaneOpen, aax);
}

Result forEffectiveScale(float hostScale, float effectiveScale, bool advancedPaneOpen, bool aax) noexcept
{
    // No percent cap applies here, only the width limits in fromWidth. At host scale 1 and
    // effective scale 1, opening the pane takes 466 to 826 pixels while the height stays 428.
    float s = effectiveScale * hostScale;
    if (!(s >= 0.0f))
        s = 0.0f;
    return fromWidth(double(s) * baseWidth(advancedPaneOpen), hostScale, advancedPaneOpen, aax);
}

int wholePercent(float percent) noexcept
{
    // Both limits are applied before the integer conversion; NaN fails this comparison and yields
    // largestPercent.
    if (!(percent < float(largestPercent)))
        return largestPercent;
    if (!(percent > -float(largestPercent)))
        return -largestPercent;
    return int(std::round(percent));
}

float scaleForRequestedWidth(int requestedWidth, float hostScale, bool advancedPaneOpen) noexcept
{
    float ratio = float(requestedWidth) / float(baseWidth(advancedPaneOpen)) / hostScale;
    // A request for 300 pixels at host scale 1 with the pane closed is 0.64, raised here and
    // rounded below to 0.8.
    ratio = std::max(ratio, smallestRequestedScale);
    ratio = std::min(ratio, float(largestPercent) * 0.01f);
    return std::round(ratio * 100.0f) / 100.0f;
}

bool fitsWithin(const Result& size, int maxWidth, int maxHeight) noexcept
{
    return size.width <= maxWidth && size.height <= maxHeight;
}

Result fitWithin(const Result& size, int maxWidth, int maxHeight, float hostScale, bool advancedPaneOpen,
                 bool aax) noexcept
{
    if (fitsWithin(size, maxWidth, maxHeight))
        return size;
    const int base = baseWidth(advancedPaneOpen);
    // The widest window whose height fits, found from an estimate by the rule's own arithmetic.
    int width = std::min(size.width, std::max(maxWidth, 0));
    int byHeight = int(std::min(std::floor(double(maxHeight + 1) * base / baseHeight), double(largestWidth)));
    // The loops correct the estimate for heightFor's float rounding. For maxHeight 428 and base
    // 466 the estimate is 467, which stays: 468 would already be 429 high.
    while (byHeight > 0 && heightFor(byHeight, base) > maxHeight)
        --byHeight;
    while (byHeight < largestWidth && heightFor(byHeight + 1, base) <= maxHeight)
        ++byHeight;
    width = std::min(width, byHeight);
    return fromWidth(double(width), hostScale, advancedPaneOpen, aax);
}

int sizeStep(int percent, bool enlarge) noexcept
{
    // 140 enlarges by 60 but shrinks by 20, so 80, 100, 120, 140, 200 is walked alike both ways.
    if (enlarge)
        return percent >= 200 ? percent : percent < 140 ? percent + 20 : percent + 60;
    return percent < 81 ? percent : percent <= 140 ? percent - 20 : percent - 60;
}

int pixelsFor(int units, double displayScale) noexcept
{
    return int(std::ceil(double(units) * displayScale));
}

void AppliedSizes::apply(const Applied& size)
{
    std::lock_guard lock(mutex);
    // Without this return a repeated size would overwrite before and lose the size that late
    // frames still match.
    if (size == last)
        return;
    before = last;
    last = size;
}

AppliedSizes::ForFrame AppliedSizes::forFrame(int pixelWidth, int pixelHeight, double displayScale) const
{
    auto shows = [&](const Applied& size)
    {
        return pixelsFor(size.width, displayScale) == pixelWidth && pixelsFor(size.height, displayScale) == pixelHeight;
    };
    std::lock_guard lock(mutex);
    // Pixels matching neither size are not stale.
    return {last, !shows(last) && shows(before)};
}

} // namespace KivWindowSize
