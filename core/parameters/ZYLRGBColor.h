// ZYLRGBColor: a colour of three single-precision channels, each 0..1.
#pragma once

#include <cstdint>

struct ZYLRGBColor
{
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;

    /** The colour of three 8-bit channels, each stored as n / 255. */
    static constexpr ZYLRGBColor fromBytes(int r, int g, int b) noexcept
    {
        return {float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f};
    }

    /** An 8-bit step of a channel or an opacity: 0 for c <= 0, 255 for c >= 1, else c * 255 in
        single precision rounded to the nearest integer, ties to even. */
    static constexpr std::uint32_t toByte(float c) noexcept
    {
        if (!(c > 0.0f))
            return 0;
        if (c >= 1.0f)
            return 255;
        const float scaled = c * 255.0f;
        const auto whole = std::uint32_t(scaled);
        const float fraction = scaled - float(whole); // exact below 256
        return fraction > 0.5f || (fraction == 0.5f && (whole & 1u) != 0) ? whole + 1 : whole;
    }

    /** The opaque 32-bit ARGB word of the colour (alpha in the top byte). */
    constexpr std::uint32_t toARGB() const noexcept
    {
        return 0xff000000u | toByte(red) << 16 | toByte(green) << 8 | toByte(blue);
    }

    constexpr bool operator==(const ZYLRGBColor&) const = default;
};
