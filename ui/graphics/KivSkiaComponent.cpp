// KivSkiaComponent: the component side (painter, dirty flag, colour overrides), the frame collection
// on the message thread and painting once through the framework.
#include "ui/graphics/KivSkiaComponent.h"

#include "platform/canvas/Drawing2D.h"
#include "ui/graphics/KivGPUObjects.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace juce
{

KivSkiaComponent::Scaffold::Scaffold() = default;

KivSkiaComponent::Scaffold::~Scaffold()
{
    KivGPUReleasable::requestRelease(renderTarget);
    KivGPUReleasable::requestRelease(texture);
}

Colour KivSkiaComponent::Scaffold::findColorInPalette(int id) const
{
    Colour found;
    if (const auto own = palette.load(); own != nullptr && own->lookUp(id, found))
        return found;
    if (lookAndFeel->lookAndFeel.getPalette().lookUp(id, found))
        return found;
    return Colour();
}

void KivSkiaComponent::Scaffold::setColorInPalette(int id, Colour colour)
{
    const std::lock_guard<std::mutex> lock(paletteMutex);
    const auto current = palette.load();
    Colour held;
    if (current != nullptr && current->lookUp(id, held))
    {
        if (held != colour)
            current->setColor(id, colour);
        return;
    }
    auto pairs = current != nullptr ? current->getAllColors() : std::vector<KivColorPalette::ColorPair>{};
    pairs.emplace_back(id, colour);
    palette.store(std::make_shared<KivColorPalette>(pairs));
}

void KivSkiaComponent::Scaffold::UpdateData(const Data& frameData)
{
    data.alpha = frameData.alpha;
    data.visible = frameData.visible;
    // Painters draw the keyboard focus from this value: a frame that brings another one repaints,
    // also when the component's last repaint was drawn with an earlier frame's value.
    if (data.focus != frameData.focus)
        dirty.store(true);
    data.focus = frameData.focus;
    data.bounds = frameData.bounds;
    data.position = frameData.position;
    data.clip = frameData.clip;
    // Assigning over the previous frame's list reuses its storage when the tree kept its shape.
    if (&frameData != &data)
        data.children = frameData.children;
    for (auto& child : data.children)
        child.scaffold->UpdateData(child.data);
}

KivSkiaComponent::KivSkiaComponent() : scaffold(std::make_shared<Scaffold>())
{
    setOpaque(true);
}

KivSkiaComponent::~KivSkiaComponent() = default;

void KivSkiaComponent::visibilityChanged()
{
    scaffold->dirty.exchange(true);
}

void KivSkiaComponent::alphaChanged()
{
    scaffold->dirty.exchange(true);
}

void KivSkiaComponent::paint(Graphics&) {}

void KivSkiaComponent::setPainter(std::shared_ptr<PainterBase> newPainter)
{
    scaffold->painter.store(std::move(newPainter));
    scaffold->dirty.exchange(true);
}

namespace
{
/** The nearest ancestor that is a plug-in editor, else the top-level component. */
Component* editorOf(Component& component)
{
    for (auto* ancestor = component.getParentComponent(); ancestor != nullptr;
         ancestor = ancestor->getParentComponent())
        if (dynamic_cast<AudioProcessorEditor*>(ancestor) != nullptr)
            return ancestor;
    return component.getTopLevelComponent();
}

/** The component's top-left corner in the editor's unscaled coordinates: the framework conversion
    applies the transforms of the ancestors, whose area scale is divided out again. */
Point<float> positionInEditor(Component& component)
{
    auto* editor = editorOf(component);
    auto position = editor == &component ? Point<float>() : editor->getLocalPoint(&component, Point<float>());
    double areaScale = 1.0;
    for (auto* ancestor = component.getParentComponent(); ancestor != nullptr;
         ancestor = ancestor->getParentComponent())
        if (ancestor->isTransformed())
        {
            const auto t = ancestor->getTransform();
            areaScale *= std::sqrt(std::abs(double(t.mat00) * t.mat11 - double(t.mat01) * t.mat10));
        }
    const auto s = float(1.0 / areaScale);
    return {position.x * s, position.y * s};
}

std::int32_t focusOf(const Component& component)
{
    const auto* focused = Component::getCurrentlyFocusedComponent();
    if (focused == &component)
        return 1;
    return focused != nullptr && component.isParentOf(focused) ? 2 : 0;
}
} // namespace

void KivSkiaComponent::buildScaffoldCollection(std::vector<Scaffold::ScaffoldWithData>& list,
                                               Component* parent, ZYLChecked<Rectangle<float>> clip)
{
    if (!clip)
        clip = Rectangle<float>(0.0f, 0.0f, float(parent->getWidth()), float(parent->getHeight()));
    const auto parentClip = clip.get();
    for (auto* child : parent->getChildren())
    {
        const auto local = child->getLocalArea(parent, parentClip);
        const float left = std::max(0.0f, local.getX());
        const float top = std::max(0.0f, local.getY());
        const float width = std::min(float(child->getWidth()), local.getX() + local.getWidth()) - left;
        const float height = std::min(float(child->getHeight()), local.getY() + local.getHeight()) - top;
        const auto visiblePart =
            width < 0.0f || height < 0.0f ? Rectangle<float>() : Rectangle<float>(left, top, width, height);
        if (!child->isVisible() || !(visiblePart.getWidth() > 0.0f) || !(visiblePart.getHeight() > 0.0f))
            continue;

        auto* painted = dynamic_cast<KivSkiaComponent*>(child);
        if (painted == nullptr)
        {
            buildScaffoldCollection(list, child, visiblePart);
            continue;
        }
        Scaffold::ScaffoldWithData entry{painted->scaffold, {}};
        buildScaffoldCollection(entry.data.children, child, visiblePart);
        entry.data.position = positionInEditor(*child);
        entry.data.focus = focusOf(*child);
        entry.data.alpha = child->getAlpha();
        entry.data.visible = child->isVisible();
        entry.data.bounds = child->getBounds();
        entry.data.clip = visiblePart;
        list.push_back(std::move(entry));
    }
}

void KivSkiaComponent::simpleSkiaPaintOnce(Graphics& g, Rectangle<float> area,
                                           const std::function<void(gfx::Canvas*)>& paint)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    // A negative, NaN or unbounded area (or scale) would ask the framework for an image of a
    // meaningless size: it draws nothing, like an empty one.
    const double width = std::ceil(std::ceil(double(area.getWidth())) * s);
    const double height = std::ceil(std::ceil(double(area.getHeight())) * s);
    if (!(width >= 1.0 && height >= 1.0 && width <= 32767.0 && height <= 32767.0))
        return;
    Image image(Image::ARGB, int(width), int(height), true);
    {
        Image::BitmapData pixels(image, Image::BitmapData::readWrite);
        auto surface = gfx::Surface::makeRasterDirect(pixels.width, pixels.height, pixels.data,
                                                      std::size_t(pixels.lineStride));
        if (surface == nullptr || surface->getCanvas() == nullptr)
            return;
        auto* canvas = surface->getCanvas();
        canvas->scale(s, s);
        paint(canvas);
    }
    Graphics::ScopedSaveState saved(g);
    g.setImageResamplingQuality(Graphics::lowResamplingQuality);
    if (!g.isClipEmpty())
        g.drawImageTransformed(image, AffineTransform::scale(1.0f / s).translated(area.getX(), area.getY()));
}

} // namespace juce
