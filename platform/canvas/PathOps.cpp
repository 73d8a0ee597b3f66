// Conics as quadratics by repeated halving, and the difference clip as an even-odd clip of the path
// inside a frame around the current clip.
#include "platform/canvas/PathOps.h"

#include <cmath>

namespace gfx
{
namespace
{

void appendConic(Path& path, Point p0, Point p1, Point p2, float w, int depth)
{
    // The largest distance between a conic and the quadratic on the same three points.
    const float a = w - 1.0f;
    const float k = a / (4.0f * (2.0f + a));
    const float ex = k * (p0.x - 2.0f * p1.x + p2.x);
    const float ey = k * (p0.y - 2.0f * p1.y + p2.y);
    if (depth >= 6 || ex * ex + ey * ey <= conicTolerance * conicTolerance)
    {
        path.quadTo(p1.x, p1.y, p2.x, p2.y);
        return;
    }
    // Halving at t = 1/2 gives two conics of weight sqrt((1 + w) / 2).
    const float s = 1.0f / (1.0f + w);
    const Point a1{(p0.x + w * p1.x) * s, (p0.y + w * p1.y) * s};
    const Point b1{(w * p1.x + p2.x) * s, (w * p1.y + p2.y) * s};
    const Point mid{(a1.x + b1.x) * 0.5f, (a1.y + b1.y) * 0.5f};
    const float half = std::sqrt((1.0f + w) * 0.5f);
    appendConic(path, p0, a1, mid, half, depth + 1);
    appendConic(path, mid, b1, p2, half, depth + 1);
}

} // namespace

namespace
{

float distance(Point a, Point b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

Point lerp(Point a, Point b, float t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

/** A cubic's length: halved until the control polygon and the chord agree within the tolerance, the
    arc of each piece then taken as the mean of the two (the cubic case of Gravesen's estimate). */
float cubicLength(Point p0, Point p1, Point p2, Point p3, int depth)
{
    const float chord = distance(p0, p3);
    const float polygon = distance(p0, p1) + distance(p1, p2) + distance(p2, p3);
    if (depth >= 16 || polygon - chord <= 0.01f)
        return 0.5f * (chord + polygon);
    const Point a = lerp(p0, p1, 0.5f), b = lerp(p1, p2, 0.5f), c = lerp(p2, p3, 0.5f);
    const Point ab = lerp(a, b, 0.5f), bc = lerp(b, c, 0.5f);
    const Point mid = lerp(ab, bc, 0.5f);
    return cubicLength(p0, a, ab, mid, depth + 1) + cubicLength(mid, bc, c, p3, depth + 1);
}

} // namespace

float pathLength(const Path& path, bool forceClosed)
{
    const Point* points = path.points();
    const PathVerb* verbs = path.verbs();
    float total = 0.0f;
    Point start{}, current{};
    bool open = false; // the contour has segments and is not closed yet
    int p = 0;
    for (int v = 0; v < path.countVerbs(); ++v)
    {
        switch (verbs[v])
        {
        case PathVerb::move:
            if (open && forceClosed)
                total += distance(current, start);
            start = current = points[p];
            open = false;
            break;
        case PathVerb::line:
            total += distance(current, points[p]);
            current = points[p];
            open = true;
            break;
        case PathVerb::quad:
        {
            // The quadratic as the cubic it equals.
            const Point c1 = lerp(current, points[p], 2.0f / 3.0f), c2 = lerp(points[p + 1], points[p], 2.0f / 3.0f);
            total += cubicLength(current, c1, c2, points[p + 1], 0);
            current = points[p + 1];
            open = true;
            break;
        }
        case PathVerb::conic:
            break; // never stored: conicTo appends quadratics
        case PathVerb::cubic:
            total += cubicLength(current, points[p], points[p + 1], points[p + 2], 0);
            current = points[p + 2];
            open = true;
            break;
        case PathVerb::close:
            total += distance(current, start);
            current = start;
            open = false;
            break;
        }
        p += pointsOfVerb(verbs[v]);
    }
    if (open && forceClosed)
        total += distance(current, start);
    return total;
}

void conicTo(Path& path, float x1, float y1, float x2, float y2, float w)
{
    if (path.countPoints() == 0)
        path.moveTo(0.0f, 0.0f);
    const Point start = path.points()[path.countPoints() - 1];
    if (!(w > 0.0f) || !std::isfinite(w))
    {
        path.lineTo(x1, y1).lineTo(x2, y2);
        return;
    }
    appendConic(path, start, {x1, y1}, {x2, y2}, w, 0);
}

Point conicPoint(Point p0, Point p1, Point p2, float w, float t)
{
    const float u = 1.0f - t;
    const float b0 = u * u;
    const float b1 = 2.0f * w * u * t;
    const float b2 = t * t;
    const float d = b0 + b1 + b2;
    return {(b0 * p0.x + b1 * p1.x + b2 * p2.x) / d, (b0 * p0.y + b1 * p1.y + b2 * p2.y) / d};
}

void clipOutPath(Canvas& canvas, const Path& path, bool antiAlias)
{
    if (path.isEmpty() || !path.isFinite())
        return;
    const Rect keep = canvas.getDeviceClipBounds();
    if (keep.isEmpty())
        return;
    Matrix inverse;
    if (!canvas.getTotalMatrix().invert(inverse))
        return;
    const Rect device = canvas.getTotalMatrix().mapRect(path.getBounds());
    if (!(std::fabs(device.left) < Canvas::maxDeviceCoordinate && std::fabs(device.right) < Canvas::maxDeviceCoordinate &&
          std::fabs(device.top) < Canvas::maxDeviceCoordinate && std::fabs(device.bottom) < Canvas::maxDeviceCoordinate))
        return;
    // A frame one pixel beyond the clip (in local units) around the path, filled even-odd: all of
    // the clip but the path's inside.
    const Rect frame = inverse.mapRect(
        Rect::makeLTRB(keep.left - 1.0f, keep.top - 1.0f, keep.right + 1.0f, keep.bottom + 1.0f));
    Path outside;
    outside.addRect(frame);
    outside.addPath(path);
    outside.setFillType(FillType::evenOdd);
    canvas.clipPath(outside, antiAlias);
}

} // namespace gfx
