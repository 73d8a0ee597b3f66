// A raster surface: width x height pixels of premultiplied 8-bit B, G, R, A bytes (Cairo's ARGB32
// on this little-endian machine), in caller memory or its own, with the canvas that draws into it.
#pragma once

#include "platform/canvas/Canvas.h"
#include "platform/canvas/Image.h"

#include <cairo.h>

#include <cstddef>
#include <memory>

namespace gfx
{

class Surface
{
  public:
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    /** A surface drawing straight into the caller's pixels, which must outlive it. rowBytes is at
        least width x 4 and a multiple of 4; the pointer may have any alignment. Null for a size
        outside 1..32767, a bad row length or no memory. */
    static std::unique_ptr<Surface> makeRasterDirect(int width, int height, void* pixels,
                                                     std::size_t rowBytes);
    /** A surface over its own memory, cleared to transparent. */
    static std::unique_ptr<Surface> makeRaster(int width, int height);

    Canvas* getCanvas() noexcept { return mCanvas.get(); }
    int width() const noexcept { return mWidth; }
    int height() const noexcept { return mHeight; }
    std::size_t rowBytes() const noexcept { return mRowBytes; }
    const unsigned char* pixels() const noexcept { return mPixels; }
    /** The pixel at x, y as a premultiplied ARGB word; 0 outside. */
    std::uint32_t pixelAt(int x, int y) const noexcept;

    /** A copy of the current pixels as a picture. */
    std::shared_ptr<const Image> makeImageSnapshot() const;

  private:
    Surface(cairo_surface_t* surface, unsigned char* pixels, int width, int height, std::size_t rowBytes);

    cairo_surface_t* mSurface;
    unsigned char* mPixels;
    int mWidth;
    int mHeight;
    std::size_t mRowBytes;
    std::unique_ptr<Canvas> mCanvas;
};

} // namespace gfx
