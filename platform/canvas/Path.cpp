/*
 * Builds and edits outlines as a list of points and a list of verbs, each verb taking a fixed
 * number of points. Drawing calls go through edit, which gives the path its own store before a
 * change, so copies that shared it keep their outline. The store also carries the bounds, a finite
 * flag and the start of the current contour. The shape functions use the same move, line, cubic
 * and close calls, which keep that state up to date.
 */
#include "platform/canvas/Path.h"

#include <algorithm>
#include <cmath>

namespace gfx
{

namespace
{
// Control-point distance of a cubic quarter ellipse: 4/3 (sqrt(2) - 1).
constexpr float quarterArcKappa = 0.5522847498f;
} // namespace

void Path::Data::addPoint(Point p)
{
    // The first point replaces the bounds, so (10, 20) alone gives 10, 20, 10, 20 whatever they
    // held before.
    if (points.empty())
        bounds = {p.x, p.y, p.x, p.y};
    else
    {
        bounds.left = std::min(bounds.left, p.x);
        bounds.top = std::min(bounds.top, p.y);
        bounds.right = std::max(bounds.right, p.x);
        bounds.bottom = std::max(bounds.bottom, p.y);
    }
    finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
    points.push_back(p);
}

// Checks the whole verb list before storing a point, so a refused list gives an empty path that
// still has the requested fill type.
Path Path::make(const Point* points, int pointCount, const std::uint8_t* verbs, int verbCount,
                FillType fillType)
{
    Path path;
    path.mFillType = fillType;
    if (verbCount <= 0 || verbs == nullptr)
        return path;

    long needed = 0;
    bool moved = false;
    for (int i = 0; i < verbCount; ++i)
    {
        if (verbs[i] > std::uint8_t(PathVerb::close))
            return path;
        const auto verb = PathVerb(verbs[i]);
        if (verb == PathVerb::conic)
            return path;
        if (verb == PathVerb::move)
            moved = true;
        else if (!moved)
            return path;
        needed += pointsOfVerb(verb);
    }
    // Move, line, cubic and close need 1 + 1 + 3 + 0 = 5 points: with 4 given the path is refused,
    // with 6 the last is ignored.
    if (needed > pointCount || (needed > 0 && points == nullptr))
        return path;

    auto data = std::make_shared<Data>();
    data->points.reserve(std::size_t(needed));
    data->verbs.reserve(std::size_t(verbCount));
    for (long i = 0; i < needed; ++i)
        data->addPoint(points[i]);
    int pointIndex = 0;
    for (int i = 0; i < verbCount; ++i)
    {
        const auto verb = PathVerb(verbs[i]);
        data->verbs.push_back(verb);
        if (verb == PathVerb::move)
        {
            data->lastMove = pointIndex;
            data->closed = false;
        }
        else if (verb == PathVerb::close)
            data->closed = true;
        pointIndex += pointsOfVerb(verb);
    }
    path.mData = std::move(data);
    return path;
}

// A sole owner gets its store as it is; a shared store is copied first, and a path without one
// gets a new store.
Path::Data& Path::edit()
{
    if (!mData)
        mData = std::make_shared<Data>();
    else if (mData.use_count() > 1)
        mData = std::make_shared<Data>(*mData);
    return *mData;
}

// After a closed rectangle starting at (10, 20), the next line first gets a move to (10, 20); with
// no move yet it gets one to (0, 0).
void Path::injectMoveIfClosed()
{
    Data& d = edit();
    if (d.lastMove < 0)
        moveTo(0.0f, 0.0f);
    else if (d.closed)
        moveTo(d.points[std::size_t(d.lastMove)].x, d.points[std::size_t(d.lastMove)].y);
}

Path& Path::moveTo(float x, float y)
{
    Data& d = edit();
    d.lastMove = int(d.points.size());
    d.closed = false;
    d.addPoint({x, y});
    d.verbs.push_back(PathVerb::move);
    return *this;
}

Path& Path::lineTo(float x, float y)
{
    // This may add a move with its own point, so it must run before the line's point is stored, or
    // points and verbs would no longer match.
    injectMoveIfClosed();
    Data& d = edit();
    d.addPoint({x, y});
    d.verbs.push_back(PathVerb::line);
    return *this;
}

Path& Path::quadTo(float x1, float y1, float x2, float y2)
{
    injectMoveIfClosed();
    Data& d = edit();
    d.addPoint({x1, y1});
    d.addPoint({x2, y2});
    d.verbs.push_back(PathVerb::quad);
    return *this;
}

Path& Path::cubicTo(float x1, float y1, float x2, float y2, float x3, float y3)
{
    injectMoveIfClosed();
    Data& d = edit();
    d.addPoint({x1, y1});
    d.addPoint({x2, y2});
    d.addPoint({x3, y3});
    d.verbs.push_back(PathVerb::cubic);
    return *this;
}

Path& Path::close()
{
    Data& d = edit();
    if (d.lastMove >= 0 && !d.closed)
    {
        d.verbs.push_back(PathVerb::close);
        d.closed = true;
    }
    return *this;
}

Path& Path::addRect(const Rect& r)
{
    moveTo(r.left, r.top);
    lineTo(r.right, r.top);
    lineTo(r.right, r.bottom);
    lineTo(r.left, r.bottom);
    return close();
}

Path& Path::addRoundRect(const Rect& r, float rx, float ry)
{
    rx = std::clamp(rx, 0.0f, 0.5f * std::fabs(r.width()));
    ry = std::clamp(ry, 0.0f, 0.5f * std::fabs(r.height()));
    // The negated test also sends a NaN radius to the plain rectangle.
    if (!(rx > 0.0f) || !(ry > 0.0f))
        return addRect(r);
    // With rx = 10, kx is about 5.52, so the top right curve's first control point lies about 4.48
    // short of the right side.
    const float kx = rx * quarterArcKappa;
    const float ky = ry * quarterArcKappa;
    moveTo(r.left + rx, r.top);
    lineTo(r.right - rx, r.top);
    cubicTo(r.right - rx + kx, r.top, r.right, r.top + ry - ky, r.right, r.top + ry);
    lineTo(r.right, r.bottom - ry);
    cubicTo(r.right, r.bottom - ry + ky, r.right - rx + kx, r.bottom, r.right - rx, r.bottom);
    lineTo(r.left + rx, r.bottom);
    cubicTo(r.left + rx - kx, r.bottom, r.left, r.bottom - ry + ky, r.left, r.bottom - ry);
    lineTo(r.left, r.top + ry);
    cubicTo(r.left, r.top + ry - ky, r.left + rx - kx, r.top, r.left + rx, r.top);
    return close();
}

Path& Path::addOval(const Rect& r)
{
    const float cx = r.centerX(), cy = r.centerY();
    const float rx = 0.5f * r.width(), ry = 0.5f * r.height();
    const float kx = rx * quarterArcKappa, ky = ry * quarterArcKappa;
    // Goes from the right through the bottom, turning the way addRect does for the same rectangle,
    // so under the winding rule an oval inside a rectangle does not cut a hole.
    moveTo(r.right, cy);
    cubicTo(r.right, cy + ky, cx + kx, r.bottom, cx, r.bottom);
    cubicTo(cx - kx, r.bottom, r.left, cy + ky, r.left, cy);
    cubicTo(r.left, cy - ky, cx - kx, r.top, cx, r.top);
    cubicTo(cx + kx, r.top, r.right, cy - ky, r.right, cy);
    return close();
}

// Replays the verbs through the drawing calls, so bounds and contour state are updated as usual;
// this path keeps its own fill type.
Path& Path::addPath(const Path& other)
{
    const Point* p = other.points();
    for (int v = 0; v < other.countVerbs(); ++v)
        switch (other.verbs()[v])
        {
        case PathVerb::move:
            moveTo(p->x, p->y);
            ++p;
            break;
        case PathVerb::line:
            lineTo(p->x, p->y);
            ++p;
            break;
        case PathVerb::quad:
            quadTo(p[0].x, p[0].y, p[1].x, p[1].y);
            p += 2;
            break;
        case PathVerb::conic:
            p += 2; // never stored: Path::make refuses conics
            break;
        case PathVerb::cubic:
            cubicTo(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            p += 3;
            break;
        case PathVerb::close:
            close();
            break;
        }
    return *this;
}

void Path::reset()
{
    // A store no other path shares is emptied in place, keeping its capacity, so that a path
    // rebuilt every frame allocates only while it grows.
    if (mData != nullptr && mData.use_count() == 1)
    {
        mData->points.clear();
        mData->verbs.clear();
        mData->bounds = {};
        // Set back by hand, because addPoint can only turn it off.
        mData->finite = true;
        mData->lastMove = -1;
        mData->closed = false;
    }
    else
        mData.reset();
}

Path Path::makeTransform(const Matrix& matrix) const
{
    Path out;
    out.mFillType = mFillType;
    if (!mData)
        return out;
    auto data = std::make_shared<Data>();
    data->points.reserve(mData->points.size());
    // Adding the mapped points one by one gives bounds that fit them, not the larger box around a
    // rotated rectangle, and checks again that they are finite.
    for (const Point& p : mData->points)
        data->addPoint(matrix.mapPoint(p));
    data->verbs = mData->verbs;
    data->lastMove = mData->lastMove;
    data->closed = mData->closed;
    out.mData = std::move(data);
    return out;
}

} // namespace gfx
