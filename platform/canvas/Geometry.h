// Points, rectangles (left, top, right, bottom) and 2D affine matrices of the drawing layer.
#pragma once

#include <algorithm>
#include <cmath>

namespace gfx
{

struct Point
{
    float x = 0.0f;
    float y = 0.0f;

    constexpr bool operator==(const Point&) const = default;
};

/** A rectangle by its edges. Empty unless left < right and top < bottom. */
struct Rect
{
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    static constexpr Rect makeLTRB(float l, float t, float r, float b) { return {l, t, r, b}; }
    static constexpr Rect makeXYWH(float x, float y, float w, float h) { return {x, y, x + w, y + h}; }
    static constexpr Rect makeWH(float w, float h) { return {0.0f, 0.0f, w, h}; }

    constexpr float x() const { return left; }
    constexpr float y() const { return top; }
    constexpr float width() const { return right - left; }
    constexpr float height() const { return bottom - top; }
    constexpr float centerX() const { return 0.5f * (left + right); }
    constexpr float centerY() const { return 0.5f * (top + bottom); }
    /** True unless left < right and top < bottom (so NaN edges count as empty). */
    constexpr bool isEmpty() const { return !(left < right && top < bottom); }
    bool isFinite() const
    {
        return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom);
    }

    constexpr Rect makeOffset(float dx, float dy) const
    {
        return {left + dx, top + dy, right + dx, bottom + dy};
    }
    constexpr Rect makeOutset(float dx, float dy) const
    {
        return {left - dx, top - dy, right + dx, bottom + dy};
    }

    /** Grows to cover other; an empty other adds nothing, and an empty this takes other unchanged. */
    void join(const Rect& other)
    {
        if (other.isEmpty())
            return;
        if (isEmpty())
        {
            *this = other;
            return;
        }
        left = std::min(left, other.left);
        top = std::min(top, other.top);
        right = std::max(right, other.right);
        bottom = std::max(bottom, other.bottom);
    }

    /** Shrinks to the common part; returns false (leaving this unchanged) when there is none. */
    bool intersect(const Rect& other)
    {
        const Rect common{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                          std::min(bottom, other.bottom)};
        if (common.isEmpty())
            return false;
        *this = common;
        return true;
    }

    constexpr bool contains(float px, float py) const
    {
        return px >= left && px < right && py >= top && py < bottom;
    }
    constexpr bool operator==(const Rect&) const = default;
};

/** A 2D affine transform: x' = scaleX x + skewX y + transX, y' = skewY x + scaleY y + transY. */
struct Matrix
{
    float scaleX = 1.0f;
    float skewX = 0.0f;
    float transX = 0.0f;
    float skewY = 0.0f;
    float scaleY = 1.0f;
    float transY = 0.0f;

    static constexpr Matrix makeTranslate(float dx, float dy) { return {1.0f, 0.0f, dx, 0.0f, 1.0f, dy}; }
    static constexpr Matrix makeScale(float sx, float sy) { return {sx, 0.0f, 0.0f, 0.0f, sy, 0.0f}; }
    /** The six values in row order: scaleX, skewX, transX, skewY, scaleY, transY. */
    static constexpr Matrix makeAll(float sx, float kx, float tx, float ky, float sy, float ty)
    {
        return {sx, kx, tx, ky, sy, ty};
    }

    /** a then b: the transform that applies b first and a after it (a x b). */
    static constexpr Matrix concat(const Matrix& a, const Matrix& b)
    {
        return {a.scaleX * b.scaleX + a.skewX * b.skewY,
                a.scaleX * b.skewX + a.skewX * b.scaleY,
                a.scaleX * b.transX + a.skewX * b.transY + a.transX,
                a.skewY * b.scaleX + a.scaleY * b.skewY,
                a.skewY * b.skewX + a.scaleY * b.scaleY,
                a.skewY * b.transX + a.scaleY * b.transY + a.transY};
    }

    constexpr bool isIdentity() const { return *this == Matrix{}; }
    constexpr bool isScaleTranslate() const { return skewX == 0.0f && skewY == 0.0f; }

    constexpr Point mapPoint(Point p) const
    {
        return {scaleX * p.x + skewX * p.y + transX, skewY * p.x + scaleY * p.y + transY};
    }
    /** Maps a vector: the linear part only. */
    constexpr Point mapVector(float dx, float dy) const
    {
        return {scaleX * dx + skewX * dy, skewY * dx + scaleY * dy};
    }

    /** The bounds of the mapped corners. */
    Rect mapRect(const Rect& r) const
    {
        const Point corners[] = {mapPoint({r.left, r.top}), mapPoint({r.right, r.top}),
                                 mapPoint({r.right, r.bottom}), mapPoint({r.left, r.bottom})};
        Rect out{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
        for (const Point& c : corners)
        {
            out.left = std::min(out.left, c.x);
            out.top = std::min(out.top, c.y);
            out.right = std::max(out.right, c.x);
            out.bottom = std::max(out.bottom, c.y);
        }
        return out;
    }

    /** The mean scale of a length: sqrt of the product of the mapped unit vectors' lengths. */
    float mapRadius(float radius) const
    {
        const Point a = mapVector(radius, 0.0f);
        const Point b = mapVector(0.0f, radius);
        return std::sqrt(std::hypot(a.x, a.y) * std::hypot(b.x, b.y));
    }

    /** The inverse; false (leaving out unchanged) when the matrix cannot be inverted. */
    bool invert(Matrix& out) const
    {
        const double det = double(scaleX) * scaleY - double(skewX) * skewY;
        if (det == 0.0 || !std::isfinite(det))
            return false;
        const double inv = 1.0 / det;
        out = {float(scaleY * inv),
               float(-skewX * inv),
               float((double(skewX) * transY - double(scaleY) * transX) * inv),
               float(-skewY * inv),
               float(scaleX * inv),
               float((double(skewY) * transX - double(scaleX) * transY) * inv)};
        return true;
    }

    constexpr bool operator==(const Matrix&) const = default;
};

} // namespace gfx
