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
    result.height = int(std::floor(float(width) / float(base) * float(baseHeight)));
    return result;
}
} // namespace

Result forScale(float hostScale, float u, bool advancedPaneOpen, bool aax) noexcept
{
    float s = hostScale * std::min(u, float(largestPercent) * 0.01f);
    if (!(s >= 0.0f))
        s = 0.0f;
    return fromWidth(double(s) * baseWidth(advancedPaneOpen), hostScale, advancedPaneOpen, aax);
}

Result forEffectiveScale(float hostScale, float effectiveScale, bool advancedPaneOpen, bool aax) noexcept
{
    float s = effectiveScale * hostScale;
    if (!(s >= 0.0f))
        s = 0.0f;
    return fromWidth(double(s) * baseWidth(advancedPaneOpen), hostScale, advancedPaneOpen, aax);
}

int wholePercent(float percent) noexcept
{
    if (!(percent < float(largestPercent)))
        return largestPercent;
    if (!(percent > -float(largestPercent)))
        return -largestPercent;
    return int(std::round(percent));
}

float scaleForRequestedWidth(int requestedWidth, float hostScale, bool advancedPaneOpen) noexcept
{
    float ratio = float(requestedWidth) / float(baseWidth(advancedPaneOpen)) / hostScale;
    ratio = std::max(ratio, smallestRequestedScale);
    ratio = std::min(ratio, float(largestPercent) * 0.01f);
    return std::round(ratio * 100.0f) / 100.0f;
}

} // namespace KivWindowSize
