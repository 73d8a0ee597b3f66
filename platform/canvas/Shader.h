// Shaders: what a paint fills with instead of its plain colour. A two-or-more-stop linear gradient
// (interpolated in unpremultiplied colour) and a tiled picture with bilinear filtering. Immutable once
// made and shared by reference.
#pragma once

#include "platform/canvas/Color.h"
#include "platform/canvas/Geometry.h"
#include "platform/canvas/Image.h"

#include <cairo.h>

#include <memory>
#include <vector>

namespace gfx
{

/** How a shader continues outside its own area. */
enum class TileMode
{
    clamp,  // the edge colour goes on
    repeat, // the area repeats
    mirror, // the area repeats mirrored
    decal   // nothing outside
};

enum class FilterMode
{
    nearest,
    linear // bilinear between the four nearest pixels
};

class Shader
{
  public:
    /** A linear gradient from p0 to p1. positions (ascending 0..1) may be null: the colours are then
        spread evenly. Null when fewer than two colours are given or a point is not finite. */
    static std::shared_ptr<const Shader> makeLinearGradient(Point p0, Point p1, const Color* colors,
                                                            const float* positions, int count, TileMode mode,
                                                            const Matrix* localMatrix = nullptr);

    /** A picture in its own pixel units, mapped by the local matrix (for example a scale of 0.25
        shows it at a quarter size). Null without a picture or when the matrix cannot be inverted. */
    static std::shared_ptr<const Shader> makeImage(std::shared_ptr<const Image> image, TileMode tileX,
                                                   TileMode tileY, FilterMode filter,
                                                   const Matrix* localMatrix = nullptr);

    enum class Kind
    {
        linearGradient,
        image
    };
    Kind kind() const noexcept { return mKind; }

    /** A new Cairo source pattern in user coordinates, every colour's alpha scaled by alpha (0..255).
        The caller destroys it. Gradients scale their stops; a picture ignores alpha here (the canvas
        applies it as a mask) and always reports needsAlphaMask(). */
    cairo_pattern_t* createPattern(unsigned alpha) const;
    bool needsAlphaMask() const noexcept { return mKind == Kind::image; }

  private:
    Shader() = default;

    Kind mKind = Kind::linearGradient;
    Point mStart, mEnd;
    std::vector<Color> mColors;
    std::vector<float> mPositions;
    std::shared_ptr<const Image> mImage;
    TileMode mTileX = TileMode::clamp;
    TileMode mTileY = TileMode::clamp;
    FilterMode mFilter = FilterMode::nearest;
    cairo_matrix_t mPatternMatrix{}; // user space to shader space
};

} // namespace gfx
