// The drawing target of a surface: a stack of saved states and layers, a transform, a clip, and the
// draw calls that paint paths, rectangles and pictures with a Paint.
#pragma once

#include "platform/canvas/Geometry.h"
#include "platform/canvas/Image.h"
#include "platform/canvas/Paint.h"
#include "platform/canvas/Path.h"

#include <cairo.h>

#include <cstdint>
#include <vector>

namespace gfx
{

/** Draws into a surface on one thread at a time. State calls (save, layers, transform, clip) nest as
    a stack: getSaveCount() is 1 before the first save, and restoreToCount(n) pops back to n. The clip
    only ever shrinks until a restore. Geometry whose device coordinates reach beyond
    maxDeviceCoordinate, or that is not finite, is not drawn (Cairo's fixed-point range ends at
    about 8.4 million). */
class Canvas
{
  public:
    /** A canvas over a Cairo image surface (ARGB32); it takes its own reference. */
    explicit Canvas(cairo_surface_t* target);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    static constexpr float maxDeviceCoordinate = 4194304.0f;

    /** Pushes the transform and clip; returns the save count before the push. */
    int save();
    /** Pushes a layer: drawing goes to a transparent layer the size of the clip (and of bounds, in
        local units, when given) until the matching restore composites it with the paint's alpha,
        blend mode and image filter. Without a paint the layer composites plainly. Returns the save
        count before the push. */
    int saveLayer(const Rect* bounds, const Paint* paint);
    /** A layer that composites at alpha (0..255). */
    int saveLayerAlpha(const Rect* bounds, unsigned alpha);
    /** Pops one state or layer; does nothing at save count 1. */
    void restore();
    int getSaveCount() const noexcept { return 1 + int(mStack.size()); }
    /** How many layers this canvas has opened since it was made (for tests and diagnostics). */
    int layersOpened() const noexcept { return mLayersOpened; }
    /** Pops until the save count is count (at least 1). */
    void restoreToCount(int count);

    void translate(float dx, float dy);
    void scale(float sx, float sy);
    /** Applies matrix before the current transform (local coordinates are mapped by matrix first). */
    void concat(const Matrix& matrix);
    void setMatrix(const Matrix& matrix);
    void resetMatrix();
    Matrix getTotalMatrix() const noexcept { return mMatrix; }

    /** Intersects the clip with a rectangle in local units. An anti-aliased clip covers edge pixels
        partly; otherwise edges snap to whole pixels. A rectangle that is not finite empties the clip. */
    void clipRect(const Rect& rect, bool antiAlias = false);
    /** Intersects the clip with a path's inside. */
    void clipPath(const Path& path, bool antiAlias = false);
    /** The device pixels the clip can touch (whole pixels); empty when nothing can be drawn. */
    Rect getDeviceClipBounds() const;

    /** Sets every pixel inside the clip to the colour (source mode, no blending). */
    void clear(Color color);
    /** Fills the clip with the colour in the given blend mode. */
    void drawColor(Color color, BlendMode mode = BlendMode::srcOver);
    /** Fills the clip with the paint. */
    void drawPaint(const Paint& paint);
    void drawRect(const Rect& rect, const Paint& paint);
    void drawRoundRect(const Rect& rect, float rx, float ry, const Paint& paint);
    void drawOval(const Rect& rect, const Paint& paint);
    void drawLine(float x0, float y0, float x1, float y1, const Paint& paint);
    /** Fills and/or strokes the path by the paint's style; with a blur mask filter the coverage is
        blurred first (by the filter's deviation mapped through the transform, cut to maxBlurSigma). */
    void drawPath(const Path& path, const Paint& paint);
    /** Draws the picture with its top left corner at x, y, at the paint's alpha when a paint is given. */
    void drawImage(const Image& image, float x, float y, FilterMode filter = FilterMode::linear,
                   const Paint* paint = nullptr);

    /** Composites an 8-bit coverage mask, placed with its top-left pixel at device pixel (x, y) and
        unaffected by the transform, with the paint's colour or shader (under the transform), alpha
        and blend mode, inside the clip. stride is the mask's row length in bytes (a multiple of 4).
        Draws nothing while the transform cannot be inverted. Text draws its glyphs through it. */
    void drawDeviceMask(const std::uint8_t* coverage, int width, int height, int stride, int x, int y,
                        const Paint& paint);

    /** The Cairo context, for drawing code of this layer that Canvas does not cover (text). Callers
        leave its state as they found it. */
    cairo_t* cairoContext() const noexcept { return mContext; }
    int deviceWidth() const noexcept { return mWidth; }
    int deviceHeight() const noexcept { return mHeight; }

  private:
    struct SaveEntry
    {
        bool layer = false;
        bool boundsSaved = false; // a layer with bounds also pushed the state that holds their clip
        unsigned alpha = 255;
        BlendMode blendMode = BlendMode::srcOver;
        std::shared_ptr<const ImageFilter> imageFilter;
        Matrix matrix; // transform at the push: restored with it, and the image filter's units
    };

    void applyMatrix(const Matrix& matrix);
    void clipDeviceRect(const Rect& device, bool antiAlias);
    void compositeLayer(cairo_pattern_t* content, const SaveEntry& entry);
    void drawShadowUnder(cairo_pattern_t* content, const SaveEntry& entry);
    void setSource(const Paint& paint) const;
    bool deviceBoundsInRange(const Path& path, const Paint& paint, Rect& device) const;
    void fillOrStroke(const Path& path, const Paint& paint, bool stroke);
    void drawBlurred(const Path& path, const Paint& paint, const Rect& device);

    cairo_t* mContext = nullptr;
    int mWidth = 0;
    int mHeight = 0;
    std::vector<SaveEntry> mStack;
    Matrix mMatrix;
    // A transform that cannot be inverted draws nothing. Cairo never sees it: it would put the
    // context into an error state for good.
    bool mDegenerate = false;
    int mLayersOpened = 0;
};

} // namespace gfx
