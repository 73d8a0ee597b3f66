// An outline of contours made of moves, lines, quadratic and cubic curves and closes, with its fill
// rule. Copies share the point and verb data until one of them is changed.
#pragma once

#include "platform/canvas/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace gfx
{

/** Segment codes, numbered as the drawing document stores them. Conics (3) are not drawn yet: a
    verb list holding one is refused by Path::make. */
enum class PathVerb : std::uint8_t
{
    move = 0,
    line = 1,
    quad = 2,
    conic = 3,
    cubic = 4,
    close = 5
};

/** Points each verb takes from the point list. */
constexpr int pointsOfVerb(PathVerb verb)
{
    switch (verb)
    {
    case PathVerb::move:
    case PathVerb::line:
        return 1;
    case PathVerb::quad:
    case PathVerb::conic:
        return 2;
    case PathVerb::cubic:
        return 3;
    case PathVerb::close:
        return 0;
    }
    return 0;
}

enum class FillType : std::uint8_t
{
    winding, // non-zero winding rule
    evenOdd
};

class Path
{
  public:
    Path() = default;

    /** A path from a point list and a verb list (codes 0..5, one per segment). Refused, giving an
        empty path, when a code is unknown or a conic, when a line, curve or close comes before the
        first move, or when the verbs need more points than given; surplus points are ignored. */
    static Path make(const Point* points, int pointCount, const std::uint8_t* verbs, int verbCount,
                     FillType fillType = FillType::winding);

    Path& moveTo(float x, float y);
    Path& lineTo(float x, float y);
    Path& quadTo(float x1, float y1, float x2, float y2);
    Path& cubicTo(float x1, float y1, float x2, float y2, float x3, float y3);
    /** Closes the current contour; a line or curve after it starts from the contour's first point. */
    Path& close();

    /** A closed rectangle, clockwise from the top left. */
    Path& addRect(const Rect& rect);
    /** A closed rectangle with elliptical corners (radii clamped to half the sides), as cubics. */
    Path& addRoundRect(const Rect& rect, float rx, float ry);
    /** A closed ellipse inside the rectangle, as four cubics. */
    Path& addOval(const Rect& rect);

    /** Appends the other path's contours unchanged (a contour it leaves open stays open). */
    Path& addPath(const Path& other);

    void reset();

    FillType getFillType() const noexcept { return mFillType; }
    void setFillType(FillType fillType) noexcept { mFillType = fillType; }

    bool isEmpty() const noexcept { return countVerbs() == 0; }
    int countPoints() const noexcept { return mData ? int(mData->points.size()) : 0; }
    int countVerbs() const noexcept { return mData ? int(mData->verbs.size()) : 0; }
    const Point* points() const noexcept { return mData ? mData->points.data() : nullptr; }
    const PathVerb* verbs() const noexcept { return mData ? mData->verbs.data() : nullptr; }

    /** The bounds of all points, control points included; empty for a path without points. */
    Rect getBounds() const noexcept { return mData && !mData->points.empty() ? mData->bounds : Rect{}; }
    /** False when a coordinate is infinite or NaN; such paths are not drawn. */
    bool isFinite() const noexcept { return !mData || mData->finite; }

    /** A copy with every point mapped by the matrix. */
    Path makeTransform(const Matrix& matrix) const;

    /** True when both share one point and verb store (copies do until either changes). */
    bool sharesDataWith(const Path& other) const noexcept { return mData != nullptr && mData == other.mData; }

  private:
    struct Data
    {
        std::vector<Point> points;
        std::vector<PathVerb> verbs;
        Rect bounds;
        bool finite = true;
        int lastMove = -1; // index of the current contour's first point, -1 before any move
        bool closed = false;

        void addPoint(Point p);
    };

    Data& edit();
    void injectMoveIfClosed();

    std::shared_ptr<Data> mData;
    FillType mFillType = FillType::winding;
};

} // namespace gfx
