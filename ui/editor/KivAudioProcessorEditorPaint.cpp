// KivAudioProcessorEditor: the window painted by the framework, once OpenGL could not run. The frame
// is the OpenGL one without sketches: the advanced strip at the page offset, the main artwork, every
// collected component with its painter, and the focus ring.
#include "ui/editor/KivAudioProcessorEditor.h"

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

void KivAudioProcessorEditor::paintWithoutOpenGL(Graphics& g)
{
    g.fillAll(Colour::fromFloatRGBA(0.2f, 0.2f, 0.2f, 1.0f));
    const float scale = effectiveScale.load() * hostScale.load();
    {
        Graphics::ScopedSaveState saved(g);
        g.addTransform(AffineTransform::translation(paintedFrame.advPageOffset, 0.0f).scaled(scale));
        advancedLayout.paintEntireComponent(g, true);
    }
    Graphics::ScopedSaveState saved(g);
    g.addTransform(AffineTransform::scale(scale));
    mainLayout.paintEntireComponent(g, true);
    // Collected positions and clips are in unscaled editor units, like the artwork.
    const auto ring = paintedFrame.focusRingData;
    const KivFocusRing::Data wanted = ring != nullptr ? *ring : KivFocusRing::Data{};
    if (!sameFocusRing(wanted, focusRingParent->current))
    {
        focusRingParent->painter->data = wanted;
        focusRingParent->current = wanted;
    }
    paintEntries(g, paintedFrame.scaffolds);
}

} // namespace juce
