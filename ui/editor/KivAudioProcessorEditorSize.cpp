// KivAudioProcessorEditor: window size and scale, from the host's scale, the user's window size and
// bounds requests through the editor's role as its own constrainer.
#include "ui/editor/KivAudioProcessorEditor.h"

#include "platform/NeverDestroyed.h"
#include "ui/editor/KivWindowSize.h"
#include "ui/graphics/KivRenderer.h"

namespace juce
{

std::function<Rectangle<int>(const Component&)>& KivAudioProcessorEditor::workAreaSource()
{
    // Never destroyed: the editor may still size its window while the exit handlers run.
    static NeverDestroyed<std::function<Rectangle<int>(const Component&)>> source;
    return source.get();
}

Rectangle<int> KivAudioProcessorEditor::workArea() const
{
    if (const auto& source = workAreaSource())
        return source(*this);
    const auto& displays = Desktop::getInstance().getDisplays();
    // Before the host puts the window on a screen, the screen it will most likely show on.
    const auto* display = getPeer() != nullptr ? displays.getDisplayForRect(getScreenBounds())
                                               : displays.getPrimaryDisplay();
    if (display == nullptr)
        return {};
    // The display's areas are in the desktop's units; the window's differ from them by the
    // transforms of the components a host lays it in.
    const float unitsPerDesktopUnit = 1.0f / getApproximateScaleFactorForComponent(this);
    return display->userArea.toFloat().transformedBy(AffineTransform::scale(unitsPerDesktopUnit)).toNearestInt();
}

KivWindowSize::Result KivAudioProcessorEditor::onScreen(const KivWindowSize::Result& size, bool open) const
{
    const auto area = workArea();
    if (area.isEmpty())
        return size;
    return KivWindowSize::fitWithin(size, area.getWidth(), area.getHeight(), hostScale.load(), open, isAAX());
}

bool KivAudioProcessorEditor::fitsOnScreen(int percent) const
{
    const auto size = KivWindowSize::forScale(hostScale.load(), float(percent) * 0.01f, advancedPaneOpen, isAAX());
    return onScreen(size, advancedPaneOpen).width == size.width;
}

void KivAudioProcessorEditor::updateZoomButtons()
{
    // Enlarge stops at 200 % and where its next step would not fit on the screen, Shrink at 80 %,
    // whichever way the size was chosen.
    const int percent = userPrefs.mUIScale.value();
    const int next = KivWindowSize::sizeStep(percent, true);
    const bool enlarge = percent < 200 && (next == percent || fitsOnScreen(next));
    for (auto& banner : bannerToolbars)
        banner->updateZoomEnable(enlarge, percent > 80);
}

void KivAudioProcessorEditor::setScaleFactor(float newScale)
{
    // The wrappers pass the host's value unchecked; 0 or a NaN would make the window scale infinite.
    if (!KivWindowSize::isUsableHostScale(newScale) || newScale == hostScale.load())
        return;
    hostScale.exchange(newScale);
    resizeForScale(float(std::min(userPrefs.mUIScale.value(), KivWindowSize::largestPercent)) * 0.01f);
    // What fits on the screen changed with the host's scale.
    updateZoomButtons();
}

void KivAudioProcessorEditor::setUIScale(float percent)
{
    const int whole = KivWindowSize::wholePercent(percent);
    userPrefs.setUIScale(whole);
    resizeForScale(float(whole) * 0.01f);
    updateZoomButtons();
}

void KivAudioProcessorEditor::applyBoundsToComponent(Component&, Rectangle<int> bounds)
{
    // The requested height never counts: the height follows the width. The requested position does:
    // a wrapper that places the editor inside its own window (the Standalone's notification bar)
    // positions it through this call.
    if (getPosition() != bounds.getPosition())
        setTopLeftPosition(bounds.getPosition());
    // The LV2 wrapper asks with the size of the window the host's container gave it. The UI tells
    // LV2 hosts that users cannot resize it, so that size is the host's layout, never a size chosen:
    // a host window left larger after Shrink would otherwise take the size back. The window keeps
    // its size.
    if (boundsRequestsAreHostLayout())
        return;
    const float scale = KivWindowSize::scaleForRequestedWidth(bounds.getWidth(), hostScale.load(), advancedPaneOpen);
    userPrefs.setUIScale(int(std::round(scale * 100.0f)));
    resizeForScale(scale);
}

void KivAudioProcessorEditor::resizeStart()
{
    resizing.exchange(true);
}

void KivAudioProcessorEditor::resizeEnd()
{
    resizing.exchange(false);
}

void KivAudioProcessorEditor::resizeForScale(float u)
{
    const auto wanted = KivWindowSize::forScale(hostScale.load(), u, advancedPaneOpen, isAAX());
    requestedScale = wanted.effectiveScale;
    const auto size = onScreen(wanted, advancedPaneOpen);
    effectiveScale.store(size.effectiveScale);
    applyWindowSize(size.width, size.height);
}

void KivAudioProcessorEditor::resizeForPane(bool open)
{
    // The pane switch keeps the scale the user's size asks for and changes the base width; the
    // screen may hold the window smaller in one pane state than in the other.
    const auto wanted = KivWindowSize::forEffectiveScale(hostScale.load(), requestedScale, open, isAAX());
    const auto size = onScreen(wanted, open);
    effectiveScale.store(size.width == wanted.width ? requestedScale : size.effectiveScale);
    applyWindowSize(size.width, size.height);
}

void KivAudioProcessorEditor::applyWindowSize(int width, int height)
{
    windowSize = {width, height};
    // Frames draw by the size and the scales together: the framework gives them the new size only
    // once the bounds below are set. A frame that began before draws the old size at the old scales,
    // one at the old size from here on draws nothing; none draws the host's new scale at the old size.
    appliedSizes.apply({width, height, hostScale.load(), effectiveScale.load()});
    if (getWidth() == width && getHeight() == height)
        resized();
    else
        setBounds(getX(), getY(), width, height);
}

} // namespace juce
