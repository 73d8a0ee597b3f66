// KivAudioProcessorEditor: the 16 ms tick on the message thread. It runs the processor's messages,
// takes changed parameter values, slides the advanced pages, ticks the components, moves the focus
// ring and hands the frame record to the render thread (or, once OpenGL failed, to the framework's
// painting).
#include "ui/editor/KivAudioProcessorEditor.h"

#include "core/KivAudioProcessor.h"
#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "core/tables/KiInterfaceTables.h"
#include "dsp/blocks/meters/MeterMessaging.h"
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

bool KivAudioProcessorEditor::sameEntries(const std::vector<KivSkiaComponent::Scaffold::ScaffoldWithData>& a,
                                           const std::vector<KivSkiaComponent::Scaffold::ScaffoldWithData>& b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const auto& x = a[i].data;
        const auto& y = b[i].data;
        if (a[i].scaffold != b[i].scaffold || !(x.alpha == y.alpha) || x.visible != y.visible || x.focus != y.focus ||
            x.bounds != y.bounds || x.position != y.position || x.clip != y.clip || !sameEntries(x.children, y.children))
            return false;
    }
    return true;
}

bool KivAudioProcessorEditor::takeFrameRecord(float advPageOffset, const std::shared_ptr<KivFocusRing::Data>& ringData)
{
    const float scale = effectiveScale.load();
    const float host = hostScale.load();
    const bool nowResizing = resizing.load();
    if (recordHandedOver && advPageOffset == lastRecord.advPageOffset && ringData == lastRecord.focusRingData &&
        scale == lastEffectiveScale && host == lastHostScale && nowResizing == lastResizing &&
        sameEntries(collected, lastRecord.scaffolds))
        return false;
    lastRecord.advPageOffset = advPageOffset;
    lastRecord.focusRingData = ringData;
    lastRecord.scaffolds.swap(collected);
    lastEffectiveScale = scale;
    lastHostScale = host;
    lastResizing = nowResizing;
    recordHandedOver = true;
    return true;
}

bool KivAudioProcessorEditor::renderInputsWaiting() const
{
    if (layoutImagesDirty.load() || audioProcessor.mEditorGLFifo.ring().size() != 0)
        return true;
    if (const auto channel = frameMeterChannel.load(); channel != nullptr && channel->hasWaitingRecords())
        return true;
    return !sketchesParked.load() && sketchHost.hasPendingChanges();
}

bool KivAudioProcessorEditor::prepareSketchesAheadOfFrame(bool frameCanFollow, bool frameComing)
{
    // The render thread holds the mutex briefly in each frame, and while it makes or replaces the set:
    // the tick waits, so that no step of the analysis is left out for it.
    std::lock_guard lock(sketchHost.mutex);
    if (sketchHost.set == nullptr)
        return false;
    // While a dialog shows, the sketches under its backdrop neither advance nor draw.
    const bool dialogShows = modalViewer != nullptr && modalViewer->showing.load();
    const bool moved = sketchHost.set->prepareAheadOfFrame(frameCanFollow, frameComing, !dialogShows);
    // What the tick handed them (an analysis that moved the bars) is input as the mouse's is: the
    // frame that takes it draws the sketches again, also when nothing else in the window changed.
    if (moved)
        sketchHost.inputArrived.store(true);
    return moved;
}

void KivAudioProcessorEditor::windowEventsArrived()
{
    windowVisibility.follow(*this);
    if (isTimerRunning() && getTimerInterval() != tickMs && windowVisibility.isVisible())
    {
        startTimer(tickMs);
        timerCallback();
    }
}

void KivAudioProcessorEditor::timerCallback()
{
    ticksRun.fetch_add(1, std::memory_order_relaxed);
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

    windowVisibility.follow(*this);
    const bool shown = isShownInWindow(*this);
    const bool canBeSeen = shown && windowVisibility.isVisible();
    if (modalFocusOwed)
        giveOwedModalFocus(canBeSeen);
    if (const int interval = shown && !canBeSeen ? hiddenTickMs : tickMs;
        isTimerRunning() && getTimerInterval() != interval)
        startTimer(interval);
    // Nothing can be drawn while the window cannot be seen: the record is taken again when it can.
    bool recordChanged = false;
    if (canBeSeen || !recordHandedOver)
    {
        collected.clear();
        KivSkiaComponent::buildScaffoldCollection(collected, this, {});
        recordChanged = takeFrameRecord(offset, ringData);
    }

    if (glStatus.load() == glFailed)
    {
        const bool detaching = !glDetached;
        if (detaching)
        {
            openGLContext.detach();
            glDetached = true;
            repaint();
        }
        if (recordChanged || detaching)
        {
            paintedFrame.advPageOffset = lastRecord.advPageOffset;
            paintedFrame.scaffolds = lastRecord.scaffolds;
            paintedFrame.focusRingData = lastRecord.focusRingData;
        }
        const bool sketchesDirty = prepareSketchesWithoutOpenGL(offset);
        owePaint(detaching || recordChanged || sketchesDirty);
        if (canBeSeen && repaintOwed())
            framesRequested.fetch_add(1, std::memory_order_relaxed);
    }
    else
    {
        if (recordChanged)
        {
            auto& slot = frameBuffer.writeSlot();
            slot.advPageOffset = lastRecord.advPageOffset;
            slot.scaffolds = lastRecord.scaffolds;
            slot.focusRingData = lastRecord.focusRingData;
            frameBuffer.publish();
            framesPublished.fetch_add(1);
        }
        // A record or a repaint the render thread has not taken yet is still owed a frame, also
        // after the window was hidden for a while.
        const bool owed = frameBuffer.hasUntaken() || anyDirty(lastRecord.scaffolds) ||
                          frameWantsAnother.load() || renderInputsWaiting();
        // The sketches' work whose outcome decides whether they show anything new (the spectrum's
        // analysis) runs here, ahead of the frame, whenever a frame could be asked for: for one that
        // is owed anyway, and for one it asks for only when it changed what they show.
        const bool frameCanFollow =
            canBeSeen && now - frameStartTime.load() >= wakeAfterNs && openGLContext.isAttached();
        const bool sketchesMoved =
            prepareSketchesAheadOfFrame(frameCanFollow && glStatus.load() == glRunning, owed);
        if ((owed || sketchesMoved) && frameCanFollow)
        {
            openGLContext.triggerRepaint();
            framesRequested.fetch_add(1, std::memory_order_relaxed);
        }
    }

    pageSlide.advance();
}

} // namespace juce
