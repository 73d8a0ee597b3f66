// Outline operations on top of Path and Canvas: conic segments turned into quadratics, and clipping a
// path out of the canvas's clip.
#pragma once

#include "platform/canvas/Canvas.h"
#include "platform/canvas/Path.h"

namespace gfx
{

/** Largest distance, in the path's units, between a conic and the quadratics that stand for it. */
constexpr float conicTolerance = 0.1f;

/** Appends the conic from the path's current point through the control point (x1, y1) to (x2, y2)
    with weight w (a rational quadratic) as quadratics within conicTolerance of it, halving the
    curve at most 6 times. A path without a current point starts at (0, 0); a weight that is not
    positive and finite gives two lines through the control point. */
void conicTo(Path& path, float x1, float y1, float x2, float y2, float w);

/** The point of the conic p0-p1-p2 of weight w at parameter t (0..1). */
Point conicPoint(Point p0, Point p1, Point p2, float w, float t);

/** The length of every contour of the path added up, curves measured within a hundredth of a unit.
    A close adds the segment back to the contour's start; with forceClosed open contours count that
    segment too. */
float pathLength(const Path& path, bool forceClosed = false);

/** Cuts the inside of a path out of the canvas's clip (until the next restore), anti-aliased or
    snapped to whole pixels. The path's contours count by the even-odd rule. An empty, not finite or
    out-of-range path, or a transform that cannot be inverted, leaves the clip as it is. */
void clipOutPath(Canvas& canvas, const Path& path, bool antiAlias);

} // namespace gfx
