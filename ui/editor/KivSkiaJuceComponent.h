// KivSkiaJuceComponent: the bridge through which a component that draws on the 2D layer's canvas is
// painted by the framework: the canvas lies over the pixels of a framework image made at the
// graphics context's pixel density, and the image is drawn at the component's logical size.
// KivTempJuceSkiaComponent adds the editor components' click hand-over and enablement rule.
#pragma once

#include "core/signals/KivSignals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace gfx
{
class Canvas;
class Surface;
} // namespace gfx

namespace juce
{

class KivSkiaJuceComponent : public Component
{
  public:
    KivSkiaJuceComponent();
    ~KivSkiaJuceComponent() override;

    /** Remakes the image when the size or the pixel scale changed (a NaN scale counts as changed),
        clears it, lets skiaPaint draw and draws the image scaled by 1 / scale. A component of zero
        width or height holds no image and draws nothing. On whichever thread paints it. */
    void paint(Graphics& g) override;
    /** Draws in the component's own units. Nothing here. */
    virtual void skiaPaint(gfx::Canvas*) {}

    /** The pixels drawn last (empty before the first paint, or at size 0). */
    const Image& getImage() const noexcept { return image; }
    float getPixelScale() const noexcept { return pixelScale; }

  private:
    std::unique_ptr<gfx::Surface> surface;
    float pixelScale = 1.0f;
    Image image;
    Point<int> imageSize;
};

class KivTempJuceSkiaComponent : public KivSkiaJuceComponent
{
  public:
    /** Hands the press to the parent's mouseDown, when there is a parent. */
    void mouseDown(const MouseEvent& e) override;
    /** Takes clicks (for itself and its children) exactly while no ancestor is disabled; then emits
        enablementSignal. */
    void enablementChanged() override;

    using Component::mouseExit;
    virtual void mouseExit() {}
    /** The per-frame tick of editor components: nothing to do here. */
    virtual bool update(bool) { return false; }

    KivSignals::Signal<void()> enablementSignal;
};

} // namespace juce
