/*
 * Makes linear gradient and picture fills and turns them into Cairo patterns for drawing. The two
 * factories return null for input they refuse, so a finished shader has its pattern matrix and
 * either at least two stops or a picture. createPattern relies on this and reads the fields of the
 * shader's kind without checking them again. It builds a new pattern on each call and changes no
 * field, so one shader can serve several paints.
 */
#include "platform/canvas/Shader.h"

#include <algorithm>
#include <cmath>

namespace gfx
{

namespace
{
cairo_extend_t extendOf(TileMode mode)
{
    switch (mode)
    {
    case TileMode::clamp:
        return CAIRO_EXTEND_PAD;
    case TileMode::repeat:
        return CAIRO_EXTEND_REPEAT;
    case TileMode::mirror:
        return CAIRO_EXTEND_REFLECT;
    case TileMode::decal:
        return CAIRO_EXTEND_NONE;
    }
    return CAIRO_EXTEND_PAD;
}

// The inverse of a local matrix as Cairo's pattern matrix (which maps user space into pattern space).
bool patternMatrixOf(const Matrix* local, cairo_matrix_t& out)
{
    Matrix inverse;
    if (local == nullptr)
        inverse = Matrix{};
    else if (!local->invert(inverse))
        return false;
    // Cairo takes the terms column by column, so skewY comes before skewX. A local scale of 0.25
    // is stored as 4: user x = 10 then reads picture column 40.
    cairo_matrix_init(&out, inverse.scaleX, inverse.skewY, inverse.skewX, inverse.scaleY, inverse.transX,
                      inverse.transY);
    return true;
}
} // namespace

std::shared_ptr<const Shader> Shader::makeLinearGradient(Point p0, Point p1, const Color* colors,
                                                         const float* positions, int count, TileMode mode,
                                                         const Matrix* localMatrix)
{
    if (colors == nullptr || count < 2 || !std::isfinite(p0.x) || !std::isfinite(p0.y) ||
        !std::isfinite(p1.x) || !std::isfinite(p1.y))
        return nullptr;
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<Shader> shader(new Shader());
    if (!patternMatrixOf(localMatrix, shader->mPatternMatrix))
        return nullptr;
    shader->mKind = Kind::linearGradient;
    shader->mStart = p0;
    shader->mEnd = p1;
    shader->mTileX = shader->mTileY = mode;
    shader->mColors.assign(colors, colors + count);
    for (int i = 0; i < count; ++i)
    {
        // Three colours without positions land at 0, 0.5 and 1. A position that is not finite
        // falls back to this even value; count is at least 2 here, so the divisor is not zero.
        const float even = float(i) / float(count - 1);
        const float at = positions != nullptr && std::isfinite(positions[i]) ? positions[i] : even;
        shader->mPositions.push_back(std::clamp(at, 0.0f, 1.0f));
    }
    return shader;
}

std::shared_ptr<const Shader> Shader::makeImage(std::shared_ptr<const Image> image, TileMode tileX,
                                                TileMode tileY, FilterMode filter, const Matrix* localMatrix)
{
    if (image == nullptr)
        return nullptr;
    std::shared_ptr<Shader> shader(new Shader());
    if (!patternMatrixOf(localMatrix, shader->mPatternMatrix))
        return nullptr;
    shader->mKind = Kind::image;
    // Holds a reference, so the picture lives at least as long as the shader.
    shader->mImage = std::move(image);
    shader->mTileX = tileX;
    shader->mTileY = tileY;
    shader->mFilter = filter;
    return shader;
}

cairo_pattern_t* Shader::createPattern(unsigned alpha) const
{
    cairo_pattern_t* pattern = nullptr;
    if (mKind == Kind::linearGradient)
    {
        pattern = cairo_pattern_create_linear(mStart.x, mStart.y, mEnd.x, mEnd.y);
        // Both alphas run to 255: a stop of 128 drawn at alpha 128 gives 128 * 128 / 65025, about
        // 0.25. Red, green and blue stay unscaled because Cairo takes unpremultiplied stops.
        const double scale = double(alpha) / (255.0 * 255.0);
        for (std::size_t i = 0; i < mColors.size(); ++i)
        {
            const Color c = mColors[i];
            cairo_pattern_add_color_stop_rgba(pattern, mPositions[i], colorRed(c) / 255.0,
                                              colorGreen(c) / 255.0, colorBlue(c) / 255.0,
                                              colorAlpha(c) * scale);
        }
        cairo_pattern_set_extend(pattern, extendOf(mTileX));
    }
    else
    {
        pattern = cairo_pattern_create_for_surface(mImage->cairoSurface());
        // Cairo tiles both axes alike; the picture shaders made here repeat on both.
        cairo_pattern_set_extend(pattern, extendOf(mTileX == mTileY ? mTileX : TileMode::repeat));
        cairo_pattern_set_filter(pattern, mFilter == FilterMode::linear ? CAIRO_FILTER_BILINEAR
                                                                        : CAIRO_FILTER_NEAREST);
    }
    cairo_pattern_set_matrix(pattern, &mPatternMatrix);
    return pattern;
}

} // namespace gfx
