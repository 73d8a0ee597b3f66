// The scaffold's render-thread half: texture and pixel buffer at the component's size and pixel
// scale, the repaint decision (dirty, visible part changed, settled after a move), the repaint and
// upload, and compositing through the quad renderer, with render targets for faded groups.
#include "ui/graphics/KivSkiaComponent.h"

#include "platform/canvas/Drawing2D.h"
#include "ui/graphics/KivRenderer.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

using namespace juce::gl;

namespace juce
{

// Destroys the children last to first, an order the vector's own destructor does not promise.
KivSkiaComponent::Scaffold::Data::~Data()
{
    while (!children.empty())
        children.pop_back();
}

namespace
{
/** The pixel size of a texture for a component of width x height units at scale: one pixel more
    than the scaled size in each direction, room for the sub-pixel paint offset. {0, 0} when the
    component gets no texture: a size of 0 or below, a scale that is not a positive number, or a
    side the context cannot hold. */
KivSkiaComponent::Scaffold::Size pixelSizeFor(int width, int height, float scale, int maxSide)
{
    // The negated comparison also rejects a NaN scale, and isfinite rejects an infinite one.
    if (width <= 0 || height <= 0 || !(scale > 0.0f) || !std::isfinite(scale))
        return {};
    // For example, 33 units at scale 1.25 give 41.25 + 1 = 42.25, rounded up to 43 pixels.
    const float pixelWidth = std::ceil(float(width) * scale + 1.0f);
    const float pixelHeight = std::ceil(float(height) * scale + 1.0f);
    // The limit is tested on the floats, so a value too large for int32 never reaches the casts
    // below.
    if (!(pixelWidth <= float(maxSide) && pixelHeight <= float(maxSide)))
        return {};
    return {std::int32_t(pixelWidth), std::int32_t(pixelHeight)};
}

/** Whether every byte of the pixels is 0 (premultiplied transparent black). */
bool allClear(const ZYLArray<char>& pixels) noexcept
{
    // ORs the buffer together eight bytes at a time, then the remaining bytes singly: a 3 x 1
    // image of 12 bytes is one word and four tail bytes.
    const std::size_t bytes = pixels.size;
    const auto* words = reinterpret_cast<const std::uint64_t*>(pixels.data);
    const std::size_t count = bytes / sizeof(std::uint64_t);
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < count; ++i)
        any |= words[i];
    for (std::size_t i = count * sizeof(std::uint64_t); i < bytes; ++i)
        any |= std::uint64_t(static_cast<unsigned char>(pixels.data[i]));
    return any == 0;
}
} // namespace

// reallocate gets its pixel buffer through this function and takes a std::bad_alloc from it as
// "nothing to show this frame".
KivSkiaComponent::Scaffold::PixelAllocation KivSkiaComponent::Scaffold::allocatePixels =
    [](ZYLArray<char>& pixels, unsigned bytes) { pixels.allocateArray(bytes); };

// Drops everything made for the current size. The members are weak handles and the two arguments
// are the caller's locked copies, so both sets are cleared; the caller must not use its pointers
// afterwards. With the texture handle empty, the next UpdateChild reallocates.
void KivSkiaComponent::Scaffold::releaseGPUObjects(std::shared_ptr<KivTexture>& liveTexture,
                                                   std::shared_ptr<KivRenderTarget>& liveTarget)
{
    surface.reset();
    // The release is requested while the handles still refer to the objects; after the resets
    // below there would be nothing to pass.
    KivGPUReleasable::requestRelease(texture);
    KivGPUReleasable::requestRelease(renderTarget);
    texture.reset();
    renderTarget.reset();
    liveTexture.reset();
    liveTarget.reset();
}

// Remakes texture, pixel buffer and surface for the present bounds and scale, and updates the
// caller's pointers to match. False means there is nothing to paint into, and UpdateChild then
// goes straight on to the children.
bool KivSkiaComponent::Scaffold::reallocate(KivRenderer& renderer, float scale,
                                            std::shared_ptr<KivTexture>& liveTexture,
                                            std::shared_ptr<KivRenderTarget>& liveTarget)
{
    textureChanged = true;
    allocatedSize = {data.bounds.getWidth(), data.bounds.getHeight()};
    allocatedScale = scale;
    // A new buffer holds no picture yet. UpdateChild reads this flag after the call and so
    // repaints even if the component itself has not changed.
    dirty.exchange(true);

    const auto size =
        pixelSizeFor(allocatedSize.width, allocatedSize.height, scale, renderer.getMaxTextureSize());
    if (size.width == 0)
    {
        releaseGPUObjects(liveTexture, liveTarget);
        return false;
    }

    auto made = std::make_shared<KivTexture>(size.width, size.height);
    // The old texture must be handed over for release before the weak member is overwritten with
    // the new one.
    KivGPUReleasable::requestRelease(texture);
    texture = made;
    liveTexture = made;
    renderer.AttachGPUReleasable(made);

    // An existing group target is kept and resized along with the texture, so a fade in progress
    // does not need a new target.
    if (liveTarget != nullptr)
    {
        liveTarget->width = float(size.width);
        liveTarget->height = float(size.height);
        liveTarget->CreateTexture();
    }

    // The surface draws directly into the memory of pixels, so it has to go before that memory is
    // replaced.
    surface.reset();
    try
    {
        // Computed in 64 bits because allocatePixels takes a 32-bit count: 32768 x 32768 x 4 is
        // 4294967296, one more than fits, and would wrap to 0.
        const auto bytes = std::uint64_t(size.width) * std::uint64_t(size.height) * 4u;
        if (bytes > std::numeric_limits<std::uint32_t>::max())
            throw std::bad_alloc();
        allocatePixels(pixels, unsigned(bytes));
    }
    catch (const std::bad_alloc&)
    {
        // No memory for this component: it shows nothing this frame and tries again in the next
        // (its texture is gone, so the next frame reallocates); the rest of the frame goes on.
        releaseGPUObjects(liveTexture, liveTarget);
        return false;
    }
    surface =
        gfx::Surface::makeRasterDirect(size.width, size.height, pixels.data, std::size_t(size.width) * 4u);
    return surface != nullptr && surface->getCanvas() != nullptr && liveTexture != nullptr;
}

// Takes over the component's alpha and makes or drops the render target accordingly. A target
// exists only while the alpha is below 1 or forceRenderTarget is set.
void KivSkiaComponent::Scaffold::updateOpacity(KivRenderer& renderer, const KivTexture& liveTexture,
                                               std::shared_ptr<KivRenderTarget>& liveTarget)
{
    textureChanged = true;
    lastAlpha = data.alpha;
    // The alpha is applied once to the finished group. Applied to each picture instead, two
    // overlapping opaque children at 0.5 would cover 0.75 where they overlap.
    if (lastAlpha < 1.0f || forceRenderTarget)
    {
        if (liveTarget == nullptr)
        {
            auto made = KivRenderTarget::makeOffscreen(liveTexture.x, liveTexture.y, float(liveTexture.width),
                                                       float(liveTexture.height));
            KivGPUReleasable::requestRelease(renderTarget);
            renderTarget = made;
            made->CreateTexture();
            renderer.AttachGPUReleasable(made);
            liveTarget = std::move(made);
        }
    }
    else if (liveTarget != nullptr)
    {
        KivGPUReleasable::requestRelease(renderTarget);
        renderTarget.reset();
        liveTarget.reset();
    }
}

void KivSkiaComponent::Scaffold::updateChildren(KivRenderer* renderer)
{
    for (auto& child : data.children)
        child.scaffold->UpdateChild(renderer);
}

// Prepares this scaffold for the frame, then its children: size first, then opacity, then position
// and repaint. Later steps rely on earlier ones, since the opacity step needs a live texture and
// the repaint needs the surface. DrawChild afterwards only composites what was prepared here.
void KivSkiaComponent::Scaffold::UpdateChild(KivRenderer* renderer)
{
    if (renderer == nullptr)
        return;
    auto liveTexture = texture.lock();
    auto liveTarget = renderTarget.lock();
    const float scale = renderer->getRenderingScale() * renderer->getUiScale();

    // With a NaN on either side, the negated equality counts as a changed scale.
    const bool reallocating = liveTexture == nullptr || data.bounds.getWidth() != allocatedSize.width ||
                              data.bounds.getHeight() != allocatedSize.height || !(scale == allocatedScale);
    // A component without a texture still passes the update on, because its children have textures
    // of their own.
    if (reallocating && !reallocate(*renderer, scale, liveTexture, liveTarget))
    {
        updateChildren(renderer);
        return;
    }

    // The second condition covers a target lost in an earlier failed reallocation: the alpha may
    // be unchanged, yet the target has to be made again.
    if (!(data.alpha == lastAlpha) || (reallocating && liveTarget == nullptr))
        updateOpacity(*renderer, *liveTexture, liveTarget);

    if (surface != nullptr && surface->getCanvas() != nullptr)
    {
        // Reads and clears the flag before painting, so a request that arrives during the paint
        // stays set for the next frame.
        const bool wasDirty = dirty.exchange(false);
        const bool clipChanged = !lastClip || lastClip.get() != data.clip;
        if (clipChanged)
            lastClip = data.clip;
        const Point<float> scaledPosition = data.position * scale;

        bool repaint = false;
        if (lastPosition && lastPosition.get() == scaledPosition)
        {
            // stillFrames is 0 after a paint and 1 after a slide. The next two frames at rest
            // raise it to 2 and 3, and the third repaints, which sets it back to 0.
            if (wasDirty || clipChanged)
                repaint = true;
            else if (stillFrames == 1 || stillFrames == 2)
                ++stillFrames;
            else if (stillFrames >= 3)
                repaint = true;
        }
        else
        {
            lastPosition = scaledPosition;
            if (wasDirty || clipChanged || !paintOffset)
                repaint = true;
            else
            {
                // Moved without other changes: slide the texture now, repaint sharp once it settles.
                textureChanged = true;
                // The picture already contains paintOffset, so that is subtracted. Painted at
                // 10.25 (offset 0.25) and moved to 13.75, the texture goes to 13.5, between
                // pixels, until the repaint.
                const auto at = scaledPosition - paintOffset.get();
                liveTexture->x = at.x;
                liveTexture->y = at.y;
                if (liveTarget != nullptr)
                {
                    liveTarget->originX = at.x;
                    liveTarget->originY = at.y;
                    if (liveTarget->texture != nullptr)
                    {
                        liveTarget->texture->x = at.x;
                        liveTarget->texture->y = at.y;
                    }
                }
                stillFrames = 1;
            }
        }
        if (repaint)
        {
            // After a reallocation the surface's canvas is new and has no transform yet, so the
            // last field asks for the matrix to be set.
            InternalPaintData paint{&liveTexture, &liveTarget, surface->getCanvas(), reallocating};
            skiaPaintInternal(paint);
        }
    }

    if (liveTarget != nullptr && liveTarget->texture != nullptr)
        liveTarget->texture->alpha = lastAlpha;
    updateChildren(renderer);
}

void KivSkiaComponent::Scaffold::skiaPaintInternal(InternalPaintData& paint)
{
    textureChanged = true;
    const auto position = lastPosition.get();
    const Point<float> whole(std::trunc(position.x), std::trunc(position.y));
    const Point<float> fraction = position - whole;
    if (!paintOffset || paintOffset.get() != fraction)
    {
        paintOffset = fraction;
        paint.resetMatrix = true;
    }
    auto& canvas = *paint.canvas;
    if (paint.resetMatrix)
    {
        // The translation comes before the scale, so the offset is in pixels, not in component
        // units.
        canvas.resetMatrix();
        canvas.translate(paintOffset.get().x, paintOffset.get().y);
        canvas.scale(allocatedScale, allocatedScale);
    }
    stillFrames = 0;

    // Saved after the matrix is set, so the restore at the end removes the clip and whatever the
    // painter left saved, while the matrix stays for the next paint.
    const int saveCount = canvas.getSaveCount();
    canvas.save();
    // Cleared before clipping; otherwise old pixels outside a shrunken clip would remain.
    canvas.clear(gfx::Color(0));
    const auto& clip = lastClip.get();
    canvas.clipRect(gfx::Rect::makeLTRB(clip.getX(), clip.getY(), clip.getRight(), clip.getBottom()), true);
    // The local pointer keeps this painter alive through the paint even if another is installed
    // meanwhile.
    const auto current = painter.load();
    if (current != nullptr)
        current->skPaint(&canvas);
    blank = current == nullptr || allClear(pixels);

    if (auto* liveTexture = paint.texture->get())
        liveTexture->Update(pixels.data, whole.x, whole.y);
    if (auto* liveTarget = paint.renderTarget->get())
    {
        liveTarget->originX = whole.x;
        liveTarget->originY = whole.y;
        if (liveTarget->texture != nullptr)
        {
            liveTarget->texture->x = whole.x;
            liveTarget->texture->y = whole.y;
        }
    }
    canvas.restoreToCount(saveCount);
}

// True when this picture or one anywhere below it has changed since it was last drawn. A group
// needs the whole subtree checked because its target holds the children's pictures too.
bool KivSkiaComponent::Scaffold::TextureNeedsRepaint() const
{
    if (textureChanged)
        return true;
    for (const auto& child : data.children)
        if (child.scaffold->TextureNeedsRepaint())
            return true;
    return false;
}

// A group redraws itself and its children into its target only when something in it changed;
// otherwise the stored target is drawn again as a single quad. Without a target just the
// component's own texture is drawn, and DrawChild sees to the children.
void KivSkiaComponent::Scaffold::DrawOwnPicture(KivRenderer& renderer)
{
    const auto liveTarget = renderTarget.lock();
    if (liveTarget != nullptr)
    {
        if (TextureNeedsRepaint())
        {
            renderer.StartFrame(liveTarget.get());
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            if (!blank)
                renderer.Draw(texture.lock().get());
            textureChanged = false;
            for (auto& child : data.children)
                child.scaffold->DrawChild(&renderer);
            renderer.EndFrame();
        }
        renderer.Draw(liveTarget->texture.get());
        return;
    }
    // A clear texture blended over the target leaves every pixel as it was.
    if (!blank)
        renderer.Draw(texture.lock().get());
    textureChanged = false;
}

void KivSkiaComponent::Scaffold::DrawChild(KivRenderer* renderer)
{
    if (renderer == nullptr)
        return;
    DrawOwnPicture(*renderer);
    // A group's children are already in its target; drawing them here would show them twice.
    if (drawsAsGroup())
        return;
    for (auto& child : data.children)
        child.scaffold->DrawChild(renderer);
}

// Lists each scaffold before its children, as DrawChild draws them. The children of a group are
// left out, since they reach the screen only as part of the group's texture.
void KivSkiaComponent::Scaffold::appendInCompositingOrder(const std::vector<ScaffoldWithData>& list,
                                                          std::vector<Scaffold*>& order)
{
    for (const auto& entry : list)
    {
        order.push_back(entry.scaffold.get());
        if (!entry.scaffold->drawsAsGroup())
            appendInCompositingOrder(entry.scaffold->data.children, order);
    }
}

} // namespace juce
