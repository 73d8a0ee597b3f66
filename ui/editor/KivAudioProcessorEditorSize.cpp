// KivAudioProcessorEditor: window size and scale, from the host's scale, the user's window size and
// bounds requests through the editor's role as its own constrainer.
#include "ui/editor/KivAudioProcessorEditor.h"

#include "ui/editor/KivWindowSize.h"
#include "ui/graphics/KivRenderer.h"

namespace juce
{

void KivAudioProcessorEditor::setScaleFactor(float newScale)
{
    // The wrappers pass the host's value unchecked; 0 or a NaN would make the window scale infinite.
    if (!KivWindowSize::isUsableHostScale(newScale) || newScale == hostScale.load())
        return;
    hostScale.exchange(newScale);
    resizeForScale(float(std::min(userPrefs.mUIScale.value(), KivWindowSize::largestPercent)) * 0.01f);
}

void KivAudioProcessorEditor::setUIScale(float percent)
{
    const int whole = KivWindowSize::wholePercent(percent);
    userPrefs.setUIScale(whole);
    resizeForScale(float(whole) * 0.01f);
    // Enlarge stops at 200 % and Shrink at 80 %, whichever way the size was chosen.
    for (auto& banner : bannerToolbars)
        banner->updateZoomEnable(whole < 200, whole > 80);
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
    const auto size =
        KivWindowSize::forScale(hostScale.load(), u, advancedPaneOpen, isAAX());
    effectiveScale.store(size.effectiveScale);
    applyWindowSize(size.width, size.height);
}

void KivAudioProcessorEditor::applyWindowSize(int width, int height)
{
    windowSize = {width, height};
    if (getWidth() == width && getHeight() == height)
        resized();
    else
        setBounds(getX(), getY(), width, height);
}

} // namespace juce
