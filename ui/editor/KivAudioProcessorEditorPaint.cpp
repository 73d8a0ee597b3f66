// KivAudioProcessorEditor: the window painted by the framework, once OpenGL could not run. The frame
// is the OpenGL one drawn through the framework: the advanced strip with its sketches at the page
// offset, the main artwork with its sketches, every collected component with its painter, and the
// focus ring. The tick runs the sketches' frame on the message thread then.
#include "ui/editor/KivAudioProcessorEditor.h"

#include "core/KivAudioProcessor.h"
#include "dsp/blocks/meters/MeterMessaging.h"
#include "platform/canvas/Drawing2D.h"

namespace juce
{

namespace
{
void paintEntries(Graphics& g, const std::vector<KivSkiaComponent::Scaffold::ScaffoldWithData>& list)
{
    for (const auto& entry : list)
    {
        const auto painter = entry.scaffold->painter.load();
        const auto& data = entry.data;
        if (painter != nullptr && data.visible && data.alpha > 0.0f)
        {
            Graphics::ScopedSaveState saved(g);
            g.setOpacity(data.alpha);
            const auto clip = data.clip.translated(data.position.x, data.position.y);
            g.reduceClipRegion(clip.getSmallestIntegerContainer());
            const Rectangle<float> area(data.position.x, data.position.y, float(data.bounds.getWidth()),
                                        float(data.bounds.getHeight()));
            KivSkiaComponent::simpleSkiaPaintOnce(g, area, [&](gfx::Canvas* canvas) { painter->skPaint(canvas); });
        }
        entry.scaffold->dirty.store(false);
        paintEntries(g, data.children);
    }
}
} // namespace

void KivAudioProcessorEditor::paintOverChildren(Graphics& g)
{
    // The painted components are opaque to the framework and draw nothing themselves, so the frame
    // goes over them rather than beneath (the framework clips an opaque child out of its parent).
    if (glDetached)
        paintWithoutOpenGL(g);
}

bool KivAudioProcessorEditor::prepareSketchesWithoutOpenGL(float advPageOffset)
{
    // The render thread is gone: its ring and the meter records are drained here instead.
    audioProcessor.mEditorGLFifo.processAll(this);
    if (sketchHost.meterChannel != nullptr)
        sketchHost.meterChannel->DrainToSinks();
    auto* set = currentSketchSet();
    if (set == nullptr)
        return false;
    std::lock_guard lock(sketchHost.mutex);
    set->advancedPaneOffset.store(advPageOffset);
    const bool dirty = set->prepareFrameWithoutOpenGL(sketchHost);
    set->endFrame();
    return dirty;
}

void KivAudioProcessorEditor::paintSketchLayers(Graphics& g, bool advanced)
{
    std::lock_guard lock(sketchHost.mutex);
    if (sketchHost.set != nullptr)
        sketchHost.set->paintLayers(g, advanced);
}

void KivAudioProcessorEditor::paintWithoutOpenGL(Graphics& g)
{
    g.fillAll(Colour::fromFloatRGBA(0.2f, 0.2f, 0.2f, 1.0f));
    const float scale = effectiveScale.load() * hostScale.load();
    {
        Graphics::ScopedSaveState saved(g);
        g.addTransform(AffineTransform::translation(paintedFrame.advPageOffset, 0.0f).scaled(scale));
        advancedLayout.paintEntireComponent(g, true);
        paintSketchLayers(g, true);
    }
    Graphics::ScopedSaveState saved(g);
    g.addTransform(AffineTransform::scale(scale));
    mainLayout.paintEntireComponent(g, true);
    paintSketchLayers(g, false);
    // Collected positions and clips are in unscaled editor units, like the artwork.
    const auto ring = paintedFrame.focusRingData;
    const KivFocusRing::Data wanted = ring != nullptr ? *ring : KivFocusRing::Data{};
    if (!sameFocusRing(wanted, focusRingParent->current))
    {
        focusRingParent->painter->data = wanted;
        focusRingParent->current = wanted;
    }
    // The painters read their component's frame description (size, visible part), which the render
    // thread would otherwise have handed them.
    for (const auto& entry : paintedFrame.scaffolds)
        entry.scaffold->UpdateData(entry.data);
    paintEntries(g, paintedFrame.scaffolds);
}

} // namespace juce
