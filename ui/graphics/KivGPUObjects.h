// The OpenGL objects the quad renderer draws and owns: a texture with where to draw it, and an
// offscreen framebuffer (render target) with its colour texture. Created and released on the render
// thread with the context current; only the release flag may be set from another thread.
#pragma once

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <memory>

/** Base of every GPU object the renderer may own. Its former owner sets releaseRequested when it no
    longer needs the object; the renderer then calls Release() at the end of its outermost frame.
    Destructors make no OpenGL call: an object must be released first to give its names back. */
class KivGPUReleasable
{
  public:
    KivGPUReleasable() = default;
    virtual ~KivGPUReleasable() = default;
    KivGPUReleasable(const KivGPUReleasable&) = delete;
    KivGPUReleasable& operator=(const KivGPUReleasable&) = delete;

    /** Deletes the object's OpenGL names. Render thread. */
    virtual void Release() = 0;

    /** Sets releaseRequested when object is alive; any thread. */
    static void requestRelease(const std::weak_ptr<KivGPUReleasable>& object) noexcept
    {
        if (auto alive = object.lock())
            alive->releaseRequested.store(true);
    }

    std::atomic<bool> releaseRequested{false};
};

/** One 2D texture of premultiplied pixels and the rectangle it is drawn to, in target pixels with y
    growing downwards. Storage is RGBA8; uploads take B, G, R, A bytes (the 2D layer's order). */
class KivTexture : public KivGPUReleasable
{
  public:
    /** Allocates width x height pixels of storage (no data), clamped at the edges, linear filtering.
        Leaves the 2D-texture binding as it was. */
    KivTexture(int width, int height);

    /** Replaces the whole image from width x height x 4 bytes, rows top to bottom, and moves the
        drawn rectangle's top-left corner to x, y. Leaves the 2D-texture binding as it was. */
    void Update(const char* pixels, float x, float y);
    void Release() override;

    GLuint textureId = 0;
    float sourceX = 0.0f; ///< drawn part's offset in texture pixels
    float sourceY = 0.0f;
    int width;
    int height;
    float drawWidth; ///< drawn size in target pixels
    float drawHeight;
    float x = 0.0f; ///< drawn top-left corner, before the target's origin is subtracted
    float y = 0.0f;
    bool flipVertically = false; ///< rows stored bottom-up (a framebuffer's colour texture)
    float alpha = 1.0f;          ///< multiplies all four premultiplied channels
};

/** A framebuffer to draw into: the window's (framebuffer 0, a temporary on the stack) or an owned
    offscreen one with a colour texture that is drawn like any other texture. */
class KivRenderTarget : public KivGPUReleasable
{
  public:
    KivRenderTarget(GLuint framebufferName, bool owns, float originXIn, float originYIn, float widthIn,
                    float heightIn) noexcept
        : framebuffer(framebufferName), ownsFramebuffer(owns), originX(originXIn), originY(originYIn),
          width(widthIn), height(heightIn)
    {
    }

    /** A new offscreen framebuffer that this target owns (it still needs CreateTexture). */
    static std::shared_ptr<KivRenderTarget> makeOffscreen(float originX, float originY, float width,
                                                          float height);

    /** (Re)makes the colour texture: width x height, placed at the origin, drawn flipped, attached
        as colour attachment 0. Nothing for framebuffer 0. Leaves the framebuffer binding as it was. */
    void CreateTexture();
    void Release() override;

    GLuint framebuffer;
    bool ownsFramebuffer;
    float originX; ///< top-left corner, in the coordinates of the textures drawn into it
    float originY;
    float width;
    float height;
    std::shared_ptr<KivTexture> texture;
};
