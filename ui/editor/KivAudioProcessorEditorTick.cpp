// KivAudioProcessorEditor: the 16 ms tick on the message thread. It runs the processor's messages,
// takes changed parameter values, slides the advanced pages, ticks the components, moves the focus
// ring and hands the frame record to the render thread (or, once OpenGL failed, to the framework's
// painting).
#include "ui/editor/KivAudioProcessorEditor.h"

#include "core/KivAudioProcessor.h"
#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "core/tables/KiInterfaceTables.h"
#include "ui/editor/KivStrandedXEvents.h"
#include "ui/graphics/KivShownInWindow.h"

namespace juce
{

namespace
{
bool anyDirty(const std::vector<KivSkiaComponent::Scaffold::ScaffoldWithData>& list)
{
    for (const auto& entry : list)
        if (entry.scaffold->dirty.load() || anyDirty(entry.data.children))
            return true;
    return false;
}
} // namespace

Rectangle<int> KivAudioProcessorEditor::ringBoundsAround(Rectangle<int> element) noexcept
{
    const int width = element.getWidth() + 16;
    const int height = element.getHeight() + 16;
    return {element.getX() - 8, element.getY() - 8, std::max(width, 0), std::max(height, 0)};
}

void KivAudioProcessorEditor::updatePageStrip()
{
    const float offset = -advPagePosition * Ki_AdvPageStride;
    for (auto& page : advancedPages)
    {
        page->setTransform(AffineTransform::translation(offset, 0.0f));
        const float left = float(page->getX()) + offset;
        const float right = float(page->getRight()) + offset;
        page->setVisible(!(right <= 0.0f || left >= float(page->getWidth())));
    }
}

void KivAudioProcessorEditor::updateTooltipWindow()
{
    auto* under = Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    const bool overEditor = under != nullptr && (under == this || isParentOf(under));
    if (overEditor && tooltipWindow == nullptr)
    {
        tooltipWindow = std::make_unique<KivTooltipWindow>(nullptr, tooltipDelayMs);
        tooltipWindow->setOpaque(false);
    }
    else if (!overEditor && tooltipWindow != nullptr && !tooltipWindow->isVisible() &&
             under != tooltipWindow.get())
        tooltipWindow.reset();
}

void KivAudioProcessorEditor::timerCallback()
{
    // Pointer and key events another thread left in Xlib's queue reach the components now, not when
    // the next event arrives.
    KivStrandedXEvents::dispatch();
    audioProcessor.mEditorFifo.processAll(this);

    const auto paginator = Ki_AdvPaginator.get();
    bool availabilityDue = false;
    const auto& parameters = audioProcessor.getKivParameterUIs();
    beginValueBatch();
    for (std::uint32_t i = 0; i < parameters.size(); ++i)
    {
        float value = 0.0f;
        if (parameters[i] == nullptr || !parameters[i]->getValueIfUpdated(value))
            continue;
        updateParameter(i, value, true);
        if (!Ki_Parameters[i].metaTargets.empty())
            availabilityDue = true;
        if (i == paginator)
        {
            currentAdvPage = unsigned(ZYL0717PercentageToParameterFloatValue(i, value));
            pageSlide.start();
        }
    }
    endValueBatch();
    if (availabilityDue)
        runAvailabilityPass();

    pageSlide.collectFinished();
    const float previousPosition = advPagePosition;
    advPagePosition = pageSlide.ease(float(currentAdvPage), advPagePosition);
    updatePageStrip();

    mainPane.update(false);
    sidebarPane.update(false);
    advancedPane.update(false);

    // The focus ring follows the element with keyboard focus, when it lies in this window.
    auto* focused = Component::getCurrentlyFocusedComponent();
    std::shared_ptr<KivFocusRing::Data> ringData =
        focused != nullptr && isParentOf(focused) ? focusRingDataOf(focused) : nullptr;
    const auto previousRing = focusRingParent->pending.load();
    focusRingParent->pending.store(ringData);
    if (ringData != previousRing)
    {
        focusRingParent->changed = true;
        if (ringData != nullptr)
        {
            const auto area = rootContainer.getLocalArea(focused, focused->getLocalBounds());
            focusRingParent->setBounds(ringBoundsAround(area));
        }
    }
    ringData = focusRingParent->pending.load();

    if (isShownInWindow(rootContainer))
        rootContainer.update(false);
    // The viewer is a plain child of the root, not one it updates: its dialog's carets, focus
    // outlines and button animations advance here.
    if (modalViewer != nullptr)
        modalViewer->update(false);
    updateTooltipWindow();

    const float offset = -advPagePosition * Ki_AdvPageStride;
    const auto now = steadyClock()();
    if (firstShownTime == 0 && isShowing())
        firstShownTime = now;
    if (glStatus.load() == glNotStarted && frameStartTime.load() == 0 && firstShownTime != 0 &&
        now - firstShownTime > firstFrameTimeoutNs)
        glStatus.store(glFailed);

    if (glStatus.load() == glFailed)
    {
        if (!glDetached)
        {
            openGLContext.detach();
            glDetached = true;
            repaint();
        }
        paintedFrame.advPageOffset = offset;
        paintedFrame.scaffolds.clear();
        KivSkiaComponent::buildScaffoldCollection(paintedFrame.scaffolds, this, {});
        paintedFrame.focusRingData = ringData;
        const bool sketchesDirty = prepareSketchesWithoutOpenGL(offset);
        if (sketchesDirty || anyDirty(paintedFrame.scaffolds) || advPagePosition != previousPosition)
            repaint();
    }
    else
    {
        auto& slot = frameBuffer.writeSlot();
        slot.advPageOffset = offset;
        slot.scaffolds.clear();
        KivSkiaComponent::buildScaffoldCollection(slot.scaffolds, this, {});
        slot.focusRingData = ringData;
        frameBuffer.publish();
        framesPublished.fetch_add(1);
        if (now - frameStartTime.load() >= wakeAfterNs && openGLContext.isAttached())
            openGLContext.triggerRepaint();
    }

    pageSlide.advance();
}

} // namespace juce
