// SkiaCanvasWithBackingTexture: the 2D surface and OpenGL texture behind one sketch's layer. The sketch
// draws into processor memory through the surface's canvas; the pixels are uploaded to the texture,
// which the set composites as a quad at the sketch's place.
#pragma once

#include "dsp/vector/ZYLArray.h"
#include "platform/canvas/Surface.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

class KivTexture;
class ZYLSketch;

class SkiaCanvasWithBackingTexture
{
  public:
    /** Nanoseconds of a steady clock; a test puts its own clock here to time the drawing. */
    using Clock = std::int64_t (*)() noexcept;
    static Clock clock;
    static std::int64_t steadyNanoseconds() noexcept;

    /** Allocates bytes of pixels into the array; false when the memory cannot be had. A test puts its
        own allocator here to make the allocation fail. */
    using PixelAllocator = bool (*)(ZYLArray<char>& pixels, std::size_t bytes) noexcept;
    static PixelAllocator allocatePixels;
    static bool allocateAligned(ZYLArray<char>& pixels, std::size_t bytes) noexcept;

    /** Draw times at or above this (ms) skip the redraw: a quarter of a 60 Hz frame. */
    static constexpr float drawTimeLimitMs = 4.1666665f;

    explicit SkiaCanvasWithBackingTexture(bool gpu) : gpu(gpu) {}
    ~SkiaCanvasWithBackingTexture();
    SkiaCanvasWithBackingTexture(const SkiaCanvasWithBackingTexture&) = delete;
    SkiaCanvasWithBackingTexture& operator=(const SkiaCanvasWithBackingTexture&) = delete;

    /** Makes the texture, pixels and surface for a rectangle (unscaled units) at a total pixel scale.
        False, leaving the canvas invalid, when the scale is not finite and positive, a side is not
        positive or above maxTextureSize, or the pixels cannot be had. Render thread, context current. */
    bool make(float rowX, float rowY, float rowW, float rowH, float scale, int maxTextureSize);
    /** A texture, a surface with a canvas and pixels. */
    bool isValid() const noexcept;
    /** Redraws the sketch's layer and uploads it, unless its smoothed draw time is over the limit. */
    void updateSkia(ZYLSketch* sketch);
    /** Drops the surface, the texture (its OpenGL name given back) and the pixels. Render thread. */
    void releaseResources();

    const bool gpu;
    /** Texture position in pixels. */
    float x = 0.0f;
    float y = 0.0f;
    /** 0, 0, the drawn width and height in pixels. */
    std::array<float, 4> drawingArea{};
    std::unique_ptr<gfx::Surface> surface;
    std::shared_ptr<KivTexture> texture;
    ZYLArray<char> pixels;
};
