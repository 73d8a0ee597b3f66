/*
 * Compares the 32-bit words made from float colour triples with expected ones, covering the shared
 * theme colours, rounding and components outside 0 to 1.
 */
#include "core/parameters/ZYLRGBColor.h"
#include "core/tables/KiInterfaceTables.h"

#include <gtest/gtest.h>

#include <limits>

TEST(ZYLRGBColor, ConvertsToAnOpaqueWordRoundingTiesToEven)
{
    struct Case
    {
        const char* what;
        ZYLRGBColor colour;
        std::uint32_t argb;
    };
    // Each component is scaled by 255: 0.25 gives 63.75, hence 0x40. Components below 0 and NaN
    // become 00, those above 1 become ff. Rounding halves up would turn 2.5 into 03 instead of 02.
    const Case cases[] = {
        {"Ki_ThemeColor", Ki_ThemeColor, 0xffd22d72},
        {"Ki_ModalBackgroundColor", Ki_ModalBackgroundColor, 0xff7e1b45},
        {"Ki_WashColor", Ki_WashColor, 0xfff7f7f7},
        {"Ki_ThemeColor_Dark", Ki_ThemeColor_Dark, 0xffa8245b},
        {"Ki_WashColor_Dark", Ki_WashColor_Dark, 0xff1a1a1a},
        {"the written triple", {0.823529422f, 0.176470593f, 0.447058827f}, 0xffd22d72},
        {"out of range", {-0.5f, 1.5f, std::numeric_limits<float>::quiet_NaN()}, 0xff00ff00},
        // 1.5 and 2.5 exactly: ties go to the even step; 63.75 and 191.25 to the nearest.
        {"ties and fractions", {1.5f / 255.0f, 2.5f / 255.0f, 0.25f}, 0xff020240},
        {"below a half", {0.75f, 0.0f, 1.0f}, 0xffbf00ff},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.colour.toARGB(), c.argb) << c.what;
}
