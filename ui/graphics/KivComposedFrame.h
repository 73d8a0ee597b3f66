// KivComposedFrame: the window's picture kept as it stood part-way through a frame (everything under
// the painted components, and the components up to the first one that changed), so that a frame in
// which only a later component changed starts from it instead of composing all of that again.
#pragma once

#include "ui/graphics/KivSkiaComponent.h"

#include <cstddef>
#include <memory>
#include <vector>

class KivRenderer;
class KivRenderTarget;

/** The picture is a copy of the window's framebuffer (resolved, when it is multisampled) in a render
    target the renderer owns. It stands for the scaffolds it was kept after, in compositing order;
    the caller forgets it whenever anything under the components changes. Render thread, with the
    context current. */
class KivComposedFrame
{
  public:
    using Order = std::vector<juce::KivSkiaComponent::Scaffold*>;
    static constexpr std::size_t none = std::size_t(-1);

    /** How many scaffolds of order, from the first, the kept picture holds as they are now: each
        the same scaffold it was kept after, none changed since it was composited, the picture kept
        at width x height. The frame draws the scaffolds from there on over the picture. none when no
        picture fits. */
    std::size_t heldOf(const Order& order, int width, int height) const;

    /** Keeps the picture of the window's framebuffer (width x height pixels), which holds the first
        count scaffolds of order over everything under them. Leaves framebuffer 0 bound. Nothing when
        the context cannot copy between framebuffers. */
    void keep(KivRenderer& renderer, const Order& order, std::size_t count, int width, int height);

    /** Draws the kept picture over the whole of the renderer's current target, replacing what was
        there (no blending). */
    void show(KivRenderer& renderer);

    /** Nothing is kept from here on (the picture's target is given back to the renderer). */
    void forget();

  private:
    std::shared_ptr<KivRenderTarget> target;
    Order held;
    int heldWidth = 0;
    int heldHeight = 0;
};
