// ZYLRGBColor: a colour of three single-precision channels, each 0..1.
#pragma once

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

    constexpr bool operator==(const ZYLRGBColor&) const = default;
};
