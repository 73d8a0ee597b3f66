// KivSkiaJuceComponent: the framework painting bridge.
#include "ui/editor/KivSkiaJuceComponent.h"

#include "platform/canvas/Drawing2D.h"

#include <cmath>

namespace juce
{

KivSkiaJuceComponent::KivSkiaJuceComponent() = default;
KivSkiaJuceComponent::~KivSkiaJuceComponent() = default;

void KivSkiaJuceComponent::paint(Graphics& g)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = getWidth();
    const int h = getHeight();
    if (image.isNull() || imageSize != Point<int>(w, h) || !(s == pixelScale))
    {
        imageSize = {w, h};
        surface.reset();
        image = {};
        if (w == 0 || h == 0)
        {
            pixelScale = 1.0f;
            return;
        }
        const double pixelWidth = std::ceil(double(w) * double(s));
        const double pixelHeight = std::ceil(double(h) * double(s));
        // A scale that is not finite or not positive gives no image that could be drawn.
        if (!(pixelWidth >= 1.0 && pixelHeight >= 1.0 && pixelWidth <= 32767.0 && pixelHeight <= 32767.0))
        {
            pixelScale = s;
            return;
        }
        image = Image(Image::ARGB, int(pixelWidth), int(pixelHeight), false, SoftwareImageType());
        pixelScale = s;
        Image::BitmapData pixels(image, Image::BitmapData::readWrite);
        // The software image keeps its pixels in place for its whole life, so the surface may
        // draw straight into them after the bitmap access ends.
        surface = gfx::Surface::makeRasterDirect(pixels.width, pixels.height, pixels.data,
                                                 std::size_t(pixels.lineStride));
        if (surface != nullptr && surface->getCanvas() != nullptr)
            surface->getCanvas()->scale(s, s);
    }

    gfx::Canvas* canvas = surface != nullptr ? surface->getCanvas() : nullptr;
    if (canvas == nullptr)
        return;
    const int depth = canvas->getSaveCount();
    canvas->save();
    canvas->clear(0);
    skiaPaint(canvas);
    {
        // Opening the pixels for writing tells the framework that they changed, so any copy it
        // keeps (an OpenGL texture of the image) is made again.
        Image::BitmapData changed(image, Image::BitmapData::readWrite);
    }
    g.setImageResamplingQuality(Graphics::lowResamplingQuality);
    if (!g.isClipEmpty())
        g.drawImageTransformed(image, AffineTransform::scale(1.0f / s));
    canvas->restoreToCount(depth);
}

void KivTempJuceSkiaComponent::mouseDown(const MouseEvent& e)
{
    if (auto* parent = getParentComponent())
        parent->mouseDown(e);
}

void KivTempJuceSkiaComponent::enablementChanged()
{
    // isEnabled() is false when this component or any of its parents is disabled.
    const bool disabledAncestor = !isEnabled();
    setInterceptsMouseClicks(!disabledAncestor, !disabledAncestor);
    enablementSignal();
}

} // namespace juce
