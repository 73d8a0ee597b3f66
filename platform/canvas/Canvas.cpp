/*
 * Draws shapes, images and coverage masks on a Cairo surface, with a transform, clips, layers,
 * blurred shapes and drop shadows. Each save or saveLayer pushes a SaveEntry in step with Cairo's
 * own state stack, and restore undoes both, so the two must stay paired. mMatrix holds the
 * requested transform; Cairo receives it only when it can be inverted, and otherwise mDegenerate
 * makes shape, image and mask calls draw nothing and clips go empty. Shapes end in drawPath, which
 * checks their device bounds, then fills and strokes directly or goes through an 8-bit mask and
 * blurMask. Layer shadows are blurred the same way from the layer's alpha.
 */
#include "platform/canvas/Canvas.h"

#include "platform/canvas/Blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace gfx
{

namespace
{
// CAIRO_OPERATOR_IN, OUT, DEST_IN and DEST_ATOP are unbounded in Cairo: they also change pixels
// outside the drawn shape, as far as the clip reaches.
cairo_operator_t operatorOf(BlendMode mode)
{
    switch (mode)
    {
    case BlendMode::clear:
        return CAIRO_OPERATOR_CLEAR;
    case BlendMode::src:
        return CAIRO_OPERATOR_SOURCE;
    case BlendMode::srcOver:
        return CAIRO_OPERATOR_OVER;
    case BlendMode::dstOver:
        return CAIRO_OPERATOR_DEST_OVER;
    case BlendMode::srcIn:
        return CAIRO_OPERATOR_IN;
    case BlendMode::dstIn:
        return CAIRO_OPERATOR_DEST_IN;
    case BlendMode::srcOut:
        return CAIRO_OPERATOR_OUT;
    case BlendMode::dstOut:
        return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::srcATop:
        return CAIRO_OPERATOR_ATOP;
    case BlendMode::dstATop:
        return CAIRO_OPERATOR_DEST_ATOP;
    case BlendMode::xorMode:
        return CAIRO_OPERATOR_XOR;
    case BlendMode::plus:
        return CAIRO_OPERATOR_ADD;
    case BlendMode::multiply:
        return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::screen:
        return CAIRO_OPERATOR_SCREEN;
    }
    // Reached only by a value outside the listed modes, which then draws as srcOver.
    return CAIRO_OPERATOR_OVER;
}

cairo_matrix_t cairoMatrixOf(const Matrix& m)
{
    cairo_matrix_t out;
    // Cairo takes the matrix column by column (xx, yx, xy, yy, x0, y0), so skewY comes before
    // skewX. Swapping them would turn rotations the other way.
    cairo_matrix_init(&out, m.scaleX, m.skewY, m.skewX, m.scaleY, m.transX, m.transY);
    return out;
}

// True when the matrix is finite and can be inverted. Cairo puts a context into a lasting error
// state when given a matrix with no inverse, so applyMatrix asks here first.
bool isUsableMatrix(const Matrix& m)
{
    const float values[] = {m.scaleX, m.skewX, m.transX, m.skewY, m.scaleY, m.transY};
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    Matrix inverse;
    return m.invert(inverse);
}

// Quadratic segments become the cubics with the same curve (Cairo draws cubics only).
void appendPath(cairo_t* cr, const Path& path)
{
    cairo_new_path(cr);
    const Point* p = path.points();
    const PathVerb* verbs = path.verbs();
    const int count = path.countVerbs();
    // (cx, cy) follows the current point, which a quadratic needs as its start; (sx, sy) is the
    // start of the subpath, where close returns to.
    double cx = 0.0, cy = 0.0, sx = 0.0, sy = 0.0;
    for (int i = 0; i < count; ++i)
    {
        switch (verbs[i])
        {
        case PathVerb::move:
            cx = sx = p->x;
            cy = sy = p->y;
            cairo_move_to(cr, cx, cy);
            ++p;
            break;
        case PathVerb::line:
            cx = p->x;
            cy = p->y;
            cairo_line_to(cr, cx, cy);
            ++p;
            break;
        case PathVerb::quad:
        {
            const double qx = p[0].x, qy = p[0].y, ex = p[1].x, ey = p[1].y;
            // Each cubic control point lies two thirds of the way from an end point to the
            // quadratic's control point. On one axis, start 0, control 3 and end 6 give 0 + 2/3 *
            // 3 = 2 and 6 + 2/3 * (3 - 6) = 4.
            cairo_curve_to(cr, cx + 2.0 / 3.0 * (qx - cx), cy + 2.0 / 3.0 * (qy - cy),
                           ex + 2.0 / 3.0 * (qx - ex), ey + 2.0 / 3.0 * (qy - ey), ex, ey);
            cx = ex;
            cy = ey;
            p += 2;
            break;
        }
        case PathVerb::conic:
            p += 2;
            break; // never stored: Path::make refuses conics
        case PathVerb::cubic:
            cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            cx = p[2].x;
            cy = p[2].y;
            p += 3;
            break;
        case PathVerb::close:
            cairo_close_path(cr);
            // A segment that follows without a move starts at the subpath's first point, so the
            // tracked point must go back there.
            cx = sx;
            cy = sy;
            break;
        }
    }
}

void setPen(cairo_t* cr, const Paint& paint)
{
    cairo_set_line_width(cr, paint.strokeWidth);
    cairo_set_line_cap(cr, paint.cap == Paint::Cap::round    ? CAIRO_LINE_CAP_ROUND
                           : paint.cap == Paint::Cap::square ? CAIRO_LINE_CAP_SQUARE
                                                             : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, paint.join == Paint::Join::round   ? CAIRO_LINE_JOIN_ROUND
                            : paint.join == Paint::Join::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                               : CAIRO_LINE_JOIN_MITER);
    // A limit that is NaN, infinite or below 1 falls back to 1.
    cairo_set_miter_limit(cr, std::isfinite(paint.miterLimit) && paint.miterLimit >= 1.0f ? paint.miterLimit
                                                                                          : 1.0);
    if (paint.pathEffect != nullptr)
    {
        const auto& lengths = paint.pathEffect->intervals();
        std::vector<double> dashes(lengths.begin(), lengths.end());
        cairo_set_dash(cr, dashes.data(), int(dashes.size()), paint.pathEffect->phase());
    }
    else
        cairo_set_dash(cr, nullptr, 0, 0.0);
}

// Strokes the current path: a width of 0 is a hairline one device pixel wide.
void strokeCurrentPath(cairo_t* cr, const Paint& paint)
{
    setPen(cr, paint);
    if (paint.strokeWidth == 0.0f)
    {
        // The path is already held in device space, so the identity matrix changes the pen only: a
        // width of 1 is one pixel at whatever scale the path was built.
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    else
    {
        // Cairo 1.16 strokes a long round-joined path of exactly 2.5 device pixels several times more
        // slowly than one a hair wider (about 1.7 ms against 0.2 ms for a 319-point curve): such a pen
        // is widened by 1/256 pixel, which changes no pixel by more than 2/255.
        if (paint.join == Paint::Join::round)
        {
            cairo_matrix_t m;
            cairo_get_matrix(cr, &m);
            // The square root of the determinant is the mean scale of the transform: scaling by 4
            // and 1 gives 2. A width of 1.25 at scale 2 makes 2.5 device pixels, so the user-space
            // width becomes (2.5 + 1/256) / 2, about 1.252.
            const double scale = std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx));
            const double device = double(paint.strokeWidth) * scale;
            if (scale > 0.0 && std::abs(device - 2.5) < 1.0 / 1024.0)
                cairo_set_line_width(cr, (device + 1.0 / 256.0) / scale);
        }
        cairo_stroke(cr);
    }
}

// Width 0 passes, being the hairline; negative, NaN and infinite widths do not. A style that is
// neither fill nor stroke passes both this test and drawsFill, so such a shape is filled and then
// stroked.
bool drawsStroke(const Paint& paint)
{
    return paint.style != Paint::Style::fill && paint.strokeWidth >= 0.0f && std::isfinite(paint.strokeWidth);
}

bool drawsFill(const Paint& paint)
{
    return paint.style != Paint::Style::stroke;
}

// Grows a rectangle to whole pixels: left -0.5 becomes -1 and right 3.1 becomes 4, so no partly
// covered pixel is lost.
Rect roundOut(const Rect& r)
{
    return {std::floor(r.left), std::floor(r.top), std::ceil(r.right), std::ceil(r.bottom)};
}

// Cairo keeps path coordinates in fixed point, which cannot hold arbitrarily large values. Callers
// also use this as a range test: a rectangle that comes back equal was within the limit.
Rect clampToDeviceRange(const Rect& r)
{
    const float m = Canvas::maxDeviceCoordinate;
    return {std::clamp(r.left, -m, m), std::clamp(r.top, -m, m), std::clamp(r.right, -m, m),
            std::clamp(r.bottom, -m, m)};
}

// An 8-bit mask surface, or null when Cairo cannot make one.
cairo_surface_t* makeMask(int width, int height)
{
    // A new image surface starts as all zeros, so whatever the callers leave undrawn, such as the
    // blur border, counts as no coverage.
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(mask);
        return nullptr;
    }
    return mask;
}
} // namespace

// cairo_create takes its own reference to the target. The size is read only from image surfaces,
// as the image getters apply to no other type.
Canvas::Canvas(cairo_surface_t* target) : mContext(cairo_create(target))
{
    if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE)
    {
        mWidth = cairo_image_surface_get_width(target);
        mHeight = cairo_image_surface_get_height(target);
    }
}

Canvas::~Canvas()
{
    // Layers still open are composited onto the target before the context goes away.
    restoreToCount(1);
    cairo_destroy(mContext);
}

// ---- state stack ----

int Canvas::save()
{
    const int before = getSaveCount();
    cairo_save(mContext);
    SaveEntry entry;
    // The matrix is kept beside Cairo's saved state because Cairo may still hold an older one
    // while mMatrix is degenerate.
    entry.matrix = mMatrix;
    mStack.push_back(std::move(entry));
    return before;
}

// Opens a group that collects the drawing until the matching restore. The alpha, blend mode and
// filter are stored in the entry and take effect when the layer is composited; with no paint the
// entry's defaults hold.
int Canvas::saveLayer(const Rect* bounds, const Paint* paint)
{
    const int before = getSaveCount();
    SaveEntry entry;
    entry.layer = true;
    entry.matrix = mMatrix;
    if (paint != nullptr)
    {
        entry.alpha = paint->getAlpha();
        entry.blendMode = paint->blendMode;
        entry.imageFilter = paint->imageFilter;
    }
    // Bounds limit the layer's size: clip before the group is made, so that the group is no larger.
    if (bounds != nullptr)
    {
        cairo_save(mContext);
        // Marks the extra Cairo save made for the bounds clip, so that restore knows to undo one
        // more level.
        entry.boundsSaved = true;
        if (!mDegenerate && bounds->isFinite())
            clipDeviceRect(roundOut(mMatrix.mapRect(*bounds)), false);
        else
            clipDeviceRect({}, false);
    }
    cairo_push_group(mContext);
    mStack.push_back(std::move(entry));
    ++mLayersOpened;
    return before;
}

int Canvas::saveLayerAlpha(const Rect* bounds, unsigned alpha)
{
    Paint paint;
    paint.setAlpha(std::min(alpha, 255u));
    return saveLayer(bounds, &paint);
}

void Canvas::restore()
{
    // An unmatched restore does nothing, which keeps Cairo's stack from underflowing into an error
    // state.
    if (mStack.empty())
        return;
    const SaveEntry entry = std::move(mStack.back());
    mStack.pop_back();
    mMatrix = entry.matrix;
    mDegenerate = !isUsableMatrix(mMatrix);
    if (!entry.layer)
    {
        cairo_restore(mContext);
        return;
    }
    // Popping the group undoes the state saved by the push. Only then can the bounds save beneath
    // it be undone, and compositing comes last: the bounds clip is gone by then, so a shadow may
    // fall outside the layer's bounds. The pattern is aligned to the transform at the pop, which
    // is still in force when it is painted.
    cairo_pattern_t* content = cairo_pop_group(mContext);
    if (entry.boundsSaved)
        cairo_restore(mContext);
    compositeLayer(content, entry);
    cairo_pattern_destroy(content);
}

void Canvas::restoreToCount(int count)
{
    // Counts below 1 are raised to 1: restore does nothing on an empty stack, so aiming lower
    // would loop forever.
    while (getSaveCount() > std::max(count, 1))
        restore();
}

void Canvas::compositeLayer(cairo_pattern_t* content, const SaveEntry& entry)
{
    cairo_t* cr = mContext;
    cairo_save(cr);
    if (entry.imageFilter == nullptr)
    {
        cairo_set_operator(cr, operatorOf(entry.blendMode));
        cairo_set_source(cr, content);
        cairo_paint_with_alpha(cr, entry.alpha / 255.0);
    }
    else if (entry.alpha == 255 && entry.blendMode == BlendMode::srcOver)
    {
        // With full alpha and srcOver, painting the shadow and then the content gives the same
        // result as joining them first, since OVER is associative. This saves a second group.
        drawShadowUnder(content, entry);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source(cr, content);
        cairo_paint(cr);
    }
    else
    {
        // The filtered result (shadow and content) composites as one picture.
        cairo_push_group(cr);
        drawShadowUnder(content, entry);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source(cr, content);
        cairo_paint(cr);
        cairo_pop_group_to_source(cr);
        // The pop brought back the outer state, so the blend mode and alpha are applied here once,
        // to the joined picture.
        cairo_set_operator(cr, operatorOf(entry.blendMode));
        cairo_paint_with_alpha(cr, entry.alpha / 255.0);
    }
    cairo_restore(cr);
}

// Copies the layer's alpha into a larger mask, blurs it and paints the filter's colour through it
// at the shifted position. If the layer is not an ARGB32 image or the mask cannot be made, no
// shadow is drawn and the caller still paints the content.
void Canvas::drawShadowUnder(cairo_pattern_t* content, const SaveEntry& entry)
{
    cairo_surface_t* layer = nullptr;
    if (cairo_pattern_get_surface(content, &layer) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(layer) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(layer) != CAIRO_FORMAT_ARGB32)
        return;
    const int width = cairo_image_surface_get_width(layer);
    const int height = cairo_image_surface_get_height(layer);
    if (width <= 0 || height <= 0)
        return;
    double offsetX = 0.0, offsetY = 0.0;
    cairo_surface_get_device_offset(layer, &offsetX, &offsetY);

    const ImageFilter& filter = *entry.imageFilter;
    const Matrix& m = entry.matrix;
    // The deviation is multiplied by the length of the transformed unit vector of its axis: sigma
    // 2 under a scale of 3 becomes 6, which gives a reach of 18 pixels.
    const float sigmaX = std::min(filter.sigmaX() * std::hypot(m.scaleX, m.skewY), maxBlurSigma);
    const float sigmaY = std::min(filter.sigmaY() * std::hypot(m.skewX, m.scaleY), maxBlurSigma);
    // The offset is mapped as a vector, so the transform's translation does not move the shadow.
    const Point shift = m.mapVector(filter.dx(), filter.dy());
    if (!std::isfinite(shift.x) || !std::isfinite(shift.y) || std::fabs(shift.x) > maxDeviceCoordinate ||
        std::fabs(shift.y) > maxDeviceCoordinate)
        return;
    const int reachX = blurReach(sigmaX), reachY = blurReach(sigmaY);

    // A border of the reach on each side gives the blur room to spread; without it the shadow
    // would be cut off at the layer's edge.
    cairo_surface_t* mask = makeMask(width + 2 * reachX, height + 2 * reachY);
    if (mask == nullptr)
        return;
    // Cairo requires a flush before pixels are accessed directly, and a mark_dirty after they are
    // changed.
    cairo_surface_flush(layer);
    cairo_surface_flush(mask);
    const unsigned char* src = cairo_image_surface_get_data(layer);
    const int srcStride = cairo_image_surface_get_stride(layer);
    unsigned char* dst = cairo_image_surface_get_data(mask);
    const int dstStride = cairo_image_surface_get_stride(mask);
    for (int y = 0; y < height; ++y)
    {
        const unsigned char* s = src + std::size_t(y) * std::size_t(srcStride);
        unsigned char* d = dst + std::size_t(y + reachY) * std::size_t(dstStride) + reachX;
        for (int x = 0; x < width; ++x)
        {
            // ARGB32 stores each pixel as a 32-bit word in native byte order with alpha in the top
            // 8 bits, so reading a whole word and shifting works on either byte order.
            std::uint32_t word;
            std::memcpy(&word, s + std::size_t(x) * 4, 4);
            d[x] = std::uint8_t(word >> 24);
        }
    }
    blurMask(dst, width + 2 * reachX, height + 2 * reachY, dstStride, sigmaX, sigmaY);
    cairo_surface_mark_dirty(mask);

    cairo_t* cr = mContext;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    const Color c = filter.color();
    cairo_set_source_rgba(cr, colorRed(c) / 255.0, colorGreen(c) / 255.0, colorBlue(c) / 255.0,
                          colorAlpha(c) / 255.0);
    // The device offset is minus the layer's origin. A layer starting at device x = 10 has offsetX
    // -10; with reach 6 and shift 4 the mask goes to 10 - 6 + 4 = 8.
    cairo_mask_surface(cr, mask, -offsetX - reachX + shift.x, -offsetY - reachY + shift.y);
    cairo_restore(cr);
    cairo_surface_destroy(mask);
}

// ---- transform ----

void Canvas::applyMatrix(const Matrix& matrix)
{
    mMatrix = matrix;
    mDegenerate = !isUsableMatrix(matrix);
    if (!mDegenerate)
    {
        const cairo_matrix_t m = cairoMatrixOf(matrix);
        cairo_set_matrix(mContext, &m);
    }
}

void Canvas::translate(float dx, float dy)
{
    // The new transform goes on the right of the product, so it acts on coordinates before those
    // already in place.
    applyMatrix(Matrix::concat(mMatrix, Matrix::makeTranslate(dx, dy)));
}

void Canvas::scale(float sx, float sy)
{
    applyMatrix(Matrix::concat(mMatrix, Matrix::makeScale(sx, sy)));
}

void Canvas::concat(const Matrix& matrix)
{
    applyMatrix(Matrix::concat(mMatrix, matrix));
}

void Canvas::setMatrix(const Matrix& matrix)
{
    applyMatrix(matrix);
}

void Canvas::resetMatrix()
{
    applyMatrix(Matrix{});
}

// ---- clip ----

void Canvas::clipDeviceRect(const Rect& device, bool antiAlias)
{
    cairo_t* cr = mContext;
    // An empty or non-finite rectangle becomes the zero rectangle, and clipping to that shuts out
    // all later drawing.
    const Rect r = device.isEmpty() || !device.isFinite() ? Rect{} : clampToDeviceRange(device);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
    // The current path is not part of the state that Cairo saves.
    cairo_restore(cr); // keeps the path, drops the identity transform
    cairo_set_antialias(cr, antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_clip(cr);
}

void Canvas::clipRect(const Rect& rect, bool antiAlias)
{
    // Nothing lies inside such a rectangle, so the clip becomes empty instead of staying as it
    // was.
    if (mDegenerate || !rect.isFinite() || rect.isEmpty())
        clipDeviceRect({}, false);
    else if (mMatrix.isScaleTranslate())
        clipDeviceRect(mMatrix.mapRect(rect), antiAlias);
    else
        clipPath(Path().addRect(rect), antiAlias);
}

void Canvas::clipPath(const Path& path, bool antiAlias)
{
    if (mDegenerate || !path.isFinite() || path.isEmpty())
    {
        clipDeviceRect({}, false);
        return;
    }
    const Rect device = mMatrix.mapRect(path.getBounds());
    if (!(clampToDeviceRange(device) == device))
    {
        // A path that leaves the device range is replaced by its bounding box, cut to that range.
        // This clip can be larger than the path itself.
        clipDeviceRect(device, antiAlias);
        return;
    }
    appendPath(mContext, path);
    cairo_set_fill_rule(mContext, path.getFillType() == FillType::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                          : CAIRO_FILL_RULE_WINDING);
    cairo_set_antialias(mContext, antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_clip(mContext);
}

Rect Canvas::getDeviceClipBounds() const
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_save(mContext);
    // Clip extents are reported in user space; the identity matrix makes them device pixels.
    cairo_identity_matrix(mContext);
    cairo_clip_extents(mContext, &x1, &y1, &x2, &y2);
    cairo_restore(mContext);
    const Rect r = roundOut({float(x1), float(y1), float(x2), float(y2)});
    return r.isEmpty() ? Rect{} : r;
}

// ---- drawing ----

void Canvas::setSource(const Paint& paint) const
{
    if (paint.shader != nullptr)
    {
        cairo_pattern_t* pattern = paint.shader->createPattern(paint.getAlpha());
        // The context takes its own reference to the pattern, so ours is dropped at once. Cairo
        // fixes a source to the transform in force at this call, so callers set the source before
        // switching to the identity matrix.
        cairo_set_source(mContext, pattern);
        cairo_pattern_destroy(pattern);
        return;
    }
    const Color c = paint.color;
    cairo_set_source_rgba(mContext, colorRed(c) / 255.0, colorGreen(c) / 255.0, colorBlue(c) / 255.0,
                          colorAlpha(c) / 255.0);
}

void Canvas::clear(Color color)
{
    // With src the colour replaces what is there, alpha included, within the current clip.
    drawColor(color, BlendMode::src);
}

void Canvas::drawColor(Color color, BlendMode mode)
{
    Paint paint(color);
    paint.blendMode = mode;
    drawPaint(paint);
}

void Canvas::drawPaint(const Paint& paint)
{
    cairo_t* cr = mContext;
    cairo_save(cr);
    cairo_set_operator(cr, operatorOf(paint.blendMode));
    setSource(paint);
    if (paint.shader != nullptr && paint.shader->needsAlphaMask())
        cairo_paint_with_alpha(cr, paint.getAlpha() / 255.0);
    else
        cairo_paint(cr);
    cairo_restore(cr);
}

namespace
{
/** The path of one shape drawn by a shape call, reused by every such call on the thread: its store
    keeps its capacity, so drawing shapes every frame allocates nothing once it has grown. (No shape
    call draws another shape while it holds it.) */
Path& shapePath()
{
    static thread_local Path path;
    path.reset();
    path.setFillType(FillType::winding);
    return path;
}
} // namespace

void Canvas::drawRect(const Rect& rect, const Paint& paint)
{
    drawPath(shapePath().addRect(rect), paint);
}

void Canvas::drawRoundRect(const Rect& rect, float rx, float ry, const Paint& paint)
{
    drawPath(shapePath().addRoundRect(rect, rx, ry), paint);
}

void Canvas::drawOval(const Rect& rect, const Paint& paint)
{
    drawPath(shapePath().addOval(rect), paint);
}

void Canvas::drawLine(float x0, float y0, float x1, float y1, const Paint& paint)
{
    Paint stroke = paint;
    // Two points enclose no area to fill, so a line is stroked whatever the paint's style.
    stroke.style = Paint::Style::stroke;
    drawPath(shapePath().moveTo(x0, y0).lineTo(x1, y1), stroke);
}

// Works out the device rectangle the drawing can touch, stroke included, and tells whether it lies
// within the range. drawBlurred later sizes its mask from the same rectangle.
bool Canvas::deviceBoundsInRange(const Path& path, const Paint& paint, Rect& device) const
{
    if (mDegenerate || !path.isFinite())
        return false;
    device = mMatrix.mapRect(path.getBounds());
    if (drawsStroke(paint))
    {
        // A miter join reaches at most miterLimit half-widths out, a square cap sqrt(2).
        const float scale =
            std::max(std::hypot(mMatrix.scaleX, mMatrix.skewY), std::hypot(mMatrix.skewX, mMatrix.scaleY));
        const float limit = std::isfinite(paint.miterLimit) ? std::max(paint.miterLimit, 1.5f) : 1.5f;
        // Width 4 at scale 2 with miter limit 4 reaches 4 * 2 * 0.5 * 4 = 16 pixels. The minimum
        // of 1.5 for the limit covers the square cap's 1.414, and the minimum of 1 pixel covers
        // hairlines.
        const float reach = std::max(paint.strokeWidth * scale * 0.5f * limit, 1.0f);
        device = device.makeOutset(reach, reach);
    }
    return device.isFinite() && clampToDeviceRange(device) == device;
}

void Canvas::fillOrStroke(const Path& path, const Paint& paint, bool stroke)
{
    cairo_t* cr = mContext;
    appendPath(cr, path);
    cairo_set_operator(cr, operatorOf(paint.blendMode));
    cairo_set_antialias(cr, paint.antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    setSource(paint);
    // A picture shader cannot carry the paint's alpha in its pattern: it goes on as a mask.
    const bool alphaMask =
        paint.shader != nullptr && paint.shader->needsAlphaMask() && paint.getAlpha() < 255;
    if (!stroke)
    {
        cairo_set_fill_rule(cr, path.getFillType() == FillType::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                        : CAIRO_FILL_RULE_WINDING);
        if (!alphaMask)
            cairo_fill(cr);
        else
        {
            // The clip needed to paint with alpha inside the shape must not outlast this call,
            // hence the save and restore around it.
            cairo_save(cr);
            cairo_clip(cr);
            cairo_paint_with_alpha(cr, paint.getAlpha() / 255.0);
            cairo_restore(cr);
        }
        return;
    }
    if (!alphaMask)
        strokeCurrentPath(cr, paint);
    else
    {
        // The stroke is first drawn into a group so that the alpha applies to the finished stroke.
        // The path survives the push because it is not part of Cairo's saved state.
        cairo_push_group(cr);
        setSource(paint);
        strokeCurrentPath(cr, paint);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, paint.getAlpha() / 255.0);
    }
}

void Canvas::drawPath(const Path& path, const Paint& paint)
{
    Rect device;
    if (path.isEmpty() || !deviceBoundsInRange(path, paint, device))
        return;
    if (paint.maskFilter != nullptr)
    {
        // The fill and stroke go into one mask, so they are blurred and coloured together.
        drawBlurred(path, paint, device);
        return;
    }
    if (drawsFill(paint))
        fillOrStroke(path, paint, false);
    if (drawsStroke(paint))
        fillOrStroke(path, paint, true);
}

void Canvas::drawBlurred(const Path& path, const Paint& paint, const Rect& device)
{
    const MaskFilter& filter = *paint.maskFilter;
    const float sigma = std::min(
        filter.respectsTransform() ? mMatrix.mapRadius(filter.sigma()) : filter.sigma(), maxBlurSigma);
    // Written as a negation so that NaN is stopped as well.
    if (!(sigma > 0.0f))
        return;
    const int reach = blurReach(sigma);
    // Only coverage within the reach of the clip can show.
    const Rect clip = getDeviceClipBounds();
    // Both the shape and the clip are widened by the reach, since coverage just outside the clip
    // can blur into it. With reach 6, a shape spanning 50 to 300 and a clip of 0 to 100, the area
    // is 44 to 306 cut to -6 to 106, so 44 to 106: a mask 62 pixels wide.
    Rect area = roundOut(device.makeOutset(float(reach), float(reach)));
    if (clip.isEmpty() || !area.intersect(clip.makeOutset(float(reach), float(reach))))
        return;
    const int x0 = int(area.left), y0 = int(area.top);
    const int width = int(area.right) - x0, height = int(area.bottom) - y0;
    cairo_surface_t* mask = makeMask(width, height);
    if (mask == nullptr)
        return;

    cairo_t* m = cairo_create(mask);
    // Coordinates pass through the drawing transform first and are then shifted, so that device
    // pixel (x0, y0) becomes pixel (0, 0) of the mask.
    cairo_translate(m, -x0, -y0);
    const cairo_matrix_t ctm = cairoMatrixOf(mMatrix);
    cairo_transform(m, &ctm);
    cairo_set_antialias(m, paint.antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    // Opaque black makes the mask store pure coverage; the paint's colour comes in when the mask
    // is composited.
    cairo_set_source_rgba(m, 0, 0, 0, 1);
    if (drawsFill(paint))
    {
        appendPath(m, path);
        cairo_set_fill_rule(m, path.getFillType() == FillType::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                       : CAIRO_FILL_RULE_WINDING);
        cairo_fill(m);
    }
    if (drawsStroke(paint))
    {
        // cairo_fill consumed the path, so it is built again for the stroke.
        appendPath(m, path);
        strokeCurrentPath(m, paint);
    }
    cairo_destroy(m);

    cairo_surface_flush(mask);
    unsigned char* data = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    blurMask(data, width, height, stride, sigma, sigma);
    const unsigned alpha = paint.getAlpha();
    if (paint.shader != nullptr && paint.shader->needsAlphaMask() && alpha < 255)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                unsigned char& v = data[std::size_t(y) * std::size_t(stride) + std::size_t(x)];
                // Adding 127 rounds to the nearest value: coverage 200 at alpha 128 gives (25600 +
                // 127) / 255 = 100. For other paints setSource already carries the alpha.
                v = (unsigned char)((v * alpha + 127) / 255);
            }
    cairo_surface_mark_dirty(mask);

    cairo_t* cr = mContext;
    cairo_save(cr);
    cairo_set_operator(cr, operatorOf(paint.blendMode));
    setSource(paint); // under the drawing transform, so that a shader lines up with the shape
    cairo_identity_matrix(cr);
    cairo_mask_surface(cr, mask, x0, y0);
    cairo_restore(cr);
    cairo_surface_destroy(mask);
}

void Canvas::drawDeviceMask(const std::uint8_t* coverage, int width, int height, int stride, int x, int y,
                            const Paint& paint)
{
    // Cairo accepts A8 data only with a stride that is a multiple of 4, so a mask 10 pixels wide
    // needs at least 12 bytes per row.
    if (mDegenerate || coverage == nullptr || width <= 0 || height <= 0 || stride < width || stride % 4 != 0)
        return;
    // The surface wraps the caller's buffer without copying it. It is used only as a mask to read
    // from, which is why the const can be cast away.
    cairo_surface_t* mask = cairo_image_surface_create_for_data(const_cast<unsigned char*>(coverage),
                                                                CAIRO_FORMAT_A8, width, height, stride);
    if (cairo_surface_status(mask) == CAIRO_STATUS_SUCCESS)
    {
        cairo_t* cr = mContext;
        cairo_save(cr);
        cairo_set_operator(cr, operatorOf(paint.blendMode));
        setSource(paint); // under the drawing transform, so that a shader lines up with the text
        cairo_identity_matrix(cr);
        if (paint.shader != nullptr && paint.shader->needsAlphaMask() && paint.getAlpha() < 255)
        {
            // A picture shader cannot carry the paint's alpha: scale the mask instead.
            cairo_push_group(cr);
            // OVER applies inside the group only; the pop brings back the paint's blend mode,
            // which then acts once. The source and identity matrix set before the push carry into
            // the group.
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            cairo_mask_surface(cr, mask, x, y);
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, paint.getAlpha() / 255.0);
        }
        else
            cairo_mask_surface(cr, mask, x, y);
        cairo_restore(cr);
    }
    cairo_surface_destroy(mask);
}

void Canvas::drawImage(const Image& image, float x, float y, FilterMode filter, const Paint* paint)
{
    const Rect device = mMatrix.mapRect(Rect::makeXYWH(x, y, float(image.width()), float(image.height())));
    if (mDegenerate || !device.isFinite() || !(clampToDeviceRange(device) == device))
        return;
    cairo_t* cr = mContext;
    cairo_save(cr);
    cairo_set_operator(cr, operatorOf(paint != nullptr ? paint->blendMode : BlendMode::srcOver));
    cairo_set_source_surface(cr, image.cairoSurface(), x, y);
    // cairo_set_source_surface made a new pattern for this call, so the filter set on it affects
    // no other drawing of the image.
    cairo_pattern_set_filter(cairo_get_source(cr),
                             filter == FilterMode::linear ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
    // Without a paint the image is drawn with srcOver at full alpha.
    cairo_paint_with_alpha(cr, (paint != nullptr ? paint->getAlpha() : 255u) / 255.0);
    cairo_restore(cr);
}

} // namespace gfx
