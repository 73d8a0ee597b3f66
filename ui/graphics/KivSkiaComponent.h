// KivSkiaComponent: a framework component that never paints through the framework. Its painter draws
// on the 2D layer's canvas on the OpenGL render thread, into the pixel buffer of a render record (the
// scaffold) that both threads share; the frame collection and the quad renderer put it on screen.
#pragma once

#include "core/parameters/ZYLChecked.h"
#include "dsp/vector/ZYLArray.h"
#include "ui/controls/KivAnimationController.h"
#include "ui/graphics/KivColorPalette.h"
#include "ui/graphics/KivLookAndFeel.h"
#include "ui/graphics/ZYLAtomicSharedPtr.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace gfx
{
class Canvas;
class Surface;
} // namespace gfx

class KivRenderer;
class KivTexture;
class KivRenderTarget;

namespace juce
{

/** The message thread owns the component, sets its painter, marks it dirty and overrides colours;
    the render thread rasterises the painter into the scaffold's pixels, keeps its texture current
    and composites it. The scaffold is shared, so the component may be destroyed while a collected
    frame still draws it. */
class KivSkiaComponent : public Component
{
  public:
    /** Base of every painter: draws the component on a canvas, on the render thread. The painter
        lives in its scaffold and never outlives it. */
    class PainterBase;

    /** The render record of one component, shared between the component and the frames that
        collected it. The message thread writes only dirty, painter, palette and (once, before the
        first frame) forceRenderTarget; everything else belongs to the render thread. */
    class Scaffold
    {
      public:
        struct ScaffoldWithData;

        /** One component's description in a frame, collected on the message thread. bounds,
            position and clip are in the editor's unscaled units. */
        struct Data
        {
            float alpha = 1.0f; ///< opacity 0..1
            bool visible = false;
            std::int32_t focus = 0; ///< 0 none, 1 the component has keyboard focus, 2 a descendant has
            Rectangle<int> bounds;  ///< relative to the parent
            Point<float> position;  ///< top-left corner in the editor's coordinates
            Rectangle<float> clip;  ///< the visible part, in the component's own coordinates
            std::vector<ScaffoldWithData> children; ///< nested painted components, back to front

            Data() = default;
            Data(const Data&) = default;
            Data(Data&&) noexcept = default;
            Data& operator=(const Data&) = default;
            Data& operator=(Data&&) noexcept = default;
            /** Releases the child entries last to first (the front one, drawn lowest, goes last), each
                one's own children before its scaffold. */
            ~Data();
        };

        /** One entry of a frame's render list. */
        struct ScaffoldWithData
        {
            std::shared_ptr<Scaffold> scaffold;
            Data data;
        };

        /** What a repaint needs besides the scaffold. */
        struct InternalPaintData
        {
            std::shared_ptr<KivTexture>* texture;
            std::shared_ptr<KivRenderTarget>* renderTarget; ///< may hold null
            gfx::Canvas* canvas;
            bool resetMatrix; ///< the canvas transform must be set again
        };

        struct Size
        {
            std::int32_t width = 0;
            std::int32_t height = 0;
        };

        Scaffold();
        /** Flags the texture and render target for release by the renderer; makes no OpenGL call,
            so it may run on either thread. */
        ~Scaffold();
        Scaffold(const Scaffold&) = delete;
        Scaffold& operator=(const Scaffold&) = delete;

        /** The component's own colour for id, else the look-and-feel's, else transparent black. No
            lock; any thread. */
        Colour findColorInPalette(int id) const;
        /** Overrides a colour for this component: a held id is recoloured in place (readers see the
            old or the new colour), a new id builds a new palette that keeps the earlier overrides.
            Does not repaint. Message thread. */
        void setColorInPalette(int id, Colour colour);

        /** Takes a frame's description of this component and, recursively, of its children. Render
            thread. */
        void UpdateData(const Data& frameData);
        /** Keeps the texture at the component's size and pixel scale, repaints and uploads when the
            painter data, the visible part or (after a move has settled) the position changed, and
            prepares the children. Render thread, context current. */
        void UpdateChild(KivRenderer* renderer);
        /** Composites this component and its children into the renderer's current target; a group
            below full opacity (or forced) goes through its render target, redrawn only when
            something inside changed. Render thread, context current. */
        void DrawChild(KivRenderer* renderer);
        /** Whether this scaffold or any below it changed since it was last composited. */
        bool TextureNeedsRepaint() const;
        /** Whether it composites as one group through its render target (below full opacity, or
            forced): its children are then drawn inside the group. Render thread. */
        bool drawsAsGroup() const noexcept { return !renderTarget.expired(); }
        /** Whether what it composites changed since it was last composited: its texture (pixels,
            place, opacity) or, for a group, anything inside the group. Render thread. */
        bool changedSinceComposited() const { return drawsAsGroup() ? TextureNeedsRepaint() : textureChanged; }
        /** Composites this scaffold alone, or its whole group, into the renderer's current target;
            DrawChild is this followed by the children of a scaffold that is no group. */
        void DrawOwnPicture(KivRenderer& renderer);
        /** Appends the scaffolds of a frame's list in the order DrawChild composites them, a group
            counting once (its children are drawn inside it). Render thread, after UpdateChild. */
        static void appendInCompositingOrder(const std::vector<ScaffoldWithData>& list,
                                             std::vector<Scaffold*>& order);
        /** The repaint: clears the pixels, paints the painter inside the visible part and uploads. */
        void skiaPaintInternal(InternalPaintData& paint);

        /** How the pixel buffer is allocated (ZYLArray::allocateArray; throws std::bad_alloc on
            failure). Tests make it fail. */
        using PixelAllocation = void (*)(ZYLArray<char>& pixels, unsigned bytes);
        static PixelAllocation allocatePixels;

        bool forceRenderTarget = false;
        bool textureChanged = true;
        /** The last repaint left every pixel clear (no painter, or one that drew nothing): compositing
            the texture would change nothing, so it is left out. Render thread. */
        bool blank = false;
        std::atomic<bool> dirty{true};
        Data data;
        ZYLArray<char> pixels;
        std::unique_ptr<gfx::Surface> surface;
        Size allocatedSize;
        float lastAlpha = 1.0f;
        float allocatedScale = 1.0f;
        std::int32_t stillFrames = 0;
        ZYLChecked<Point<float>> lastPosition; ///< device pixels from the editor's top-left corner
        ZYLChecked<Rectangle<float>> lastClip;
        ZYLChecked<Point<float>> paintOffset; ///< sub-pixel offset of the last paint
        ZYLAtomicSharedPtr<PainterBase> painter;
        std::weak_ptr<KivTexture> texture;           ///< owned by the renderer
        std::weak_ptr<KivRenderTarget> renderTarget; ///< owned by the renderer
        std::mutex paletteMutex;
        ZYLAtomicSharedPtr<KivColorPalette> palette;
        SharedResourcePointer<KivLookAndFeelWrapper> lookAndFeel;

      private:
        /** Drops the surface and flags the texture and render target for release. */
        void releaseGPUObjects(std::shared_ptr<KivTexture>& liveTexture,
                               std::shared_ptr<KivRenderTarget>& liveTarget);
        /** Remakes texture, pixels and surface for a new size or scale; false when the component
            gets no surface this frame. */
        bool reallocate(KivRenderer& renderer, float scale, std::shared_ptr<KivTexture>& liveTexture,
                        std::shared_ptr<KivRenderTarget>& liveTarget);
        void updateOpacity(KivRenderer& renderer, const KivTexture& liveTexture,
                           std::shared_ptr<KivRenderTarget>& liveTarget);
        void updateChildren(KivRenderer* renderer);
    };

    /** Creates the scaffold and makes the component opaque, so that the framework never paints
        what lies behind it. */
    KivSkiaComponent();
    ~KivSkiaComponent() override;

    /** Only mark the scaffold dirty. */
    void visibilityChanged() override;
    void alphaChanged() override;
    /** Draws nothing: only the OpenGL compositor shows the component (simpleSkiaPaintOnce paints
        through the framework where that is needed). */
    void paint(Graphics&) override;
    /** Layout components paint here directly; empty by default. */
    virtual void skiaPaint(gfx::Canvas*) {}

    /** Stores the painter (null leaves the component blank) and marks the scaffold dirty. */
    void setPainter(std::shared_ptr<PainterBase> newPainter);
    /** Marks the scaffold dirty: the painter paints again in the next frame. */
    void skiaRepaint() { scaffold->dirty.exchange(true); }

    /** Appends an entry for every visible painted component inside parent to list, in painting
        order, with the painted components nested inside each one as its children. clip is the
        visible part of parent in its own coordinates (empty: all of it). Message thread. */
    static void buildScaffoldCollection(std::vector<Scaffold::ScaffoldWithData>& list, Component* parent,
                                        ZYLChecked<Rectangle<float>> clip);

    /** Paints once through the framework: paint draws on a canvas over an image of the area's size
        at the context's pixel scale, which is then drawn at the area's top-left corner. Nothing for
        an empty area. Message thread. */
    static void simpleSkiaPaintOnce(Graphics& g, Rectangle<float> area,
                                    const std::function<void(gfx::Canvas*)>& paint);

    const std::shared_ptr<Scaffold> scaffold;
};

class KivSkiaComponent::PainterBase
{
  public:
    /** A painter for component with numAnimations animation records. */
    PainterBase(KivSkiaComponent* component, std::uint32_t numAnimationsIn)
        : numAnimations(numAnimationsIn), animations(numAnimationsIn), scaffold(component->scaffold.get())
    {
    }
    virtual ~PainterBase() = default;
    PainterBase(const PainterBase&) = delete;
    PainterBase& operator=(const PainterBase&) = delete;

    /** Draws the component in its own unscaled units; the canvas is cleared and clipped to the
        visible part. Render thread. */
    virtual void skPaint(gfx::Canvas* canvas) = 0;

    std::uint32_t numAnimations;
    std::vector<KivAnimationController> animations;
    Scaffold* scaffold;
};

} // namespace juce
