// SkiaCanvasWithBackingTexture: making, drawing and uploading one sketch's layer.
#include "ui/sketches/SkiaCanvasWithBackingTexture.h"

#include "ui/graphics/KivGPUObjects.h"
#include "ui/sketches/ZYLSketch.h"

#include <chrono>
#include <cmath>
#include <new>

std::int64_t SkiaCanvasWithBackingTexture::steadyNanoseconds() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

SkiaCanvasWithBackingTexture::Clock SkiaCanvasWithBackingTexture::clock = &SkiaCanvasWithBackingTexture::steadyNanoseconds;

bool SkiaCanvasWithBackingTexture::allocateAligned(ZYLArray<char>& pixels, std::size_t bytes) noexcept
{
    try
    {
        pixels.allocateArray(unsigned(bytes));
        return pixels.size == bytes;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

SkiaCanvasWithBackingTexture::PixelAllocator SkiaCanvasWithBackingTexture::allocatePixels =
    &SkiaCanvasWithBackingTexture::allocateAligned;

SkiaCanvasWithBackingTexture::~SkiaCanvasWithBackingTexture()
{
    // The texture's OpenGL name is given back by releaseResources on the render thread; here only
    // memory is freed (the context may be gone).
    surface.reset();
    pixels = ZYLArray<char>();
    texture.reset();
}

bool SkiaCanvasWithBackingTexture::make(float rowX, float rowY, float rowW, float rowH, float scale,
                                        int maxTextureSize)
{
    releaseResources();
    if (!std::isfinite(scale) || !(scale > 0.0f) || !(rowW > 0.0f) || !(rowH > 0.0f))
        return false;
    const float sx = rowX * scale;
    const float sy = rowY * scale;
    const float left = std::floor(sx);
    const float top = std::floor(sy);
    const double widthPixels = std::ceil(double(sx) + double(rowW) * scale - left);
    const double heightPixels = std::ceil(double(sy) + double(rowH) * scale - top);
    if (!std::isfinite(left) || !std::isfinite(top) || !(widthPixels >= 1.0) || !(heightPixels >= 1.0)
        || widthPixels > double(maxTextureSize) || heightPixels > double(maxTextureSize))
        return false;
    const int width = int(widthPixels);
    const int height = int(heightPixels);
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    if (!allocatePixels(pixels, bytes))
    {
        pixels = ZYLArray<char>();
        return false;
    }
    surface = gfx::Surface::makeRasterDirect(width, height, pixels.data, std::size_t(width) * 4);
    if (surface == nullptr || surface->getCanvas() == nullptr)
    {
        surface.reset();
        pixels = ZYLArray<char>();
        return false;
    }
    x = left;
    y = top;
    const float fracX = sx - left;
    const float fracY = sy - top;
    drawingArea = {0.0f, 0.0f, rowW * scale + fracX, rowH * scale + fracY};
    texture = std::make_shared<KivTexture>(width, height);
    texture->x = left;
    texture->y = top;
    auto* canvas = surface->getCanvas();
    canvas->translate(fracX, fracY);
    canvas->scale(scale, scale);
    return true;
}

bool SkiaCanvasWithBackingTexture::isValid() const noexcept
{
    return texture != nullptr && surface != nullptr && surface->getCanvas() != nullptr && pixels.size > 0;
}

void SkiaCanvasWithBackingTexture::updateSkia(ZYLSketch* sketch)
{
    if (!isValid() || sketch == nullptr)
        return;
    const float k = sketch->drawTimeSmoothing;
    if (!(sketch->smoothedDrawTime < drawTimeLimitMs))
    {
        sketch->smoothedDrawTime *= k;
        return;
    }
    auto* canvas = surface->getCanvas();
    {
        // Clear in device space: the canvas keeps its translation and scale for the sketch.
        const int saved = canvas->save();
        canvas->resetMatrix();
        canvas->clear(0);
        canvas->restoreToCount(saved);
    }
    const auto before = clock();
    const int saved = canvas->save();
    try
    {
        sketch->updateSkiaBackground(canvas);
    }
    catch (...)
    {
        canvas->restoreToCount(saved);
        throw;
    }
    canvas->restoreToCount(saved);
    texture->Update(pixels.data, x, y);
    const float elapsed = float(double(clock() - before) * 1e-6);
    sketch->smoothedDrawTime = (sketch->smoothedDrawTime - elapsed) * k + elapsed;
    sketch->dirty = false;
}

void SkiaCanvasWithBackingTexture::releaseResources()
{
    surface.reset();
    if (texture != nullptr)
        texture->Release();
    texture.reset();
    pixels = ZYLArray<char>();
}
