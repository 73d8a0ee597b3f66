// Immutable pictures in the layer's pixel format (premultiplied 8-bit B, G, R, A bytes), decoded
// from JPEG data or copied from pixels. Shared by reference between shaders and threads.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace gfx
{

class Image
{
  public:
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    /** Decodes JPEG data (baseline or progressive, colour or grey). Null when the data is not a
        JPEG this decoder reads, is damaged or cut short (even where libjpeg would fill in the rest),
        or describes more than 16384 pixels on a side. */
    static std::shared_ptr<const Image> decode(const void* data, std::size_t size);

    /** A copy of premultiplied pixels in the layer's format; null for a size outside 1..16384. */
    static std::shared_ptr<const Image> makeFromPixels(int width, int height, const void* pixels,
                                                       std::size_t rowBytes);

    int width() const noexcept { return mWidth; }
    int height() const noexcept { return mHeight; }
    /** The pixel at x, y as a premultiplied ARGB word. */
    std::uint32_t pixelAt(int x, int y) const noexcept;

    /** The Cairo surface holding the pixels; for the layer's own drawing code. */
    cairo_surface_t* cairoSurface() const noexcept { return mSurface; }

    /** Largest width or height a picture may have. */
    static constexpr int maxSide = 16384;

  private:
    explicit Image(cairo_surface_t* surface);

    cairo_surface_t* mSurface = nullptr;
    int mWidth = 0;
    int mHeight = 0;
};

} // namespace gfx
