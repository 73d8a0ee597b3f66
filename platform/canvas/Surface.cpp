/*
 * Ties a Cairo image surface, over caller memory or its own, to the canvas that draws into it.
 * Both factories check the size and Cairo's status before the private constructor takes over the
 * surface. pixelAt and makeImageSnapshot flush Cairo before they read the pixels.
 */
#include "platform/canvas/Surface.h"

#include <cstring>

namespace gfx
{

namespace
{
constexpr int maxSurfaceSide = 32767; // Cairo's limit
} // namespace

Surface::Surface(cairo_surface_t* surface, unsigned char* pixels, int width, int height, std::size_t rowBytes)
    : mSurface(surface), mPixels(pixels), mWidth(width), mHeight(height), mRowBytes(rowBytes),
      mCanvas(std::make_unique<Canvas>(surface))
{
}

Surface::~Surface()
{
    // The canvas draws into the surface, so it goes first. Finishing makes Cairo let go of the
    // pixels even if another reference to the surface remains.
    mCanvas.reset();
    cairo_surface_finish(mSurface);
    cairo_surface_destroy(mSurface);
}

std::unique_ptr<Surface> Surface::makeRasterDirect(int width, int height, void* pixels, std::size_t rowBytes)
{
    // A width of 10 needs rows of at least 40 bytes: 42 is refused, 44 accepted. The upper limit
    // lets the row length fit the int Cairo takes.
    if (width < 1 || height < 1 || width > maxSurfaceSide || height > maxSurfaceSide || pixels == nullptr ||
        rowBytes < std::size_t(width) * 4 || rowBytes % 4 != 0 || rowBytes > 0x7FFFFFFFu)
        return nullptr;
    auto* bytes = static_cast<unsigned char*>(pixels);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(bytes, CAIRO_FORMAT_ARGB32, width, height, int(rowBytes));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::unique_ptr<Surface>(new Surface(surface, bytes, width, height, rowBytes));
}

std::unique_ptr<Surface> Surface::makeRaster(int width, int height)
{
    if (width < 1 || height < 1 || width > maxSurfaceSide || height > maxSurfaceSide)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Cairo chooses the row length, so it is read back, not computed from the width.
    return std::unique_ptr<Surface>(new Surface(surface, cairo_image_surface_get_data(surface), width, height,
                                                std::size_t(cairo_image_surface_get_stride(surface))));
}

std::uint32_t Surface::pixelAt(int x, int y) const noexcept
{
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
        return 0;
    cairo_surface_flush(mSurface);
    std::uint32_t word;
    // Copying bytes works at any alignment. The offset uses size_t because y times the row length
    // can exceed int.
    std::memcpy(&word, mPixels + std::size_t(y) * mRowBytes + std::size_t(x) * 4, 4);
    return word;
}

std::shared_ptr<const Image> Surface::makeImageSnapshot() const
{
    cairo_surface_flush(mSurface);
    return Image::makeFromPixels(mWidth, mHeight, mPixels, mRowBytes);
}

} // namespace gfx
