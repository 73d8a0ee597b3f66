/*
 * Builds Cairo ARGB32 surfaces from JPEG bytes or from raw pixel rows and hands each to an Image,
 * which owns it from then on. JPEG data goes through decodeJpeg, where a fatal libjpeg error jumps
 * back to a recovery point and ends as a null result. Both factories wrap a surface only after its
 * pixels are complete, so the constructor can read its size without checking for errors.
 */
#include "platform/canvas/Image.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace gfx
{

namespace
{
struct JpegErrorManager
{
    // Must stay the first member: libjpeg holds a pointer to base, and jpegErrorExit casts it back
    // to the whole struct to reach jump.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg reports fatal errors through this hook and expects it not to return.
[[noreturn]] void jpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

// Replaces libjpeg's default printing to stderr; warnings are still counted in num_warnings, which
// decodeJpeg reads at the end.
void jpegIgnoreMessage(j_common_ptr) {}

// Decodes into a new Cairo surface, or returns null. Holds only plain C state, since a failure
// leaves through longjmp.
cairo_surface_t* decodeJpeg(const unsigned char* bytes, unsigned long size)
{
    jpeg_decompress_struct info;
    JpegErrorManager errors;
    // Volatile because it is assigned after setjmp: otherwise its value would be indeterminate
    // after a longjmp, and the cleanup could leak or free the wrong pointer.
    cairo_surface_t* volatile surface = nullptr;

    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jpegErrorExit;
    errors.base.output_message = jpegIgnoreMessage;
    if (setjmp(errors.jump))
    {
        jpeg_destroy_decompress(&info);
        if (surface != nullptr)
            cairo_surface_destroy(surface);
        return nullptr;
    }

    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, size);
    // The header's size is checked before any pixel memory is allocated. Grey passes with its one
    // component; four-component files are turned away.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 || info.image_height == 0 ||
        info.image_width > unsigned(Image::maxSide) || info.image_height > unsigned(Image::maxSide) ||
        (info.jpeg_color_space != JCS_GRAYSCALE && info.num_components != 3))
    {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // B, G, R, A bytes with opaque alpha: Cairo's ARGB32 order on this little-endian machine.
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);

    surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(info.output_width), int(info.output_height));
    // Cairo reports failure through an error surface, not null, so the status is what tells.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        jpeg_destroy_decompress(&info);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    while (info.output_scanline < info.output_height)
    {
        // Rows start stride bytes apart, and jpeg_read_scanlines advances output_scanline, which
        // moves the loop on.
        JSAMPROW row = pixels + std::size_t(info.output_scanline) * std::size_t(stride);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    // Corrupt or missing data is only a warning to libjpeg, which fills in grey: refuse it here.
    const bool damaged = errors.base.num_warnings > 0;
    jpeg_destroy_decompress(&info);
    if (damaged)
    {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}
} // namespace

Image::Image(cairo_surface_t* surface)
    : mSurface(surface), mWidth(cairo_image_surface_get_width(surface)),
      mHeight(cairo_image_surface_get_height(surface))
{
}

Image::~Image()
{
    cairo_surface_destroy(mSurface);
}

std::shared_ptr<const Image> Image::decode(const void* data, std::size_t size)
{
    // The upper limit keeps the cast below lossless even where unsigned long has 32 bits.
    if (data == nullptr || size < 4 || size > 0x7FFFFFFFu)
        return nullptr;
    cairo_surface_t* surface =
        decodeJpeg(static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
    if (surface == nullptr)
        return nullptr;
    return std::shared_ptr<const Image>(new Image(surface));
}

std::shared_ptr<const Image> Image::makeFromPixels(int width, int height, const void* pixels,
                                                   std::size_t rowBytes)
{
    // Source rows may be padded but not short: a width of 3 needs rowBytes of at least 12.
    if (width < 1 || height < 1 || width > maxSide || height > maxSide || pixels == nullptr ||
        rowBytes < std::size_t(width) * 4)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* out = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Copied row by row because rowBytes and Cairo's stride may differ.
    for (int y = 0; y < height; ++y)
        std::memcpy(out + std::size_t(y) * std::size_t(stride),
                    static_cast<const unsigned char*>(pixels) + std::size_t(y) * rowBytes,
                    std::size_t(width) * 4);
    cairo_surface_mark_dirty(surface);
    return std::shared_ptr<const Image>(new Image(surface));
}

std::uint32_t Image::pixelAt(int x, int y) const noexcept
{
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
        return 0;
    const unsigned char* row = cairo_image_surface_get_data(mSurface) +
                               std::size_t(y) * std::size_t(cairo_image_surface_get_stride(mSurface));
    std::uint32_t word;
    // On a little-endian machine the bytes 10 20 30 FF (hex) read as 0xFF302010.
    std::memcpy(&word, row + std::size_t(x) * 4, 4);
    return word;
}

} // namespace gfx
