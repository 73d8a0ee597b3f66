// KivAudioProcessorEditor: the window painted by the framework, once OpenGL could not run. The frame
// is the OpenGL one drawn through the framework: the advanced strip with its sketches at the page
// offset, the main artwork with its sketches, every collected component with its painter, and the
// focus ring. The tick runs the sketches' frame on the message thread then.
#include "ui/editor/KivAudioProcessorEditor.h"

#include "core/KivAudioProcessor.h"
#include "dsp/blocks/meters/MeterMessaging.h"
#include "platform/canvas/Drawing2D.h"

#include <cmath>

namespace juce
{

namespace
{
/** Where an entry lies, in the editor's unscaled units. */
Rectangle<float> areaOf(const KivSkiaComponent::Scaffold::Data& data)
{
    return {data.position.x, data.position.y, float(data.bounds.getWidth()), float(data.bounds.getHeight())};
}

/** The union of the visible parts, inside the window, of the entries (and entries inside them) that
    asked for a repaint. An entry with no visible part there has nothing to paint: its request is
    answered at once, or it would wait for a paint that never covers it. */
void addDirtyAreas(const std::vector<KivSkiaComponent::Scaffold::ScaffoldWithData>& list, Rectangle<float> window,
                   Rectangle<float>& area)
{
    for (const auto& entry : list)
    {
        if (entry.scaffold->dirty.load())
        {
            const auto visible = entry.data.clip.translated(entry.data.position.x, entry.data.position.y)
                                     .getIntersection(window);
            if (visible.isEmpty() || !entry.data.visible)
                entry.scaffold->dirty.store(false);
            else
                area = area.getUnion(visible);
        }
        addDirtyAreas(entry.data.children, window, area);
    }
}

/** Paints the entries whose visible part meets g's clip; an entry left out keeps its repaint
    request for the paint that covers it. */
void paintEntries(Graphics& g, const std::vector<KivSkiaComponent::Scaffold::ScaffoldWithData>& list)
{
    for (const auto& entry : list)
    {
        const auto painter = entry.scaffold->painter.load();
        const auto& data = entry.data;
        const auto clip = data.clip.translated(data.position.x, data.position.y);
        if (!g.clipRegionIntersects(clip.getSmallestIntegerContainer()))
        {
            paintEntries(g, data.children);
            continue;
        }
        if (painter != nullptr && data.visible && data.alpha > 0.0f)
        {
            Graphics::ScopedSaveState saved(g);
            g.setOpacity(data.alpha);
            g.reduceClipRegion(clip.getSmallestIntegerContainer());
            KivSkiaComponent::simpleSkiaPaintOnce(g, areaOf(data), [&](gfx::Canvas* canvas) { painter->skPaint(canvas); });
        }
        entry.scaffold->dirty.store(false);
        paintEntries(g, data.children);
    }
}
} // namespace

void KivAudioProcessorEditor::owePaint(bool everything)
{
    if (everything)
    {
        owedArea = getLocalBounds();
        return;
    }
    // Only components asked for a repaint (a focus ring marching, a caret blinking, a value):
    // their rectangles are painted again, and what lies under and over them there.
    const float scale = effectiveScale.load() * hostScale.load();
    Rectangle<float> dirtyArea;
    addDirtyAreas(paintedFrame.scaffolds, getLocalBounds().toFloat() / scale, dirtyArea);
    if (dirtyArea.isEmpty())
        return;
    owedArea = owedArea.getUnion((dirtyArea * scale).getSmallestIntegerContainer().expanded(1));
}

bool KivAudioProcessorEditor::repaintOwed()
{
    if (owedArea.isEmpty())
        return false;
    repaint(owedArea);
    lastRepaintAsked = owedArea;
    owedArea = {};
    return true;
}

void KivAudioProcessorEditor::drawLayout(Graphics& g, KivLayoutComponent& layout, PaintedLayout& painted)
{
    // The artwork changes only with the layout (dark mode, language), the size and the pixel scale:
    // it is painted once into an image and drawn from there, as the OpenGL frame does with its
    // layout images, instead of being rasterised again in every paint.
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto size = layout.getLocalBounds().getBottomRight();
    if (painted.image.isNull() || !(painted.scale == s) || painted.size != size || painted.generation != layoutGeneration)
    {
        painted.image = {};
        painted.scale = s;
        painted.size = size;
        painted.generation = layoutGeneration;
        const double width = std::ceil(double(size.x) * double(s));
        const double height = std::ceil(double(size.y) * double(s));
        if (!(width >= 1.0 && height >= 1.0 && width <= 32767.0 && height <= 32767.0))
            return;
        painted.image = Image(Image::ARGB, int(width), int(height), true, SoftwareImageType());
        Graphics into(painted.image);
        into.addTransform(AffineTransform::scale(s));
        layout.paintEntireComponent(into, true);
    }
    if (painted.image.isNull())
        return;
    g.setImageResamplingQuality(Graphics::lowResamplingQuality);
    g.drawImageTransformed(painted.image, AffineTransform::scale(1.0f / s));
}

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
    bool tookIn = false;
    auto* set = currentSketchSet(tookIn);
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
    if (layoutImagesDirty.exchange(false))
        ++layoutGeneration;
    {
        Graphics::ScopedSaveState saved(g);
        g.addTransform(AffineTransform::translation(paintedFrame.advPageOffset, 0.0f).scaled(scale));
        drawLayout(g, advancedLayout, paintedAdvancedLayout);
        paintSketchLayers(g, true);
    }
    Graphics::ScopedSaveState saved(g);
    g.addTransform(AffineTransform::scale(scale));
    drawLayout(g, mainLayout, paintedMainLayout);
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
