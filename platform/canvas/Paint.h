// How a shape is drawn: colour or shader, fill or stroke with its pen, anti-aliasing, blend mode and
// effects. A plain value; shaders and effects are shared.
#pragma once

#include "platform/canvas/Color.h"
#include "platform/canvas/Effects.h"
#include "platform/canvas/Shader.h"

#include <memory>

namespace gfx
{

enum class BlendMode
{
    clear,
    src,
    srcOver,
    dstOver,
    srcIn,
    dstIn,
    srcOut,
    dstOut,
    srcATop,
    dstATop,
    xorMode,
    plus,
    multiply,
    screen
};

/** Defaults: opaque black, no anti-aliasing, fill, stroke width 0 (a hairline one device pixel
    wide), butt caps, miter joins with a miter limit of 4, source-over. */
struct Paint
{
    enum class Style
    {
        fill,
        stroke,
        strokeAndFill
    };
    enum class Cap
    {
        butt,
        round,
        square
    };
    enum class Join
    {
        miter,
        round,
        bevel
    };

    Paint() = default;
    explicit Paint(Color c) : color(c) {}

    Color color = 0xFF000000;
    bool antiAlias = false;
    Style style = Style::fill;
    float strokeWidth = 0.0f;
    float miterLimit = 4.0f;
    Cap cap = Cap::butt;
    Join join = Join::miter;
    BlendMode blendMode = BlendMode::srcOver;
    /** When set, fills instead of the colour; the colour's alpha still scales it. */
    std::shared_ptr<const Shader> shader;
    std::shared_ptr<const MaskFilter> maskFilter;
    /** Dashes for strokes; fills ignore it. */
    std::shared_ptr<const PathEffect> pathEffect;
    /** Used by layers (Canvas::saveLayer) only. */
    std::shared_ptr<const ImageFilter> imageFilter;

    unsigned getAlpha() const noexcept { return colorAlpha(color); }
    void setAlpha(unsigned alpha) noexcept { color = colorWithAlpha(color, alpha); }
    /** Sets alpha from an opacity 0..1, rounding halves up. */
    void setAlphaf(float opacity) noexcept { setAlpha(alphaByteRoundHalfUp(opacity)); }
};

} // namespace gfx
