// 32-bit ARGB colours (alpha in the top byte, not premultiplied) and the float-to-byte conversions
// of opacities.
#pragma once

#include <cmath>
#include <cstdint>

namespace gfx
{

using Color = std::uint32_t;

constexpr Color colorARGB(unsigned a, unsigned r, unsigned g, unsigned b)
{
    return (Color(a & 0xFF) << 24) | (Color(r & 0xFF) << 16) | (Color(g & 0xFF) << 8) | Color(b & 0xFF);
}
constexpr unsigned colorAlpha(Color c)
{
    return c >> 24;
}
constexpr unsigned colorRed(Color c)
{
    return (c >> 16) & 0xFF;
}
constexpr unsigned colorGreen(Color c)
{
    return (c >> 8) & 0xFF;
}
constexpr unsigned colorBlue(Color c)
{
    return c & 0xFF;
}
constexpr Color colorWithAlpha(Color c, unsigned alpha)
{
    return (c & 0x00FFFFFFu) | (Color(alpha & 0xFF) << 24);
}

/** An opacity 0..1 as a byte, rounding halves up: clamped to 0..1 first, NaN gives 0. */
inline unsigned alphaByteRoundHalfUp(float opacity)
{
    if (!(opacity > 0.0f))
        return 0;
    if (opacity >= 1.0f)
        return 255;
    return unsigned(std::floor(opacity * 255.0f + 0.5f));
}

/** An opacity 0..1 as a byte, rounding halves to even (0.3 gives 76, 0.5 gives 128): 0 at or below 0
    and for NaN, 255 at or above 1. The product is formed in single precision. */
inline unsigned alphaByteTiesToEven(float opacity)
{
    if (!(opacity > 0.0f))
        return 0;
    if (opacity >= 1.0f)
        return 255;
    const float scaled = opacity * 255.0f;
    return unsigned(std::nearbyint(scaled));
}

} // namespace gfx
